// FrmQueue, "任务队列": the rules in the page queue with a progress bar each, adding the rule on
// the rule page (with the collecting options as ticked), a worker inside the program with its
// concurrency and its log, putting failed and skipped pages back, removing a finished rule, and
// the failed and skipped pages with their reasons. Every store read and write, and the worker
// itself, run on threads of their own: a store that went away or a slow server leaves the window
// answering.
#pragma once

#include "collector/collection_rule.h"
#include "queue/page_queue.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;
class QueueWorker;
struct AppContext;

// What "加入队列" puts in: the rule on the rule page and the options ticked.
struct QueueRuleInput
{
    CollectionRule rule;
    QueueRuleOptions options;
    // "标记失败时自动识别正文": the window's worker takes the main text where markers miss.
    bool fallback = false;
    // "下载图片": the window's worker keeps the stored articles' pictures.
    bool images = false;
};

// What one refresh read from the store.
struct QueueSnapshot
{
    bool ok = false;
    QString error;
    QList<RuleCounts> counts;
    QList<FailedPage> failed;  // failed pages
    QList<FailedPage> skipped; // skipped pages
    QList<LeaseHolder> holders;
    QList<HostState> hosts;
};

class FrmQueue : public QDialog
{
    Q_OBJECT
public:
    FrmQueue(AppContext &context, std::function<QueueRuleInput()> currentRule,
             QWidget *parent = nullptr);
    ~FrmQueue() override;

    // Reads the counts and the lists again, off the window's thread (a timer does it every
    // second); the lists are updated in place when the answer comes.
    void refresh();
    void addCurrentRule();
    void startWorker();
    void stopWorker();
    void putBackFailed();
    void removeRule();
    bool isWorking() const { return m_working; }
    // Asks before a running worker is stopped by closing; true when the window may close.
    bool confirmClose();

    QTreeWidget *ListRules, *ListFailed;
    QPushButton *CmdAdd, *CmdStart, *CmdStop, *CmdRetry, *CmdRemove;
    QSpinBox *TxtConcurrency;
    QLabel *LabelStatus;
    QPlainTextEdit *TxtLog;

signals:
    void articleStored(qint64 id);
    // A refresh was shown (tests wait for it).
    void refreshed();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Esc asks as closing does.
    void reject() override;

private:
    // Runs job on the store thread with the window's queue, then done on the window's thread
    // (dropped when the window is gone).
    void onStore(std::function<void(PageQueue &queue)> job);
    void enqueueRule(const QString &name, const QString &text, const QStringList &pages,
                     int intervalMs, const QueueRuleOptions &options, bool replace);
    void showSnapshot(const QueueSnapshot &snapshot);
    void showStatus();
    void workerEnded(const QString &failure, const QString &summary);
    void log(const QString &line);
    void copyAddresses();
    void saveColumns() const;
    void restoreColumns();
    void fitColumns();

    AppContext &m_context;
    std::function<QueueRuleInput()> m_currentRule;
    QThread *m_storeThread = nullptr;
    QObject *m_storeHome = nullptr; // lives on m_storeThread
    QThread *m_workerThread = nullptr;
    QPointer<QueueWorker> m_worker;
    QTimer m_refresh;
    bool m_reading = false;
    bool m_working = false;
    bool m_stopping = false;
    QString m_ended; // what the last run said when it ended
    int m_inFlight = 0;
    int m_stored = 0;
    QueueSnapshot m_last;
    QHash<QString, QTreeWidgetItem *> m_ruleItems;
    QHash<QString, QTreeWidgetItem *> m_pageItems;
};
