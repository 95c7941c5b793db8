// FrmPlans, "计划任务": the plans with when they run, their next and last run and its result in
// words, adding and editing, running now, pausing and resuming, removing (after a question),
// each plan's run history with the reasons of failures, and who runs the plans (a daemon and
// its machine, or this program).
#pragma once

#include "plans/plan_store.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;
class QTreeWidget;
struct AppContext;

class FrmPlans : public QDialog
{
    Q_OBJECT
public:
    explicit FrmPlans(AppContext &context, QWidget *parent = nullptr);

    // Reads the plans, the selected plan's runs and the runners again (a timer does it too).
    void refresh();
    void addPlan();
    void editPlan();
    void runNow();
    void togglePause();
    void removePlan();
    // The name of the selected plan, empty when none is.
    QString selectedPlan() const;

    // The editor the buttons open; tests replace it with one that fills it and accepts.
    std::function<std::optional<Plan>(const Plan &)> edit;

    QTreeWidget *ListPlans, *ListRuns;
    QPushButton *CmdAdd, *CmdEdit, *CmdRun, *CmdPause, *CmdRemove;
    QLabel *LabelRunner;

private:
    void showRuns();
    void say(const QString &text);

    AppContext &m_context;
    PlanStore m_store;
    QList<Plan> m_plans;
    QTimer m_refresh;
};
