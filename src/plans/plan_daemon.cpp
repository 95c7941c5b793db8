// Running plans unattended.
#include "plans/plan_daemon.h"

#include "common/http.h"
#include "plans/plan_runner.h"
#include "plans/plan_store.h"
#include "queue/queue_worker.h"

// A daemon without a name takes the queue worker's default name; the timer drives tick at tickMs.
PlanDaemon::PlanDaemon(const QString &programDir, HttpClient &http,
                       const PlanDaemonOptions &options, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_http(http), m_options(options),
      m_store(std::make_unique<PlanStore>(programDir))
{
    if (m_options.name.isEmpty())
        m_options.name = QueueWorker::defaultName();
    m_timer.setInterval(m_options.tickMs);
    connect(&m_timer, &QTimer::timeout, this, &PlanDaemon::tick);
}

// The worker and runners are destroyed after this body runs, so they are disconnected first and
// none of their signals reaches this half-destroyed object.
PlanDaemon::~PlanDaemon()
{
    if (m_worker)
        m_worker->disconnect(this);
    for (PlanRunner *r : std::as_const(m_runners))
        r->disconnect(this);
}

// A second start is ignored; the first tick runs at once instead of after a full interval.
void PlanDaemon::start()
{
    if (m_running)
        return;
    m_running = true;
    m_stopping = false;
    emit log(QStringLiteral("[%1] 开始运行计划任务").arg(m_options.name));
    if (m_options.alwaysWork)
        startWorker();
    tick();
    m_timer.start();
}

void PlanDaemon::startWorker()
{
    WorkerOptions w;
    w.claim.worker = m_options.name;
    w.claim.leaseMs = m_options.leaseMs;
    w.concurrency = m_options.concurrency;
    w.fallback = m_options.fallback;
    w.images = m_options.images;
    m_worker = std::make_unique<QueueWorker>(m_programDir, m_http, w);
    connect(m_worker.get(), &QueueWorker::log, this, &PlanDaemon::log);
    // The slot is queued and the worker deleted later, so it is not destroyed inside its own
    // signal; m_worker is empty afterwards, which lets the next tick start a new worker.
    connect(m_worker.get(), &QueueWorker::finished, this, [this] {
        const QString failure = m_worker->failureText();
        m_worker.release()->deleteLater();
        if (m_stopping) {
            checkEnd();
            return;
        }
        // The store went away for a while: the worker starts again with the next tick.
        if (!failure.isEmpty())
            emit log(failure);
    }, Qt::QueuedConnection);
    m_worker->start();
}

void PlanDaemon::tick()
{
    if (!m_running || m_stopping)
        return;
    // Only the first failed heartbeat of a streak is logged, and the recovery once, so an outage
    // does not log every tick.
    if (!m_store->heartbeat(m_options.name, m_options.kind)) {
        if (!m_storeTrouble)
            emit log(QStringLiteral("文章库暂时无法使用：") + m_store->errorText());
        m_storeTrouble = true;
        return;
    }
    if (m_storeTrouble)
        emit log(QStringLiteral("文章库恢复"));
    m_storeTrouble = false;
    if (m_options.alwaysWork && !m_worker)
        startWorker();
    if (m_options.yieldToDaemons) {
        // Presence counts for at least five seconds or three ticks, whichever is longer: with
        // tickMs 3000 the window is 9000 ms.
        const qint64 window = qMax<qint64>(5000, 3LL * m_options.tickMs);
        if (const auto seen = m_store->runners(window)) {
            for (const RunnerPresence &r : *seen) {
                if (r.kind == u"daemon" && r.name != m_options.name)
                    return; // a daemon runs the plans
            }
        }
    }
    // Runs are claimed until the store has none; an empty error text means no run was due,
    // anything else is a failure to log.
    for (;;) {
        const std::optional<PlanRun> run = m_store->claim(m_options.name, m_options.leaseMs);
        if (!run) {
            if (!m_store->errorText().isEmpty())
                emit log(QStringLiteral("无法领取计划：") + m_store->errorText());
            return;
        }
        PlanRunnerOptions o;
        o.owner = m_options.name;
        o.leaseMs = m_options.leaseMs;
        // A runner works its pages with a worker of its own only when the daemon has no always-on
        // worker.
        o.ownWorker = !m_options.alwaysWork;
        o.concurrency = m_options.concurrency;
        auto *runner = new PlanRunner(m_programDir, m_http, *run, o, this);
        m_runners.insert(run->id, runner);
        connect(runner, &PlanRunner::log, this, [this](const QString &m) {
            emit log(u'[' + m_options.name + QStringLiteral("] ") + m);
        });
        const qint64 id = run->id;
        // The queued slot removes the runner and deletes it later, then checks whether a stop can
        // end.
        connect(runner, &PlanRunner::finished, this, [this, id, runner] {
            m_runners.remove(id);
            emit runEnded(id, runner->completed());
            runner->deleteLater();
            checkEnd();
        }, Qt::QueuedConnection);
        runner->start();
    }
}

void PlanDaemon::stop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_timer.stop();
    emit log(QStringLiteral("[%1] 正在停止：完成手头的页面，交还计划").arg(m_options.name));
    if (m_worker)
        m_worker->stop();
    for (PlanRunner *r : m_runners.values())
        r->stop();
    checkEnd();
}

void PlanDaemon::checkEnd()
{
    // The daemon ends only when stopping and the worker and every runner are gone; stop and each
    // finished worker or runner call this, so the last of them ends it.
    if (!m_stopping || !m_running || m_worker || !m_runners.isEmpty())
        return;
    m_running = false;
    // The runner's presence is removed so the plans window and other runners stop counting it at
    // once.
    m_store->forgetRunner(m_options.name);
    emit log(QStringLiteral("[%1] 已停止").arg(m_options.name));
    emit finished();
}
