// robots.txt: group choice, longest match, wildcards, percent-encoding, size bound, Crawl-delay.
#include "common/robots_txt.h"

#include <QtTest>

namespace {

// The example file of RFC 9309, section 5.1 (its closing "EOF" line is not a record).
const QByteArray simpleExample = QByteArrayLiteral("User-Agent: *\n"
                                                   "Disallow: *.gif$\n"
                                                   "Disallow: /example/\n"
                                                   "Allow: /publications/\n"
                                                   "\n"
                                                   "User-Agent: foobot\n"
                                                   "Disallow:/\n"
                                                   "Allow:/example/page.html\n"
                                                   "Allow:/example/allowed.gif\n"
                                                   "\n"
                                                   "User-Agent: barbot\n"
                                                   "User-Agent: bazbot\n"
                                                   "Disallow: /example/page.html\n"
                                                   "\n"
                                                   "User-Agent: quxbot\n"
                                                   "\n"
                                                   "EOF\n");

// RFC 9309, section 5.2.
const QByteArray longestMatchExample =
    QByteArrayLiteral("User-Agent: foobot\n"
                      "Allow: /example/page/\n"
                      "Disallow: /example/page/disallowed.gif\n");

// RFC 9309, section 2.2.1: two groups for one crawler are one group.
const QByteArray mergedGroupsExample = QByteArrayLiteral("user-agent: ExampleBot\n"
                                                         "disallow: /foo\n"
                                                         "disallow: /bar\n"
                                                         "\n"
                                                         "user-agent: ExampleBot\n"
                                                         "disallow: /baz\n");

} // namespace

class TestRobotsTxt : public QObject
{
    Q_OBJECT

private slots:
    void isAllowed_data();
    void isAllowed();
    void crawlDelay_data();
    void crawlDelay();
    void bodyIsReadUpToTheBound();
    void presetsAndDefault();
};

