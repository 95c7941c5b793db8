// The "任务队列" window.
#include "queue/frm_queue.h"

#include "collector/list_rule.h"

#include "collector/collection_engine.h"
#include "common/http.h"
#include "common/seams.h"
#include "common/settings.h"
#include "queue/queue_worker.h"
#include "ui/app_context.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The window's queue, made and used on the store thread only.
class StoreHome : public QObject
{
public:
    // Only the program directory is kept here; the queue is not opened until the first job asks
    // for it, so it is opened on the store thread rather than on the window's thread, where this
    // object is made.
    explicit StoreHome(const QString &programDir) : m_programDir(programDir) {}
    PageQueue &queue()
    {
        // Opened lazily on the first job; after close() the next job would open it again.
        if (!m_queue)
            m_queue = std::make_unique<PageQueue>(m_programDir);
        return *m_queue;
    }
    // Destroys the queue on the store thread that opened it; the destructor posts this as the last
    // job before quitting that thread.
    void close() { m_queue.reset(); }

private:
    QString m_programDir;
    std::unique_ptr<PageQueue> m_queue;
};

// The window's worker and its network client, made and ended on the worker thread.
class WorkerHome : public QObject
{
public:
    // Both are set in the thread's started handler and reset after the worker finishes, worker
    // before http because the worker is built on a reference to the client.
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<QueueWorker> worker;
};

// Runs f on the window's thread later, if the window still exists then.
void backTo(const QPointer<FrmQueue> &window, std::function<void(FrmQueue &)> f)
{
    // Posting to the application object queues f on the main thread's event loop, whatever thread
    // calls this; the QPointer is checked only when f is due, so a window destroyed in between
    // turns the call into nothing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window, f = std::move(f)] {
            if (window)
                f(*window);
        },
        Qt::QueuedConnection);
}

// True when any character falls in U+4E00..U+9FFF; for example "连接失败" gives true, "Connection
// refused" false, and empty text false.
bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    }
    return false;
}

// A store failure as the user reads it: the store's own Chinese message, or a Chinese one for
// the driver's English text (kept in the tooltip).
QString storeReason(const QString &raw)
{
    if (hasChinese(raw))
        return raw;
    return QStringLiteral("文章库无法使用（连接断开或服务器没有回应）");
}

// Header states are stored under these keys as base64 text, written by saveColumns and read back
// by restoreColumns.
const QString RuleColumnsKey = QStringLiteral("QueueRuleColumns");
const QString PageColumnsKey = QStringLiteral("QueuePageColumns");

} // namespace

