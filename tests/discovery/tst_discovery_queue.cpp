// List rules in the page queue: list pages are pages of their own, and finishing one queues its
// new article addresses; two workers store each article once; queueing the rule again visits
// its list pages again and harvests only what the site published since; robots.txt holds for
// list pages too.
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
    void twoWorkersRevisitASite_data() { addEngineRows(); }
    void twoWorkersRevisitASite();
    void robotsHoldsForListPages();

private:
    FixtureServer m_server;
};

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
    m_server.page(QStringLiteral("/robots.txt"), QByteArray("User-agent: *\nDisallow: /news/list_\n"));
    TempProgramDir dir;
    QVERIFY(enqueue(dir.path(), site.listRule()));
    m_server.clearRequests();
    QStringList log;
    drain(dir.path(), 1, &log);
    m_server.route(QStringLiteral("/robots.txt"), FixtureRoute{404});
    QCOMPARE(m_server.requestCount(QStringLiteral("/news/list_1.html")), 0);
    QVERIFY(titles(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestListQueue)
#include "tst_discovery_queue.moc"
