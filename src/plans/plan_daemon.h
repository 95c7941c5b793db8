// What runs plans unattended, in morvane-cli daemon and inside the program: every tick it says
// it is alive (plan_runners), claims the due runs and the runs whose runner died, and runs each
// with a PlanRunner; a daemon also keeps a queue worker working the queued pages of every rule
// (the pages of a plan's run are worked by the workers of every daemon sharing the store).
// stop() ends the claiming, lets the worker finish what it holds and gives back the runs held.
#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

class HttpClient;
class PlanRunner;
class PlanStore;
class QueueWorker;

struct PlanDaemonOptions
{
    QString name;                          // default host:pid
    QString kind = QStringLiteral("daemon"); // "daemon" or "app"
    int leaseMs = 60000;                   // plan runs and queue pages
    int concurrency = 4;                   // pages in flight
    bool alwaysWork = true;                // a worker all the time (else one per run)
    bool fallback = false;                 // the always-on worker takes the main text where markers miss
    bool images = false;                   // the always-on worker keeps the stored articles' pictures
    bool yieldToDaemons = false;           // claim nothing while a daemon is alive (the program)
    int tickMs = 1000;
};

class PlanDaemon : public QObject
{
    Q_OBJECT
public:
    PlanDaemon(const QString &programDir, HttpClient &http, const PlanDaemonOptions &options,
               QObject *parent = nullptr);
    ~PlanDaemon() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    QString name() const { return m_options.name; }
    int runsHeld() const { return int(m_runners.size()); }
    // One round of claiming (the tick calls it); public for benchmarks and tests.
    void tick();

signals:
    void log(const QString &message);
    // A run this daemon held ended (completed or given back).
    void runEnded(qint64 runId, bool completed);
    void finished();

private:
    void startWorker();
    void checkEnd();

    QString m_programDir;
    HttpClient &m_http;
    PlanDaemonOptions m_options;
    std::unique_ptr<PlanStore> m_store;
    QTimer m_timer;
    std::unique_ptr<QueueWorker> m_worker;
    QHash<qint64, PlanRunner *> m_runners;
    bool m_running = false;
    bool m_stopping = false;
    bool m_storeTrouble = false;
};