// Builds the widgets, restores and fits the columns, starts the store thread and then polls the
// queue once a second, with a first read at once.
FrmQueue::FrmQueue(AppContext &context, std::function<QueueRuleInput()> currentRule,
                   QWidget *parent)
    : QDialog(parent), m_context(context), m_currentRule(std::move(currentRule))
{
    setObjectName(QStringLiteral("FrmQueue"));
    setWindowTitle(QStringLiteral("任务队列"));
    resize(820, 600);
    ListRules = new QTreeWidget(this);
    ListRules->setObjectName(QStringLiteral("ListRules"));
    ListRules->setHeaderLabels({QStringLiteral("规则"), QStringLiteral("进度（已结束/共计）"),
                                QStringLiteral("完成"), QStringLiteral("进行中"),
                                QStringLiteral("等待重试"), QStringLiteral("失败"),
                                QStringLiteral("跳过")});
    ListRules->setRootIsDecorated(false);
    ListRules->setColumnWidth(0, 160);
    ListFailed = new QTreeWidget(this);
    ListFailed->setObjectName(QStringLiteral("ListFailed"));
    ListFailed->setHeaderLabels({QStringLiteral("规则"), QStringLiteral("地址"), QStringLiteral("次数"),
                                 QStringLiteral("结果"), QStringLiteral("原因")});
    ListFailed->setRootIsDecorated(false);
    ListFailed->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListFailed->setColumnWidth(0, 100);
    ListFailed->setColumnWidth(1, 300);
    // With ActionsContextMenu the copy action shows on right-click; WidgetShortcut keeps its
    // Ctrl+C to when the failed list has focus.
    ListFailed->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(QStringLiteral("复制地址"), ListFailed);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    ListFailed->addAction(copy);
    connect(copy, &QAction::triggered, this, &FrmQueue::copyAddresses);
    CmdAdd = new QPushButton(QStringLiteral("加入队列"), this);
    CmdAdd->setObjectName(QStringLiteral("CmdAdd"));
    CmdStart = new QPushButton(QStringLiteral("开始"), this);
    CmdStart->setObjectName(QStringLiteral("CmdStart"));
    CmdStop = new QPushButton(QStringLiteral("停止"), this);
    CmdStop->setObjectName(QStringLiteral("CmdStop"));
    CmdStop->setEnabled(false);
    CmdRetry = new QPushButton(QStringLiteral("失败和跳过的页面重新排队"), this);
    CmdRetry->setObjectName(QStringLiteral("CmdRetry"));
    CmdRemove = new QPushButton(QStringLiteral("移除规则"), this);
    CmdRemove->setObjectName(QStringLiteral("CmdRemove"));
    TxtConcurrency = new QSpinBox(this);
    TxtConcurrency->setObjectName(QStringLiteral("TxtConcurrency"));
    // Read only when a run starts; the spin box is disabled while the worker runs.
    TxtConcurrency->setRange(1, 64);
    TxtConcurrency->setValue(4);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    // Long reasons wrap inside the window instead of widening it.
    LabelStatus->setWordWrap(true);
    // An ignored horizontal policy keeps the label's text from setting the window's minimum width.
    LabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TxtLog = new QPlainTextEdit(this);
    TxtLog->setObjectName(QStringLiteral("TxtLog"));
    TxtLog->setReadOnly(true);
    // Only the latest 5000 lines are kept; older ones are dropped from the top.
    TxtLog->setMaximumBlockCount(5000);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdAdd);
    buttons->addSpacing(12);
    buttons->addWidget(new QLabel(QStringLiteral("并发数："), this));
    buttons->addWidget(TxtConcurrency);
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdStop);
    buttons->addStretch();
    buttons->addWidget(CmdRemove);
    buttons->addWidget(CmdRetry);
    auto *pages = new QWidget(this);
    auto *pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    pagesLayout->addWidget(new QLabel(QStringLiteral("失败和跳过的页面："), pages));
    pagesLayout->addWidget(ListFailed);
    auto *logBox = new QWidget(this);
    auto *logLayout = new QVBoxLayout(logBox);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(new QLabel(QStringLiteral("采集日志："), logBox));
    logLayout->addWidget(TxtLog);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ListRules);
    split->addWidget(pages);
    split->addWidget(logBox);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    layout->addWidget(LabelStatus);
    restoreColumns();
    fitColumns();

    connect(CmdAdd, &QPushButton::clicked, this, &FrmQueue::addCurrentRule);
    connect(CmdStart, &QPushButton::clicked, this, &FrmQueue::startWorker);
    connect(CmdStop, &QPushButton::clicked, this, &FrmQueue::stopWorker);
    connect(CmdRetry, &QPushButton::clicked, this, &FrmQueue::putBackFailed);
    connect(CmdRemove, &QPushButton::clicked, this, &FrmQueue::removeRule);

    // The thread has no parent; the destructor deletes it, and StoreHome is moved onto it so every
    // job posted to StoreHome runs there.
    m_storeThread = new QThread;
    m_storeThread->setObjectName(QStringLiteral("queue-window-store"));
    m_storeHome = new StoreHome(context.programDir);
    m_storeHome->moveToThread(m_storeThread);
    m_storeThread->start();

    // Each tick calls refresh, which does nothing while the previous read is still out.
    connect(&m_refresh, &QTimer::timeout, this, &FrmQueue::refresh);
    m_refresh.start(1000);
    refresh();
}

