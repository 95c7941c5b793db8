// Plans without a site: parsing schedules, finding the next time, and the store's claims on both
// engines — a due plan claimed once, missed times run once, a running plan not started again,
// a paused plan never, a run whose runner died taken over after its lease, writes of a runner
// that lost its lease refused; and the log files' pruning.
#include "pg_test_database.h"
#include "plans/plan_log.h"
#include "plans/plan_schedule.h"
#include "plans/plan_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

class TestPlans : public QObject
{
    Q_OBJECT
private slots:
    void parseEvery_data();
    void parseEvery();
    void parseAt_data();
    void parseAt();
    void nextAfter();
    void claims_data() { addEngineRows(); }
    void claims();
    void missedTimesRunOnce_data() { addEngineRows(); }
    void missedTimesRunOnce();
    void takeoverAfterLease_data() { addEngineRows(); }
    void takeoverAfterLease();
    void pauseResumeRemove();
    void logPruning();
};

namespace {

Plan plan(const QString &name, const QString &every)
{
    Plan p;
    p.name = name;
    QString error;
    p.schedule = *PlanSchedule::parseEvery(every, &error);
    p.rules = {{QStringLiteral("规则"), QStringLiteral("[规则列表]\r\n")}};
    return p;
}

// Sets a plan's next time on the store's clock (as if it had fallen due that long ago).
void setNextAt(PlanStore &store, const QString &name, qint64 nextAt, const QString &programDir)
{
    StoreDatabase db(programDir);
    QVERIFY(db.transaction([&](QSqlDatabase &d, QString *) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("UPDATE plans SET next_at = ? WHERE name = ?"));
        q.addBindValue(nextAt);
        q.addBindValue(name);
        return q.exec();
    }));
    Q_UNUSED(store);
}

} // namespace

void TestPlans::parseEvery_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortAllowed");
    QTest::addColumn<qint64>("ms"); // 0: refused
    QTest::addColumn<bool>("warns");
    QTest::newRow("minutes") << "30m" << false << qint64(1800000) << false;
    QTest::newRow("hours") << "6h" << false << qint64(6 * 3600000) << false;
    QTest::newRow("a minute in seconds") << "60s" << false << qint64(60000) << false;
    QTest::newRow("blanks") << " 2 h " << false << qint64(7200000) << false;
    QTest::newRow("zero") << "0m" << true << qint64(0) << false;
    QTest::newRow("negative") << "-5m" << true << qint64(0) << false;
    QTest::newRow("no unit") << "30" << true << qint64(0) << false;
    QTest::newRow("unknown unit") << "3d" << true << qint64(0) << false;
    QTest::newRow("fraction") << "1.5h" << true << qint64(0) << false;
    QTest::newRow("seconds outside tests") << "2s" << false << qint64(0) << false;
    QTest::newRow("seconds in tests") << "2s" << true << qint64(2000) << true;
    QTest::newRow("over a year") << "9000h" << true << qint64(0) << false;
}

void TestPlans::parseEvery()
{
    QFETCH(QString, text);
    QFETCH(bool, shortAllowed);
    QFETCH(qint64, ms);
    QFETCH(bool, warns);
    qputenv("MORVANE_SHORT_PLANS", shortAllowed ? "1" : "0");
    QString error, warning;
    const std::optional<PlanSchedule> s = PlanSchedule::parseEvery(text, &error, &warning);
    qunsetenv("MORVANE_SHORT_PLANS");
    QCOMPARE(s.has_value(), ms > 0);
    if (!s) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(s->everyMs(), ms);
    QCOMPARE(!warning.isEmpty(), warns);
    // The stored form reads back the same.
    QCOMPARE(PlanSchedule::fromText(s->text())->everyMs(), ms);
}

void TestPlans::parseAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("three") << "08:00,12:30,20:00" << "at 08:00,12:30,20:00";
    QTest::newRow("unsorted, repeated, one digit") << "20:00, 8:05,20:00" << "at 08:05,20:00";
    QTest::newRow("hour 24") << "24:00" << "";
    QTest::newRow("minute 60") << "08:60" << "";
    QTest::newRow("no minutes") << "8" << "";
    QTest::newRow("empty item") << "08:00,," << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("seconds") << "08:00:00" << "";
}

