// List rules in the page queue: list pages are pages of their own, and finishing one queues its
// new article addresses; each source kind (list pages, feeds, a sitemap index) gives the article
// set with articles over several pages joined as the harvest joins them; two workers store each
// article once; queueing the rule again visits its list pages again and harvests only what the
// site published since; a next-page chain that loops or runs past the page limit ends; robots.txt
// holds for list pages and an article's later pages too.
#include "articles/article_store.h"
#include "common/codec.h"
#include "common/http.h"
#include "discovery/harvested_store.h"
#include "collector/list_rule.h"
#include "fixture_list_site.h"
#include "pg_test_database.h"
#include "queue/page_queue.h"
#include "queue/queue_worker.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

void drain(const QString &programDir, int workers, QStringList *log)
{
    HttpClient http;
    std::vector<std::unique_ptr<QueueWorker>> running;
    int finished = 0;
    for (int i = 0; i < workers; ++i) {
        WorkerOptions o;
        o.claim.intervalMs = 0;
        o.claim.perHost = 4;
        o.claim.worker = QStringLiteral("w%1").arg(i + 1);
        o.untilEmpty = true;
        o.retryDelaysMs = {20};
        o.storeRetryMs = 50;
        running.push_back(std::make_unique<QueueWorker>(programDir, http, o));
        QObject::connect(running.back().get(), &QueueWorker::log, [log](const QString &m) { *log << m; });
        QObject::connect(running.back().get(), &QueueWorker::finished, [&finished] { ++finished; });
    }
    for (auto &w : running)
        w->start();
    QVERIFY(QTest::qWaitFor([&] { return finished == workers; }, 60000));
}

bool enqueue(const QString &programDir, const QByteArray &ruleFile)
{
    const QString text = Codec::decodeAnsi(ruleFile);
    const CollectionRule rule = Rules::parseText(text);
    PageQueue queue(programDir);
    const QStringList pages = *ListPages::startPages(rule);
    return queue.enqueue(QStringLiteral("新闻"), text, pages, 0, QueueRuleOptions(), EnqueueMode{})
           && queue.requeue(QStringLiteral("新闻"), pages);
}

QStringList titles(const QString &programDir)
{
    ArticleStore store(programDir);
    QStringList out;
    for (const auto &row : store.list())
        out << row.second;
    std::sort(out.begin(), out.end());
    return out;
}