FrmQueue::~FrmQueue()
{
    // Saved first, while the headers still hold the user's layout.
    saveColumns();
    // The threads end on their own: the worker after the pages it holds, the store thread after
    // the read it may be in. Neither is waited for here.
    if (m_workerThread) {
        // The WorkerHome is found through the thread's "home" property that startWorker set.
        auto *home = static_cast<WorkerHome *>(m_workerThread->property("home").value<QObject *>());
        // StoreHome and WorkerHome live on other threads, so this call is queued and stop() runs
        // on the worker thread; that thread then quits through the worker's finished handler.
        QMetaObject::invokeMethod(home, [home] {
            if (home->worker)
                home->worker->stop();
        });
    }
    auto *store = static_cast<StoreHome *>(m_storeHome);
    QThread *thread = m_storeThread;
    // Queued behind any jobs already posted, so pending reads run before the queue is closed and
    // the thread told to quit.
    QMetaObject::invokeMethod(store, [store, thread] {
        store->close();
        thread->quit();
    });
    // A read that is about to end is let end, so that the store's files are closed with the
    // window; one held by a server that does not answer is left to end on its own.
    if (thread->wait(2000)) {
        delete store;
        delete thread;
        return;
    }
    // When the thread is still busy after two seconds, the deletion is left to its finished
    // signal, handled on the application's thread.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [store, thread] {
        delete store;
        thread->deleteLater();
    });
}

// Every store access goes through here: job runs on the store thread against the lazily opened
// queue, and anything it needs to show must be sent back with backTo.
void FrmQueue::onStore(std::function<void(PageQueue &queue)> job)
{
    auto *home = static_cast<StoreHome *>(m_storeHome);
    QMetaObject::invokeMethod(home, [home, job = std::move(job)] { job(home->queue()); });
}

void FrmQueue::refresh()
{
    // At most one read is out at a time; the flag is cleared only in the reply, so a slow store
    // does not pile up reads from the timer.
    if (m_reading)
        return;
    m_reading = true;
    const QPointer<FrmQueue> self(this);
    onStore([self](PageQueue &queue) {
        QueueSnapshot s;
        const auto counts = queue.counts();
        // Each read is made only if the one before it succeeded, so hosts has a value only when
        // all five did, and errorText then reports the first failure.
        const auto failed = counts ? queue.failures() : std::nullopt;
        const auto skipped = failed ? queue.skippedPages() : std::nullopt;
        const auto holders = skipped ? queue.leaseHolders() : std::nullopt;
        const auto hosts = holders ? queue.hosts() : std::nullopt;
        s.ok = hosts.has_value();
        if (s.ok) {
            s.counts = *counts;
            s.failed = *failed;
            s.skipped = *skipped;
            s.holders = *holders;
            s.hosts = *hosts;
        } else {
            s.error = queue.errorText();
        }
        // The snapshot is copied into the reply, which clears the read flag before showing it.
        backTo(self, [s](FrmQueue &w) {
            w.m_reading = false;
            w.showSnapshot(s);
        });
    });
}

void FrmQueue::showSnapshot(const QueueSnapshot &snapshot)
{
    // Only ok and error are replaced: the previous counts, holders and hosts stay in m_last and
    // both lists keep what was shown last.
    if (!snapshot.ok) {
        m_last.ok = false;
        m_last.error = snapshot.error;
        showStatus();
        emit refreshed();
        return;
    }
    m_last = snapshot;
    // Rows are updated in place, so that the selection and the scroll position stay.
    QSet<QString> seen;
    for (const RuleCounts &c : snapshot.counts) {
        seen.insert(c.rule);
        // Rows are found by rule name; a new rule gets a row with a progress bar in column 1,
        // owned by the tree.
        QTreeWidgetItem *item = m_ruleItems.value(c.rule);
        if (!item) {
            item = new QTreeWidgetItem(ListRules, {c.rule});
            auto *bar = new QProgressBar(ListRules);
            bar->setTextVisible(true);
            ListRules->setItemWidget(item, 1, bar);
            m_ruleItems.insert(c.rule, item);
        }
        auto *bar = qobject_cast<QProgressBar *>(ListRules->itemWidget(item, 1));
        // The bar and its number count the same: pages that ended (done, skipped or failed).
        bar->setRange(0, qMax(1, c.total()));
        bar->setValue(c.ended());
        bar->setFormat(QStringLiteral("%1 / %2").arg(c.ended()).arg(c.total()));
        const QStringList texts = {QString::number(c.done), QString::number(c.leased),
                                   QString::number(c.retrying), QString::number(c.failed),
                                   QString::number(c.skipped)};
        // Columns 2 to 6 take done, leased, retrying, failed and skipped; text is set only when it
        // changed.
        for (int i = 0; i < texts.size(); ++i) {
            if (item->text(i + 2) != texts.at(i))
                item->setText(i + 2, texts.at(i));
        }
    }
    // A rule missing from the snapshot loses its row; deleting the item takes it out of the tree.
    for (auto it = m_ruleItems.begin(); it != m_ruleItems.end();) {
        if (!seen.contains(it.key())) {
            delete it.value();
            it = m_ruleItems.erase(it);
        } else {
            ++it;
        }
    }
    seen.clear();
    const auto addPages = [&](const QList<FailedPage> &pages, const QString &result) {
        for (const FailedPage &f : pages) {
            // Rule and address joined by a newline, so one address under two rules gives two rows;
            // a page listed as both failed and skipped shares one row and shows the skipped
            // values, added last.
            const QString key = f.rule + u'\n' + f.address;
            seen.insert(key);
            QTreeWidgetItem *item = m_pageItems.value(key);
            if (!item) {
                item = new QTreeWidgetItem(ListFailed, {f.rule, f.address});
                item->setToolTip(1, f.address);
                m_pageItems.insert(key, item);
            }
            const QStringList texts = {QString::number(f.attempts), result, f.reason};
            for (int i = 0; i < texts.size(); ++i) {
                if (item->text(i + 2) != texts.at(i))
                    item->setText(i + 2, texts.at(i));
            }
            item->setToolTip(4, f.reason);
        }
    };
    // Failed pages first, then skipped, each with its own result text.
    addPages(snapshot.failed, QStringLiteral("失败"));
    addPages(snapshot.skipped, QStringLiteral("跳过"));
    for (auto it = m_pageItems.begin(); it != m_pageItems.end();) {
        if (!seen.contains(it.key())) {
            delete it.value();
            it = m_pageItems.erase(it);
        } else {
            ++it;
        }
    }
    showStatus();
    emit refreshed();
}

