// The "计划任务" window.
#include "plans/frm_plans.h"

#include "common/seams.h"
#include "plans/plan_editor.h"
#include "ui/app_context.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Milliseconds since the epoch shown in local time; zero or a negative value, as for a plan never
// run, shows a dash.
QString timeText(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                  : QStringLiteral("-");
}

} // namespace

FrmPlans::FrmPlans(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_store(context.programDir)
{
    setObjectName(QStringLiteral("FrmPlans"));
    setWindowTitle(QStringLiteral("计划任务"));
    resize(820, 520);
    ListPlans = new QTreeWidget(this);
    ListPlans->setObjectName(QStringLiteral("ListPlans"));
    ListPlans->setHeaderLabels({QStringLiteral("计划"), QStringLiteral("时间"), QStringLiteral("下次运行"),
                                QStringLiteral("上次运行"), QStringLiteral("结果")});
    ListPlans->setRootIsDecorated(false);
    ListRuns = new QTreeWidget(this);
    ListRuns->setObjectName(QStringLiteral("ListRuns"));
    ListRuns->setHeaderLabels({QStringLiteral("开始"), QStringLiteral("结束"), QStringLiteral("新增"),
                               QStringLiteral("成功"), QStringLiteral("跳过"), QStringLiteral("失败"),
                               QStringLiteral("发布"), QStringLiteral("原因")});
    ListRuns->setRootIsDecorated(false);
    CmdAdd = new QPushButton(QStringLiteral("添加"), this);
    CmdEdit = new QPushButton(QStringLiteral("修改"), this);
    CmdRun = new QPushButton(QStringLiteral("立即运行"), this);
    CmdPause = new QPushButton(QStringLiteral("暂停"), this);
    CmdRemove = new QPushButton(QStringLiteral("删除"), this);
    LabelRunner = new QLabel(this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {CmdAdd, CmdEdit, CmdRun, CmdPause, CmdRemove})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ListPlans, 2);
    layout->addWidget(new QLabel(QStringLiteral("运行记录："), this));
    layout->addWidget(ListRuns, 3);
    layout->addWidget(LabelRunner);

    // The editor is shown again after each accepted form that plan() rejects, with its error told
    // first; only cancelling ends the loop with nothing.
    edit = [this](const Plan &plan) -> std::optional<Plan> {
        PlanEditor editor(m_context.programDir, plan, this);
        while (editor.exec() == QDialog::Accepted) {
            QString error;
            if (std::optional<Plan> p = editor.plan(&error))
                return p;
            say(error);
        }
        return std::nullopt;
    };
    connect(CmdAdd, &QPushButton::clicked, this, &FrmPlans::addPlan);
    connect(CmdEdit, &QPushButton::clicked, this, &FrmPlans::editPlan);
    connect(CmdRun, &QPushButton::clicked, this, &FrmPlans::runNow);
    connect(CmdPause, &QPushButton::clicked, this, &FrmPlans::togglePause);
    connect(CmdRemove, &QPushButton::clicked, this, &FrmPlans::removePlan);
    connect(ListPlans, &QTreeWidget::itemSelectionChanged, this, &FrmPlans::showRuns);
    connect(&m_refresh, &QTimer::timeout, this, &FrmPlans::refresh);
    // Every two seconds the lists are read again, so runs made by a daemon or the background
    // runner show up without any action.
    m_refresh.start(2000);
    refresh();
}

void FrmPlans::say(const QString &text)
{
    m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("计划任务"), text);
}

QString FrmPlans::selectedPlan() const
{
    const QList<QTreeWidgetItem *> items = ListPlans->selectedItems();
    // Only the first selected item counts, and a plan is known by the name in its first column.
    return items.isEmpty() ? QString() : items.first()->text(0);
}

