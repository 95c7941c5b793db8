// morvane-cli site, pr, alexa, whois, source, spider-log and traffic against fixture services
// named in services.ini.
#include "cli_runner.h"
#include "common/codec.h"
#include "common/settings.h"
#include "queries/query_rules.h"
#include "service_context.h"

#include <QtTest>

namespace {

// The tool's arguments for running args in the context's program directory.
QStringList inHome(const ServiceContext &s, const QStringList &args)
{
    // Puts --home and the context's directory ahead of the subcommand, so {"pr", "a.com"} becomes
    // {"--home", dir, "pr", "a.com"}, and each run works in its own fresh directory.
    return QStringList{u"--home"_qs, s.dir.path()} + args;
}

// These are the five request targets the site command issues for one domain, in the order of its
// output columns: aizhan, snapshot, baidu, google, yahoo. Tests pick single services by index, so
// index 0 is always the aizhan page and index 4 the yahoo page.
QStringList siteTargets(const QString &domain)
{
    return {u"/aizhan/baidu/"_qs + domain, u"/baidu/s?wd=http://"_qs + domain,
            u"/baidu/s?wd=site%3A"_qs + domain, u"/google/search?q=site%3A"_qs + domain,
            u"/yahoo/search?bwm=i&bwmf=s&bwmo=d&p="_qs + domain};
}

// Returns the targets in the order the server received them, decoded as UTF-8, so a comparison
// checks both which requests were made and their sequence.
QStringList targets(const FixtureServer &server)
{
    QStringList out;
    for (const RecordedRequest &r : server.requests())
        out << QString::fromUtf8(r.target);
    return out;
}

// Writes the four TJ settings that the traffic command needs. The default password "pw" and TJID
// 42 reappear in the form body and Referer that traffic() checks.
void configureTraffic(const ServiceContext &s, const QString &pass = u"pw"_qs)
{
    const SettingsFile f(s.context.programDir);
    f.WriteSetting(u"TJ"_qs, u"True"_qs);
    f.WriteSetting(u"TJID"_qs, u"42"_qs);
    f.WriteSetting(u"TJPass"_qs, pass);
    f.WriteSetting(u"TJInterval"_qs, u"10000"_qs);
}

} // namespace

// Runs the command-line tool as a separate process against one fixture server that lives for the
// whole test case.
class TestQueryCli : public QObject
{
    Q_OBJECT
private slots:
    // Starts the server once and registers the a.com and b.com pages that site() and
    // siteFromFile() read. These routes stay registered for every later test.
    void initTestCase();
    // Clears only the recorded requests, not the routes, so each test's request checks see nothing
    // from earlier tests.
    void init() { m_server.clearRequests(); }
    void arguments_data();
    void arguments();
    void site();
    void siteFromFile();
    void siteServiceFails();
    void errorStatusFails_data();
    void errorStatusFails();
    void pageRank_data();
    void pageRank();
    void alexa_data();
    void alexa();
    void whois_data();
    void whois();
    void fetchText_data();
    void fetchText();
    void traffic_data();
    void traffic();
    void trafficPasswordEncoded();

private:
    // Shared by every test function. Routes added by one test stay registered for the ones after
    // it.
    FixtureServer m_server;
};

