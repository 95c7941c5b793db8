// The page queue on both engines: draining rules with workers (exact articles, once, in order),
// enqueueing again (with changed markers, retrying failed pages), the lease fence, a dead
// worker's pages taken over, a page slower than its lease, retries with back-off, robots.txt
// (missing, disallowing, 5xx, unreachable, per origin, ignored), the gaps between requests to
// one host (redirects too), a store connection cut in the middle of a finish, and the pictures
// of an article whose worker stopped before it kept them.
#include "articles/article_store.h"
#include "collector/collection_rule.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/settings.h"
#include "fixture_server.h"
#include "fixture_site.h"
#include "pg_test_database.h"
#include "pictures/picture_store.h"
#include "queue/page_queue.h"
#include "queue/queue_worker.h"
#include "test_pictures.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

QString ruleText(const FixtureServer &server, const QString &host = QString(), int last = 4,
                 const QString &interval = QStringLiteral("0.01"))
{
    QString text = Codec::decodeAnsi(FixtureSite::ruleBytes(server, interval));
    if (!host.isEmpty())
        text.replace(QStringLiteral("127.0.0.1"), host);
    // Only the exact text 数字结束=4 is replaced, so the fixture's rule must carry that pair for last
    // to have any effect.
    text.replace(QStringLiteral("数字结束=4"), QStringLiteral("数字结束=") + QString::number(last));
    return text;
}

// Parses the rule text and expands its URL pattern over NumStart..NumEnd into page addresses, then
// queues those pages under the given name. An empty optional means either the page list could not
// be built or queue.enqueue itself returned nothing. Callers report queue.errorText() in either
// case.
std::optional<EnqueueResult> enqueue(PageQueue &queue, const QString &name, const QString &text,
                                     EnqueueMode mode = {}, QueueRuleOptions options = {})
{
    const CollectionRule rule = Rules::parseText(text);
    const std::optional<QStringList> pages =
        Rules::pageList(rule.UrlPattern, rule.NumStart, rule.NumEnd, nullptr, nullptr);
    if (!pages)
        return std::nullopt;
    // The page list is the whole numbered range each time. Later calls with the same name and a
    // longer range therefore count the earlier pages as existing and add only the new ones.
    return queue.enqueue(name, text, *pages, 10, options, mode);
}

// The mode that puts every page of a rule back in the queue, done ones included. It is used once
// the rule's range has already been harvested.
EnqueueMode again()
{
    EnqueueMode m;
    m.again = true;
    return m;
}

// The result of one drain across all its workers.
struct Drained
{
    // The summary is the sum of the per-worker stored, skipped, failed and fetched counts.
    RunSummary summary;
    // Log lines from every worker, in the order their log signals arrived, so lines from different
    // workers interleave.
    QStringList log;
    // Empty on success. Otherwise it holds the last non-empty worker failure text, or the timeout
    // message if no worker reported one.
    QString failure;
};

// Runs workers in this process until the queue is empty.
Drained drain(const QString &programDir, WorkerOptions options, int workers = 1)
{
    // Workers are named w1, w2, … so the log assertions can look for the "[w1]" prefix. They share
    // one HttpClient with a 5 s timeout, and untilEmpty makes each of them finish once the queue
    // has nothing left to claim.
    Drained d;
    options.untilEmpty = true;
    HttpClient http;
    http.setDefaultTimeout(5000);
    // The lambdas below capture d and finished by reference. The workers live in this local vector
    // and are destroyed before drain returns, so no signal can reach them afterwards.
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
    // qWaitFor keeps processing events while it waits. That is what lets the workers' network and
    // timer work, and the fixture server's replies, make progress on this thread. The limit is one
    // minute.
    if (!QTest::qWaitFor([&] { return finished == workers; }, 60000))
        d.failure = QStringLiteral("workers still running after a minute");
    for (auto &w : running) {
        d.summary.stored += w->summary().stored;
        d.summary.skipped += w->summary().skipped;
        d.summary.failed += w->summary().failed;
        d.summary.fetched += w->summary().fetched;
        // A failure from a later worker overwrites both the timeout text and any earlier worker's
        // failure.
        if (!w->failureText().isEmpty())
            d.failure = w->failureText();
    }
    return d;
}

// Titles of the stored articles, in the order ArticleStore::list returns them. The tests compare
// this list directly, so they depend on that order.
QStringList storedTitles(const QString &programDir)
{
    ArticleStore store(programDir);
    QStringList titles;
    for (const auto &row : store.list())
        titles << row.second;
    return titles;
}

// Options that keep tests fast: no interval between requests, two 20 ms page retries, two 30 ms
// robots retries and a 50 ms store retry. With two page retries, a page that keeps failing is
// requested 3 times and the run lasts at least 40 ms, as retriesThenFails checks.
WorkerOptions quickOptions()
{
    WorkerOptions o;
    o.claim.intervalMs = 0;
    o.retryDelaysMs = {20, 20};
    o.robotsRetryDelaysMs = {30, 30};
    o.storeRetryMs = 50;
    return o;
}

} // namespace