// Title and body of every stored article, by title.
QList<QPair<QString, QString>> rows(const QString &programDir)
{
    ArticleStore store(programDir);
    QList<QPair<QString, QString>> out;
    for (const auto &row : store.list()) {
        const std::optional<Article> a = store.read(row.first);
        out << qMakePair(a->title, a->content);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QList<QPair<QString, QString>> expectedRows(int from, int to)
{
    QList<QPair<QString, QString>> out;
    for (int i = from; i <= to; ++i)
        out << qMakePair(FixtureListSite::titleOf(i), FixtureListSite::joinedBody(i));
    std::sort(out.begin(), out.end());
    return out;
}

bool saidLine(const QStringList &log, const QString &start)
{
    return std::any_of(log.cbegin(), log.cend(), [&](const QString &l) { return l.contains(start); });
}

QStringList expectedTitles(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << FixtureListSite::titleOf(i);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestListQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void sourcesGiveTheArticleSet_data() { FixtureListSite::addSourceRows(); }
    void sourcesGiveTheArticleSet();
    void nestedSitemapIndexIsNotFollowed();
    void nextPageChainEnds_data();
    void nextPageChainEnds();
    void robotsHoldsForLaterPages();
    void twoWorkersRevisitASite_data() { addEngineRows(); }
    void twoWorkersRevisitASite();
    void robotsHoldsForListPages();
    void articleRedirectToAnotherHost_data();
    void articleRedirectToAnotherHost();

private:
    // Drains the site's list rule with one worker under a robots.txt of this rule line.
    bool drainUnderRobots(const FixtureListSite &site, const QByteArray &rule, const QString &dir,
                          QStringList *log)
    {
        m_server.page(QStringLiteral("/robots.txt"), "User-agent: *\n" + rule + '\n');
        const bool queued = enqueue(dir, site.listRule());
        if (queued) {
            m_server.clearRequests();
            drain(dir, 1, log);
        }
        m_server.route(QStringLiteral("/robots.txt"), FixtureRoute{404});
        return queued;
    }

    FixtureServer m_server;
};

// Each source through the queue, and a re-visit after the site published two more articles.
void TestListQueue::sourcesGiveTheArticleSet()
{
    QFETCH(QString, source);
    FixtureListSite site(m_server);
    TempProgramDir dir;
    QVERIFY(enqueue(dir.path(), site.ruleFor(source)));
    m_server.clearRequests();
    QStringList log;
    drain(dir.path(), 1, &log);
    QCOMPARE(rows(dir.path()), expectedRows(1, 12));
    QVERIFY2(saidLine(log, QStringLiteral("分页文章共 3 页，已合并为一篇：") + site.articleUrl(12)),
             qPrintable(log.join(u'\n')));
    QCOMPARE(HarvestedStore(dir.path()).count(QStringLiteral("新闻")), 12);
    // Every page of every article once, the later ones too.
    int pages = 0;
    for (int i = 1; i <= 12; ++i)
        pages += FixtureListSite::pagesOf(i);
    QCOMPARE(site.articlePageRequests(), pages);
    if (source == u"/sitemap.xml")
        QCOMPARE(m_server.requestCount(QStringLiteral("/sitemap-news.xml.gz")), 1);

    // A re-visit reads the source again (the sitemap too) and takes the new articles only.
    site.addArticles(2);
    QVERIFY(enqueue(dir.path(), site.ruleFor(source)));
    m_server.clearRequests();
    drain(dir.path(), 1, &log);
    QCOMPARE(rows(dir.path()), expectedRows(1, 14));
    QCOMPARE(site.articlePageRequests(), FixtureListSite::pagesOf(13) + FixtureListSite::pagesOf(14));
    if (source == u"/sitemap.xml")
        QCOMPARE(m_server.requestCount(QStringLiteral("/sitemap-news.xml.gz")), 1);
}

void TestListQueue::nestedSitemapIndexIsNotFollowed()
{
    FixtureListSite site(m_server, 4);
    const auto index = [this](const QString &child) {
        return FixtureRoute::page(QStringLiteral("<?xml version=\"1.0\"?><sitemapindex xmlns=\"http://www.sitemaps.org/"
                                                 "schemas/sitemap/0.9\"><sitemap><loc>%1</loc></sitemap></sitemapindex>")
                                      .arg(m_server.url(child))
                                      .toUtf8(),
                                  "application/xml");
    };
    m_server.route(QStringLiteral("/nested/outer.xml"), index(QStringLiteral("/nested/inner.xml")));
    m_server.route(QStringLiteral("/nested/inner.xml"), index(QStringLiteral("/sitemap-news.xml.gz")));
    TempProgramDir dir;
    QVERIFY(enqueue(dir.path(), site.feedRule(QStringLiteral("/nested/outer.xml"))));
    m_server.clearRequests();
    QStringList log;
    drain(dir.path(), 1, &log);
    QCOMPARE(m_server.requestCount(QStringLiteral("/nested/inner.xml")), 1);
    QCOMPARE(m_server.requestCount(QStringLiteral("/sitemap-news.xml.gz")), 0);
    QVERIFY(titles(dir.path()).isEmpty());
    QVERIFY2(saidLine(log, QStringLiteral("站点地图索引只展开一层")), qPrintable(log.join(u'\n')));
}

void TestListQueue::nextPageChainEnds_data()
{
    QTest::addColumn<int>("pages");    // pages of the chain
    QTest::addColumn<int>("backTo");   // the last page's next page (0: a further page)
    QTest::addColumn<int>("joined");   // pages read and joined
    QTest::addColumn<QString>("note");
    QTest::newRow("loop") << 3 << 2 << 3 << QStringLiteral("分页链接回到已读过的页面，分页到第 3 页结束");
    QTest::newRow("past the limit") << 60 << 0 << 50 << QStringLiteral("分页超过 50 页，只取前 50 页");
}

void TestListQueue::nextPageChainEnds()
{
    QFETCH(int, pages);
    QFETCH(int, backTo);
    QFETCH(int, joined);
    QFETCH(QString, note);
    const auto path = [](int p) { return QStringLiteral("/chain/a%1.html").arg(p); };
    for (int p = 1; p <= pages; ++p) {
        const int next = p < pages ? p + 1 : (backTo > 0 ? backTo : p + 1);
        m_server.page(path(p), (QStringLiteral("<h1>链</h1><div class=\"content\">%1</div><div class=\"pages\">"
                                               "<a href=\"%2\">下一页</a></div>")
                                    .arg(p)
                                    .arg(m_server.url(path(next))))
                                   .toUtf8());
    }
    TempProgramDir dir;
    // A rule without list keys: its page is an article, read over its pages.
    QVERIFY(enqueue(dir.path(), FixtureListSite::ruleBytes(
                                    m_server.url(path(1)),
                                    QStringLiteral("分页开始=<div class=\"pages\">\r\n分页结束=</div>\r\n"))));
    m_server.clearRequests();
    QStringList log;
    drain(dir.path(), 1, &log);
    QStringList bodies;
    for (int p = 1; p <= joined; ++p)
        bodies << QString::number(p);
    QCOMPARE(rows(dir.path()), (QList<QPair<QString, QString>>{{QStringLiteral("链"), bodies.join(QStringLiteral("\r\n\r\n"))}}));
    QCOMPARE(m_server.requests().size(), joined + 1); // and robots.txt
    QVERIFY2(saidLine(log, note + QStringLiteral("：") + m_server.url(path(1))), qPrintable(log.join(u'\n')));
}

void TestListQueue::robotsHoldsForLaterPages()
{
    FixtureListSite site(m_server, 3);
    TempProgramDir dir;
    QStringList log;
    QVERIFY(drainUnderRobots(site, "Disallow: /news/2026/01/a3_3.html", dir.path(), &log));
    QCOMPARE(m_server.requestCount(site.path(3, 3)), 0);
    const QString firstTwo = FixtureListSite::bodyOf(3, 1) + QStringLiteral("\r\n\r\n") + FixtureListSite::bodyOf(3, 2);
    QVERIFY(rows(dir.path()).contains(qMakePair(FixtureListSite::titleOf(3), firstTwo)));
    QVERIFY2(saidLine(log, QStringLiteral("分页第 3 页获取失败（robots.txt 禁止），文章只取前 2 页")),
             qPrintable(log.join(u'\n')));
}

void TestListQueue::twoWorkersRevisitASite()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(store, engine);
    FixtureListSite site(m_server);
    const QString dir = store.dir.path();
    QVERIFY(enqueue(dir, site.listRule()));
    QStringList log;
    drain(dir, 2, &log);
    QCOMPARE(titles(dir), expectedTitles(1, 12));
    QCOMPARE(HarvestedStore(dir).count(QStringLiteral("新闻")), 12);

    site.addArticles(5);
    m_server.clearRequests();
    QVERIFY(enqueue(dir, site.listRule()));
    log.clear();
    drain(dir, 2, &log);
    QCOMPARE(titles(dir), expectedTitles(1, 17));
    QList<int> fetched;
    for (const RecordedRequest &r : m_server.requests()) {
        for (int i = 1; i <= site.count(); ++i)
            fetched << (r.target == site.path(i).toUtf8() ? i : 0);
    }
    fetched.removeAll(0);
    std::sort(fetched.begin(), fetched.end());
    QCOMPARE(fetched, (QList<int>{13, 14, 15, 16, 17}));
    QVERIFY2(log.join(u'\n').contains(QStringLiteral("新文章 5 篇，已采集过 3 篇")), qPrintable(log.join(u'\n')));
}

void TestListQueue::robotsHoldsForListPages()
{
    FixtureListSite site(m_server, 4);
    TempProgramDir dir;
    QStringList log;
    QVERIFY(drainUnderRobots(site, "Disallow: /news/list_", dir.path(), &log));
    QCOMPARE(m_server.requestCount(QStringLiteral("/news/list_1.html")), 0);
    QVERIFY(titles(dir.path()).isEmpty());
}

void TestListQueue::articleRedirectToAnotherHost_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<QString>("said"); // empty: the article is stored
    const QByteArray markers = "链接开始=<ul>\r\n链接结束=</ul>\r\n";
    const QByteArray both = markers + "链接规则=http://127.0.0.1:*/qnear/*|http://localhost:*\r\n";
    QTest::newRow("same host only") << markers << QByteArray() << QStringLiteral("跳转到其他网站 localhost，链接规则不允许");
    QTest::newRow("host allowed") << both << QByteArray() << QString();
    QTest::newRow("robots.txt of the target") << both << QByteArray("Disallow: /qfar/")
                                              << QStringLiteral("robots.txt 禁止");
}

