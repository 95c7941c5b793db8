// The page queue on both engines: draining rules with workers (exact articles, once, in order),
// enqueueing again, the lease fence, a dead worker's pages taken over, retries with back-off,
// robots.txt (missing, disallowing, 5xx, ignored), the gaps between requests to one host, and a
// store connection cut in the middle of a finish.
#include "articles/article_store.h"
#include "collector/collection_rule.h"
#include "common/codec.h"
#include "common/http.h"
#include "fixture_server.h"
#include "fixture_site.h"
#include "pg_test_database.h"
#include "queue/page_queue.h"
#include "queue/queue_worker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString ruleText(const FixtureServer &server, const QString &host = QString(), int last = 4,
                 const QString &interval = QStringLiteral("0.01"))
{
    QString text = Codec::decodeAnsi(FixtureSite::ruleBytes(server, interval));
    if (!host.isEmpty())
        text.replace(QStringLiteral("127.0.0.1"), host);
    text.replace(QStringLiteral("数字结束=4"), QStringLiteral("数字结束=") + QString::number(last));
    return text;
}

std::optional<EnqueueResult> enqueue(PageQueue &queue, const QString &name, const QString &text,
                                     bool again = false, QueueRuleOptions options = {})
{
    const CollectionRule rule = Rules::parseText(text);
    const std::optional<QStringList> pages =
        Rules::pageList(rule.UrlPattern, rule.NumStart, rule.NumEnd, nullptr, nullptr);
    if (!pages)
        return std::nullopt;
    return queue.enqueue(name, text, *pages, 10, options, again);
}

struct Drained
{
    RunSummary summary;
    QStringList log;
    QString failure;
};

// Runs workers in this process until the queue is empty.
Drained drain(const QString &programDir, WorkerOptions options, int workers = 1)
{
    Drained d;
    options.untilEmpty = true;
    HttpClient http;
    http.setDefaultTimeout(5000);
    std::vector<std::unique_ptr<QueueWorker>> running;
    int finished = 0;
    for (int i = 0; i < workers; ++i) {
        WorkerOptions o = options;
        o.claim.worker = QStringLiteral("w%1").arg(i + 1);
        running.push_back(std::make_unique<QueueWorker>(programDir, http, o));
        QObject::connect(running.back().get(), &QueueWorker::log,
                         [&d](const QString &m) { d.log << m; });
        QObject::connect(running.back().get(), &QueueWorker::finished, [&finished] { ++finished; });
    }
    for (auto &w : running)
        w->start();
    if (!QTest::qWaitFor([&] { return finished == workers; }, 60000))
        d.failure = QStringLiteral("workers still running after a minute");
    for (auto &w : running) {
        d.summary.stored += w->summary().stored;
        d.summary.skipped += w->summary().skipped;
        d.summary.failed += w->summary().failed;
        d.summary.fetched += w->summary().fetched;
        if (!w->failureText().isEmpty())
            d.failure = w->failureText();
    }
    return d;
}

QStringList storedTitles(const QString &programDir)
{
    ArticleStore store(programDir);
    QStringList titles;
    for (const auto &row : store.list())
        titles << row.second;
    return titles;
}

WorkerOptions quickOptions()
{
    WorkerOptions o;
    o.claim.intervalMs = 0;
    o.retryDelaysMs = {20, 20};
    o.robotsRetryMs = 100;
    o.storeRetryMs = 50;
    return o;
}

} // namespace

class TestPageQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); FixtureSite::install(m_server); }
    void init() { m_server.clearRequests(); }
    void drainInPositionOrder_data() { addEngineRows(); }
    void drainInPositionOrder();
    void severalWorkersStoreEachPageOnce_data() { addEngineRows(); }
    void severalWorkersStoreEachPageOnce();
    void enqueueAgain_data() { addEngineRows(); }
    void enqueueAgain();
    void leaseFence_data() { addEngineRows(); }
    void leaseFence();
    void deadWorkersPagesTakenOver_data() { addEngineRows(); }
    void deadWorkersPagesTakenOver();
    void retriesThenFails_data() { addEngineRows(); }
    void retriesThenFails();
    void robotsTxt_data();
    void robotsTxt();
    void robotsServerErrorWaits_data() { addEngineRows(); }
    void robotsServerErrorWaits();
    void gapsBetweenRequestsToOneHost_data() { addEngineRows(); }
    void gapsBetweenRequestsToOneHost();
    void connectionCutDuringFinish();
    void dequeueAndCounts_data() { addEngineRows(); }
    void dequeueAndCounts();

