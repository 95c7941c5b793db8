// The "任务队列" window.
#include "queue/frm_queue.h"

#include "discovery/list_page.h"

#include "collector/collection_engine.h"
#include "common/seams.h"
#include "queue/queue_worker.h"
#include "ui/app_context.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

FrmQueue::FrmQueue(AppContext &context, std::function<QueueRuleInput()> currentRule,
                   QWidget *parent)
    : QDialog(parent), m_context(context), m_currentRule(std::move(currentRule)),
      m_queue(context.programDir)
{
    setObjectName(QStringLiteral("FrmQueue"));
    setWindowTitle(QStringLiteral("任务队列"));
    resize(760, 520);
    ListRules = new QTreeWidget(this);
    ListRules->setObjectName(QStringLiteral("ListRules"));
    ListRules->setHeaderLabels({QStringLiteral("规则"), QStringLiteral("进度"), QStringLiteral("失败"),
                                QStringLiteral("跳过")});
    ListRules->setRootIsDecorated(false);
    ListRules->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    ListFailed = new QTreeWidget(this);
    ListFailed->setObjectName(QStringLiteral("ListFailed"));
    ListFailed->setHeaderLabels({QStringLiteral("地址"), QStringLiteral("次数"), QStringLiteral("原因")});
    ListFailed->setRootIsDecorated(false);
    CmdAdd = new QPushButton(QStringLiteral("加入队列"), this);
    CmdAdd->setObjectName(QStringLiteral("CmdAdd"));
    CmdStart = new QPushButton(QStringLiteral("开始"), this);
    CmdStart->setObjectName(QStringLiteral("CmdStart"));
    CmdStop = new QPushButton(QStringLiteral("停止"), this);
    CmdStop->setObjectName(QStringLiteral("CmdStop"));
    CmdStop->setEnabled(false);
    CmdRetry = new QPushButton(QStringLiteral("失败页面重新排队"), this);
    CmdRetry->setObjectName(QStringLiteral("CmdRetry"));
    TxtConcurrency = new QSpinBox(this);
    TxtConcurrency->setObjectName(QStringLiteral("TxtConcurrency"));
    TxtConcurrency->setRange(1, 64);
    TxtConcurrency->setValue(4);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdAdd);
    buttons->addSpacing(12);
    buttons->addWidget(new QLabel(QStringLiteral("并发数："), this));
    buttons->addWidget(TxtConcurrency);
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdStop);
    buttons->addStretch();
    buttons->addWidget(CmdRetry);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ListRules, 3);
    layout->addWidget(new QLabel(QStringLiteral("失败的页面："), this));
    layout->addWidget(ListFailed, 2);
    layout->addWidget(LabelStatus);

    connect(CmdAdd, &QPushButton::clicked, this, &FrmQueue::addCurrentRule);
    connect(CmdStart, &QPushButton::clicked, this, &FrmQueue::startWorker);
    connect(CmdStop, &QPushButton::clicked, this, &FrmQueue::stopWorker);
    connect(CmdRetry, &QPushButton::clicked, this, &FrmQueue::putBackFailed);
    connect(&m_refresh, &QTimer::timeout, this, &FrmQueue::refresh);
    m_refresh.start(1000);
    refresh();
}

FrmQueue::~FrmQueue() = default;

void FrmQueue::refresh()
{
    const std::optional<QList<RuleCounts>> counts = m_queue.counts();
    if (!counts) {
        LabelStatus->setText(QStringLiteral("无法读取任务队列：") + m_queue.errorText());
        return;
    }
    ListRules->clear();
    for (const RuleCounts &c : *counts) {
        auto *item = new QTreeWidgetItem(ListRules, {c.rule, QString(), QString::number(c.failed),
                                                    QString::number(c.skipped)});
        auto *bar = new QProgressBar(ListRules);
        bar->setRange(0, qMax(1, c.total()));
        bar->setValue(c.done + c.failed + c.skipped);
        bar->setFormat(QStringLiteral("%1 / %2").arg(c.done).arg(c.total()));
        ListRules->setItemWidget(item, 1, bar);
    }
    ListFailed->clear();
    if (const std::optional<QList<FailedPage>> failed = m_queue.failures()) {
        for (const FailedPage &f : *failed)
            new QTreeWidgetItem(ListFailed, {f.address, QString::number(f.attempts), f.reason});
    }
    const bool running = m_worker && m_worker->isRunning();
    LabelStatus->setText(running ? QStringLiteral("采集中：%1 页进行中，成功 %2 篇")
                                       .arg(m_worker->inFlight())
                                       .arg(m_worker->summary().stored)
                                 : QStringLiteral("最近一分钟 %1 页/分钟").arg(qMax(0, m_queue.pagesLastMinute())));
}

void FrmQueue::addCurrentRule()
{
    const QueueRuleInput input = m_currentRule();
    const CollectionRule &rule = input.rule;
    const auto tell = [this](const QString &text) {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"), text);
    };
    if (rule.RuleName.isEmpty() || rule.UrlPattern.isEmpty()) {
        tell(QStringLiteral("请先在规则页面导入或填写一个采集规则"));
        return;
    }
    const std::optional<int> interval = CollectionEngine::periodFor(rule.Interval);
    if (!interval) {
        tell(CollectionEngine::badIntervalMessage());
        return;
    }
    QString rangeError;
    const std::optional<QStringList> pages = ListPages::startPages(rule, nullptr, &rangeError);
    if (!pages) {
        tell(rangeError);
        return;
    }
    const std::optional<EnqueueResult> r = m_queue.enqueue(rule.RuleName, Rules::toText(rule), *pages,
                                                           *interval, input.options, false);
    // A list rule added again visits its list pages again.
    if (!r || (Rules::isListRule(rule) && !m_queue.requeue(rule.RuleName, *pages))) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                       QStringLiteral("无法加入任务队列：") + m_queue.errorText());
        return;
    }
    tell(rule.RuleName + QStringLiteral("：%1 页已加入，%2 页已在队列中").arg(r->added).arg(r->existing));
    refresh();
}

void FrmQueue::startWorker()
{
    if (m_worker && m_worker->isRunning())
        return;
    WorkerOptions options;
    options.concurrency = TxtConcurrency->value();
    m_worker = std::make_unique<QueueWorker>(m_context.programDir, m_http, options);
    connect(m_worker.get(), &QueueWorker::articleStored, this,
            [this](qint64 id, const QString &) { emit articleStored(id); });
    connect(m_worker.get(), &QueueWorker::finished, this, [this] {
        CmdStart->setEnabled(true);
        CmdStop->setEnabled(false);
        TxtConcurrency->setEnabled(true);
        refresh();
    });
    CmdStart->setEnabled(false);
    CmdStop->setEnabled(true);
    TxtConcurrency->setEnabled(false);
    m_worker->start();
}

void FrmQueue::stopWorker()
{
    if (m_worker)
        m_worker->stop();
}

void FrmQueue::putBackFailed()
{
    const std::optional<int> n = m_queue.putBackFailed();
    if (!n) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                       QStringLiteral("无法修改任务队列：") + m_queue.errorText());
        return;
    }
    refresh();
}
