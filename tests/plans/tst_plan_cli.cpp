// morvane-cli plan and daemon without a site: input refused with the reason (exit 2), the plan
// commands' output, a daemon started after three missed times running the plan once and a
// paused plan not at all, a daemon stopped by SIGTERM, and the systemd unit.
#include "cli_runner.h"
#include "fixture_server.h"
#include "pg_test_database.h"
#include "plan_fixture.h"
#include "plans/plan_store.h"
#include "publishing/publish_sites.h"

#include <QSqlQuery>
#include <QtTest>

#include <csignal>

// Each slot runs the CLI binary against its own TempProgramDir, while the one fixture server
// started in initTestCase serves every slot; pages from different slots live under different
// /plan-MARK/ paths, so their routes never collide.
class TestPlanCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void badInput_data();
    void badInput();
    void addListShowRemove();
    void daemonAfterMissedTimes();
    void systemdUnit();

private:
    // Passing this prefix to every runCli call points each invocation of the CLI at the same
    // temporary program directory, so plans added by one call are seen by the next.
    QStringList home(const TempProgramDir &dir) const { return {u"--home"_qs, dir.path()}; }
    FixtureServer m_server;
};

void TestPlanCli::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    // This column sets MORVANE_SHORT_PLANS for the run, which decides whether intervals under one
    // minute are accepted.
    QTest::addColumn<bool>("shortAllowed");
    QTest::addColumn<QString>("reason");
    const QString a = u"add"_qs, p = u"plan"_qs, name = u"夜间"_qs, rule = u"规则"_qs;
    QTest::newRow("unknown rule") << QStringList{p, a, name, u"没有的规则"_qs, u"--every"_qs, u"1h"_qs} << false << "找不到规则：没有的规则";
    QTest::newRow("unknown site") << QStringList{p, a, name, rule, u"--every"_qs, u"1h"_qs, u"--publish"_qs, u"无此站"_qs}
                                  << false << "publish.ini 中没有网站“无此站”";
    // Short intervals are allowed in this row, so "0m" must be refused for being zero and not for
    // being under a minute.
    QTest::newRow("every zero") << QStringList{p, a, name, rule, u"--every"_qs, u"0m"_qs} << true << "间隔必须大于 0";
    // With short plans off, "30s" is refused for being under the one-minute minimum, while the
    // same text passes in addListShowRemove once the variable is set.
    QTest::newRow("seconds outside tests") << QStringList{p, a, name, rule, u"--every"_qs, u"30s"_qs} << false
                                           << "间隔不能短于 1 分钟";
    QTest::newRow("every without unit") << QStringList{p, a, name, rule, u"--every"_qs, u"30"_qs} << false << "间隔的写法不对";
    QTest::newRow("malformed at") << QStringList{p, a, name, rule, u"--at"_qs, u"8点"_qs} << false << "时刻的写法不对";
    // One bad item, "25:00", refuses the whole list even though "08:00" is valid.
    QTest::newRow("at 25:00") << QStringList{p, a, name, rule, u"--at"_qs, u"08:00,25:00"_qs} << false << "时刻的写法不对";
    QTest::newRow("both schedules") << QStringList{p, a, name, rule, u"--every"_qs, u"1h"_qs, u"--at"_qs, u"08:00"_qs}
                                    << false << "--every D 或 --at";
    QTest::newRow("no schedule") << QStringList{p, a, name, rule} << false << "--every D 或 --at";
    QTest::newRow("no rule") << QStringList{p, a, name, u"--every"_qs, u"1h"_qs} << false << "需要计划名和至少一个规则";
    QTest::newRow("bad status") << QStringList{p, a, name, rule, u"--every"_qs, u"1h"_qs, u"--status"_qs, u"later"_qs}
                                << false << "--status 只能是";
    // A range whose first hour is later than its second, such as 20-8, is refused with this
    // message.
    QTest::newRow("bad hours") << QStringList{p, a, name, rule, u"--every"_qs, u"1h"_qs, u"--hours"_qs, u"20-8"_qs}
                               << false << "--hours 需要 H1-H2";
    QTest::newRow("unknown subcommand") << QStringList{p, u"start"_qs} << false << "没有这个计划命令：start";
    QTest::newRow("show unknown plan") << QStringList{p, u"show"_qs, u"无"_qs} << false << "没有这个计划：无";
    QTest::newRow("pause unknown plan") << QStringList{p, u"pause"_qs, u"无"_qs} << false << "没有这个计划：无";
    QTest::newRow("run unknown plan") << QStringList{p, u"run"_qs, u"无"_qs} << false << "没有这个计划：无";
    // The lease must lie in 1..86400 seconds, so 0 is refused.
    QTest::newRow("daemon lease 0") << QStringList{u"daemon"_qs, u"--lease-s"_qs, u"0"_qs} << false << "--lease-s 需要 1 到 86400";
}