private:
    FixtureServer m_server;
};

void TestPageQueue::drainInPositionOrder()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue queue(t.dir.path());
    const std::optional<EnqueueResult> r = enqueue(queue, QStringLiteral("站点"), ruleText(m_server));
    QVERIFY2(r, qPrintable(queue.errorText()));
    QCOMPARE(r->added, 4);
    WorkerOptions o = quickOptions();
    o.concurrency = 1;
    const Drained d = drain(t.dir.path(), o);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 3);
    QCOMPARE(d.summary.skipped, 1);
    QStringList expected;
    for (const auto &row : FixtureSite::expectedRows(false))
        expected << row.first;
    QCOMPARE(storedTitles(t.dir.path()), expected);
    ArticleStore store(t.dir.path());
    const auto rows = store.list();
    QCOMPARE(store.read(rows.at(2).first)->content, FixtureSite::expectedRows(false).at(2).second);
    // The log names the worker; the run ends with the harvest's summary line.
    QVERIFY(d.log.contains(QStringLiteral("[w1] 成功采集到文章     第四篇")));
    QVERIFY(d.log.contains(QStringLiteral("[w1] 成功 3 篇，跳过 1 页，失败 0 页")));
    QVERIFY(d.log.join(u'\n').contains(QStringLiteral("第 3 页：") + m_server.url(QStringLiteral("/site/p3.html"))));
    // robots.txt was asked for once (the fixture answers 404: everything allowed).
    QCOMPARE(m_server.requestCount(QStringLiteral("/robots.txt")), 1);
    const std::optional<QList<RuleCounts>> counts = queue.counts();
    QVERIFY(counts);
    QCOMPARE(counts->size(), 1);
    QCOMPARE(counts->first().done, 3);
    QCOMPARE(counts->first().skipped, 1);
    QCOMPARE(queue.drained(), std::optional<bool>(true));
    QCOMPARE(queue.pagesLastMinute(), 3);
}

void TestPageQueue::severalWorkersStoreEachPageOnce()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer slow;
    QVERIFY(slow.start());
    const int pages = 24;
    for (int i = 1; i <= pages; ++i) {
        FixtureRoute r = FixtureRoute::page(FixtureSite::pageBytes(QStringLiteral("文章%1").arg(i),
                                                                   QStringLiteral("正文%1").arg(i), true));
        r.delayMs = 20;
        slow.route(QStringLiteral("/site/p%1.html").arg(i), r);
    }
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("一"), ruleText(slow, QString(), pages)));
    QVERIFY(enqueue(queue, QStringLiteral("二"), ruleText(slow, QStringLiteral("localhost"), pages)));
    WorkerOptions o = quickOptions();
    o.concurrency = 4;
    o.claim.perHost = 3;
    const Drained d = drain(t.dir.path(), o, 3);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 2 * pages);
    QStringList titles = storedTitles(t.dir.path());
    QCOMPARE(titles.size(), 2 * pages);
    titles.removeDuplicates();
    QCOMPARE(titles.size(), pages); // each title once per rule
    QCOMPARE(ArticleStore(t.dir.path()).count(), 2 * pages);
}

void TestPageQueue::enqueueAgain()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue queue(t.dir.path());
    QCOMPARE(enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 2))->added, 2);
    const std::optional<EnqueueResult> same = enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 2));
    QCOMPARE(same->added, 0);
    QCOMPARE(same->existing, 2);
    QVERIFY2(drain(t.dir.path(), quickOptions()).failure.isEmpty(), "drain");
    QCOMPARE(ArticleStore(t.dir.path()).count(), 2);
    // The rule's range grew: only the new pages are harvested.
    const std::optional<EnqueueResult> grown = enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 4));
    QCOMPARE(grown->added, 2);
    QCOMPARE(grown->existing, 2);
    m_server.clearRequests();
    QCOMPARE(drain(t.dir.path(), quickOptions()).summary.stored, 1);
    QCOMPARE(m_server.requestCount(QStringLiteral("/site/p1.html")), 0);
    QCOMPARE(m_server.requestCount(QStringLiteral("/site/p4.html")), 1);
    QCOMPARE(ArticleStore(t.dir.path()).count(), 3);
    // Again: done pages are queued once more (skipped ones stay).
    const std::optional<EnqueueResult> again =
        enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 4), true);
    QCOMPARE(again->putBack, 3);
    QCOMPARE(drain(t.dir.path(), quickOptions()).summary.stored, 3);
    QCOMPARE(ArticleStore(t.dir.path()).count(), 6);
}