void FrmQueue::showStatus()
{
    // The error line is shown only when the last read failed with some text; a failure with empty
    // text falls through to the summary built from the previous counts.
    if (!m_last.ok && !m_last.error.isEmpty()) {
        LabelStatus->setText(QStringLiteral("无法读取任务队列：") + storeReason(m_last.error));
        LabelStatus->setToolTip(m_last.error);
        return;
    }
    LabelStatus->setToolTip(QString());
    int open = 0, retrying = 0, stale = 0;
    for (const RuleCounts &c : std::as_const(m_last.counts)) {
        // Open pages are those queued or leased, over all rules; retrying and stale pages are
        // counted apart.
        open += c.queued + c.leased;
        retrying += c.retrying;
        stale += c.stale;
    }
    QStringList parts;
    // The first part comes from stopping, then running, then the message of the last run, in that
    // order.
    if (m_stopping) {
        parts << QStringLiteral("正在停止…（%1 页进行中）").arg(m_inFlight);
    } else if (m_working) {
        // With no open pages left the text says finished even though the worker is still running.
        if (open == 0)
            parts << QStringLiteral("已完成：成功 %1 篇").arg(m_stored);
        else
            parts << QStringLiteral("采集中：成功 %1 篇").arg(m_stored);
    } else if (!m_ended.isEmpty()) {
        parts << m_ended;
    }
    QStringList held;
    // Stale holders are left out here; their pages show in the stale count instead.
    for (const LeaseHolder &h : std::as_const(m_last.holders)) {
        if (!h.stale)
            held << QStringLiteral("%1 %2 页").arg(h.worker).arg(h.pages);
    }
    if (!held.isEmpty())
        parts << QStringLiteral("进行中：") + held.join(QStringLiteral("，"));
    if (retrying > 0)
        parts << QStringLiteral("等待重试 %1").arg(retrying);
    if (stale > 0)
        parts << QStringLiteral("%1 页等待租约到期（采集进程无响应）").arg(stale);
    for (const HostState &h : std::as_const(m_last.hosts)) {
        // A host's reason is shown only while that host still has open pages.
        if (!h.reason.isEmpty() && h.open > 0)
            parts << h.host + QStringLiteral("：") + h.reason;
    }
    // Said only when nothing above added a part.
    if (parts.isEmpty())
        parts << (open == 0 ? QStringLiteral("任务队列中没有待采集的页面")
                            : QStringLiteral("%1 页待采集").arg(open));
    LabelStatus->setText(parts.join(QStringLiteral("；")));
}

void FrmQueue::log(const QString &line)
{
    TxtLog->appendPlainText(line);
}

