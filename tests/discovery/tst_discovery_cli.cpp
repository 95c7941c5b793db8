// morvane-cli on list rules: links (with the harvested ones marked), harvest with only new
// articles by default and --again, and test-rule showing the first list page's links.
#include "cli_runner.h"
#include "fixture_list_site.h"
#include "temp_program_dir.h"

#include <QtTest>

// Runs the command-line program as a child process against one fixture server that all test
// functions share. The server is started once in initTestCase.
class TestDiscoveryCli : public QObject
{
    Q_OBJECT
private slots:
    // A failed QVERIFY in initTestCase makes Qt Test skip every other test function, so no test
    // runs without the server.
    void initTestCase() { QVERIFY(m_server.start()); }
    void linksMarksWhatWasHarvested();
    void linksFailsOnAListPageWithoutLinks();
    void harvestTakesOnlyNewArticles();
    void testRuleShowsTheLinksFirst();

private:
    // Each call points --home at the test's own temporary program directory, so rules and harvest
    // memory never leak between tests. It checks the exit code, prints standard error when the
    // code is wrong, and returns the non-empty lines of standard output.
    QStringList cli(const TempProgramDir &dir, const QStringList &args, int expected)
    {
        const CliRun r = runCli(QStringList{QStringLiteral("--home"), dir.path()} + args);
        // QVERIFY2 returns void on failure, which cannot compile in a function returning
        // QStringList. The lambda limits that return to itself: the failure is recorded and the
        // output lines are still returned.
        [&] { QVERIFY2(r.exitCode == expected, qPrintable(r.err)); }();
        // SkipEmptyParts drops the empty piece after the final newline, so the result compares
        // directly with lists of addresses.
        return r.out.split(u'\n', Qt::SkipEmptyParts);
    }
    FixtureServer m_server;
};

void TestDiscoveryCli::linksMarksWhatWasHarvested()
{
    FixtureListSite site(m_server);
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("Rule/新闻.Rule"), site.listRule()));
    // Without --pages only the first list page is read, giving the first PerListPage addresses.
    QCOMPARE(cli(dir, {QStringLiteral("links"), QStringLiteral("新闻")}, 0),
             site.articleUrls().mid(0, FixtureListSite::PerListPage));
    // With two pages every address of the default site is listed, so all of its articles fit in
    // two list pages.
    QCOMPARE(cli(dir, {QStringLiteral("links"), QStringLiteral("新闻"), QStringLiteral("--pages"), QStringLiteral("2")}, 0),
             site.articleUrls());
    cli(dir, {QStringLiteral("harvest"), QStringLiteral("新闻")}, 0);
    // The added article 13 is the newest, so it heads the first list page, ahead of 12.
    site.addArticles(1);
    const QStringList lines = cli(dir, {QStringLiteral("links"), QStringLiteral("新闻")}, 0);
    QCOMPARE(lines.first(), site.articleUrl(13));
    // An address the harvest already took gets a tab and the 已采集 mark.
    QCOMPARE(lines.at(1), site.articleUrl(12) + QStringLiteral("\t已采集"));
    // What standard error counts agrees with the marks.
    const CliRun r = runCli({QStringLiteral("--home"), dir.path(), QStringLiteral("links"), QStringLiteral("新闻")});
    // The first page holds PerListPage links and only article 13 is new, so the rest are counted
    // as already taken. For example, 8 links per page gives 1 new and 7 old.
    const QString counted = QStringLiteral("新文章 1 篇，已采集过 %1 篇").arg(FixtureListSite::PerListPage - 1);
    // A single occurrence also checks that the count line is written once, not repeated.
    QVERIFY2(r.err.contains(counted) && r.err.count(QStringLiteral("新文章")) == 1, qPrintable(r.err));
}