void TestPageQueue::leaseFence()
{
    // Two workers finishing the same page: only the one holding the current lease stores it.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue first(t.dir.path());
    PageQueue second(t.dir.path());
    QVERIFY(enqueue(first, QStringLiteral("站点"), ruleText(m_server, QString(), 1)));
    ClaimSettings a;
    a.worker = QStringLiteral("a");
    a.leaseMs = 1;
    a.intervalMs = 0;
    a.ignoreRobots = true;
    const ClaimResult claimedA = first.claim(a);
    QCOMPARE(claimedA.outcome, ClaimResult::Outcome::Claimed);
    QCOMPARE(claimedA.page.attempt, 1);
    QTest::qWait(20); // a's lease runs out
    ClaimSettings b = a;
    b.worker = QStringLiteral("b");
    b.leaseMs = 60000;
    const ClaimResult claimedB = second.claim(b);
    QCOMPARE(claimedB.outcome, ClaimResult::Outcome::Claimed);
    QCOMPARE(claimedB.page.id, claimedA.page.id);
    QCOMPARE(claimedB.page.attempt, 2);
    // Nothing else to claim while b holds it.
    QCOMPARE(first.claim(a).outcome, ClaimResult::Outcome::Wait);
    QCOMPARE(first.finishStored(claimedA.page, QStringLiteral("甲"), QStringLiteral("c")),
             PageQueue::Finish::LostLease);
    QCOMPARE(second.finishStored(claimedB.page, QStringLiteral("乙"), QStringLiteral("c")),
             PageQueue::Finish::Done);
    QCOMPARE(second.finishStored(claimedB.page, QStringLiteral("乙"), QStringLiteral("c")),
             PageQueue::Finish::LostLease);
    QCOMPARE(storedTitles(t.dir.path()), QStringList{u"乙"_qs});
    QCOMPARE(first.claim(a).outcome, ClaimResult::Outcome::Empty);
}

void TestPageQueue::deadWorkersPagesTakenOver()
{
    // A worker that claimed pages and died: its pages come back when the leases run out, and
    // each is stored once.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    {
        PageQueue queue(t.dir.path());
        QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(m_server)));
        ClaimSettings dead;
        dead.worker = QStringLiteral("dead");
        dead.leaseMs = 300;
        dead.intervalMs = 0;
        dead.perHost = 4;
        dead.ignoreRobots = true;
        for (int i = 0; i < 2; ++i)
            QCOMPARE(queue.claim(dead).outcome, ClaimResult::Outcome::Claimed);
        // Its slots on the host are taken until then.
        ClaimSettings other = dead;
        other.worker = QStringLiteral("other");
        other.perHost = 2;
        QCOMPARE(queue.claim(other).outcome, ClaimResult::Outcome::Wait);
    }
    WorkerOptions o = quickOptions();
    o.claim.perHost = 2;
    o.claim.ignoreRobots = true;
    QElapsedTimer clock;
    clock.start();
    const Drained d = drain(t.dir.path(), o);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 3);
    QCOMPARE(ArticleStore(t.dir.path()).count(), 3);
    QVERIFY(clock.elapsed() >= 250);
}

