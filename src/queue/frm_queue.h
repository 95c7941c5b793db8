// FrmQueue, "任务队列": the rules in the page queue with a progress bar each, adding the rule on
// the rule page (with the collecting options as ticked), a worker inside the program with its
// concurrency, putting failed pages back, and the failures with their reasons.
#pragma once

#include "collector/collection_rule.h"
#include "common/http.h"
#include "queue/page_queue.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QueueWorker;
struct AppContext;

// What "加入队列" puts in: the rule on the rule page and the options ticked.
struct QueueRuleInput
{
    CollectionRule rule;
    QueueRuleOptions options;
};

class FrmQueue : public QDialog
{
    Q_OBJECT
public:
    FrmQueue(AppContext &context, std::function<QueueRuleInput()> currentRule,
             QWidget *parent = nullptr);
    ~FrmQueue() override;

    // Reads the counts and the failures again (a timer does it every second).
    void refresh();
    void addCurrentRule();
    void startWorker();
    void stopWorker();
    void putBackFailed();
    QueueWorker *worker() const { return m_worker.get(); }

    QTreeWidget *ListRules, *ListFailed;
    QPushButton *CmdAdd, *CmdStart, *CmdStop, *CmdRetry;
    QSpinBox *TxtConcurrency;
    QLabel *LabelStatus;

signals:
    void articleStored(qint64 id);

private:
    AppContext &m_context;
    std::function<QueueRuleInput()> m_currentRule;
    PageQueue m_queue;
    HttpClient m_http;
    std::unique_ptr<QueueWorker> m_worker;
    QTimer m_refresh;
};