// Tests of PageQueue and QueueWorker against a store chosen per test. Most tests read the engine
// from the data rows their _data slot adds; a few create a sqlite or postgresql store directly.
class TestPageQueue : public QObject
{
    Q_OBJECT
private slots:
    // m_server is started once and serves the fixture site for the tests that use it. Tests that
    // need other routes start their own FixtureServer.
    void initTestCase() { QVERIFY(m_server.start()); FixtureSite::install(m_server); }
    // Clearing the recorded requests before each test makes m_server.requestCount() count only
    // that test's requests.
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
    void robotsUnreachableEndsPages_data();
    void robotsUnreachableEndsPages();
    void robotsKeptPerOrigin_data() { addEngineRows(); }
    void robotsKeptPerOrigin();
    void slowPageKeepsItsLease_data() { addEngineRows(); }
    void slowPageKeepsItsLease();
    void leasesRunningOutFailThePage_data() { addEngineRows(); }
    void leasesRunningOutFailThePage();
    void changedRuleNeedsReplace_data() { addEngineRows(); }
    void changedRuleNeedsReplace();
    void retryFailedLeavesDonePages_data() { addEngineRows(); }
    void retryFailedLeavesDonePages();
    void workerLacksDictionary();
    void removedPageSaidSo();
    void unreachableStoreSaidOnce();
    void redirectsWaitForTheInterval_data() { addEngineRows(); }
    void redirectsWaitForTheInterval();
    void picturesOfAStoppedWorkerKeptLater_data() { addEngineRows(); }
    void picturesOfAStoppedWorkerKeptLater();
    void picturesGivenUpAfterLeasesRunOut_data() { addEngineRows(); }
    void picturesGivenUpAfterLeasesRunOut();
    void upgradedStoreWantsMissingPictures();

private:
    FixtureServer m_server;
};

// One worker at concurrency 1 drains four pages. Three articles are stored in page order and one
// page is skipped: the stored titles are the first, second and fourth, so the third page is the
// skipped one.
void TestPageQueue::drainInPositionOrder()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue queue(t.dir.path());
    const std::optional<EnqueueResult> r = enqueue(queue, QStringLiteral("站点"), ruleText(m_server));
    QVERIFY2(r, qPrintable(queue.errorText()));
    QCOMPARE(r->added, 4);
    WorkerOptions o = quickOptions();
    // With one request at a time, articles are stored in queue position order, which is what lets
    // the title list be compared exactly.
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
    // The third stored row is the fourth page's article. Its content must match the third expected
    // row, which also checks the body, not just the title.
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
    // drained() reports true once no page is queued or leased.
    QCOMPARE(queue.drained(), std::optional<bool>(true));
    // Three, the same as the done count, even though four pages were handled.
    QCOMPARE(queue.pagesLastMinute(), 3);
}

// Two rules of 24 pages each point at the same slow server. The second uses "localhost", so the
// pages sit under two hosts. Three workers at concurrency 4 with up to 3 in flight per host must
// store every page exactly once.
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
        // The 20 ms reply delay keeps several claims open at the same time, so workers really do
        // compete for pages.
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
    // After duplicates are removed, exactly 24 titles remain: each title was stored once for each
    // of the two rules, never twice for the same rule.
    QCOMPARE(titles.size(), pages); // each title once per rule
    QCOMPARE(ArticleStore(t.dir.path()).count(), 2 * pages);
}

// Queueing the same rule again adds nothing; a wider range adds only the new pages; and mode again
// puts back every page. Page 3 of the fixture site is skipped on every pass, which is why each
// drain stores one fewer than it handles.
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
    // Of the two new pages, page 3 is skipped and page 4 is stored. Page 1 is not requested at
    // all, showing that finished pages stay finished.
    QCOMPARE(drain(t.dir.path(), quickOptions()).summary.stored, 1);
    QCOMPARE(m_server.requestCount(QStringLiteral("/site/p1.html")), 0);
    QCOMPARE(m_server.requestCount(QStringLiteral("/site/p4.html")), 1);
    QCOMPARE(ArticleStore(t.dir.path()).count(), 3);
    // Again: every page is queued once more, and the done ones are stored again.
    const std::optional<EnqueueResult> all =
        enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 4), again());
    // All four pages are put back. The drain then stores pages 1, 2 and 4 again, so the count goes
    // from 3 to 6.
    QCOMPARE(all->putBack, 4);
    QCOMPARE(drain(t.dir.path(), quickOptions()).summary.stored, 3);
    QCOMPARE(ArticleStore(t.dir.path()).count(), 6);
}

void TestPageQueue::leaseFence()
{
    // Two workers finishing the same page: only the one holding the current lease stores it.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    // Two PageQueue objects on one program directory act as two separate workers sharing the same
    // store.
    PageQueue first(t.dir.path());
    PageQueue second(t.dir.path());
    QVERIFY(enqueue(first, QStringLiteral("站点"), ruleText(m_server, QString(), 1)));
    ClaimSettings a;
    a.worker = QStringLiteral("a");
    // A 1 ms lease expires during the 20 ms wait that follows, so worker b can claim the same page
    // as attempt 2.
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
    // A second finish with b's same claim is also refused once the page is done. A finish is
    // accepted only once per lease.
    QCOMPARE(second.finishStored(claimedB.page, QStringLiteral("乙"), QStringLiteral("c")),
             PageQueue::Finish::LostLease);
    QCOMPARE(storedTitles(t.dir.path()), QStringList{u"乙"_qs});
    // With the single page done and no lease open, the queue now reports Empty.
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
        // Four slots per host let dead claim two pages. The other worker, limited to two per host,
        // then finds the host full and gets Wait.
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
    // The drain stores 3 of the 4 pages (one is skipped). It has to wait for the 300 ms leases to
    // run out first; the 250 ms check leaves some margin for timer coarseness.
    const Drained d = drain(t.dir.path(), o);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 3);
    QCOMPARE(ArticleStore(t.dir.path()).count(), 3);
    QVERIFY(clock.elapsed() >= 250);
}