void TestPageQueue::retriesThenFails()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer broken;
    QVERIFY(broken.start());
    FixtureRoute error;
    error.status = 503;
    error.body = "busy";
    broken.route(QStringLiteral("/site/p1.html"), error);
    broken.page(QStringLiteral("/site/p2.html"),
                FixtureSite::pageBytes(QStringLiteral("好的"), QStringLiteral("正文"), true));
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("坏站"), ruleText(broken, QString(), 2)));
    WorkerOptions o = quickOptions();
    QElapsedTimer clock;
    clock.start();
    const Drained d = drain(t.dir.path(), o);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 1);
    QCOMPARE(d.summary.failed, 1);
    QCOMPARE(broken.requestCount(QStringLiteral("/site/p1.html")), 3); // two retries
    QVERIFY(clock.elapsed() >= 40);
    const std::optional<QList<FailedPage>> failed = queue.failures();
    QVERIFY(failed);
    QCOMPARE(failed->size(), 1);
    QCOMPARE(failed->first().address, broken.url(QStringLiteral("/site/p1.html")));
    QCOMPARE(failed->first().attempts, 3);
    QCOMPARE(failed->first().reason, QStringLiteral("获取失败（HTTP 503）"));
    QVERIFY(d.log.join(u'\n').contains(QStringLiteral("获取失败（HTTP 503），稍后重试（第 1 次）")));
    // Put back, the page is fetched again (and now answers).
    broken.page(QStringLiteral("/site/p1.html"),
                FixtureSite::pageBytes(QStringLiteral("修好了"), QStringLiteral("正文"), true));
    QCOMPARE(queue.putBackFailed(QStringLiteral("坏站")), std::optional<int>(1));
    QCOMPARE(drain(t.dir.path(), o).summary.stored, 1);
    QCOMPARE(storedTitles(t.dir.path()), (QStringList{u"好的"_qs, u"修好了"_qs}));
}

void TestPageQueue::robotsTxt_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("skipped");
    const QStringList all = {u"第一篇：GBK 页面"_qs, u"第二篇 UTF-8 😀"_qs, u"第四篇"_qs};
    for (const QString &engine : {u"sqlite"_qs, u"postgresql"_qs}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine;
        };
        row("disallowed page") << QByteArray("User-agent: *\nDisallow: /site/p2\n") << false
                               << QStringList{all.at(0), all.at(2)} << 2;
        row("allow beats disallow") << QByteArray("User-agent: *\nDisallow: /site/\nAllow: /site/p4.html\n")
                                    << false << QStringList{all.at(2)} << 3;
        row("other robot only") << QByteArray("User-agent: OtherBot\nDisallow: /\n") << false << all << 1;
        row("ignored") << QByteArray("User-agent: *\nDisallow: /\n") << true << all << 1;
        row("malformed") << QByteArray("\x01\x02 garbage\nDisallow\n:::\n") << false << all << 1;
        row("huge") << (QByteArray("User-agent: *\n") + QByteArray(600 * 1024, '#') + "\nDisallow: /\n")
                    << false << all << 1;
    }
}

void TestPageQueue::robotsTxt()
{
    QFETCH(QString, engine);
    QFETCH(QByteArray, robots);
    QFETCH(bool, ignore);
    QFETCH(QStringList, stored);
    QFETCH(int, skipped);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer site;
    QVERIFY(site.start());
    FixtureSite::install(site);
    site.route(QStringLiteral("/robots.txt"), FixtureRoute::page(robots, "text/plain"));
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(site)));
    WorkerOptions o = quickOptions();
    o.claim.ignoreRobots = ignore;
    const Drained d = drain(t.dir.path(), o);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(storedTitles(t.dir.path()), stored);
    QCOMPARE(queue.counts()->first().skipped, skipped);
    QCOMPARE(site.requestCount(QStringLiteral("/robots.txt")), ignore ? 0 : 1);
    if (stored.size() < 3)
        QCOMPARE(site.requestCount(QStringLiteral("/site/p2.html")), 0);
}

void TestPageQueue::robotsServerErrorWaits()
{
    // robots.txt answering 5xx: the host's pages wait, and robots.txt is asked for again.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer site;
    QVERIFY(site.start());
    FixtureSite::install(site);
    FixtureRoute down;
    down.status = 503;
    site.route(QStringLiteral("/robots.txt"), down);
    int asked = 0;
    connect(&site, &FixtureServer::requestReceived, this, [&](const RecordedRequest &r) {
        if (r.target == "/robots.txt" && ++asked == 2)
            site.route(QStringLiteral("/robots.txt"),
                       FixtureRoute::page("User-agent: *\nCrawl-delay: 0.05\n", "text/plain"));
    });
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(site)));
    const Drained d = drain(t.dir.path(), quickOptions());
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 3);
    QVERIFY(site.requestCount(QStringLiteral("/robots.txt")) >= 2);
    // No page was fetched before robots.txt answered.
    const QList<RecordedRequest> requests = site.requests();
    int lastRobots = -1;
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i).target == "/robots.txt")
            lastRobots = i;
    }
    for (int i = 0; i < lastRobots; ++i)
        QCOMPARE(requests.at(i).target, QByteArray("/robots.txt"));
}