void TestQueryCli::initTestCase()
{
    // If the server cannot start, the whole case stops here, since every command needs it.
    QVERIFY(m_server.start());
    // a.com: every figure; b.com: none, and a weight with a tab and a line break in it.
    const QString cache = m_server.url(u"/cache/"_qs);
    // The aizhan figure 5 sits between the weight marker and "，累计找到", the markers aizhanWeight
    // cuts between.
    m_server.page(siteTargets(u"a.com"_qs).at(0), "百度权重值为5，累计找到");
    // The snapshot rule reads the date by offsets from the marker plus the domain and ends it 19
    // characters before the page cache's address. Here that address is this server's /cache/ URL,
    // and site() expects the date 2012-4-11 to be read from this page.
    m_server.page(
        siteTargets(u"a.com"_qs).at(1),
        (QueryRules::snapshotMarker() + u"a.com/&nbsp;  2012-4-11&nbsp;</span> - <a "_qs + cache)
            .toUtf8());
    // The count 52 uses the exact-count wording, which the output shows as "52".
    m_server.page(siteTargets(u"a.com"_qs).at(2), "找到相关结果数52个。</strong>");
    // The google count keeps its surrounding spaces, so the row shows " 1,200 ".
    m_server.page(siteTargets(u"a.com"_qs).at(3), "找到约 1,200 条结果");
    // "No Results" makes the yahoo column show "没有记录！" instead of a figure.
    m_server.page(siteTargets(u"a.com"_qs).at(4), "No Results");
    // The tab and the CR LF inside the figure come out as single spaces (" 3 " in site()), which
    // keeps the tab-separated row on one line.
    m_server.page(siteTargets(u"b.com"_qs).at(0), "百度权重值为\t3\r\n，累计找到");
    // Every other b.com service returns a page with no markers, so each of those columns shows
    // "-".
    for (int i = 1; i < 5; ++i)
        m_server.page(siteTargets(u"b.com"_qs).at(i), "<html></html>");
}

// Each row is either a usage error (exit 2) or a help request (exit 0). An empty text column
// accepts any message.
void TestQueryCli::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");
    // A domain is required unless --file is given.
    QTest::newRow("site without domain") << QStringList{u"site"_qs} << 2 << "";
    // Domains and --file together are rejected.
    QTest::newRow("site, domains and file")
        << QStringList{u"site"_qs, u"a.com"_qs, u"--file"_qs, u"x"_qs} << 2 << "";
    // A file that cannot be read is a usage error, not a failed query.
    QTest::newRow("site, missing file")
        << QStringList{u"site"_qs, u"--file"_qs, u"/nonexistent/x"_qs} << 2 << "";
    // An empty argument does not count as a domain.
    QTest::newRow("site, empty domain") << QStringList{u"site"_qs, u""_qs} << 2 << "";
    QTest::newRow("site --help") << QStringList{u"site"_qs, u"--help"_qs} << 0
                                 << "用法：morvane-cli [--home DIR] site";
    QTest::newRow("pr without domain") << QStringList{u"pr"_qs} << 2 << "";
    // pr demands a dot in the domain, the same check isPageRankDomain makes.
    QTest::newRow("pr without a dot")
        << QStringList{u"pr"_qs, u"localhost"_qs} << 2 << "请输入正确域名";
    // alexa takes exactly one domain.
    QTest::newRow("alexa, two domains") << QStringList{u"alexa"_qs, u"a"_qs, u"b"_qs} << 2 << "";
    // whois rejects an empty address with the same prompt text as the window.
    QTest::newRow("whois, empty") << QStringList{u"whois"_qs, u""_qs} << 2 << "请输入您的网址";
    QTest::newRow("source without address") << QStringList{u"source"_qs} << 2 << "";
    QTest::newRow("spider-log --help") << QStringList{u"spider-log"_qs, u"--help"_qs} << 0
                                       << "用法：morvane-cli [--home DIR] spider-log SITE_URL";
    // Without configureTraffic the fresh home has no traffic settings, so the command stops before
    // any request.
    QTest::newRow("traffic, no site") << QStringList{u"traffic"_qs} << 2 << "您还未添加任何站点！";
    // traffic takes no positional arguments.
    QTest::newRow("traffic with argument") << QStringList{u"traffic"_qs, u"x"_qs} << 2 << "";
}

// Each rejected command must leave standard output empty, start its message with the tool's name,
// and make no request at all.
void TestQueryCli::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    ServiceContext s(m_server);
    const CliRun r = runCli(inHome(s, args));
    QCOMPARE(r.exitCode, exitCode);
    // Help goes to standard output. Only its start is compared, so more lines may follow.
    if (exitCode == 0) {
        QVERIFY2(r.out.startsWith(text), qPrintable(r.out));
    } else {
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.startsWith(u"morvane-cli: "_qs));
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
    }
    // Argument checks come before any network access, so for every row, help included, the server
    // records nothing.
    QVERIFY(m_server.requests().isEmpty());
}