void TestRobotsTxt::isAllowed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");

    const auto row = [](const char *name, const QByteArray &body, const char *agent,
                        const QString &path, bool allowed) {
        QTest::newRow(name) << body << QString::fromUtf8(agent) << path << allowed;
    };

    // RFC 9309, 5.1.
    row("5.1 foobot page", simpleExample, "foobot", u"/example/page.html"_qs, true);
    row("5.1 foobot allowed gif", simpleExample, "foobot", u"/example/allowed.gif"_qs, true);
    row("5.1 foobot other", simpleExample, "foobot", u"/example/other.html"_qs, false);
    row("5.1 foobot root", simpleExample, "foobot", u"/"_qs, false);
    row("5.1 foobot robots.txt", simpleExample, "foobot", u"/robots.txt"_qs, true);
    row("5.1 barbot page", simpleExample, "barbot", u"/example/page.html"_qs, false);
    row("5.1 barbot other", simpleExample, "barbot", u"/example/other.html"_qs, true);
    row("5.1 barbot gif", simpleExample, "barbot", u"/a.gif"_qs, true);
    row("5.1 bazbot page", simpleExample, "bazbot", u"/example/page.html"_qs, false);
    row("5.1 quxbot empty group", simpleExample, "quxbot", u"/example/page.html"_qs, true);
    row("5.1 quxbot gif", simpleExample, "quxbot", u"/a.gif"_qs, true);
    row("5.1 other gif", simpleExample, "otherbot", u"/images/a.gif"_qs, false);
    row("5.1 other gif with query", simpleExample, "otherbot", u"/a.gif?w=1"_qs, true);
    row("5.1 other example", simpleExample, "otherbot", u"/example/x"_qs, false);
    row("5.1 other publications", simpleExample, "otherbot", u"/publications/x"_qs, true);
    row("5.1 other publications gif", simpleExample, "otherbot", u"/publications/a.gif"_qs,
        true);
    row("5.1 other elsewhere", simpleExample, "otherbot", u"/news/1.html"_qs, true);
    row("5.1 agent case-insensitive", simpleExample, "FooBot", u"/example/other.html"_qs,
        false);
    row("5.1 agent with version", simpleExample, "FooBot/2.1 (+http://x/)",
        u"/example/other.html"_qs, false);

    // RFC 9309, 5.2.
    row("5.2 directory", longestMatchExample, "foobot", u"/example/page/"_qs, true);
    row("5.2 longer disallow", longestMatchExample, "foobot",
        u"/example/page/disallowed.gif"_qs, false);
    row("5.2 other file", longestMatchExample, "foobot", u"/example/page/a.gif"_qs, true);

    // RFC 9309, 2.2.1: merging, and the product token inside a browser-like header.
    const char *exampleBotHeader =
        "Mozilla/5.0 (compatible; ExampleBot/0.1; https://www.example.com/bot.html)";
    row("merged first group", mergedGroupsExample, exampleBotHeader, u"/foo"_qs, false);
    row("merged second group", mergedGroupsExample, exampleBotHeader, u"/baz/1"_qs, false);
    row("merged unlisted", mergedGroupsExample, "examplebot", u"/qux"_qs, true);
    row("token with hyphen is another", mergedGroupsExample, "ExampleBot-News", u"/foo"_qs,
        true);

    // RFC 9309, 2.2.2 and 2.2.3: equal length, special characters, comments.
    row("equal length allow wins", "User-agent: *\nDisallow: /page\nAllow: /page\n", "x",
        u"/page"_qs, true);
    row("wildcard in the middle", "User-agent: *\nDisallow: /this/*/exactly\n", "x",
        u"/this/a/b/exactly"_qs, false);
    row("wildcard needs its slashes", "User-agent: *\nDisallow: /this/*/exactly\n", "x",
        u"/this/exactly"_qs, true);
    row("end anchor matches", "User-agent: *\nDisallow: /\nAllow: /this/path/exactly$\n", "x",
        u"/this/path/exactly"_qs, true);
    row("end anchor stops", "User-agent: *\nDisallow: /\nAllow: /this/path/exactly$\n", "x",
        u"/this/path/exactly/more"_qs, false);
    row("escaped dollar is literal", "User-agent: *\nDisallow: /a%24\n", "x", u"/a$b"_qs,
        false);
    row("escaped star is literal", "User-agent: *\nDisallow: /a%2Ab\n", "x", u"/axb"_qs, true);
    row("comment after path", "User-agent: *\nDisallow: /private # not for robots\n", "x",
        u"/private/1"_qs, false);
    row("comment not part of path", "User-agent: *\nDisallow: /private # x\n", "x",
        u"/public"_qs, true);

    // RFC 9309, 2.2.2: percent-encoding before comparison.
    row("query with reserved characters", "User-agent: *\nDisallow: /foo/bar?baz=https://foo.bar\n",
        "x", u"/foo/bar?baz=https%3A%2F%2Ffoo.bar"_qs, false);
    row("non-ASCII rule, encoded path", "User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n", "x",
        u"/foo/bar/%E3%83%84"_qs, false);
    row("non-ASCII rule, raw path", "User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n", "x",
        u"/foo/bar/\u30C4"_qs, false);
    row("encoded rule, lower-case path", "User-agent: *\nDisallow: /foo/bar/%E3%83%84\n", "x",
        u"/foo/bar/%e3%83%84"_qs, false);
    row("unreserved escapes decoded in rule", "User-agent: *\nDisallow: /foo/bar/%62%61%7A\n",
        "x", u"/foo/bar/baz"_qs, false);
    row("unreserved escapes decoded in path", "User-agent: *\nDisallow: /foo/bar/baz\n", "x",
        u"/foo/bar/%62%61%7A"_qs, false);
    row("other non-ASCII character", "User-agent: *\nDisallow: /foo/bar/%E3%83%84\n", "x",
        u"/foo/bar/%E3%83%85"_qs, true);
    row("Chinese path", "User-agent: *\nDisallow: /\xE6\x96\x87\xE7\xAB\xA0/\n", "x",
        u"/%E6%96%87%E7%AB%A0/1.html"_qs, false);

    // Which group applies.
    row("own group replaces *", "User-agent: *\nDisallow: /\n\nUser-agent: morvane\nDisallow: /x\n",
        "Morvane", u"/y"_qs, true);
    row("* when no own group", "User-agent: *\nDisallow: /\n\nUser-agent: other\nAllow: /\n",
        "Morvane", u"/y"_qs, false);
    row("no group for us and no *", "User-agent: other\nDisallow: /\n", "Morvane", u"/y"_qs,
        true);
    row("group line with version", "User-agent: Morvane/2.0\nDisallow: /\n", "Morvane",
        u"/y"_qs, false);
    row("group naming us and *", "User-agent: other\nUser-agent: *\nDisallow: /y\n", "Morvane",
        u"/y"_qs, false);
    row("rules before any group ignored", "Disallow: /\nUser-agent: *\nDisallow: /x\n", "x",
        u"/y"_qs, true);
    row("user-agent after rule starts a group",
        "User-agent: morvane\nDisallow: /a\nUser-agent: other\nDisallow: /b\n", "morvane",
        u"/b"_qs, true);
    row("blank line inside a group", "User-agent: morvane\n\nDisallow: /x\n", "morvane",
        u"/x"_qs, false);
    row("sitemap inside a group", "User-agent: morvane\nSitemap: http://a/s.xml\nDisallow: /x\n",
        "morvane", u"/x"_qs, false);
    row("crawl-delay inside a group", "User-agent: morvane\nCrawl-delay: 3\nDisallow: /x\n",
        "morvane", u"/x"_qs, false);
    row("keys case-insensitive", "USER-AGENT: *\nDISALLOW: /x\n", "x", u"/x"_qs, false);
    row("paths case-sensitive", "User-agent: *\nDisallow: /X\n", "x", u"/x"_qs, true);

    // Lines that are not understood, and odd shapes.
    row("line without colon ignored", "User-agent: *\nDisallow /x\n", "x", u"/x"_qs, true);
    row("unknown key ignored", "User-agent: *\nNoindex: /x\nDisallow: /y\n", "x", u"/x"_qs,
        true);
    row("empty disallow allows", "User-agent: *\nDisallow:\n", "x", u"/x"_qs, true);
    row("empty body", "", "x", u"/x"_qs, true);
    row("binary junk", QByteArray("\x00\xff\xfe:\x01\n", 6), "x", u"/x"_qs, true);
    row("CR line breaks", "User-agent: *\rDisallow: /x\r", "x", u"/x/1"_qs, false);
    row("CR LF line breaks", "User-agent: *\r\nDisallow: /x\r\n", "x", u"/x/1"_qs, false);
    row("byte order mark", "\xEF\xBB\xBFUser-agent: *\nDisallow: /x\n", "x", u"/x"_qs, false);
    row("pattern without slash", "User-agent: *\nDisallow: private\n", "x", u"/private"_qs,
        false);
    row("empty path is root", "User-agent: *\nDisallow: /$\n", "x", QString(), false);
    row("robots.txt always allowed", "User-agent: *\nDisallow: /\n", "x", u"/robots.txt"_qs,
        true);
    row("robots.txt with query allowed", "User-agent: *\nDisallow: /\n", "x",
        u"/robots.txt?x=1"_qs, true);
    row("robots.txt look-alike", "User-agent: *\nDisallow: /\n", "x", u"/robots.txt.bak"_qs,
        false);
}

