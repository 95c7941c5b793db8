// The site query tools: each cutting rule on a 1 MB page, and morvane-cli site --file with 1,000
// domains against the fixture server, the work beyond the fetches per domain.
#include "common/http.h"
#include "common/services.h"
#include "fixture_server.h"
#include "queries/query_rules.h"
#include "queries/site_query.h"
#include "temp_program_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <functional>

namespace {

// A page of about `size` characters of ordinary markup whose markers all sit at its end, so that
// every search runs over the whole page.
QString bigPage(qsizetype size, const QString &tail)
{
    const QString block =
        QStringLiteral("<div class=\"r\"><a href=\"http://example.com/p\">网页标题"
                       "</a><span>摘要文字 some text 12,345</span></div>\r\n");
    QString page;
    page.reserve(size + tail.size());
    while (page.size() < size)
        page += block;
    return page + tail;
}

// The fastest of `rounds` timings of f, in milliseconds.
double bestMs(int rounds, const std::function<void()> &f)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void waitFor(const bool &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int domains = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const qsizetype mb = 1024 * 1024;

    // 1. The cutting rules on 1 MB pages (markers at the end).
    out << "cutting rules on a 1 MB page (best of 20 runs):\n";
    const QString cache = QStringLiteral("http://cache.baidu.com/");
    const QString pad = QStringLiteral("</td>\r\n<td> ");
    const QString endWhois = QueryRules::whoisEndMarker(QStringLiteral("morvane"));
    struct Case
    {
        const char *name;
        QString page;
        std::function<std::optional<QString>(const QString &)> cut;
    };
    const QList<Case> cases = {
        {"aizhan weight", bigPage(mb, QStringLiteral("百度权重值为3，累计找到")),
         [](const QString &p) { return QueryRules::aizhanWeight(p); }},
        {"snapshot",
         bigPage(mb, QueryRules::snapshotMarker() +
                         QStringLiteral("a.com/&nbsp;  2012-4-11&nbsp;</span> - <a ") + cache),
         [cache](const QString &p) { return QueryRules::snapshot(p, u"a.com", cache); }},
        {"baidu index (none)", bigPage(mb, QString()),
         [](const QString &p) { return QueryRules::baiduIndex(p); }},
        {"baidu index (exact)", bigPage(mb, QStringLiteral("找到相关结果数52个。</strong>")),
         [](const QString &p) { return QueryRules::baiduIndex(p); }},
        {"google index", bigPage(mb, QStringLiteral("找到约 1,200 条结果")),
         [](const QString &p) { return QueryRules::googleIndex(p); }},
        {"yahoo links", bigPage(mb, QStringLiteral("Inlinks (77") + QueryRules::yahooEndMarker()),
         [](const QString &p) { return QueryRules::yahooLinks(p); }},
        {"alexa rank", bigPage(mb, QStringLiteral("<POPULARITY URL=\"a/\" TEXT=\"321\"/>")),
         [](const QString &p) { return QueryRules::alexaRank(p); }},
        {"whois record", bigPage(mb, QStringLiteral("Whois Server Version 2.0\r\n") + endWhois),
         [endWhois](const QString &p) {
             return std::optional<QString>(QueryRules::whoisRecord(p, endWhois));
         }},
        {"traffic figures",
         bigPage(mb, QStringLiteral("<td>今日流量") + pad + QStringLiteral("1IP") + pad +
                         QStringLiteral("2PV") + pad + QStringLiteral("3UV<td>本月合计</td>")),
         [](const QString &p) { return QueryRules::trafficFigures(p).ip; }},
    };
    for (const Case &c : cases) {
        std::optional<QString> r;
        const double ms = bestMs(20, [&] { r = c.cut(c.page); });
        out << "  " << QString::fromLatin1(c.name).leftJustified(22) << QString::number(ms, 'f', 3)
            << " ms  (" << (r ? *r : QStringLiteral("-")).left(20) << ")\n";
    }
    out.flush();

    // 2. site --file with many domains.
    FixtureServer server;
    server.start();
    TempProgramDir dir(TempProgramDir::Empty);
    QByteArray ini;
    for (const QString &key : ServiceHosts::keys())
        ini += key.toUtf8() + " = " + server.url(QStringLiteral("/") + key).toUtf8() + "\n";
    ini += "baiducache = " + server.url(QStringLiteral("/cache")).toUtf8() + "\n";
    dir.write(QStringLiteral("services.ini"), ini);
    const ServiceHosts hosts(dir.path());
    const QString cachePrefix = QueryUrls::baiduCachePrefix(hosts);
    // Result pages of about 30 KB, as search pages are.
    const auto page = [](const QString &tail) { return bigPage(30 * 1024, tail).toUtf8(); };
    QByteArray list;
    for (int i = 0; i < domains; ++i) {
        const QString d = QStringLiteral("d%1.com").arg(i);
        list += d.toUtf8() + "\n";
        server.page(QStringLiteral("/aizhan/baidu/") + d,
                    page(QStringLiteral("百度权重值为3，累计找到")));
    }
    server.page(QStringLiteral("/baidu/s"),
                page(QueryRules::snapshotMarker() +
                     QStringLiteral("dN.com/&nbsp;  2012-4-11&nbsp;</span> - <a ") + cachePrefix +
                     QStringLiteral(" 找到相关结果约1,230个</span>")));
    server.page(QStringLiteral("/google/search"), page(QStringLiteral("找到约 1,200 条结果")));
    server.page(QStringLiteral("/yahoo/search"),
                page(QStringLiteral("Inlinks (77") + QueryRules::yahooEndMarker()));
    dir.write(QStringLiteral("domains.txt"), list);

    HttpClient http;
    // The fetches alone: five per domain, one after another.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < domains; ++i) {
        const QString d = QStringLiteral("d%1.com").arg(i);
        for (SiteQueryKind kind : SiteIndexQuery::order()) {
            bool done = false;
            FetchPage(http, QueryUrls::site(hosts, kind, d), &app,
                      [&](const FetchedPage &) { done = true; });
            waitFor(done);
        }
    }
    const double fetchMs = t.nsecsElapsed() / 1e6;

