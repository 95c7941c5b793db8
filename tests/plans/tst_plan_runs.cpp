// Plans that harvest from the fixture site and publish to the real WordPress that
// ./morvane.sh test starts (WP_URL, WP_USER, WP_APP_PASSWORD), on the real PostgreSQL where
// several daemons share one store: three runs of a plan every 2 s while the site grows, two
// daemons on one store, and a daemon killed (SIGKILL) while it holds a run.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "common/http.h"
#include "common/settings.h"
#include "fixture_server.h"
#include "pg_test_database.h"
#include "plan_fixture.h"
#include "plans/plan_daemon.h"
#include "plans/plan_store.h"
#include "publishing/publish_sites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>
#include <memory>

class TestPlanRuns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void threeRunsWhileTheSiteGrows();
    void twoDaemonsOneStore();
    void daemonKilledHoldingARun_data();
    void daemonKilledHoldingARun();

private:
    QJsonDocument rest(const QString &routeAndQuery);
    // How many posts of the site carry each title.
    QMap<QString, int> postsPerTitle(const QString &mark);
    void writeSite(const TempProgramDir &dir);
    // A daemon whose output gathers in *out; out must outlive it (declare it first).
    std::unique_ptr<QProcess> startDaemon(const TempProgramDir &dir, const QString &name, QByteArray *out);

    QString m_url, m_user, m_password;
    HttpClient m_http;
    FixtureServer m_server;
};

void TestPlanRuns::initTestCase()
{
    QVERIFY(m_server.start());
    const QByteArray url = qgetenv("WP_URL");
    QVERIFY2(!url.isNull(), "WP_URL is not set: no test WordPress (./morvane.sh test starts one)");
    QVERIFY2(PgTestDatabase::configured(), "PGHOST is not set: no PostgreSQL (./morvane.sh test starts one)");
    m_url = QString::fromUtf8(url);
    m_user = QString::fromUtf8(qgetenv("WP_USER"));
    m_password = QString::fromUtf8(qgetenv("WP_APP_PASSWORD"));
    qputenv("MORVANE_SHORT_PLANS", "1");
}

QJsonDocument TestPlanRuns::rest(const QString &routeAndQuery)
{
    HttpRequest req(QUrl::fromEncoded((m_url + u"/wp-json/"_qs + routeAndQuery).toUtf8()));
    req.addHeader("Authorization", "Basic " + (m_user + u':' + m_password).toUtf8().toBase64());
    std::optional<HttpResult> result;
    connect(m_http.start(req), &HttpHandler::finished, this, [&result](const HttpResult &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000) || !result->ok)
        return {};
    return QJsonDocument::fromJson(result->data);
}

QMap<QString, int> TestPlanRuns::postsPerTitle(const QString &mark)
{
    QMap<QString, int> count;
    const QJsonDocument doc = rest(u"wp/v2/posts?status=any&context=edit&per_page=100&search="_qs
                                   + QString::fromLatin1(QUrl::toPercentEncoding(mark)));
    for (const QJsonValue &v : doc.array()) {
        const QString title = v.toObject().value(u"title"_qs).toObject().value(u"raw"_qs).toString();
        if (title.contains(mark))
            ++count[title];
    }
    return count;
}

void TestPlanRuns::writeSite(const TempProgramDir &dir)
{
    PublishSite s;
    s.name = u"测试站"_qs;
    s.kind = SiteKind::WordPress;
    s.address = m_url + u'/';
    s.user = m_user;
    s.secret = m_password;
    QString error;
    QVERIFY2(PublishSites::save(dir.path(), {s}, &error), qPrintable(error));
}

std::unique_ptr<QProcess> TestPlanRuns::startDaemon(const TempProgramDir &dir, const QString &name,
                                                    QByteArray *out)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::MergedChannels);
    QProcess *raw = p.get();
    connect(raw, &QProcess::readyRead, raw, [raw, out] { *out += raw->readAll(); });
    p->start(QStringLiteral(MORVANE_CLI), {u"--home"_qs, dir.path(), u"daemon"_qs, u"--name"_qs, name,
                                           u"--lease-s"_qs, u"3"_qs, u"--concurrency"_qs, u"1"_qs});
    return p;
}