void TestPlans::parseAt()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QString error;
    const std::optional<PlanSchedule> s = PlanSchedule::parseAt(text, &error);
    QCOMPARE(s.has_value(), !stored.isEmpty());
    if (s)
        QCOMPARE(s->text(), stored);
    else
        QVERIFY(error.contains(text));
}

void TestPlans::nextAfter()
{
    QString error;
    const PlanSchedule every = *PlanSchedule::parseEvery(QStringLiteral("30m"), &error);
    const qint64 m = 60000;
    // Not yet due: the anchor itself; long overdue: one step past now, in phase.
    QCOMPARE(every.nextAfter(1000 * m, 990 * m), 1000 * m);
    QCOMPARE(every.nextAfter(1000 * m, 1000 * m), 1030 * m);
    QCOMPARE(every.nextAfter(1000 * m, 1095 * m), 1120 * m);
    const PlanSchedule at = *PlanSchedule::parseAt(QStringLiteral("08:00,20:00"), &error);
    const QDateTime morning(QDate(2026, 3, 10), QTime(9, 15));
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(at.nextAfter(0, morning.toMSecsSinceEpoch())),
             QDateTime(QDate(2026, 3, 10), QTime(20, 0)));
    const QDateTime night(QDate(2026, 3, 10), QTime(20, 0));
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(at.nextAfter(0, night.toMSecsSinceEpoch())),
             QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
}

void TestPlans::claims()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PlanStore store(t.dir.path());
    QVERIFY2(store.add(plan(QStringLiteral("甲"), QStringLiteral("1h"))), qPrintable(store.errorText()));
    bool taken = false;
    QVERIFY(!store.add(plan(QStringLiteral("甲"), QStringLiteral("2h")), &taken));
    QVERIFY(taken);
    // Due at once; claimed by one runner only.
    std::optional<PlanRun> run = store.claim(QStringLiteral("a"), 60000);
    QVERIFY2(run, qPrintable(store.errorText()));
    QCOMPARE(run->planName, QStringLiteral("甲"));
    QCOMPARE(run->attempt, 1);
    QVERIFY(!store.claim(QStringLiteral("b"), 60000));
    QVERIFY(store.errorText().isEmpty());
    // Due again while it runs: not started a second time.
    setNextAt(store, QStringLiteral("甲"), 1, t.dir.path());
    QVERIFY(!store.claim(QStringLiteral("b"), 60000));
    QVERIFY(!store.startNow(QStringLiteral("甲"), QStringLiteral("b"), 60000));
    QVERIFY(store.errorText().contains(QStringLiteral("正在运行")));
    // Ends: the time that fell due meanwhile is not made up for.
    run->stored = 3;
    QVERIFY(store.finish(*run));
    QVERIFY(!store.claim(QStringLiteral("b"), 60000));
    const Plan after = *store.plan(QStringLiteral("甲"));
    QVERIFY(after.nextAt > *store.now());
    const QList<PlanRun> runs = *store.runs(QStringLiteral("甲"));
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().stored, 3);
    QVERIFY(!runs.first().isOpen());
    QCOMPARE(runs.first().resultWords(), QStringLiteral("成功 3 篇"));
}

void TestPlans::missedTimesRunOnce()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PlanStore store(t.dir.path());
    QVERIFY(store.add(plan(QStringLiteral("乙"), QStringLiteral("1h"))));
    // Three times missed while nothing ran.
    const qint64 now = *store.now();
    setNextAt(store, QStringLiteral("乙"), now - 3 * 3600000 - 1000, t.dir.path());
    std::optional<PlanRun> run = store.claim(QStringLiteral("a"), 60000);
    QVERIFY(run);
    QVERIFY(store.finish(*run));
    QVERIFY(!store.claim(QStringLiteral("a"), 60000));
    QCOMPARE(store.runs(QStringLiteral("乙"))->size(), 1);
    // The next time keeps the plan's phase, within the hour ahead.
    const qint64 next = store.plan(QStringLiteral("乙"))->nextAt;
    QVERIFY(next > now && next <= now + 3600000);
}