// Queries two domains and prints a tab-separated table: a header line, then one line per domain.
void TestQueryCli::site()
{
    ServiceContext s(m_server);
    const CliRun r = runCli(inHome(s, {u"site"_qs, u"a.com"_qs, u"b.com"_qs}));
    QCOMPARE(r.exitCode, 0);
    // For a.com: aizhan 5, snapshot date, baidu count, google count with its spaces, and the yahoo
    // "No Results" text. b.com gets its weight with whitespace turned into spaces and "-" for each
    // missing figure. Missing figures alone do not make the exit code non-zero.
    QCOMPARE(r.out, u"domain\taizhan\tsnapshot\tbaidu\tgoogle\tyahoo\n"
                    "a.com\t5\t2012-4-11\t52\t 1,200 \t没有记录！\n"
                    "b.com\t 3 \t-\t-\t-\t-\n"_qs);
    QCOMPARE(r.err, QString());
    // One domain after the other, each service in the window's order.
    QCOMPARE(targets(m_server), siteTargets(u"a.com"_qs) + siteTargets(u"b.com"_qs));
}

// Reads domains from a file with CRLF line ends, a blank line and padded names.
void TestQueryCli::siteFromFile()
{
    ServiceContext s(m_server);
    // The file order is b.com before a.com, and the rows and requests must keep that order.
    QVERIFY(s.dir.write(u"domains.txt"_qs, "b.com\r\n\r\n  a.com \r\n"));
    const CliRun r = runCli(inHome(s, {u"site"_qs, u"--file"_qs, s.dir.file(u"domains.txt"_qs)}));
    QCOMPARE(r.exitCode, 0);
    // Header plus two domain rows: the blank line yields no row, and "  a.com " is trimmed before
    // it is queried.
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(1).startsWith(u"b.com\t 3 \t"_qs));
    QVERIFY(lines.at(2).startsWith(u"a.com\t5\t"_qs));
    QCOMPARE(targets(m_server), siteTargets(u"b.com"_qs) + siteTargets(u"a.com"_qs));
}

void TestQueryCli::siteServiceFails()
{
    // Only the google service is pointed at ServiceContext::deadService(), so that one request
    // fails while the other four succeed.
    ServiceContext s(m_server, 2000, {{u"google"_qs, ServiceContext::deadService()}});
    const CliRun r = runCli(inHome(s, {u"site"_qs, u"a.com"_qs}));
    // One failed service is enough for exit 1, although the table is still printed.
    QCOMPARE(r.exitCode, 1);
    // The other services still answered and the line is whole.
    QCOMPARE(r.out.split(u'\n').value(1), u"a.com\t5\t2012-4-11\t52\t-\t没有记录！"_qs);
    // The error line names the domain and then the service that failed.
    QVERIFY2(r.err.startsWith(u"morvane-cli: a.com: google: "_qs), qPrintable(r.err));
}