    // The same through the query run the command uses, in this process.
    SiteIndexQuery query(http, hosts);
    int finished = 0;
    QObject::connect(&query, &SiteIndexQuery::finished, &app, [&] { ++finished; });
    t.restart();
    for (int i = 0; i < domains; ++i) {
        query.start(QStringLiteral("d%1.com").arg(i));
        while (finished <= i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double queryMs = t.nsecsElapsed() / 1e6;

    // The cutting and formatting of one domain's five pages, measured directly.
    const QString pageText = QString::fromUtf8(page(QStringLiteral("百度权重值为3，累计找到")));
    const double cutMs = bestMs(50, [&] {
        QueryRules::aizhanWeight(pageText);
        QueryRules::snapshot(pageText, u"d1.com", cachePrefix);
        QueryRules::baiduIndex(pageText);
        QueryRules::googleIndex(pageText);
        QueryRules::yahooLinks(pageText);
    });

    // The command end to end, in its own process; its processor time taken from the children's
    // usage once it has been waited for.
    const auto childCpuMs = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double cpuBefore = childCpuMs();
    QProcess cli;
    t.restart();
    cli.start(QStringLiteral(MORVANE_CLI),
              {QStringLiteral("--home"), dir.path(), QStringLiteral("site"),
               QStringLiteral("--file"), dir.file(QStringLiteral("domains.txt"))});
    cli.closeWriteChannel();
    while (cli.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double cliMs = t.nsecsElapsed() / 1e6;
    const double cliCpuMs = childCpuMs() - cpuBefore;
    const int lines = cli.readAllStandardOutput().count('\n');

    out << "site --file with " << domains << " domains (" << domains * 5
        << " fetches of ~30 KB pages):\n"
        << "  fetches alone             " << QString::number(fetchMs, 'f', 0) << " ms ("
        << QString::number(fetchMs / domains, 'f', 3) << " ms per domain)\n"
        << "  query run in-process      " << QString::number(queryMs, 'f', 0) << " ms ("
        << QString::number((queryMs - fetchMs) / domains, 'f', 3)
        << " ms per domain beyond the fetches)\n"
        << "  cutting five pages        " << QString::number(cutMs, 'f', 3) << " ms per domain\n"
        << "  morvane-cli end to end    " << QString::number(cliMs, 'f', 0) << " ms, exit "
        << cli.exitCode() << ", " << lines << " lines ("
        << QString::number((cliMs - fetchMs) / domains, 'f', 3)
        << " ms per domain beyond the in-process fetches, process start and the extra process\n"
        << "                            switch of every fetch included)\n"
        << "  morvane-cli processor     " << QString::number(cliCpuMs, 'f', 0) << " ms ("
        << QString::number(cliCpuMs / domains, 'f', 3) << " ms per domain, its fetches included)\n";
    return 0;
}