void TestPlanCli::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(bool, shortAllowed);
    QFETCH(QString, reason);
    TempProgramDir dir;
    // A rule named 规则 exists so that the rows fail only on the argument under test; its mark "x"
    // has no pages routed, which does not matter because nothing here runs.
    QVERIFY(PlanFixture::writeRule(dir, m_server, u"规则"_qs, u"x"_qs, 2));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MORVANE_SHORT_PLANS"_qs, shortAllowed ? u"1"_qs : u"0"_qs);
    const CliRun r = runCli(home(dir) + args, {}, {}, env);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    // The reason must arrive as a short message of at most two newlines on stderr.
    QVERIFY(r.err.count(u'\n') <= 2);
    // Nothing was saved.
    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"list"_qs}).out, QString());
}

void TestPlanCli::addListShowRemove()
{
    TempProgramDir dir;
    const QString mark = PlanFixture::unique();
    PlanFixture::addPages(m_server, mark, 1, 2);
    QVERIFY(PlanFixture::writeRule(dir, m_server, u"新闻"_qs, mark, 2));
    // The times are given out of order and are listed sorted below, as "at 08:00,20:00".
    CliRun r = runCli(home(dir) + QStringList{u"plan"_qs, u"add"_qs, u"早晚"_qs, u"新闻"_qs, u"--at"_qs,
                                              u"20:00,08:00"_qs, u"--strip-html"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, u"已添加计划 早晚\n"_qs);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MORVANE_SHORT_PLANS"_qs, u"1"_qs);
    // "5s" is accepted only because MORVANE_SHORT_PLANS=1, and even then it prints a warning on
    // stderr while still exiting 0.
    r = runCli(home(dir) + QStringList{u"plan"_qs, u"add"_qs, u"快"_qs, u"新闻"_qs, u"--every"_qs, u"5s"_qs}, {}, {}, env);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(u"警告：间隔短于 1 分钟"_qs), qPrintable(r.err));
    // The name is already taken by the plan added just above, so this is refused with exit 2 even
    // though its schedule differs.
    r = runCli(home(dir) + QStringList{u"plan"_qs, u"add"_qs, u"快"_qs, u"新闻"_qs, u"--every"_qs, u"1h"_qs});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(u"已有同名的计划：快"_qs));

    r = runCli(home(dir) + QStringList{u"plan"_qs, u"list"_qs});
    QCOMPARE(r.exitCode, 0);
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // A list line has five tab-separated fields: name, schedule text, next time, and two fields
    // that show "-" until the plan has run.
    QStringList f = lines.at(0).split(u'\t');
    QCOMPARE(f.size(), 5);
    QCOMPARE(f.at(0), u"早晚"_qs);
    QCOMPARE(f.at(1), u"at 08:00,20:00"_qs);
    // The next time depends on the current clock, so only its time of day is checked against the
    // two scheduled times.
    QVERIFY(f.at(2).endsWith(u"08:00:00"_qs) || f.at(2).endsWith(u"20:00:00"_qs));
    QCOMPARE(f.at(3), u"-"_qs);
    QCOMPARE(f.at(4), u"-"_qs);

    // A run now, in this process: the pages are harvested and the run recorded.
    r = runCli(home(dir) + QStringList{u"plan"_qs, u"run"_qs, u"早晚"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.endsWith(u"成功 2 篇\n"_qs), qPrintable(r.out));
    // Both pages were stored by the first run, so the second run adds nothing and reports 0.
    r = runCli(home(dir) + QStringList{u"plan"_qs, u"run"_qs, u"早晚"_qs});
    QVERIFY2(r.out.endsWith(u"成功 0 篇\n"_qs), qPrintable(r.out));
    r = runCli(home(dir) + QStringList{u"plan"_qs, u"show"_qs, u"早晚"_qs});
    QCOMPARE(r.exitCode, 0);
    lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    f = lines.at(1).split(u'\t'); // the first run, listed last
    QCOMPARE(f.size(), 8);
    QVERIFY(QDateTime::fromString(f.at(0), u"yyyy-MM-dd HH:mm:ss"_qs).isValid());
    QVERIFY(QDateTime::fromString(f.at(1), u"yyyy-MM-dd HH:mm:ss"_qs).isValid());
    QCOMPARE(f.mid(2), (QStringList{u"2"_qs, u"2"_qs, u"0"_qs, u"0"_qs, u"0"_qs, QString()}));
    QCOMPARE(lines.at(0).split(u'\t').mid(2, 2), (QStringList{u"0"_qs, u"0"_qs}));
    r = runCli(home(dir) + QStringList{u"plan"_qs, u"list"_qs});
    QVERIFY2(r.out.startsWith(u"早晚\tat 08:00,20:00\t"_qs) && r.out.contains(u"\t成功 0 篇\n"_qs), qPrintable(r.out));

    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"pause"_qs, u"快"_qs}).out, u"已暂停计划 快\n"_qs);
    // A paused plan shows 已暂停 in place of its next time.
    QVERIFY(runCli(home(dir) + QStringList{u"plan"_qs, u"list"_qs}).out.contains(u"快\tevery 5s\t已暂停\t-\t-\n"_qs));
    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"resume"_qs, u"快"_qs}).out, u"已恢复计划 快\n"_qs);
    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"remove"_qs, u"早晚"_qs}).out, u"已删除计划 早晚\n"_qs);
    // Only 快 remains after 早晚 is removed.
    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"list"_qs}).out.count(u'\n'), 1);
    // Articles stay.
    QCOMPARE(runCli(home(dir) + QStringList{u"articles"_qs}).out.count(u'\n'), 2);
}