// Every row routes one service target to an error status whose body would otherwise yield a
// figure.
void TestQueryCli::errorStatusFails_data()
{
    // Every query tool takes a service's error page for a failed query: the reason on standard
    // error, exit 1, never a figure read from the error page.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // Only the site command prints to standard output on failure: its header and a row of "-". The
    // other commands print nothing.
    QTest::newRow("site, aizhan 500")
        << QStringList{u"site"_qs, u"c.com"_qs} << siteTargets(u"c.com"_qs).at(0) << 500
        << u"domain\taizhan\tsnapshot\tbaidu\tgoogle\tyahoo\nc.com\t-\t-\t-\t-\t-\n"_qs
        << u"morvane-cli: c.com: aizhan: HTTP 500 服务器内部错误\n"_qs;
    QTest::newRow("pr 503") << QStringList{u"pr"_qs, u"c.com"_qs} << u"/pagerank/pr.php?id=c.com"_qs
                            << 503 << QString()
                            << u"morvane-cli: 查询失败：HTTP 503 服务不可用\n"_qs;
    QTest::newRow("alexa 404") << QStringList{u"alexa"_qs, u"c.com"_qs}
                               << u"/alexa/data?cli=10&dat=snba&url=c.com"_qs << 404 << QString()
                               << u"morvane-cli: 查询失败：HTTP 404 未找到\n"_qs;
    QTest::newRow("whois 502") << QStringList{u"whois"_qs, u"c.com"_qs}
                               << u"/whois/whois.asp?domain=c.com"_qs << 502 << QString()
                               << u"morvane-cli: 查询失败：HTTP 502 网关错误\n"_qs;
}

// The failing route is set per row. The four remaining c.com site targets get marker-free pages,
// so for the site row only aizhan fails. The other commands never request those pages.
void TestQueryCli::errorStatusFails()
{
    QFETCH(QStringList, args);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    ServiceContext s(m_server);
    // The error page holds what would read as a figure, to show it is not read.
    const QByteArray page = "[7]\n百度权重值为9，累计找到<POPULARITY URL=\"c.com/\" TEXT=\"9\"/>"
                            "<pre>Domain: C.COM</pre>";
    FixtureRoute route = FixtureRoute::page(page);
    route.status = status;
    m_server.route(target, route);
    // Starts at 1 so the aizhan target at index 0 keeps the error route just set.
    for (int i = 1; i < 5; ++i)
        m_server.page(siteTargets(u"c.com"_qs).at(i), "<html></html>");
    const CliRun r = runCli(inHome(s, args));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
}

// An empty pagerank column keeps the default service address. Otherwise the value replaces it.
void TestQueryCli::pageRank_data()
{
    QTest::addColumn<QString>("pagerank");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // A reply of at least four characters gives its second character: "[6]\n" gives 6.
    QTest::newRow("figure") << "" << QByteArray("[6]\n") << 0 << "6\n"
                            << "";
    // "[6]" has only three characters, so the tool prints 0 and still exits 0.
    QTest::newRow("short reply") << "" << QByteArray("[6]") << 0 << "0\n"
                                 << "";
    // A transfer failure gives exit 1, and only the message prefix is fixed.
    QTest::newRow("service fails") << ServiceContext::deadService() << QByteArray() << 1 << ""
                                   << "morvane-cli: 查询失败：";
}

void TestQueryCli::pageRank()
{
    QFETCH(QString, pagerank);
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The third argument maps a service name to the address used for it. It is filled only when
    // the row names one.
    ServiceContext s(m_server, 2000,
                     pagerank.isEmpty() ? QHash<QString, QString>{}
                                        : QHash<QString, QString>{{u"pagerank"_qs, pagerank}});
    m_server.route(u"/pagerank/pr.php?id=a.com"_qs, FixtureRoute::page(reply, "text/plain"));
    const CliRun r = runCli(inHome(s, {u"pr"_qs, u"a.com"_qs}));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    // Failure texts are checked by prefix because the transfer error's wording follows the prefix.
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
}

// The rank is the POPULARITY element's TEXT value. A reply without it is a failure with its own
// message, not "-".
void TestQueryCli::alexa_data()
{
    QTest::addColumn<QString>("alexa");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("rank") << "" << QByteArray("<POPULARITY URL=\"a.com/\" TEXT=\"321\"/>") << 0
                          << "321\n"
                          << "";
    QTest::newRow("no rank") << "" << QByteArray("<ALEXA></ALEXA>") << 1 << ""
                             << "morvane-cli: 无该网站排名信息\n";
    QTest::newRow("transfer error") << ServiceContext::deadService() << QByteArray() << 1 << ""
                                    << "morvane-cli: 查询失败：";
}