void TestListQueue::articleRedirectToAnotherHost()
{
    // localhost and 127.0.0.1 are two hosts to the rule.
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, robots);
    QFETCH(QString, said);
    const QString far = m_server.url(QStringLiteral("/qfar/a.html")).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    m_server.page(QStringLiteral("/qfar/a.html"), QByteArray("<h1>远</h1><div class=\"content\">远方</div>"));
    FixtureRoute redirect;
    redirect.redirectTo = far;
    m_server.route(QStringLiteral("/qnear/a.html"), redirect);
    m_server.page(QStringLiteral("/qnear/list.html"), QByteArray("<ul><li><a href=\"/qnear/a.html\">a</a></li></ul>"));
    if (!robots.isEmpty())
        m_server.page(QStringLiteral("/robots.txt"), "User-agent: *\n" + robots + '\n');
    TempProgramDir dir;
    QVERIFY(enqueue(dir.path(), FixtureListSite::ruleBytes(m_server.url(QStringLiteral("/qnear/list.html")), QString::fromUtf8(keys))));
    m_server.clearRequests();
    QStringList log;
    drain(dir.path(), 1, &log);
    m_server.route(QStringLiteral("/robots.txt"), FixtureRoute{404});
    if (said.isEmpty()) {
        QCOMPARE(ArticleStore(dir.path()).count(), 1);
        return;
    }
    QCOMPARE(ArticleStore(dir.path()).count(), 0);
    QCOMPARE(m_server.requestCount(QStringLiteral("/qfar/a.html")), 0);
    QVERIFY2(saidLine(log, said), qPrintable(log.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestListQueue)
#include "tst_discovery_queue.moc"