void TestPageQueue::gapsBetweenRequestsToOneHost()
{
    // One in flight per host and 60 ms between request starts, whatever the number of workers.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer site;
    QVERIFY(site.start());
    const int pages = 8;
    for (int i = 1; i <= pages; ++i)
        site.page(QStringLiteral("/site/p%1.html").arg(i),
                  FixtureSite::pageBytes(QStringLiteral("文%1").arg(i), QStringLiteral("正文"), true));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> starts;
    connect(&site, &FixtureServer::requestReceived, this,
            [&](const RecordedRequest &) { starts << clock.elapsed(); });
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(site, QString(), pages)));
    WorkerOptions o = quickOptions();
    o.claim.intervalMs = 60;
    o.claim.ignoreRobots = true;
    o.concurrency = 4;
    const Drained d = drain(t.dir.path(), o, 3);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, pages);
    QCOMPARE(starts.size(), pages);
    // The fixture server answers on this test's thread, between the workers' store work, so
    // the times it sees a request carry a few milliseconds of that work as jitter; taken
    // together the gaps still hold the interval.
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts.at(i) - starts.at(i - 1) >= 45,
                 qPrintable(QStringLiteral("gap %1 ms").arg(starts.at(i) - starts.at(i - 1))));
    QVERIFY2(starts.last() - starts.first() >= (pages - 1) * 60 - 5,
             qPrintable(QStringLiteral("%1 ms in all").arg(starts.last() - starts.first())));
}

void TestPageQueue::connectionCutDuringFinish()
{
    // The PostgreSQL connection is cut while a page is held: the finish fails, the next try
    // reconnects, and the page is stored once.
    MORVANE_TEST_STORE(t, QStringLiteral("postgresql"));
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 1)));
    ClaimSettings s;
    s.worker = QStringLiteral("w");
    s.ignoreRobots = true;
    s.intervalMs = 0;
    const ClaimResult c = queue.claim(s);
    QCOMPARE(c.outcome, ClaimResult::Outcome::Claimed);
    QVERIFY(t.pg->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                      "WHERE datname = current_database() AND pid <> pg_backend_pid()")));
    QCOMPARE(queue.finishStored(c.page, QStringLiteral("一次"), QStringLiteral("c")),
             PageQueue::Finish::Failed);
    QVERIFY(!queue.errorText().isEmpty());
    QCOMPARE(queue.finishStored(c.page, QStringLiteral("一次"), QStringLiteral("c")),
             PageQueue::Finish::Done);
    QCOMPARE(storedTitles(t.dir.path()), QStringList{u"一次"_qs});
}

void TestPageQueue::dequeueAndCounts()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("甲"), ruleText(m_server, QString(), 2)));
    QVERIFY(enqueue(queue, QStringLiteral("乙"), ruleText(m_server, QStringLiteral("localhost"), 3)));
    ClaimSettings s;
    s.worker = QStringLiteral("w");
    s.ignoreRobots = true;
    s.intervalMs = 0;
    const ClaimResult c = queue.claim(s);
    QCOMPARE(c.outcome, ClaimResult::Outcome::Claimed);
    QCOMPARE(queue.finishStored(c.page, QStringLiteral("t"), QStringLiteral("c")), PageQueue::Finish::Done);
    std::optional<QList<RuleCounts>> counts = queue.counts();
    QVERIFY(counts);
    QCOMPARE(counts->size(), 2);
    QCOMPARE(counts->at(0).rule, QStringLiteral("甲"));
    QCOMPARE(counts->at(0).done, 1);
    QCOMPARE(counts->at(0).queued, 1);
    QCOMPARE(counts->at(1).queued, 3);
    QCOMPARE(queue.dequeue(QStringLiteral("甲"), false), std::optional<int>(1));
    QCOMPARE(queue.counts(QStringLiteral("甲"))->first().total(), 1);
    QCOMPARE(queue.dequeue(QStringLiteral("甲"), true), std::optional<int>(1));
    QVERIFY(queue.counts(QStringLiteral("甲"))->isEmpty());
    QVERIFY(!queue.dequeue(QStringLiteral("丙"), false));
    QCOMPARE(ArticleStore(t.dir.path()).count(), 1); // articles are kept
}

QTEST_GUILESS_MAIN(TestPageQueue)
#include "tst_page_queue.moc"
