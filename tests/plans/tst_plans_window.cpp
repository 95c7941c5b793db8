// The "计划任务" window: adding a plan through the editor (its controls filled as a user would),
// the list with schedule, next run and result, run now, pause and resume, the run history with
// its reasons, removal only after "是", and who runs the plans.
#include "fixture_context.h"
#include "gui_test_main.h"
#include "plan_fixture.h"
#include "plans/frm_plans.h"
#include "plans/plan_daemon.h"
#include "plans/plan_editor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

class TestPlansWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void editorRefusesBadInput_data();
    void editorRefusesBadInput();
    void addRunPauseRemove();

private:
    FixtureServer m_server;
};

void TestPlansWindow::editorRefusesBadInput_data()
{
    QTest::addColumn<QString>("every");
    QTest::addColumn<bool>("ruleTicked");
    QTest::addColumn<QString>("reason"); // empty: accepted
    QTest::newRow("fine") << "6h" << true << "";
    QTest::newRow("no rule") << "6h" << false << "请至少选择一个规则";
    QTest::newRow("zero") << "0m" << true << "间隔必须大于 0";
    QTest::newRow("below a minute") << "10s" << true << "间隔不能短于 1 分钟";
}

void TestPlansWindow::editorRefusesBadInput()
{
    QFETCH(QString, every);
    QFETCH(bool, ruleTicked);
    QFETCH(QString, reason);
    FixtureContext f(m_server);
    QVERIFY(PlanFixture::writeRule(f.dir, m_server, u"新闻"_qs, u"w"_qs, 2));
    PlanEditor editor(f.dir.path(), Plan());
    editor.TxtName->setText(u"夜间"_qs);
    const QList<QListWidgetItem *> items = editor.ListRules->findItems(u"新闻"_qs, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(ruleTicked ? Qt::Checked : Qt::Unchecked);
    editor.TxtEvery->setText(every);
    QString error;
    const std::optional<Plan> plan = editor.plan(&error);
    QCOMPARE(plan.has_value(), reason.isEmpty());
    if (plan) {
        QCOMPARE(plan->ruleNames(), QStringList{u"新闻"_qs});
        QVERIFY(plan->rules.first().text.contains(u"数字结束=2"_qs));
    } else {
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
}

void TestPlansWindow::addRunPauseRemove()
{
    FixtureContext f(m_server);
    const QString mark = PlanFixture::unique();
    PlanFixture::addPages(m_server, mark, 1, 2);
    QVERIFY(PlanFixture::writeRule(f.dir, m_server, u"新闻"_qs, mark, 2));
    FrmPlans w(f.context);
    QCOMPARE(w.windowTitle(), u"计划任务"_qs);
    w.show();
    QCOMPARE(w.LabelRunner->text(), u"目前没有进程在运行计划"_qs);
    // The editor filled as a user would.
    w.edit = [&](const Plan &start) -> std::optional<Plan> {
        PlanEditor editor(f.dir.path(), start);
        editor.TxtName->setText(u"早报"_qs);
        editor.ListRules->item(0)->setCheckState(Qt::Checked);
        editor.OptAt->setChecked(true);
        editor.TxtAt->setText(u"08:00,20:00"_qs);
        editor.ChkHtml->setChecked(true);
        QString error;
        return editor.plan(&error);
    };
    w.CmdAdd->click();
    QCOMPARE(w.ListPlans->topLevelItemCount(), 1);
    QTreeWidgetItem *row = w.ListPlans->topLevelItem(0);
    QCOMPARE(row->text(0), u"早报"_qs);
    QCOMPARE(row->text(1), u"每天 08:00、20:00"_qs);
    QCOMPARE(row->text(4), u"-"_qs);
    row->setSelected(true);

    // Run now: due at once, run by this program's runner.
    w.CmdRun->click();
    PlanDaemonOptions options;
    options.name = u"本机/Morvane"_qs;
    options.kind = u"app"_qs;
    options.alwaysWork = false;
    options.tickMs = 100;
    HttpClient http;
    PlanDaemon runner(f.dir.path(), http, options);
    bool ended = false;
    connect(&runner, &PlanDaemon::runEnded, this, [&](qint64, bool) { ended = true; });
    runner.start();
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 30000));
    w.refresh();
    QVERIFY2(w.LabelRunner->text().startsWith(u"计划由本程序运行"_qs), qPrintable(w.LabelRunner->text()));
    runner.stop();
    QVERIFY(QTest::qWaitFor([&] { return !runner.isRunning(); }, 10000));
    row = w.ListPlans->topLevelItem(0);
    QCOMPARE(row->text(4), u"成功 2 篇"_qs);
    QVERIFY(row->isSelected());
    QCOMPARE(w.ListRuns->topLevelItemCount(), 1);
    QCOMPARE(w.ListRuns->topLevelItem(0)->text(3), u"2"_qs);
    QCOMPARE(w.ListRuns->topLevelItem(0)->text(6), u"-"_qs); // publishes nowhere

    w.CmdPause->click();
    QCOMPARE(w.ListPlans->topLevelItem(0)->text(2), u"已暂停"_qs);
    QCOMPARE(w.CmdPause->text(), u"恢复"_qs);
    w.CmdRun->click(); // a paused plan is not run
    QVERIFY(f.fakes.messages.shown.last().text.contains(u"已暂停"_qs));
    w.CmdPause->click();
    QVERIFY(w.ListPlans->topLevelItem(0)->text(2) != u"已暂停"_qs);

    f.fakes.messages.answers.enqueue(false);
    w.CmdRemove->click();
    QCOMPARE(w.ListPlans->topLevelItemCount(), 1);
    QVERIFY(f.fakes.messages.asked.last().text.contains(u"早报"_qs));
    w.ListPlans->topLevelItem(0)->setSelected(true);
    f.fakes.messages.answers.enqueue(true);
    w.CmdRemove->click();
    QCOMPARE(w.ListPlans->topLevelItemCount(), 0);
}

MORVANE_GUI_TEST_MAIN(TestPlansWindow)
#include "tst_plans_window.moc"