// The first page always answers 503 and the second answers normally. The first page is tried three
// times and then recorded as failed with its reason. Putting it back after the route is fixed
// stores it.
void TestPageQueue::retriesThenFails()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer broken;
    QVERIFY(broken.start());
    FixtureRoute error;
    error.status = 503;
    error.body = "busy";
    // No robots.txt route is set on this server. Both pages are still fetched, since the test
    // expects the second page stored.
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
    // Putting back failures by rule name reports one page, the failed page 1.
    QCOMPARE(queue.putBackFailed(QStringLiteral("坏站")), std::optional<int>(1));
    QCOMPARE(drain(t.dir.path(), o).summary.stored, 1);
    // Order follows storage: the page that worked on the first run comes before the one fixed
    // later.
    QCOMPARE(storedTitles(t.dir.path()), (QStringList{u"好的"_qs, u"修好了"_qs}));
}

// Each row gives a robots.txt body, whether robots are ignored, the titles expected to be stored,
// the skipped count and how many skips robots.txt caused. The fixture's page 3 is skipped in every
// row, so skipped is always at least 1.
void TestPageQueue::robotsTxt_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("byRobots");
    const QStringList all = {u"第一篇：GBK 页面"_qs, u"第二篇 UTF-8 😀"_qs, u"第四篇"_qs};
    for (const QString &engine : {u"sqlite"_qs, u"postgresql"_qs}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine;
        };
        // Only page 2 is disallowed. Pages 1 and 4 are stored, and 2 pages are skipped: page 2 by
        // robots.txt and page 3 by the fixture.
        row("disallowed page") << QByteArray("User-agent: *\nDisallow: /site/p2\n") << false
                               << QStringList{all.at(0), all.at(2)} << 2 << 1;
        // The Allow for p4.html overrides the broader Disallow. Pages 1, 2 and 3 all count as
        // disallowed, including page 3, which the fixture would skip anyway.
        row("allow beats disallow") << QByteArray("User-agent: *\nDisallow: /site/\nAllow: /site/p4.html\n")
                                    << false << QStringList{all.at(2)} << 3 << 3;
        row("other robot only") << QByteArray("User-agent: OtherBot\nDisallow: /\n") << false << all << 1 << 0;
        row("ignored") << QByteArray("User-agent: *\nDisallow: /\n") << true << all << 1 << 0;
        row("malformed") << QByteArray("\x01\x02 garbage\nDisallow\n:::\n") << false << all << 1 << 0;
        // The Disallow: / line comes after 600 KiB of filler, and the row still expects all three
        // titles stored and no robots skips.
        row("huge") << (QByteArray("User-agent: *\n") + QByteArray(600 * 1024, '#') + "\nDisallow: /\n")
                    << false << all << 1 << 0;
    }
}

void TestPageQueue::robotsTxt()
{
    QFETCH(QString, engine);
    QFETCH(QByteArray, robots);
    QFETCH(bool, ignore);
    QFETCH(QStringList, stored);
    QFETCH(int, skipped);
    QFETCH(int, byRobots);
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
    // Every skipped page is said and counted.
    QCOMPARE(d.summary.skipped, skipped);
    QCOMPARE(d.log.filter(QStringLiteral("robots.txt 禁止：")).size(), byRobots);
    // Ignoring robots means robots.txt is never fetched. Otherwise it is fetched once for the
    // whole drain.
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
    // Counts robots.txt requests. On the second one, the route is swapped to an answer that allows
    // everything with a 0.05 s crawl delay, so the drain can then finish.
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
    // Every request before the last robots.txt request must itself be a robots.txt request. This
    // proves the pages waited until robots.txt answered.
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
    // Eight pages, with robots ignored, so exactly eight requests reach the server, one for each
    // page.
    const int pages = 8;
    for (int i = 1; i <= pages; ++i)
        site.page(QStringLiteral("/site/p%1.html").arg(i),
                  FixtureSite::pageBytes(QStringLiteral("文%1").arg(i), QStringLiteral("正文"), true));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> starts;
    // The clock reading at the moment the server sees each request. Successive readings give the
    // gaps between request starts on the single host.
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
    // Seven gaps at 60 ms make 420 ms. Allowing 5 ms gives the 415 ms floor for the whole run,
    // which is tighter than the 45 ms per-gap floor.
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
    // Terminates every other backend connected to this database, excluding the one running the
    // statement, so the queue's own connection is dropped while it holds the page.
    QVERIFY(t.pg->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                      "WHERE datname = current_database() AND pid <> pg_backend_pid()")));
    QCOMPARE(queue.finishStored(c.page, QStringLiteral("一次"), QStringLiteral("c")),
             PageQueue::Finish::Failed);
    QVERIFY(!queue.errorText().isEmpty());
    // The same claim is still valid after reconnecting, because the failed finish did not change
    // the page. The retry stores the article exactly once.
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
    // An unknown rule name returns an empty optional rather than zero.
    QVERIFY(!queue.dequeue(QStringLiteral("丙"), false));
    QCOMPARE(ArticleStore(t.dir.path()).count(), 1); // articles are kept
}