void TestRobotsTxt::isAllowed()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, agent);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QCOMPARE(RobotsTxt::parse(body, agent).isAllowed(path), allowed);
}

void TestRobotsTxt::crawlDelay_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<double>("seconds"); // -1: none

    QTest::newRow("whole seconds") << QByteArray("User-agent: *\nCrawl-delay: 5\n") << 5.0;
    QTest::newRow("fraction") << QByteArray("User-agent: *\nCrawl-delay: 2.5\n") << 2.5;
    QTest::newRow("not a number") << QByteArray("User-agent: *\nCrawl-delay: soon\n") << -1.0;
    QTest::newRow("negative") << QByteArray("User-agent: *\nCrawl-delay: -1\n") << -1.0;
    QTest::newRow("none") << QByteArray("User-agent: *\nDisallow: /x\n") << -1.0;
    QTest::newRow("own group without delay")
        << QByteArray("User-agent: *\nCrawl-delay: 10\n\nUser-agent: morvane\nDisallow: /x\n")
        << -1.0;
    QTest::newRow("own group's delay")
        << QByteArray("User-agent: *\nCrawl-delay: 10\n\nUser-agent: Morvane\nCrawl-delay: 3\n")
        << 3.0;
    QTest::newRow("other crawler's delay")
        << QByteArray("User-agent: other\nCrawl-delay: 7\n") << -1.0;
    QTest::newRow("first of two") << QByteArray("User-agent: *\nCrawl-delay: 1\nCrawl-delay: 9\n")
                                  << 1.0;
}

