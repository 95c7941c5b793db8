// Figures of harvesting from list pages:
// 1. link extraction from a 1 MB list page (navigation, sidebar, 5,000 article links between the
//    link markers): the median time of the markers' cut, reading the hrefs, resolving and filtering;
// 2. a re-visit of a site with 10,000 harvested articles and 20 new ones: the article fetches
//    the engine makes (the list pages aside), and the store work of the re-visit (looking up the
//    list pages' links among the harvested addresses, storing the 20 articles with theirs);
//    and the same re-visit through the page queue (its article fetches).
#include "articles/article_store.h"
#include "collector/collection_engine.h"
#include "common/http.h"
#include "discovery/harvested_store.h"
#include "discovery/link_extractor.h"
#include "discovery/list_harvest.h"
#include "fake_seams.h"
#include "queue/page_queue.h"
#include "queue/queue_worker.h"
#include "fixture_server.h"
#include "temp_program_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

namespace {

QString bigListPage(int links)
{
    QString page = QStringLiteral("<html><head><title>列表</title><base href=\"http://news.example.com/\"></head><body>");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("<a href=\"/channel/%1/\">频道%1</a> ").arg(i);
    page += QStringLiteral("<div class=\"side\"><ol>");
    for (int i = 0; i < 100; ++i)
        page += QStringLiteral("<li><a href=\"/news/2026/01/hot%1.html\">热门文章%1</a></li>").arg(i);
    page += QStringLiteral("</ol></div><ul class=\"articles\">\n");
    int i = 0;
    // Counted in UTF-8 bytes, as the page arrives: a Han character is three.
    qsizetype bytes = page.toUtf8().size();
    while (bytes < 1024 * 1024 - 2000) {
        const qsizetype before = page.size();
        if (i < links)
            page += QStringLiteral("<li><a href=\"/news/2026/%1/a%2.html\" title=\"第%2篇\">这是第%2篇文章的标题</a>"
                                   "<span class=\"date\">2026-01-%1</span></li>\n")
                        .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i);
        else
            page += QStringLiteral("<li class=\"pad\">没有链接的条目，用来把页面填到 1 MB。</li>\n");
        bytes += QStringView(page).mid(before).toUtf8().size();
        ++i;
    }
    page += QStringLiteral("</ul><div class=\"footer\"><a href=\"/about.html\">关于</a></div></body></html>");
    return page;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // 1. Link extraction.
    const QString page = bigListPage(5000);
    const QByteArray bytes = page.toUtf8();
    LinkFilter filter;
    filter.keep = LinkShape(QStringLiteral("http://news.example.com/news/2026/*/a*.html"));
    QList<double> times;
    int found = 0;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        const ExtractedLinks links = LinkExtractor::extract(
            page, QUrl(QStringLiteral("http://news.example.com/list.html")),
            QStringLiteral("<ul class=\"articles\">"), QStringLiteral("</ul>"), filter);
        times << t.nsecsElapsed() / 1e6;
        found = int(links.links.size());
    }
    std::printf("link extraction: %.1f KB list page (%lld bytes as UTF-8), %d links: median %.2f ms "
                "(goal: under 10 ms)\n",
                bytes.size() / 1024.0, qlonglong(bytes.size()), found, median(times));

    // 2. A re-visit: 10,000 harvested, 20 new, over 10 list pages.
    FixtureServer server;
    if (!server.start())
        return 1;
    TempProgramDir dir;
    const int harvested = 10000;
    const int fresh = 20;
    const int total = harvested + fresh;
    const int perPage = 1002;
    const auto articlePath = [](int i) { return QStringLiteral("/a/%1.html").arg(i); };
    {
        HarvestedStore::registerSchema();
        StoreDatabase db(dir.path());
        const bool ok = db.transaction([&](QSqlDatabase &c, QString *error) {
            for (int i = 0; i < harvested; ++i) {
                if (!HarvestedStore::rememberIn(c, db.engine(), QStringLiteral("站"),
                                                server.url(articlePath(i)), i + 1, error))
                    return false;
            }
            return true;
        });
        if (!ok) {
            std::printf("cannot fill the store: %s\n", qPrintable(db.errorText()));
            return 1;
        }
    }
    QStringList listPages;
    for (int p = 0; p * perPage < total; ++p) {
        QString list = QStringLiteral("<ul>");
        // Newest first: the 20 new articles lead the first page.
        for (int k = p * perPage; k < std::min(total, (p + 1) * perPage); ++k)
            list += QStringLiteral("<li><a href=\"%1\">t</a></li>").arg(articlePath(total - 1 - k));
        list += QStringLiteral("</ul>");
        server.page(QStringLiteral("/list_%1.html").arg(p), list.toUtf8());
        listPages << server.url(QStringLiteral("/list_%1.html").arg(p));
    }
    for (int i = harvested; i < total; ++i)
        server.page(articlePath(i), QStringLiteral("<h1>文章%1</h1><div class=\"c\">正文%1</div>").arg(i).toUtf8());
    ListSettings settings;
    settings.linkStart = QStringLiteral("<ul>");
    settings.linkEnd = QStringLiteral("</ul>");

    // Forgets that the 20 new articles were harvested, for the next re-visit.
    const auto forgetNew = [&] {
        StoreDatabase db(dir.path());
        db.transaction([&](QSqlDatabase &c, QString *) {
            QSqlQuery q(c);
            q.prepare(QStringLiteral("DELETE FROM harvested_addresses WHERE address = ?"));
            for (int i = harvested; i < total; ++i) {
                q.addBindValue(server.url(articlePath(i)));
                if (!q.exec())
                    return false;
            }
            return true;
        });
    };

    // The store work alone, on the list pages' bytes.
    {
        HttpClient http;
        HarvestedStore memory(dir.path());
        ListHarvest work(QStringLiteral("站"), settings, listPages);
        qint64 lookup = 0;
        while (work.hasNext()) {
            const ListHarvest::Item item = work.take();
            if (!item.isList())
                break;
            HttpResult result;
            // An event loop, not QTest::qWaitFor: that sleeps 10 ms between rounds, and the
            // fixture server answers from this thread.
            QEventLoop wait;
            HttpHandler *h = http.start(HttpRequest(item.address));
            QObject::connect(h, &HttpHandler::finished, &wait, [&](const HttpResult &r) {
                result = r;
                wait.quit();
            });
            wait.exec();
            QElapsedTimer t;
            t.start();
            work.addListPage(item, result, &memory, true);
            lookup += t.nsecsElapsed();
        }
        // Parsing is not store work: measure the lookups alone as well.
        QElapsedTimer t;
        t.start();
        QStringList all;
        for (int i = 0; i < total; ++i)
            all << server.url(articlePath(i));
        const qint64 before = t.nsecsElapsed();
        const std::optional<QList<bool>> known = memory.known(QStringLiteral("站"), all);
        const qint64 lookupOnly = t.nsecsElapsed() - before;
        QElapsedTimer s;
        s.start();
        for (int i = harvested; i < total; ++i)
            memory.storeArticle(QStringLiteral("站"), server.url(articlePath(i)), QStringLiteral("t"),
                                QStringLiteral("b"));
        const qint64 stores = s.nsecsElapsed();
        std::printf("re-visit store work (SQLite): looking up %d links among %d harvested %.1f ms, "
                    "storing %d articles with their addresses %.1f ms, total %.1f ms "
                    "(goal: under 50 ms); list pages read with lookups %.1f ms; known %d\n",
                    total, harvested, lookupOnly / 1e6, fresh, stores / 1e6,
                    (lookupOnly + stores) / 1e6, lookup / 1e6, known ? int(known->count(true)) : -1);
        // Those 20 were stored by the figure above: forget them for the engine's run.
        forgetNew();
    }

    // The engine's re-visit: how many article pages it fetches.
    server.clearRequests();
    HttpClient http;
    ArticleStore store(dir.path());
    HarvestedStore memory(dir.path());
    FakeSound sound;
    CollectionEngine engine(http, store, sound, QString());
    engine.setHarvestedStore(&memory);
    CollectOptions options;
    options.titleStart = QStringLiteral("<h1>");
    options.titleEnd = QStringLiteral("</h1>");
    options.contentStart = QStringLiteral("<div class=\"c\">");
    options.contentEnd = QStringLiteral("</div>");
    engine.setOptionsSource([options] { return options; });
    QEventLoop run;
    QObject::connect(&engine, &CollectionEngine::runEnded, &run, &QEventLoop::quit);
    engine.setListRun(QStringLiteral("站"), settings, listPages);
    QElapsedTimer wall;
    wall.start();
    engine.startWithPeriod(1);
    run.exec();
    int articleFetches = 0;
    for (const RecordedRequest &r : server.requests())
        articleFetches += r.target.startsWith("/a/") ? 1 : 0;
    std::printf("re-visit with the engine: %d list pages, %d article fetches (goal: %d), %d stored, "
                "%.0f ms in all\n",
                int(listPages.size()), articleFetches, fresh, engine.summary().stored,
                double(wall.elapsed()));

    // The same re-visit through the page queue: the list pages are queue pages whose new
    // links become pages of the rule.
    forgetNew();
    server.clearRequests();
    const QString ruleText =
        QStringLiteral("[规则列表]\r\n批量形式=%1\r\n数字开始=0\r\n数字结束=%2\r\n标题开始=<h1>\r\n"
                       "标题结束=</h1>\r\n正文开始=<div class=\"c\">\r\n正文结束=</div>\r\n时间间隔=0.001\r\n"
                       "链接开始=<ul>\r\n链接结束=</ul>\r\n")
            .arg(server.url(QStringLiteral("/list_{N}.html")))
            .arg(listPages.size() - 1);
    PageQueue queue(dir.path());
    if (!queue.enqueue(QStringLiteral("站"), ruleText, listPages, 0, {})) {
        std::printf("cannot queue the rule: %s\n", qPrintable(queue.errorText()));
        return 1;
    }
    WorkerOptions o;
    o.concurrency = 1;
    o.claim.intervalMs = 0;
    o.untilEmpty = true;
    QueueWorker worker(dir.path(), http, o);
    QEventLoop loop;
    QObject::connect(&worker, &QueueWorker::finished, &loop, &QEventLoop::quit);
    wall.restart();
    worker.start();
    loop.exec();
    int queueFetches = 0;
    for (const RecordedRequest &r : server.requests())
        queueFetches += r.target.startsWith("/a/") ? 1 : 0;
    std::printf("re-visit through the queue: %d article fetches (goal: %d), %d stored, %.0f ms in all\n",
                queueFetches, fresh, worker.summary().stored, double(wall.elapsed()));
    return articleFetches == fresh && engine.summary().stored == fresh && queueFetches == fresh
                   && worker.summary().stored == fresh
               ? 0
               : 1;
}