void TestPlans::takeoverAfterLease()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    PlanStore store(t.dir.path());
    QVERIFY(store.add(plan(QStringLiteral("丙"), QStringLiteral("1h"))));
    std::optional<PlanRun> first = store.claim(QStringLiteral("a"), 300);
    QVERIFY(first);
    first->step = PlanRun::Publish;
    first->added = 4;
    QVERIFY(store.save(*first));
    QVERIFY(!store.claim(QStringLiteral("b"), 60000)); // held
    QTest::qWait(400);
    // The lease ran out: taken over where it stood, with a new attempt number.
    std::optional<PlanRun> second = store.claim(QStringLiteral("b"), 60000);
    QVERIFY(second);
    QCOMPARE(second->id, first->id);
    QCOMPARE(second->attempt, 2);
    QCOMPARE(second->step, int(PlanRun::Publish));
    QCOMPARE(second->added, 4);
    // The first runner comes back: none of its writes count any more.
    bool lost = false;
    QVERIFY(!store.renew(*first, 60000, &lost));
    QVERIFY(lost);
    QVERIFY(!store.finish(*first, &lost));
    QVERIFY(lost);
    QVERIFY(store.finish(*second));
    QCOMPARE(store.runs(QStringLiteral("丙"))->size(), 1);
    // A run given back is taken over at once.
    setNextAt(store, QStringLiteral("丙"), 1, t.dir.path());
    std::optional<PlanRun> third = store.claim(QStringLiteral("a"), 60000);
    QVERIFY(third);
    QVERIFY(store.release(*third));
    QCOMPARE(store.claim(QStringLiteral("b"), 60000)->id, third->id);
}

void TestPlans::pauseResumeRemove()
{
    TestStore t(QStringLiteral("sqlite"));
    PlanStore store(t.dir.path());
    QVERIFY(store.add(plan(QStringLiteral("丁"), QStringLiteral("1h"))));
    QVERIFY(store.setActive(QStringLiteral("丁"), false));
    QVERIFY(!store.claim(QStringLiteral("a"), 60000)); // paused: never
    QVERIFY(!store.setActive(QStringLiteral("无"), false));
    QVERIFY(store.errorText().contains(QStringLiteral("没有这个计划")));
    // Resumed after its time passed: due at its next time, not for the missed ones.
    setNextAt(store, QStringLiteral("丁"), 1, t.dir.path());
    QVERIFY(store.setActive(QStringLiteral("丁"), true));
    QVERIFY(store.plan(QStringLiteral("丁"))->nextAt > *store.now());
    QVERIFY(!store.claim(QStringLiteral("a"), 60000));
    QVERIFY(store.remove(QStringLiteral("丁")));
    QVERIFY(!store.plan(QStringLiteral("丁")));
    QVERIFY(store.errorText().isEmpty());
    QVERIFY(!store.remove(QStringLiteral("丁")));
}

void TestPlans::logPruning()
{
    TempProgramDir dir(TempProgramDir::Empty);
    PlanLog log(dir.path());
    const QDate today = QDate::currentDate();
    QVERIFY(QDir().mkpath(log.folder()));
    for (const int age : {0, 14, 15, 40}) {
        QFile f(log.fileFor(today.addDays(-age)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QFile other(log.folder() + QStringLiteral("/notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    const QString line = log.write(QStringLiteral("第一行\n第二行"));
    QVERIFY(line.endsWith(QStringLiteral("第一行 第二行")));
    QVERIFY(QFile::exists(log.fileFor(today)));
    QVERIFY(QFile::exists(log.fileFor(today.addDays(-14))));
    QVERIFY(!QFile::exists(log.fileFor(today.addDays(-15))));
    QVERIFY(!QFile::exists(log.fileFor(today.addDays(-40))));
    QVERIFY(QFile::exists(log.folder() + QStringLiteral("/notes.txt")));
    QFile f(log.fileFor(today));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), (line + u'\n').toUtf8());
}

QTEST_GUILESS_MAIN(TestPlans)
#include "tst_plans.moc"