void FrmQueue::addCurrentRule()
{
    // The rule is taken from the caller's function on each click, so it is whatever is current at
    // that moment.
    const QueueRuleInput input = m_currentRule();
    const CollectionRule &rule = input.rule;
    const auto tell = [this](const QString &text) {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"), text);
    };
    if (rule.RuleName.isEmpty() || rule.UrlPattern.isEmpty()) {
        tell(QStringLiteral("请先在规则页面导入或填写一个采集规则"));
        return;
    }
    // A nullopt period means the interval cannot be used; the engine's message tells why.
    const std::optional<int> interval = CollectionEngine::periodFor(rule.Interval);
    if (!interval) {
        tell(CollectionEngine::badIntervalMessage());
        return;
    }
    QString rangeError;
    // On failure rangeError holds the text to show and no pages are returned.
    const std::optional<QStringList> pages = ListPages::startPages(rule, nullptr, &rangeError);
    if (!pages) {
        tell(rangeError);
        return;
    }
    // The first try never replaces; replacing is only done after the user agrees in enqueueRule.
    enqueueRule(rule.RuleName, Rules::toText(rule), *pages, *interval, input.options, false);
}

void FrmQueue::enqueueRule(const QString &name, const QString &text, const QStringList &pages,
                           int intervalMs, const QueueRuleOptions &options, bool replace)
{
    // Stays disabled until the store replies, so a second click cannot add the rule twice at once.
    CmdAdd->setEnabled(false);
    const QPointer<FrmQueue> self(this);
    // All arguments and the window pointer are copied into the job, which may run after this call
    // returns.
    onStore([=](PageQueue &queue) {
        EnqueueMode mode;
        mode.replace = replace;
        std::optional<EnqueueResult> r = queue.enqueue(name, text, pages, intervalMs, options, mode);
        // A list rule added again visits its list pages again.
        if (r && r->change.isEmpty() && Rules::isListRule(Rules::parseText(text))
            && !queue.requeue(name, pages))
            r.reset();
        // The error text is read on the store thread, where the queue lives, before the reply is
        // sent.
        const QString error = r ? QString() : queue.errorText();
        backTo(self, [=](FrmQueue &w) {
            w.CmdAdd->setEnabled(true);
            MessageBoxes &messages = *w.m_context.seams.messages;
            if (!r) {
                messages.show(MessageIcon::Error, QStringLiteral("错误"),
                              QStringLiteral("无法加入任务队列：") + storeReason(error));
                return;
            }
            // A non-empty change means the rule was not added: on Yes this runs again with replace
            // set to true, on No nothing more is done.
            if (!r->change.isEmpty()) {
                // The open pages would be cut with other markers or options: asked first.
                if (messages.ask(QStringLiteral("提示"),
                                 QStringLiteral("规则“%1”还有未完成的页面，重新加入会改变：%2。\n"
                                                "让未完成的页面按新的规则采集吗？")
                                     .arg(name, r->change),
                                 DefaultAnswer::No))
                    w.enqueueRule(name, text, pages, intervalMs, options, true);
                return;
            }
            // added counts new pages, existing those already queued; e.g. 12 pages with 3 already
            // in the queue would read "9 页已加入，3 页已在队列中" if the store counts them so.
            messages.show(MessageIcon::Information, QStringLiteral("提示"),
                          name + QStringLiteral("：%1 页已加入，%2 页已在队列中").arg(r->added).arg(r->existing));
            w.refresh();
        });
    });
}