// Each row names a way robots.txt can fail, whether the host's pages are then allowed, and a text
// the skip reason must contain. An empty cause makes that containment check always pass.
void TestPageQueue::robotsUnreachableEndsPages_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("cause");
    for (const QString &engine : {u"sqlite"_qs, u"postgresql"_qs}) {
        const auto row = [&](const char *kind, bool allowed, const QString &cause) {
            QTest::newRow(qPrintable(engine + u' ' + QString::fromLatin1(kind)))
                << engine << QString::fromLatin1(kind) << allowed << cause;
        };
        row("500", false, u"HTTP 500"_qs);
        row("endless", false, u"大小上限"_qs);
        row("gzip bomb", false, u"大小上限"_qs);
        row("closed port", false, QString());
        // Unavailable, not unreachable: everything allowed.
        row("redirect loop", true, QString());
        row("404 empty", true, QString());
    }
}

// The fixture's rule expects robots.txt to be fetched on the site's own port. The closed-port row
// instead points the rule at port 1, where nothing answers.
void TestPageQueue::robotsUnreachableEndsPages()
{
    // A robots.txt that cannot be had is asked for a few times, then the host's pages end
    // skipped with the reason; one that is unavailable (4xx, too many redirects) allows all.
    QFETCH(QString, engine);
    QFETCH(QString, kind);
    QFETCH(bool, allowed);
    QFETCH(QString, cause);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer site;
    QVERIFY(site.start());
    FixtureSite::install(site);
    FixtureRoute robots;
    if (kind == u"500") {
        robots.status = 500;
        robots.body = "oops";
    } else if (kind == u"endless") {
        robots.endless = true;
    } else if (kind == u"gzip bomb") {
        robots.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
        // qCompress prefixes its zlib stream with a 4-byte length. Removing that prefix leaves a
        // deflate body that inflates to 16 MiB of zeros.
        robots.body = qCompress(QByteArray(16 * 1024 * 1024, '\0'), 9).mid(4);
    } else if (kind == u"redirect loop") {
        robots.redirectTo = QStringLiteral("/robots.txt");
    } else if (kind == u"404 empty") {
        robots.status = 404;
    }
    site.route(QStringLiteral("/robots.txt"), robots);
    QString text = ruleText(site);
    if (kind == u"closed port")
        text.replace(QStringLiteral(":%1/").arg(site.port()), QStringLiteral(":1/"));
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), text));
    const Drained d = drain(t.dir.path(), quickOptions());
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    const RuleCounts c = queue.counts()->first();
    // Whatever the kind, nothing is left queued or leased once the drain ends.
    QCOMPARE(c.queued + c.leased, 0);
    if (allowed) {
        QCOMPARE(d.summary.stored, 3);
        return;
    }
    QCOMPARE(d.summary.stored, 0);
    // All four pages end up skipped, including page 3. None of them is fetched.
    QCOMPARE(d.summary.skipped, 4);
    QCOMPARE(c.skipped, 4);
    QCOMPARE(site.requestCount(QStringLiteral("/site/p1.html")), 0);
    if (kind != u"closed port")
        QCOMPARE(site.requestCount(QStringLiteral("/robots.txt")), 3); // the first and two more
    const QList<FailedPage> skipped = *queue.skippedPages();
    QCOMPARE(skipped.size(), 4);
    QVERIFY2(skipped.first().reason.startsWith(QStringLiteral("robots.txt 无法获取（"))
                 && skipped.first().reason.endsWith(QStringLiteral("），按标准视为禁止"))
                 && skipped.first().reason.contains(cause),
             qPrintable(skipped.first().reason));
    const QString log = d.log.join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("暂时无法获取")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("按标准视为禁止：") + skipped.first().address), qPrintable(log));
    QVERIFY(d.log.contains(QStringLiteral("[w1] 成功 0 篇，跳过 4 页，失败 0 页")));
    const QList<HostState> hosts = *queue.hosts();
    QCOMPARE(hosts.size(), 1);
    // The host's robots state is recorded as "unreachable", the value hosts() reports.
    QCOMPARE(hosts.first().robots, QStringLiteral("unreachable"));
    // Retrying the failed and skipped pages asks for robots.txt again.
    site.route(QStringLiteral("/robots.txt"), FixtureRoute::page("User-agent: *\nAllow: /\n", "text/plain"));
    // The closed-port rule still points at port 1, so the put-back run is skipped for that row.
    if (kind == u"closed port")
        return;
    // Without a rule name, putBackFailed puts back all four skipped pages. With the new robots.txt
    // allowing everything, three of them are stored.
    QCOMPARE(queue.putBackFailed(), std::optional<int>(4));
    QCOMPARE(drain(t.dir.path(), quickOptions()).summary.stored, 3);
}

void TestPageQueue::robotsKeptPerOrigin()
{
    // Two sites on one host name, on two ports: each has its own robots.txt.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer closed, open;
    QVERIFY(closed.start());
    QVERIFY(open.start());
    FixtureSite::install(closed);
    FixtureSite::install(open);
    closed.route(QStringLiteral("/robots.txt"), FixtureRoute::page("User-agent: *\nDisallow: /\n", "text/plain"));
    // hostOf keeps the scheme, host and port. The same address on two ports therefore gives two
    // origins.
    QCOMPARE(PageQueue::hostOf(closed.url(QStringLiteral("/a"))),
             QStringLiteral("http://127.0.0.1:%1").arg(closed.port()));
    // The host name is lowercased and the default https port 443 is spelled out.
    QCOMPARE(PageQueue::hostOf(QStringLiteral("https://EXAMPLE.com/x")), QStringLiteral("https://example.com:443"));
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("关"), ruleText(closed)));
    QVERIFY(enqueue(queue, QStringLiteral("开"), ruleText(open)));
    const Drained d = drain(t.dir.path(), quickOptions());
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 3);
    QCOMPARE(open.requestCount(QStringLiteral("/robots.txt")), 1);
    QCOMPARE(closed.requestCount(QStringLiteral("/robots.txt")), 1);
    // All four of 关's pages are skipped by its Disallow: /, while 开 on the other port stores its
    // three.
    QCOMPARE(queue.counts(QStringLiteral("关"))->first().skipped, 4);
}

