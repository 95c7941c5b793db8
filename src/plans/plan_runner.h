// One run of a plan, held under its lease in the store: (1) queue each rule (the rule file of
// this program directory where it exists, else the text stored with the plan); (2) wait until
// none of the rules' pages is queued or leased, with a queue worker of its own or while the
// daemon's workers (on any machine) work them; (3) post what the rules stored and the site does
// not have yet; (4) record what each step added, stored, skipped, failed and posted. A step
// that fails records why and the next one still runs. The lease is renewed while the run works;
// a run taken over after its runner died goes on from the step recorded last.
#pragma once

#include "plans/plan_store.h"

#include <QObject>
#include <QTimer>

#include <memory>

class HttpClient;
class PublishRun;
class QueueWorker;

struct PlanRunnerOptions
{
    QString owner;
    int leaseMs = 60000;
    // Work the pages with a worker of this run's own (plan run, the program); a daemon's
    // workers work them otherwise.
    bool ownWorker = true;
    int concurrency = 4;
    int pollMs = 300;
};

class PlanRunner : public QObject
{
    Q_OBJECT
public:
    PlanRunner(const QString &programDir, HttpClient &http, const PlanRun &run,
               const PlanRunnerOptions &options, QObject *parent = nullptr);
    ~PlanRunner() override;

    void start();
    // Ends the run's work here and gives it back: the lease is released and another runner
    // goes on from the step recorded last. finished() follows.
    void stop();
    const PlanRun &run() const { return m_run; }
    // The run was ended and recorded (not given back, not lost).
    bool completed() const { return m_completed; }

signals:
    void log(const QString &message);
    void finished();

private:
    void advance();
    void enqueueStep();
    void workStep();
    void pollWork();
    void endWork();
    void publishStep();
    void onPublished();
    void finishRun();
    void renew();
    // The lease was lost: nothing more is written.
    void abandon();
    void endHere();
    bool save();
    void say(const QString &message);
    void reason(const QString &text);

    QString m_programDir;
    HttpClient &m_http;
    PlanRun m_run;
    Plan m_plan;
    PlanRunnerOptions m_options;
    PlanStore m_store;
    QTimer m_renew;
    QTimer m_poll;
    std::unique_ptr<QueueWorker> m_worker;
    std::unique_ptr<PublishRun> m_publish;
    bool m_stopping = false;
    bool m_done = false;
    bool m_completed = false;
};