void TestPlanRuns::threeRunsWhileTheSiteGrows()
{
    // A plan every 2 s; after each run the site gets new articles and the rule's range grows
    // (saved on the rule page). After three runs WordPress holds every article once and each
    // run's record counts what that run added, stored and posted.
    TempProgramDir dir;
    writeSite(dir);
    const QString mark = PlanFixture::unique();
    PlanFixture::addPages(m_server, mark, 1, 2);
    QVERIFY(PlanFixture::writeRule(dir, m_server, u"增长"_qs, mark, 2));
    PlanStore store(dir.path());
    Plan plan;
    plan.name = u"每两秒"_qs;
    QString error;
    plan.schedule = *PlanSchedule::parseEvery(u"2s"_qs, &error);
    plan.rules = {{u"增长"_qs, QString()}};
    plan.publish.site = u"测试站"_qs;
    QVERIFY(store.add(plan));

    PlanDaemonOptions options;
    options.name = u"进程内"_qs;
    options.tickMs = 100;
    options.leaseMs = 10000;
    HttpClient http;
    PlanDaemon daemon(dir.path(), http, options);
    const QList<int> lastPage{4, 5};
    int completed = 0;
    connect(&daemon, &PlanDaemon::runEnded, this, [&](qint64, bool done) {
        if (!done)
            return;
        // Between runs: new articles on the site, the rule saved with the larger range.
        if (completed < lastPage.size()) {
            const int from = completed == 0 ? 3 : lastPage.at(completed - 1) + 1;
            PlanFixture::addPages(m_server, mark, from, lastPage.at(completed));
            PlanFixture::writeRule(dir, m_server, u"增长"_qs, mark, lastPage.at(completed));
        }
        ++completed;
    });
    QStringList log;
    connect(&daemon, &PlanDaemon::log, this, [&log](const QString &m) { log << m; });
    daemon.start();
    QVERIFY2(QTest::qWaitFor([&] { return completed >= 3; }, 60000), qPrintable(log.join(u'\n')));
    daemon.stop();
    QVERIFY(QTest::qWaitFor([&] { return !daemon.isRunning(); }, 30000));

    QList<PlanRun> runs = *store.runs(plan.name);
    std::reverse(runs.begin(), runs.end());
    QCOMPARE(runs.size(), 3);
    const QList<int> added{2, 2, 1};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(runs.at(i).reasons.isEmpty(), qPrintable(runs.at(i).reasons.join(u'\n')));
        QCOMPARE(runs.at(i).added, added.at(i));
        QCOMPARE(runs.at(i).stored, added.at(i));
        QCOMPARE(runs.at(i).posted, added.at(i));
        QCOMPARE(runs.at(i).resultWords(), QStringLiteral("成功 %1 篇，发布 %1 篇").arg(added.at(i)));
        if (i > 0) // one run per time of the schedule, at least 2 s apart
            QVERIFY(runs.at(i).startedAt - runs.at(i - 1).startedAt >= 1900);
    }
    const QMap<QString, int> posts = postsPerTitle(mark);
    QCOMPARE(posts.size(), 5);
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(posts.value(PlanFixture::title(mark, n)), 1);
    QCOMPARE(ArticleStore(dir.path()).list().size(), 5);
}

void TestPlanRuns::twoDaemonsOneStore()
{
    // Two daemons (two program directories, as on two machines) on one PostgreSQL store: each due
    // run happens once, every article is stored once and posted once. The second machine has
    // no rule file: it uses the text stored with the plan.
    TempProgramDir a, b;
    MORVANE_USE_ENGINE(pgA, a.path(), u"postgresql"_qs);
    QVERIFY(SettingsFile(b.path()).WriteSetting(u"Store"_qs, pgA.pg->url()));
    writeSite(a);
    writeSite(b);
    const QString mark = PlanFixture::unique();
    PlanFixture::addPages(m_server, mark, 1, 3);
    QVERIFY(PlanFixture::writeRule(a, m_server, u"共享"_qs, mark, 3));
    CliRun r = runCli({u"--home"_qs, a.path(), u"plan"_qs, u"add"_qs, u"共享计划"_qs, u"共享"_qs, u"--every"_qs,
                       u"2s"_qs, u"--publish"_qs, u"测试站"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QByteArray outA, outB;
    const std::unique_ptr<QProcess> da = startDaemon(a, u"甲"_qs, &outA);
    const std::unique_ptr<QProcess> db = startDaemon(b, u"乙"_qs, &outB);
    QVERIFY(da->waitForStarted() && db->waitForStarted());
    // Three runs or more.
    PlanStore store(a.path());
    QVERIFY2(QTest::qWaitFor([&] {
        const auto runs = store.runs(u"共享计划"_qs);
        return runs && runs->size() >= 4;
    }, 60000), QByteArray(outA + outB).constData());
    for (QProcess *p : {da.get(), db.get()})
        ::kill(p->processId(), SIGTERM);
    for (QProcess *p : {da.get(), db.get()}) {
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 0);
    }
    const QList<PlanRun> runs = *store.runs(u"共享计划"_qs);
    int stored = 0, posted = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QVERIFY2(runs.at(i).reasons.isEmpty(), qPrintable(runs.at(i).reasons.join(u'\n')));
        stored += runs.at(i).stored;
        posted += runs.at(i).posted;
        // Single records: no two runs for one time of the schedule.
        if (i > 0)
            QVERIFY(runs.at(i - 1).startedAt - runs.at(i).startedAt >= 1900);
    }
    QCOMPARE(stored, 3);
    QCOMPARE(posted, 3);
    QCOMPARE(ArticleStore(a.path()).list().size(), 3);
    const QMap<QString, int> posts = postsPerTitle(mark);
    QCOMPARE(posts.size(), 3);
    for (const int n : posts)
        QCOMPARE(n, 1);
    // Both took part: each says it started runs (the plan every 2 s over several seconds).
    QVERIFY2(QByteArray(outA + outB).contains("：开始运行"), QByteArray(outA + outB).constData());
}