void TestPageQueue::slowPageKeepsItsLease()
{
    // A page slower than the lease: the heartbeat keeps it the first worker's, so it is asked
    // for once and no other worker takes it, one in flight on the host all along.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer slow;
    QVERIFY(slow.start());
    FixtureRoute r = FixtureRoute::page(FixtureSite::pageBytes(QStringLiteral("慢"), QStringLiteral("正文"), true));
    // A 900 ms reply against a 300 ms lease. Only a lease that is renewed during the fetch keeps
    // the other two workers from claiming the page.
    r.delayMs = 900;
    slow.route(QStringLiteral("/site/p1.html"), r);
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("慢"), ruleText(slow, QString(), 1)));
    WorkerOptions o = quickOptions();
    o.claim.leaseMs = 300;
    o.claim.ignoreRobots = true;
    const Drained d = drain(t.dir.path(), o, 3);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 1);
    QCOMPARE(slow.requestCount(QStringLiteral("/site/p1.html")), 1);
    // No worker logged the lease-expired message, so the first worker never lost the page.
    QVERIFY(d.log.filter(QStringLiteral("租约已失效")).isEmpty());
    QCOMPARE(ArticleStore(t.dir.path()).count(), 1);
}

void TestPageQueue::leasesRunningOutFailThePage()
{
    // A page whose leases keep running out (its workers vanish) fails after its tries.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 1)));
    ClaimSettings s;
    s.worker = QStringLiteral("gone");
    s.leaseMs = 1;
    s.intervalMs = 0;
    s.ignoreRobots = true;
    // Two attempts allowed. Each claim is followed by a wait longer than its 1 ms lease, so both
    // attempts expire unfinished.
    s.maxAttempts = 2;
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(queue.claim(s).outcome, ClaimResult::Outcome::Claimed);
        QTest::qWait(10);
    }
    const ClaimResult c = queue.claim(s);
    // The third claim finds the page out of attempts. It ends the page as failed and reports it in
    // ended, and with nothing left it returns Empty.
    QCOMPARE(c.outcome, ClaimResult::Outcome::Empty);
    QCOMPARE(c.ended.size(), 1);
    QVERIFY(c.ended.first().failed);
    QCOMPARE(queue.failures()->first().reason, QStringLiteral("租约 2 次到期（采集进程无响应或页面太慢）"));
}

// Queueing a rule under an existing name with different text or options is refused while its pages
// are open. The result describes what changed and the open pages keep their old rule. With
// replace, they take up the new rule and options.
void TestPageQueue::changedRuleNeedsReplace()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue queue(t.dir.path());
    const QString a = ruleText(m_server);
    QVERIFY(enqueue(queue, QStringLiteral("站点"), a));
    QString b = a;
    b.replace(QStringLiteral("正文开始="), QStringLiteral("正文开始=<p>"));
    QueueRuleOptions wyc;
    wyc.wyc = true;
    // Other markers, other options: refused while pages are open, and nothing changes.
    std::optional<EnqueueResult> r = enqueue(queue, QStringLiteral("站点"), b, {}, wyc);
    QVERIFY(r);
    // The change text names the changed content-start marker and the option that went from no to
    // yes.
    QVERIFY2(r->change.contains(QStringLiteral("正文开始")) && r->change.contains(QStringLiteral("伪原创 否→是")),
             qPrintable(r->change));
    QCOMPARE(r->added, 0);
    const ClaimResult first = [&] {
        ClaimSettings s;
        s.worker = QStringLiteral("w");
        s.ignoreRobots = true;
        s.intervalMs = 0;
        return queue.claim(s);
    }();
    QCOMPARE(first.page.ruleText, a);
    QVERIFY(!first.page.options.wyc);
    // Releasing the claimed page puts it back, so a page is still there to claim after the
    // replace.
    QCOMPARE(queue.release(first.page), PageQueue::Finish::Done);
    // The same rule again: nothing to ask.
    QVERIFY(enqueue(queue, QStringLiteral("站点"), a)->change.isEmpty());
    // With replace the open pages follow the new rule.
    EnqueueMode replace;
    replace.replace = true;
    // After the replace, no change is reported, and the next claimed page carries b's text and the
    // wyc option.
    r = enqueue(queue, QStringLiteral("站点"), b, replace, wyc);
    QVERIFY(r && r->change.isEmpty());
    ClaimSettings s;
    s.worker = QStringLiteral("w");
    s.ignoreRobots = true;
    s.intervalMs = 0;
    const ClaimResult second = queue.claim(s);
    QCOMPARE(second.page.ruleText, b);
    QVERIFY(second.page.options.wyc);
}