void TestQueryCli::alexa()
{
    QFETCH(QString, alexa);
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    ServiceContext s(m_server, 2000,
                     alexa.isEmpty() ? QHash<QString, QString>{}
                                     : QHash<QString, QString>{{u"alexa"_qs, alexa}});
    // The tool must request exactly this query string, or the route would not match and the rank
    // row would fail.
    m_server.route(u"/alexa/data?cli=10&dat=snba&url=a.com"_qs,
                   FixtureRoute::page(reply, "text/xml"));
    const CliRun r = runCli(inHome(s, {u"alexa"_qs, u"a.com"_qs}));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
}

// The whois record ends at the marker built from the service name "fixturewhois". A page with
// neither marker gives exit 1 and no output.
void TestQueryCli::whois_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    const QByteArray end = QueryRules::whoisEndMarker(u"fixturewhois"_qs).toUtf8();
    QTest::newRow("record") << "http://www.a.com"
                            << "<pre>Whois Server Version 2.0\r\n\r\nDomain: A.COM\r\n" + end << 0
                            << "Whois Server Version 2.0\n\nDomain: A.COM\n";
    QTest::newRow("no record") << "a.com" << QByteArray("<pre>No match</pre>") << 1 << "";
}

void TestQueryCli::whois()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, page);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    ServiceContext s(m_server);
    m_server.route(u"/whois/whois.asp?domain=a.com"_qs, FixtureRoute::page(page));
    const CliRun r = runCli(inHome(s, {u"whois"_qs, typed}));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QCOMPARE(targets(m_server), QStringList{u"/whois/whois.asp?domain=a.com"_qs});
    if (exitCode != 0)
        QVERIFY(r.err.startsWith(u"morvane-cli: "_qs));
}

// source prints a page as received. spider-log fetches morvspider.txt beside the typed address and
// reports the address it fetched. An empty body fails both commands.
void TestQueryCli::fetchText_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // empty: success, the body printed
    const QByteArray notFound = "<html>404 Not Found</html>";
    QTest::newRow("source") << "source"
                            << "/s/page.html"
                            << "/s/page.html" << QByteArray("<html>\r\n\t源码</html>\r\n") << 200
                            << "";
    QTest::newRow("source, empty page") << "source"
                                        << "/s/empty.html"
                                        << "/s/empty.html" << QByteArray() << 200
                                        << "morvane-cli: 获取失败！\n";
    // For source, a 404 page is still printed and the tool exits 0, unlike spider-log below.
    QTest::newRow("source, error page") << "source"
                                        << "/s/gone.html"
                                        << "/s/gone.html" << notFound << 404 << "";
    QTest::newRow("spider-log") << "spider-log"
                                << "/s/"
                                << "/s/morvspider.txt" << QByteArray("Baiduspider 2012-4-11\r\n")
                                << 200 << "";
    QTest::newRow("spider-log, empty") << "spider-log"
                                       << "/s/"
                                       << "/s/morvspider.txt" << QByteArray() << 200
                                       << "morvane-cli: 获取失败！\n";
    // For spider-log, an error status is a failure and the message carries the status code.
    QTest::newRow("spider-log, not found") << "spider-log"
                                           << "/s/"
                                           << "/s/morvspider.txt" << notFound << 404
                                           << "morvane-cli: 获取失败！（HTTP 404）\n";
    // An address without a path gets its "/" before the file name.
    QTest::newRow("spider-log, no path") << "spider-log"
                                         << ""
                                         << "/morvspider.txt" << QByteArray("log\n") << 200 << "";
}