void FrmQueue::startWorker()
{
    // A second start while a worker runs does nothing.
    if (m_working)
        return;
    WorkerOptions options;
    options.concurrency = TxtConcurrency->value();
    // Fallback and images are taken from the current rule input when the run starts.
    options.fallback = m_currentRule().fallback;
    options.images = m_currentRule().images;
    // The flags and counters are reset before the thread starts; m_stored grows by one for each
    // articleStored signal.
    m_working = true;
    m_stopping = false;
    m_ended.clear();
    m_stored = 0;
    m_inFlight = 0;
    CmdStart->setEnabled(false);
    CmdStop->setEnabled(true);
    TxtConcurrency->setEnabled(false);
    const QPointer<FrmQueue> self(this);
    const QString programDir = m_context.programDir;
    // The thread has no parent; it is deleted later through its finished signal.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("queue-window-worker"));
    auto *home = new WorkerHome;
    home->moveToThread(thread);
    // The property is how stopWorker and the destructor reach the WorkerHome.
    thread->setProperty("home", QVariant::fromValue<QObject *>(home));
    m_workerThread = thread;
    // Made, run and ended on the worker's thread; the window hears of it through its signals.
    connect(thread, &QThread::started, home, [home, options, programDir, self, thread] {
        home->http = std::make_unique<HttpClient>();
        home->worker = std::make_unique<QueueWorker>(programDir, *home->http, options);
        QueueWorker *worker = home->worker.get();
        // Worker signals are relayed through backTo to reach the window's thread, and are dropped
        // once the window is gone.
        QObject::connect(worker, &QueueWorker::log, home, [self](const QString &m) {
            backTo(self, [m](FrmQueue &w) { w.log(m); });
        });
        QObject::connect(worker, &QueueWorker::articleStored, home, [self](qint64 id, const QString &) {
            backTo(self, [id](FrmQueue &w) {
                ++w.m_stored;
                emit w.articleStored(id);
            });
        });
        // The failure and the summary are read while the worker still exists; the reset is queued
        // so the worker is not destroyed inside its own finished emission.
        QObject::connect(worker, &QueueWorker::finished, home, [home, self, thread] {
            const QString failure = home->worker->failureText();
            const QString summary = CollectionEngine::summaryLine(home->worker->summary());
            backTo(self, [failure, summary](FrmQueue &w) { w.workerEnded(failure, summary); });
            QMetaObject::invokeMethod(home, [home, thread] {
                home->worker.reset();
                home->http.reset();
                // Quitting ends the thread, whose finished signal then deletes home on the
                // application's thread.
                thread->quit();
            }, Qt::QueuedConnection);
        });
        worker->start();
    }, Qt::DirectConnection);
    connect(thread, &QThread::finished, QCoreApplication::instance(), [home, thread] {
        delete home;
        thread->deleteLater();
    });
    // How many pages are in flight, read from the worker's thread now and then for the status.
    thread->start();
    // Shows the running state at once instead of at the next refresh.
    showStatus();
}

void FrmQueue::workerEnded(const QString &failure, const QString &summary)
{
    m_working = false;
    m_stopping = false;
    // Only the pointer is cleared; the thread object deletes itself through its finished handler.
    m_workerThread = nullptr;
    // Kept and shown as the status until the next start.
    m_ended = failure.isEmpty() ? QStringLiteral("已停止：") + summary
                                : QStringLiteral("已停止：") + storeReason(failure);
    CmdStart->setEnabled(true);
    CmdStop->setEnabled(false);
    TxtConcurrency->setEnabled(true);
    // A fresh read picks up the counts left after the run.
    refresh();
    showStatus();
}

void FrmQueue::stopWorker()
{
    // A second press, or a stop after the run ended, does nothing.
    if (!m_working || m_stopping || !m_workerThread)
        return;
    m_stopping = true;
    CmdStop->setEnabled(false);
    auto *home = static_cast<WorkerHome *>(m_workerThread->property("home").value<QObject *>());
    const QPointer<FrmQueue> self(this);
    // Queued to the worker thread: the number of pages in flight is read before stop() and sent
    // back for the stopping text; if the worker is already gone nothing is sent and m_inFlight
    // stays 0 from the start.
    QMetaObject::invokeMethod(home, [home, self] {
        if (!home->worker)
            return;
        const int inFlight = home->worker->inFlight();
        backTo(self, [inFlight](FrmQueue &w) {
            w.m_inFlight = inFlight;
            w.showStatus();
        });
        home->worker->stop();
    });
    // Shows the stopping text at once, with the last known in-flight count until the worker
    // replies.
    showStatus();
}

bool FrmQueue::confirmClose()
{
    // Closing goes ahead at once when nothing runs or a stop is already under way.
    if (!m_working || m_stopping)
        return true;
    if (!m_context.seams.messages->ask(QStringLiteral("提示"),
                                       QStringLiteral("任务队列正在采集，确定要停止吗？"),
                                       DefaultAnswer::No))
        return false;
    // The stop is only requested; the close goes on without waiting for the worker to end.
    stopWorker();
    return true;
}