void TestDiscoveryCli::linksFailsOnAListPageWithoutLinks()
{
    // The markers are present, but nothing lies between them.
    m_server.page(QStringLiteral("/empty/list.html"), QByteArray("<html><body><ul></ul></body></html>"));
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("Rule/空.Rule"),
                      FixtureListSite::ruleBytes(m_server.url(QStringLiteral("/empty/list.html")),
                                                 QStringLiteral("链接开始=<ul>\r\n链接结束=</ul>\r\n"))));
    // Exit code 1 with no standard output.
    QVERIFY(cli(dir, {QStringLiteral("links"), QStringLiteral("空")}, 1).isEmpty());
    // The server was never given missing.html, so fetching the list page fails even though the
    // shape * accepts anything.
    QVERIFY(dir.write(QStringLiteral("Rule/无.Rule"),
                      FixtureListSite::ruleBytes(m_server.url(QStringLiteral("/empty/missing.html")),
                                                 QStringLiteral("链接规则=*\r\n"))));
    cli(dir, {QStringLiteral("links"), QStringLiteral("无")}, 1);
    // A rule without list keys is no list rule.
    QVERIFY(dir.write(QStringLiteral("Rule/普通.Rule"),
                      FixtureListSite::ruleBytes(m_server.url(QStringLiteral("/empty/list.html")), QString())));
    // A rule the command cannot take exits with 2, which keeps it apart from 1, a list page that
    // gave no links.
    cli(dir, {QStringLiteral("links"), QStringLiteral("普通")}, 2);
}

void TestDiscoveryCli::harvestTakesOnlyNewArticles()
{
    FixtureListSite site(m_server, 6);
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("Rule/新闻.Rule"), site.listRule()));
    QStringList log = cli(dir, {QStringLiteral("harvest"), QStringLiteral("新闻")}, 0);
    QVERIFY2(log.join(u'\n').contains(QStringLiteral("新文章 6 篇，已采集过 0 篇")), qPrintable(log.join(u'\n')));
    site.addArticles(5);
    QVERIFY(dir.write(QStringLiteral("Rule/新闻.Rule"), site.listRule()));
    log = cli(dir, {QStringLiteral("harvest"), QStringLiteral("新闻")}, 0);
    // Five new articles plus three of the six older ones fill the eight slots of the first list
    // page.
    QVERIFY2(log.join(u'\n').contains(QStringLiteral("新文章 5 篇，已采集过 3 篇")), qPrintable(log.join(u'\n')));
    // The log's last line is the engine's closing line of stars.
    QVERIFY(log.last().contains(QStringLiteral("★")));
    QVERIFY(log.join(u'\n').contains(QStringLiteral("成功 5 篇，跳过 0 页，失败 0 页")));
    // Nothing new: the run still fetched its list pages, so it succeeds.
    log = cli(dir, {QStringLiteral("harvest"), QStringLiteral("新闻"), QStringLiteral("--new-only")}, 0);
    QVERIFY(log.join(u'\n').contains(QStringLiteral("成功 0 篇，跳过 0 页，失败 0 页")));
    // --again ignores the memory, so all 11 articles are fetched and stored again.
    log = cli(dir, {QStringLiteral("harvest"), QStringLiteral("新闻"), QStringLiteral("--again")}, 0);
    QVERIFY(log.join(u'\n').contains(QStringLiteral("成功 11 篇，跳过 0 页，失败 0 页")));
    // 6 + 5 + 0 + 11 = 22 stored articles, since repeated articles are stored again rather than
    // merged.
    QCOMPARE(cli(dir, {QStringLiteral("articles")}, 0).size(), 22);
    // --again and --new-only together are refused with exit code 2.
    cli(dir, {QStringLiteral("harvest"), QStringLiteral("新闻"), QStringLiteral("--again"), QStringLiteral("--new-only")}, 2);
}

void TestDiscoveryCli::testRuleShowsTheLinksFirst()
{
    FixtureListSite site(m_server);
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("Rule/新闻.Rule"), site.listRule()));
    const QStringList out = cli(dir, {QStringLiteral("test-rule"), QStringLiteral("新闻")}, 0);
    // One list page's worth of links comes first.
    QCOMPARE(out.first(), QStringLiteral("列表页文章链接 8 个"));
    QCOMPARE(out.mid(1, 8), site.articleUrls().mid(0, 8));
    // After the eight links comes article 12, the first link, as the rule extracts it: its title,
    // then its first page's body.
    QCOMPARE(out.at(9), FixtureListSite::titleOf(12));
    QCOMPARE(out.at(10), QStringLiteral("文章12第1页的正文。"));
}

// GUI-less main: a QCoreApplication event loop drives the child process and the fixture server.
QTEST_GUILESS_MAIN(TestDiscoveryCli)
#include "tst_discovery_cli.moc"