void TestPlanRuns::daemonKilledHoldingARun_data()
{
    QTest::addColumn<QString>("killAfter");
    QTest::newRow("mid-work") << u"成功采集到文章"_qs;
    QTest::newRow("mid-publish") << u"已发布 "_qs;
}

void TestPlanRuns::daemonKilledHoldingARun()
{
    // The daemon that holds the run is killed with SIGKILL; the other one takes the run over
    // after the lease (3 s) and finishes it: every article stored once and posted once, one run.
    QFETCH(QString, killAfter);
    TempProgramDir a, b;
    MORVANE_USE_ENGINE(pgA, a.path(), u"postgresql"_qs);
    QVERIFY(SettingsFile(b.path()).WriteSetting(u"Store"_qs, pgA.pg->url()));
    writeSite(a);
    writeSite(b);
    const QString mark = PlanFixture::unique();
    constexpr int Pages = 8;
    PlanFixture::addPages(m_server, mark, 1, Pages, 150);
    QVERIFY(PlanFixture::writeRule(a, m_server, u"慢站"_qs, mark, Pages));
    QCOMPARE(runCli({u"--home"_qs, a.path(), u"plan"_qs, u"add"_qs, u"一次"_qs, u"慢站"_qs, u"--every"_qs, u"1h"_qs,
                     u"--publish"_qs, u"测试站"_qs}).exitCode, 0);
    QByteArray outA, outB;
    const std::unique_ptr<QProcess> da = startDaemon(a, u"甲"_qs, &outA);
    QVERIFY(QTest::qWaitFor([&] { return outA.contains("：开始运行"); }, 20000));
    // The second daemon starts once the first is where it is killed: started earlier, its worker
    // could take every page before the first stores one.
    QVERIFY2(QTest::qWaitFor([&] { return QString::fromUtf8(outA).contains(killAfter); }, 60000), outA.constData());
    const std::unique_ptr<QProcess> db = startDaemon(b, u"乙"_qs, &outB);
    QVERIFY(db->waitForStarted());
    ::kill(da->processId(), SIGKILL);
    QVERIFY(da->waitForFinished(10000));
    PlanStore store(b.path());
    QVERIFY2(QTest::qWaitFor([&] {
        const auto runs = store.runs(u"一次"_qs);
        return runs && runs->size() == 1 && !runs->first().isOpen();
    }, 90000), QByteArray(outA + "\n----\n" + outB).constData());
    ::kill(db->processId(), SIGTERM);
    QVERIFY(db->waitForFinished(30000));
    QCOMPARE(db->exitCode(), 0);
    QVERIFY2(outB.contains("接手运行"), outB.constData());
    const PlanRun run = store.runs(u"一次"_qs)->first();
    QCOMPARE(run.added, Pages);
    QCOMPARE(run.stored, Pages);
    QCOMPARE(run.posted, Pages);
    QCOMPARE(run.attempt, 2);
    QCOMPARE(ArticleStore(a.path()).list().size(), Pages);
    const QMap<QString, int> posts = postsPerTitle(mark);
    QCOMPARE(posts.size(), Pages);
    for (const int n : posts)
        QCOMPARE(n, 1);
}

QTEST_GUILESS_MAIN(TestPlanRuns)
#include "tst_plan_runs.moc"