void FrmQueue::closeEvent(QCloseEvent *event)
{
    // The title bar close and Escape (through reject) both ask the same question before the window
    // goes.
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FrmQueue::reject()
{
    if (confirmClose())
        QDialog::reject();
}

void FrmQueue::putBackFailed()
{
    CmdRetry->setEnabled(false);
    const QPointer<FrmQueue> self(this);
    onStore([self](PageQueue &queue) {
        // The number of pages put back, or nullopt when the store failed.
        const std::optional<int> n = queue.putBackFailed();
        const QString error = n ? QString() : queue.errorText();
        backTo(self, [n, error](FrmQueue &w) {
            w.CmdRetry->setEnabled(true);
            if (!n)
                w.m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                                 QStringLiteral("无法修改任务队列：") + storeReason(error));
            // The lists are read again whether or not the change worked.
            w.refresh();
        });
    });
}

void FrmQueue::removeRule()
{
    QTreeWidgetItem *item = ListRules->currentItem();
    if (!item) {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                       QStringLiteral("请先在列表中选中一个规则"));
        return;
    }
    // Column 0 holds the rule name, which is the key the store is asked to remove.
    const QString rule = item->text(0);
    if (!m_context.seams.messages->ask(QStringLiteral("提示"),
                                       QStringLiteral("确定要从任务队列中移除规则“%1”吗？\n"
                                                      "它未完成的页面不再采集，已采集的文章保留。")
                                           .arg(rule),
                                       DefaultAnswer::No))
        return;
    const QPointer<FrmQueue> self(this);
    onStore([self, rule](PageQueue &queue) {
        const std::optional<int> n = queue.dequeue(rule, true);
        const QString error = n ? QString() : queue.errorText();
        backTo(self, [n, error](FrmQueue &w) {
            if (!n)
                w.m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                                 QStringLiteral("无法修改任务队列：") + storeReason(error));
            // A new read removes the rule's row once the store has dropped it.
            w.refresh();
        });
    });
}

void FrmQueue::copyAddresses()
{
    QStringList addresses;
    // Column 1 holds the address; addresses are joined one per line in the order of the selection.
    for (QTreeWidgetItem *item : ListFailed->selectedItems())
        addresses << item->text(1);
    // An empty selection leaves the clipboard as it was.
    if (!addresses.isEmpty())
        QApplication::clipboard()->setText(addresses.join(u'\n'));
}

void FrmQueue::saveColumns() const
{
    SettingsFile settings(m_context.programDir);
    // Header states are binary, so they are stored as base64 text.
    settings.WriteSetting(RuleColumnsKey, QString::fromLatin1(ListRules->header()->saveState().toBase64()));
    settings.WriteSetting(PageColumnsKey, QString::fromLatin1(ListFailed->header()->saveState().toBase64()));
}

void FrmQueue::fitColumns()
{
    // The counts, the attempts and the result take the width of their header or their longest
    // figure; the progress bar and the reason take the room left. Set after a saved layout is
    // restored, so that a layout saved with narrower columns clips nothing either.
    QHeaderView *rules = ListRules->header();
    rules->setStretchLastSection(false);
    rules->setSectionResizeMode(0, QHeaderView::Interactive);
    rules->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int i = 2; i < ListRules->columnCount(); ++i)
        rules->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    QHeaderView *pages = ListFailed->header();
    // The last column, the reason, takes what room is left in the failed list.
    pages->setStretchLastSection(true);
    pages->setSectionResizeMode(0, QHeaderView::Interactive);
    pages->setSectionResizeMode(1, QHeaderView::Interactive);
    pages->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    pages->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // The columns the user sizes are never narrower than their header.
    for (QHeaderView *header : {rules, pages}) {
        for (int i = 0; i < header->count(); ++i) {
            if (header->sectionResizeMode(i) == QHeaderView::Interactive
                && header->sectionSize(i) < header->sectionSizeHint(i))
                header->resizeSection(i, header->sectionSizeHint(i));
        }
    }
}

void FrmQueue::restoreColumns()
{
    SettingsFile settings(m_context.programDir);
    const QString rules = settings.ReadSetting(RuleColumnsKey, QString());
    // An empty setting means no layout was saved and the constructor's widths stay.
    if (!rules.isEmpty())
        ListRules->header()->restoreState(QByteArray::fromBase64(rules.toLatin1()));
    const QString pages = settings.ReadSetting(PageColumnsKey, QString());
    if (!pages.isEmpty())
        ListFailed->header()->restoreState(QByteArray::fromBase64(pages.toLatin1()));
}