// Page 1 answers 503 and fails, page 3 is skipped, and two pages are stored. Queueing with
// retryFailed puts back only the failed and skipped pages.
void TestPageQueue::retryFailedLeavesDonePages()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer site;
    QVERIFY(site.start());
    FixtureSite::install(site);
    FixtureRoute error;
    error.status = 503;
    site.route(QStringLiteral("/site/p1.html"), error);
    PageQueue queue(t.dir.path());
    const QString text = ruleText(site);
    QVERIFY(enqueue(queue, QStringLiteral("站点"), text));
    Drained d = drain(t.dir.path(), quickOptions());
    QCOMPARE(d.summary.stored, 2);
    QCOMPARE(d.summary.failed, 1);
    QCOMPARE(d.summary.skipped, 1);
    // Installing the site again gives page 1 its normal page back, so the retry can store it.
    FixtureSite::install(site);
    EnqueueMode retry;
    retry.retryFailed = true;
    const std::optional<EnqueueResult> r = enqueue(queue, QStringLiteral("站点"), text, retry);
    QCOMPARE(r->putBack, 2); // the failed and the skipped page, not the done ones
    d = drain(t.dir.path(), quickOptions());
    // Only page 1 is stored on the retry; page 3 is skipped again. That makes three articles in
    // all, with no page stored twice.
    QCOMPARE(d.summary.stored, 1);
    QCOMPARE(ArticleStore(t.dir.path()).count(), 3);
}

void TestPageQueue::workerLacksDictionary()
{
    // A rule that asks for rewriting, on a machine without the dictionary: its pages are left
    // to other workers, never stored unrewritten, and the worker says so and ends.
    TestStore t(QStringLiteral("sqlite"));
    // Deleting the dictionary file leaves the store in place but makes rules that require
    // rewriting impossible on this machine.
    QVERIFY(QFile::remove(t.dir.file(QStringLiteral("data/dict.dict"))));
    PageQueue queue(t.dir.path());
    QueueRuleOptions wyc;
    wyc.wyc = true;
    QVERIFY(enqueue(queue, QStringLiteral("改写"), ruleText(m_server), {}, wyc));
    QVERIFY(enqueue(queue, QStringLiteral("原样"), ruleText(m_server, QStringLiteral("localhost"))));
    // lacking returns the text that explains why a rule cannot be run here, and an empty string
    // when nothing is missing.
    QCOMPARE(QueueWorker::lacking(t.dir.path(), {QStringLiteral("改写"), false, true}),
             QStringLiteral("规则“改写”要求伪原创，本机缺少词典文件 data/dict.dict"));
    QVERIFY(QueueWorker::lacking(t.dir.path(), {QStringLiteral("原样"), false, false}).isEmpty());
    QVERIFY(!QueueWorker::lacking(t.dir.path(), {QStringLiteral("链接"), true, false}).isEmpty());
    WorkerOptions o = quickOptions();
    o.concurrency = 1;
    o.claim.ignoreRobots = true;
    const Drained d = drain(t.dir.path(), o);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.stored, 3);
    // All four pages of the rewriting rule stay queued. The worker stores only the other rule's
    // three articles and logs that it leaves these pages to other workers.
    QCOMPARE(queue.counts(QStringLiteral("改写"))->first().queued, 4);
    QVERIFY(d.log.join(u'\n').contains(QStringLiteral("这个规则的页面留给其他采集进程")));
}

void TestPageQueue::removedPageSaidSo()
{
    TestStore t(QStringLiteral("sqlite"));
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(m_server, QString(), 1)));
    ClaimSettings s;
    s.worker = QStringLiteral("w");
    s.ignoreRobots = true;
    const ClaimResult c = queue.claim(s);
    QCOMPARE(c.outcome, ClaimResult::Outcome::Claimed);
    // Dequeue without the second flag still removes a page that is currently leased.
    QCOMPARE(queue.dequeue(QStringLiteral("站点"), false), std::optional<int>(1));
    // Finishing a removed page is refused like a lost lease. errorText names the page's address so
    // the removal can be told apart from an expired lease.
    QCOMPARE(queue.finishStored(c.page, QStringLiteral("t"), QStringLiteral("c")), PageQueue::Finish::LostLease);
    QCOMPARE(queue.errorText(), QStringLiteral("页面已从任务队列中移除：") + c.page.address);
}

// The store points at a PostgreSQL address on port 1, where the connection is refused. With 12
// retries 5 ms apart, the worker fails fast.
void TestPageQueue::unreachableStoreSaidOnce()
{
    // A store that cannot be reached: its long reason once, then a count, then the stop.
    TempProgramDir dir;
    QVERIFY(SettingsFile(dir.path()).WriteSetting(QStringLiteral("Store"),
                                                  QStringLiteral("postgresql://nobody@127.0.0.1:1/none")));
    WorkerOptions o = quickOptions();
    o.storeRetries = 12;
    o.storeRetryMs = 5;
    const Drained d = drain(dir.path(), o);
    QVERIFY2(d.failure.startsWith(QStringLiteral("文章库无法使用（已重试 12 次），采集进程停止：")), qPrintable(d.failure));
    const QString log = d.log.join(u'\n');
    // The temporary-failure reason is logged only once, a single count line appears at ten
    // retries, and the refusal text appears in exactly two log lines rather than once per retry.
    QCOMPARE(d.log.filter(QStringLiteral("文章库暂时无法使用（")).size(), 1);
    QCOMPARE(d.log.filter(QStringLiteral("文章库仍无法使用，已重试 10 次")).size(), 1);
    QVERIFY2(d.log.filter(QStringLiteral("拒绝连接")).size() == 2, qPrintable(log));
}