void FrmPlans::refresh()
{
    // The selection is saved by name before the list is cleared and set again on the rebuilt item
    // of the same name.
    const QString selected = selectedPlan();
    const auto plans = m_store.plans();
    // The last runs are read only when the plans were; when either read fails, the lists and
    // m_plans stay as they were and only the label shows the error.
    const auto last = plans ? m_store.lastRuns() : std::nullopt;
    if (!plans || !last) {
        LabelRunner->setText(QStringLiteral("无法读取计划：") + m_store.errorText());
        return;
    }
    m_plans = *plans;
    // Signals are blocked so clearing and reselecting do not call showRuns once per item; it is
    // called once after the rebuild.
    ListPlans->blockSignals(true);
    ListPlans->clear();
    for (const Plan &p : std::as_const(m_plans)) {
        // A plan with no run gets a default PlanRun, whose zero id makes the result column a dash.
        const PlanRun run = last->value(p.id);
        auto *item = new QTreeWidgetItem(ListPlans, {p.name, p.schedule.words(),
                                                     p.active ? timeText(p.nextAt) : QStringLiteral("已暂停"),
                                                     timeText(run.startedAt),
                                                     run.id ? run.resultWords() : QStringLiteral("-")});
        if (p.name == selected)
            item->setSelected(true);
    }
    ListPlans->blockSignals(false);
    showRuns();
    QStringList daemons;
    bool app = false;
    // Only runners seen in the last ten seconds count; when they cannot be read the label says no
    // process runs the plans.
    if (const auto runners = m_store.runners(10000)) {
        for (const RunnerPresence &r : *runners) {
            if (r.kind == u"daemon")
                daemons << r.name;
            else
                app = true;
        }
    }
    // A daemon wins over this program: if any daemon is seen, the label names the daemons even
    // when the program runs plans too.
    LabelRunner->setText(!daemons.isEmpty() ? QStringLiteral("计划由守护进程运行：") + daemons.join(QStringLiteral("、"))
                         : app           ? QStringLiteral("计划由本程序运行（程序关闭后不再运行，可用 morvane-cli daemon 长期运行）")
                                         : QStringLiteral("目前没有进程在运行计划"));
}

void FrmPlans::showRuns()
{
    ListRuns->clear();
    const QString name = selectedPlan();
    // The pause button follows the selected plan's state; with nothing selected it keeps its last
    // text.
    for (const Plan &p : std::as_const(m_plans)) {
        if (p.name == name)
            CmdPause->setText(p.active ? QStringLiteral("暂停") : QStringLiteral("恢复"));
    }
    if (name.isEmpty())
        return;
    const auto runs = m_store.runs(name);
    if (!runs)
        return;
    for (const PlanRun &r : *runs) {
        auto *item = new QTreeWidgetItem(ListRuns, {timeText(r.startedAt), r.isOpen() ? QStringLiteral("运行中") : timeText(r.endedAt),
                                                    QString::number(r.added), QString::number(r.stored),
                                                    QString::number(r.skipped), QString::number(r.failed),
                                                    r.publishes ? QString::number(r.posted) : QStringLiteral("-"),
                                                    r.reasons.join(QStringLiteral("；"))});
        // The column holds the reasons on one line; the tooltip shows them one per line.
        item->setToolTip(7, r.reasons.join(u'\n'));
    }
}

void FrmPlans::addPlan()
{
    const std::optional<Plan> plan = edit(Plan());
    if (!plan)
        return;
    bool taken = false;
    if (!m_store.add(*plan, &taken)) {
        // When the name is taken the store's own text is shown alone; any other failure gets the
        // save-failed prefix.
        say(taken ? m_store.errorText() : QStringLiteral("计划保存失败：") + m_store.errorText());
        return;
    }
    refresh();
}

void FrmPlans::editPlan()
{
    const QString name = selectedPlan();
    // The plan is read again from the store rather than from m_plans, so the editor starts from
    // its current values.
    const std::optional<Plan> current = name.isEmpty() ? std::nullopt : m_store.plan(name);
    if (!current) {
        say(QStringLiteral("请先选择一个计划"));
        return;
    }
    const std::optional<Plan> plan = edit(*current);
    if (!plan)
        return;
    if (!m_store.update(*plan))
        say(QStringLiteral("计划保存失败：") + m_store.errorText());
    // The lists are read again even after a failed save.
    refresh();
}

void FrmPlans::runNow()
{
    const QString name = selectedPlan();
    if (name.isEmpty()) {
        say(QStringLiteral("请先选择一个计划"));
        return;
    }
    if (!m_store.runSoon(name))
        say(m_store.errorText());
    refresh();
}

void FrmPlans::togglePause()
{
    const QString name = selectedPlan();
    // The current state comes from m_plans as of the last refresh, and the opposite of it is
    // written; a name not in the list means nothing is selected.
    for (const Plan &p : std::as_const(m_plans)) {
        if (p.name == name) {
            if (!m_store.setActive(name, !p.active))
                say(m_store.errorText());
            refresh();
            return;
        }
    }
    say(QStringLiteral("请先选择一个计划"));
}

void FrmPlans::removePlan()
{
    const QString name = selectedPlan();
    if (name.isEmpty()) {
        say(QStringLiteral("请先选择一个计划"));
        return;
    }
    // The plan is removed only after the user confirms.
    if (!m_context.seams.messages->ask(QStringLiteral("计划任务"),
                                       QStringLiteral("确定删除计划“") + name
                                           + QStringLiteral("”吗？已采集的文章和已发布的文章会保留。")))
        return;
    if (!m_store.remove(name))
        say(m_store.errorText());
    refresh();
}