void TestRobotsTxt::crawlDelay()
{
    QFETCH(QByteArray, body);
    QFETCH(double, seconds);
    const std::optional<double> delay =
        RobotsTxt::parse(body, QStringLiteral("Morvane/1.0")).crawlDelaySeconds();
    if (seconds < 0) {
        QVERIFY(!delay);
    } else {
        QVERIFY(delay);
        QCOMPARE(*delay, seconds);
    }
}

void TestRobotsTxt::bodyIsReadUpToTheBound()
{
    // A rule inside the bound counts, a rule beyond it does not, and a rule cut in two by the
    // bound is dropped whole rather than read shortened ("/cut" would match "/c").
    QByteArray body = "User-agent: *\nDisallow: /early\n";
    const QByteArray cutLine = "Disallow: /cut-in-two\n";
    const qsizetype cutStart = RobotsTxt::MaxBodyBytes - 12;
    while (body.size() < cutStart)
        body.append(QByteArray(qMin<qsizetype>(100, cutStart - 1 - body.size()), '#')).append('\n');
    QCOMPARE(body.size(), cutStart);
    body.append(cutLine).append("Disallow: /late\n");

    const RobotsTxt robots = RobotsTxt::parse(body, QStringLiteral("x"));
    QVERIFY(!robots.isAllowed(QStringLiteral("/early")));
    QVERIFY(robots.isAllowed(QStringLiteral("/c")));
    QVERIFY(robots.isAllowed(QStringLiteral("/cut-in-two")));
    QVERIFY(robots.isAllowed(QStringLiteral("/late")));

    // A rule that ends exactly at the bound is read.
    QByteArray exact = "User-agent: *\n";
    exact.append(QByteArray(RobotsTxt::MaxBodyBytes - exact.size() - 14, '#')).append('\n');
    exact.append("Disallow: /z\n").append("Disallow: /late\n");
    QCOMPARE(exact.indexOf("Disallow: /late"), RobotsTxt::MaxBodyBytes);
    const RobotsTxt edge = RobotsTxt::parse(exact, QStringLiteral("x"));
    QVERIFY(!edge.isAllowed(QStringLiteral("/z")));
    QVERIFY(edge.isAllowed(QStringLiteral("/late")));
}

void TestRobotsTxt::presetsAndDefault()
{
    QVERIFY(RobotsTxt().isAllowed(QStringLiteral("/a")));
    QVERIFY(RobotsTxt::allowAll().isAllowed(QStringLiteral("/a?b=c")));
    QVERIFY(!RobotsTxt::allowAll().crawlDelaySeconds());
    QVERIFY(!RobotsTxt::disallowAll().isAllowed(QStringLiteral("/")));
    QVERIFY(!RobotsTxt::disallowAll().isAllowed(QStringLiteral("/a")));
    QVERIFY(RobotsTxt::disallowAll().isAllowed(QStringLiteral("/robots.txt")));
}

QTEST_GUILESS_MAIN(TestRobotsTxt)
#include "tst_robots_txt.moc"