void TestPageQueue::redirectsWaitForTheInterval()
{
    // A redirect is a request start: a loop of redirects is asked at the host's interval.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer site;
    QVERIFY(site.start());
    FixtureRoute loop;
    // The page redirects to itself, so each hop is another request to the same host.
    loop.redirectTo = QStringLiteral("/site/p1.html");
    site.route(QStringLiteral("/site/p1.html"), loop);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> starts;
    connect(&site, &FixtureServer::requestReceived, this,
            [&](const RecordedRequest &) { starts << clock.elapsed(); });
    PageQueue queue(t.dir.path());
    QVERIFY(enqueue(queue, QStringLiteral("站点"), ruleText(site, QString(), 1)));
    WorkerOptions o = quickOptions();
    o.claim.intervalMs = 50;
    o.claim.ignoreRobots = true;
    // No page retries, so one attempt follows four redirects and then fails. That makes five
    // requests, each at least 40 ms after the previous one against a 50 ms interval.
    o.retryDelaysMs = {};
    o.maxRedirects = 4;
    const Drained d = drain(t.dir.path(), o);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.summary.failed, 1);
    QCOMPARE(starts.size(), 5); // the page and four redirects
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts.at(i) - starts.at(i - 1) >= 40,
                 qPrintable(QStringLiteral("gap %1 ms").arg(starts.at(i) - starts.at(i - 1))));
}

namespace {

// A worker that stores an article whose rule wants its pictures, then stops before it keeps them.
struct StoppedWithPictures
{
    ClaimedPage page;
    qint64 articleId = 0;
};

// Queues one page, /qpic/article.html, with the images option under rule 有图, then claims it as
// "dead" with the given lease. It finishes the page with the given body and the article id
// out-parameter, and never keeps the pictures. The rule text only supplies the rule; the page list
// is given explicitly. An empty optional means one of these steps did not go as required.
std::optional<StoppedWithPictures> storeAndStop(PageQueue &queue, const FixtureServer &server,
                                                const QString &body, int leaseMs)
{
    QueueRuleOptions options;
    options.images = true;
    if (!queue.enqueue(QStringLiteral("有图"), ruleText(server),
                       {server.url(QStringLiteral("/qpic/article.html"))}, 10, options))
        return std::nullopt;
    ClaimSettings dead;
    dead.worker = QStringLiteral("dead");
    dead.leaseMs = leaseMs;
    dead.intervalMs = 0;
    dead.ignoreRobots = true;
    const ClaimResult c = queue.claim(dead);
    // The claimed page must carry the images option, or later picture claims would have nothing to
    // take.
    if (c.outcome != ClaimResult::Outcome::Claimed || !c.page.options.images)
        return std::nullopt;
    StoppedWithPictures out;
    out.page = c.page;
    if (queue.finishStored(c.page, QStringLiteral("有图的文章"), body, &out.articleId, false, true)
        != PageQueue::Finish::Done)
        return std::nullopt;
    return out;
}

} // namespace

// The stored article's only picture is left pending under dead's 400 ms lease. Nobody may take it
// before the lease ends. Afterwards, one of two workers keeps it once, and dead's late finish is
// refused.
void TestPageQueue::picturesOfAStoppedWorkerKeptLater()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const QByteArray picture = TestPictures::png(5, 4, 41);
    m_server.route(QStringLiteral("/qpic/a.png"), FixtureRoute::page(picture, "image/png"));
    PageQueue queue(t.dir.path());
    const auto stopped = storeAndStop(
        queue, m_server, QStringLiteral("<p>文</p><img src=\"/qpic/a.png\" alt=\"图一\">"), 400);
    QVERIFY2(stopped, qPrintable(queue.errorText()));
    // While the lease of the worker that stored it holds, nobody else takes its pictures.
    ClaimSettings other;
    other.worker = QStringLiteral("other");
    const PicturesClaim early = queue.claimPictures(other);
    QVERIFY2(early.ok, qPrintable(queue.errorText()));
    // The claim succeeds but yields no job while the lease holds, and picturesLeft still reports
    // pending pictures.
    QVERIFY(!early.job);
    QCOMPARE(queue.picturesLeft().value_or(false), true);
    // 500 ms outlasts the 400 ms lease, so the pictures become claimable.
    QTest::qWait(500);

    // Then two workers: the pictures are kept by one of them, once.
    WorkerOptions o = quickOptions();
    o.claim.ignoreRobots = true;
    const Drained d = drain(t.dir.path(), o, 2);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    const QString kept = QStringLiteral("已保存图片 1 张：有图的文章（ID %1）").arg(stopped->articleId);
    // Exactly one kept-pictures log line, naming the article id. Together with the single request
    // for a.png, this shows the two workers did not both take the job.
    QVERIFY2(d.log.filter(kept).size() == 1, qPrintable(d.log.join(u'\n')));
    QCOMPARE(m_server.requestCount(QStringLiteral("/qpic/a.png")), 1);
    const QList<ArticlePicture> pictures = PictureStore(t.dir.path()).picturesOf(stopped->articleId);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].sha256, PictureStore::sha256(picture));
    // The alt text is taken from the img element in the stored body.
    QCOMPARE(pictures[0].alt, QStringLiteral("图一"));
    QCOMPARE(queue.picturesLeft().value_or(true), false);
    QVERIFY(!queue.claimPictures(other).job);

    // The stopped worker, back, cannot finish what another took over.
    PicturesJob late;
    late.pageId = stopped->page.id;
    late.owner = stopped->page.owner;
    // A job built from dead's page, owner and first attempt. Another worker has since finished the
    // pictures, so the finish is refused.
    late.attempt = 1;
    QCOMPARE(queue.finishPictures(late), PageQueue::Finish::LostLease);
}