void TestPlanCli::daemonAfterMissedTimes()
{
    // The daemon was not running for three of the plan's times: it runs the plan once. A paused
    // plan does not run. SIGTERM ends it with exit 0, and its lines are in the day's log file.
    TempProgramDir dir;
    const QString mark = PlanFixture::unique();
    PlanFixture::addPages(m_server, mark, 1, 3);
    QVERIFY(PlanFixture::writeRule(dir, m_server, u"站"_qs, mark, 3));
    // Both plans share the rule and the hourly schedule; the only difference between them is that
    // one is paused below.
    for (const QString &name : {u"常规"_qs, u"暂停的"_qs})
        QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"add"_qs, name, u"站"_qs, u"--every"_qs, u"1h"_qs}).exitCode, 0);
    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"pause"_qs, u"暂停的"_qs}).exitCode, 0);
    {
        StoreDatabase db(dir.path());
        // The update has no WHERE clause, so both plans get a next time of three hours and one
        // minute ago, which means three hourly times were missed; the block's scope ends before
        // the daemon is started.
        QVERIFY(db.transaction([](QSqlDatabase &d, QString *) {
            QSqlQuery q(d);
            q.prepare(u"UPDATE plans SET next_at = ?"_qs);
            q.addBindValue(QDateTime::currentMSecsSinceEpoch() - 3 * 3600000 - 60000);
            return q.exec();
        }));
    }
    QProcess daemon;
    daemon.start(QStringLiteral(MORVANE_CLI), home(dir) + QStringList{u"daemon"_qs, u"--name"_qs, u"守护甲"_qs});
    QVERIFY(daemon.waitForStarted());
    QByteArray out;
    // Each read drains the pipe, so the output is gathered into out; the wait ends at the first
    // 运行结束.
    QVERIFY2(QTest::qWaitFor([&] {
        out += daemon.readAllStandardOutput();
        return out.contains("运行结束");
    }, 30000), out.constData());
    // A second run in this pause would show up as a second 开始运行 in the count below.
    QTest::qWait(1500); // more ticks: nothing more is started
    ::kill(daemon.processId(), SIGTERM);
    QVERIFY(daemon.waitForFinished(30000));
    out += daemon.readAllStandardOutput();
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(daemon.exitCode(), 0);
    const QString text = QString::fromUtf8(out);
    // Exactly one start, even though three hourly times passed.
    QCOMPARE(text.count(u"计划 常规：开始运行"_qs), 1);
    QVERIFY2(text.contains(u"[守护甲] 计划 常规：运行结束：成功 3 篇"_qs), qPrintable(text));
    QVERIFY(text.contains(u"[守护甲] 已停止"_qs));
    // One line in show means a single recorded run.
    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"show"_qs, u"常规"_qs}).out.count(u'\n'), 1);
    // The paused plan has no runs at all, so its show output is empty.
    QCOMPARE(runCli(home(dir) + QStringList{u"plan"_qs, u"show"_qs, u"暂停的"_qs}).out, QString());
    // The log file is named by today's date in ISO form.
    const QByteArray log = dir.read(u"data/logs/morvane-"_qs + QDate::currentDate().toString(Qt::ISODate) + u".log"_qs);
    QVERIFY(QString::fromUtf8(log).contains(u"计划 常规：运行结束：成功 3 篇"_qs));
}

void TestPlanCli::systemdUnit()
{
    TempProgramDir dir;
    const CliRun r = runCli(home(dir) + QStringList{u"daemon"_qs, u"--systemd-unit"_qs});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith(u"[Unit]\n"_qs));
    // The unit's ExecStart must carry the CLI's path and the same --home directory, followed by
    // daemon.
    QVERIFY2(r.out.contains(u"\nExecStart="_qs + QStringLiteral(MORVANE_CLI) + u" --home "_qs + dir.path() + u" daemon\n"_qs),
             qPrintable(r.out));
    QVERIFY(r.out.contains(u"\nKillSignal=SIGTERM\n"_qs));
    QVERIFY(r.out.contains(u"\n[Install]\nWantedBy=default.target\n"_qs));
}

// The test application needs no GUI, so the GUI-less QtTest entry point is used.
QTEST_GUILESS_MAIN(TestPlanCli)
#include "tst_plan_cli.moc"