// Routes the row's body and status at the expected target, runs the command on the typed address
// and checks what reached standard output and standard error.
void TestQueryCli::fetchText()
{
    QFETCH(QString, command);
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, err);
    ServiceContext s(m_server);
    FixtureRoute route = FixtureRoute::page(body);
    route.status = status;
    m_server.route(target, route);
    // An empty typed path: "http://127.0.0.1:PORT", no path at all.
    const CliRun r = runCli(inHome(s, {command, m_server.url(typed)}));
    // Exactly one request, at the expected target. For spider-log this is the typed path with
    // morvspider.txt appended.
    QCOMPARE(targets(m_server), QStringList{target});
    // The spider log names the address it fetched.
    const QString fetched = command == u"spider-log"
                                ? u"获取："_qs + m_server.url(target) + u'\n'
                                : QString();
    // On failure nothing is printed to standard output. Standard error holds the fetched-address
    // line, if any, followed by the error.
    if (!err.isEmpty()) {
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, fetched + err);
    } else {
        // On success, standard error carries only the spider-log address line, and for source it
        // is empty.
        QCOMPARE(r.err, fetched);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString::fromUtf8(body)); // unchanged, line ends included
    }
}

// Replies are encoded with Codec::encodeAnsi, the code page the tool decodes the report with. The
// layout repeats the 12-character pad that the rules' offsets rely on.
void TestQueryCli::traffic_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    const QString pad = u"</td>\r\n<td> "_qs;
    const QByteArray good = Codec::encodeAnsi(u"<td>今日流量"_qs + pad + u"12IP"_qs + pad +
                                              u"34PV"_qs + pad + u"56UV<td>本月合计</td>"_qs);
    QTest::newRow("figures") << good << 0 << "今日IP：12\n今日PV：34\n今日UV：56\n";
    // A reply without figures still prints all three lines with "-", but exits 1.
    QTest::newRow("wrong ID or password") << Codec::encodeAnsi(u"<html>密码错误</html>"_qs) << 1
                                          << "今日IP：-\n今日PV：-\n今日UV：-\n";
}

// Checks both the printed figures and the single login POST built from the settings written by
// configureTraffic.
void TestQueryCli::traffic()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    ServiceContext s(m_server);
    configureTraffic(s);
    m_server.route(u"/51la/report/0_help.asp"_qs, FixtureRoute::page(reply));
    const CliRun r = runCli(inHome(s, {u"traffic"_qs}));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QCOMPARE(m_server.requests().size(), 1);
    const RecordedRequest req = m_server.requests().at(0);
    QCOMPARE(req.method, QByteArray("POST"));
    // Form fields go in the order id, t, lookpass, taken from TJID and TJPass.
    QCOMPARE(req.body, QByteArray("id=42&t=chalogin&lookpass=pw"));
    // The Referer is the report site's address with the ID as its query.
    QCOMPARE(QString::fromUtf8(req.header("Referer")), m_server.url(u"/51la/?42"_qs));
    QCOMPARE(req.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestQueryCli::trafficPasswordEncoded()
{
    // Form values are percent-encoded in the page's code page: "&" and "=" stay in the password.
    ServiceContext s(m_server);
    // The password holds "&", "=", a space and a non-ASCII character, so each encoding case
    // appears in one body.
    configureTraffic(s, u"bad&x=1 中"_qs);
    FixtureRoute route = FixtureRoute::page("Service Unavailable");
    route.status = 503;
    m_server.route(u"/51la/report/0_help.asp"_qs, route);
    const CliRun r = runCli(inHome(s, {u"traffic"_qs}));
    QCOMPARE(m_server.requests().size(), 1);
    // "&" and "=" become %26 and %3D so they cannot split fields, and the space becomes %20, not
    // "+". 中 becomes two percent-encoded bytes from the page's code page rather than its three
    // UTF-8 bytes.
    QCOMPARE(m_server.requests().at(0).body,
             QByteArray("id=42&t=chalogin&lookpass=bad%26x%3D1%20%D6%D0"));
    // The service's error page is a failed refresh, not a reply without figures.
    QCOMPARE(r.exitCode, 1);
    // Unlike a wrong password, an HTTP error prints no figure lines at all.
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, u"morvane-cli: 刷新失败：HTTP 503 服务不可用\n"_qs);
}

// The process gets a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestQueryCli)
#include "tst_query_cli.moc"