// The pictures job starts under dead's 50 ms lease (attempt 1). A "vanishing" worker claims it
// once (attempt 2) and lets that lease expire too. With maxAttempts 2, the next claim gives the
// article up and reports it in abandoned instead of handing out another job.
void TestPageQueue::picturesGivenUpAfterLeasesRunOut()
{
    // An article whose workers keep vanishing on it is given up, and said so, not taken forever.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PageQueue queue(t.dir.path());
    // No route for b.png is set. The picture is never fetched here, because no claimant finishes
    // the job.
    const auto stopped = storeAndStop(queue, m_server, QStringLiteral("<img src=\"/qpic/b.png\">"), 50);
    QVERIFY2(stopped, qPrintable(queue.errorText()));
    ClaimSettings s;
    s.worker = QStringLiteral("vanishing");
    s.leaseMs = 50;
    s.maxAttempts = 2;
    QTest::qWait(100);
    const PicturesClaim second = queue.claimPictures(s);
    QVERIFY(second.job);
    // The dead worker's claim was attempt 1, so this is attempt 2.
    QCOMPARE(second.job->attempt, 2);
    QCOMPARE(second.job->title, QStringLiteral("有图的文章"));
    QCOMPARE(second.job->articleId, stopped->articleId);
    QTest::qWait(100);
    const PicturesClaim third = queue.claimPictures(s);
    QVERIFY(third.ok);
    QVERIFY(!third.job);
    QCOMPARE(third.abandoned.size(), 1);
    // The abandoned entry names the article's title, and nothing is left pending.
    QCOMPARE(third.abandoned[0].first, QStringLiteral("有图的文章"));
    QCOMPARE(queue.picturesLeft().value_or(true), false);
}

// The stored articles, made before the schema change, cover three cases. 1.html, under the images
// rule, has no picture record. 2.html, under the images rule, has one picture record even though
// the picture failed with HTTP 404. 3.html is under a rule without images. Only 1.html's article
// is wanted.
void TestPageQueue::upgradedStoreWantsMissingPictures()
{
    // A store from before pictures were recorded with their articles: the stored articles of a
    // rule that wants pictures and has none recorded are wanted, those with pictures are not.
    TempProgramDir dir;
    qint64 bare = 0;
    {
        PageQueue queue(dir.path());
        QueueRuleOptions withImages;
        withImages.images = true;
        QVERIFY(queue.enqueue(QStringLiteral("有图"), ruleText(m_server),
                              {m_server.url(QStringLiteral("/u/1.html")), m_server.url(QStringLiteral("/u/2.html"))},
                              10, withImages));
        QVERIFY(queue.enqueue(QStringLiteral("无图"), ruleText(m_server),
                              {m_server.url(QStringLiteral("/u/3.html"))}, 10, QueueRuleOptions()));
        ClaimSettings s;
        s.worker = QStringLiteral("old");
        s.perHost = 3;
        s.intervalMs = 0;
        s.ignoreRobots = true;
        QList<qint64> ids;
        for (int i = 0; i < 3; ++i) {
            const ClaimResult c = queue.claim(s);
            QCOMPARE(c.outcome, ClaimResult::Outcome::Claimed);
            qint64 id = 0;
            // The page address doubles as the article title. Each body holds an img tag, so all
            // three articles would have a picture to keep.
            QCOMPARE(queue.finishStored(c.page, c.page.address, QStringLiteral("<img src=\"/x.png\">"), &id),
                     PageQueue::Finish::Done);
            if (c.page.address.endsWith(u"/1.html"))
                bare = id;
            else if (c.page.address.endsWith(u"/2.html")) {
                // A recorded entry with a failure reason still counts as the article having
                // pictures recorded.
                PictureEntry e;
                e.raw = QStringLiteral("/x.png");
                e.reason = QStringLiteral("HTTP 404");
                QVERIFY(PictureStore(dir.path()).keep(id, {e}));
            }
        }
    }
    {
        // Back to the schema before.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-schema"));
        db.setDatabaseName(dir.path() + QStringLiteral("/data/Article.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Dropping the index and the picture-tracking columns, and setting the queue's schema
        // version back to 3, recreates the older store that the new PageQueue must upgrade.
        for (const char *sql : {"DROP INDEX queue_pages_pictures",
                                "ALTER TABLE queue_pages DROP COLUMN pictures",
                                "ALTER TABLE queue_pages DROP COLUMN pictures_owner",
                                "ALTER TABLE queue_pages DROP COLUMN pictures_until",
                                "ALTER TABLE queue_pages DROP COLUMN pictures_attempts",
                                "UPDATE schema_version SET version = 3 WHERE component = 'queue'"})
            QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
        q.finish();
        db.close();
    }
    // The named connection is removed only after the scope has destroyed its QSqlDatabase and
    // QSqlQuery objects; Qt warns when removeDatabase runs while a handle is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("old-schema"));
    PageQueue queue(dir.path());
    ClaimSettings s;
    s.worker = QStringLiteral("new");
    // Opening the queue on the downgraded store must upgrade it. The first pictures claim then
    // returns the job for the bare article only.
    const PicturesClaim c = queue.claimPictures(s);
    QVERIFY2(c.ok, qPrintable(queue.errorText()));
    QVERIFY(c.job);
    QCOMPARE(c.job->articleId, bare);
    // Neither the article with a recorded picture nor the one under the rule without images is
    // wanted, so there is no second job.
    QVERIFY(!queue.claimPictures(s).job);
}

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPageQueue)
#include "tst_page_queue.moc"
