// One run of a plan.
#include "plans/plan_runner.h"

#include "common/http.h"
#include "common/random.h"
#include "plans/plan_steps.h"
#include "publishing/publish_run.h"
#include "publishing/publish_sites.h"
#include "queue/queue_worker.h"

#include <QDate>

namespace {
// This cap only limits what is stored in the run record; every reason is still logged through
// say().
constexpr int MaxReasons = 20;
}

PlanRunner::PlanRunner(const QString &programDir, HttpClient &http, const PlanRun &run,
                       const PlanRunnerOptions &options, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_http(http), m_run(run), m_options(options),
      m_store(programDir)
{
    // The lease is renewed at a third of its length, with a floor of 200 ms; a 60000 ms lease is
    // renewed every 20000 ms.
    m_renew.setInterval(qMax(200, m_options.leaseMs / 3));
    connect(&m_renew, &QTimer::timeout, this, &PlanRunner::renew);
    m_poll.setInterval(m_options.pollMs);
    connect(&m_poll, &QTimer::timeout, this, &PlanRunner::pollWork);
}

// The worker and the publish run are disconnected before they are destroyed, so none of their
// signals or lambdas reach this runner while it is going away.
PlanRunner::~PlanRunner()
{
    if (m_worker)
        m_worker->disconnect(this);
    if (m_publish)
        m_publish->disconnect(this);
}

void PlanRunner::say(const QString &message)
{
    emit log(QStringLiteral("计划 ") + m_run.planName + QStringLiteral("：") + message);
}

void PlanRunner::reason(const QString &text)
{
    say(text);
    if (m_run.reasons.size() < MaxReasons)
        m_run.reasons << QString(text).replace(u'\n', u' ');
}

// Returns false only when the lease was lost, and then abandon() has already run. Any other
// failure is logged and returns true.
bool PlanRunner::save()
{
    bool lost = false;
    if (m_store.save(m_run, &lost))
        return true;
    if (lost) {
        abandon();
        return false;
    }
    say(QStringLiteral("无法写入运行记录：") + m_store.errorText());
    return true; // the store may come back; the run goes on and tries again at its next step
}

// The plan is read by name. When it is missing because of a store error, the run is given back;
// when the plan was deleted, nothing is written. m_stopping is still false here, so endHere
// releases nothing itself.
void PlanRunner::start()
{
    const std::optional<Plan> plan = m_store.plan(m_run.planName);
    if (!plan) {
        say(m_store.errorText().isEmpty() ? QStringLiteral("计划已删除")
                                          : QStringLiteral("无法读取计划：") + m_store.errorText());
        // Given back (a store that failed) or gone with its plan: nothing to write.
        if (!m_store.errorText().isEmpty())
            m_store.release(m_run);
        endHere();
        return;
    }
    m_plan = *plan;
    say(m_run.attempt > 1 ? QStringLiteral("接手运行（第 %1 步）").arg(m_run.step + 1)
                          : QStringLiteral("开始运行"));
    m_renew.start();
    advance();
}

// The work is chosen by the recorded step, so a run taken over resumes where it was left. Any step
// past Publish finishes the run.
void PlanRunner::advance()
{
    if (m_done)
        return;
    if (m_stopping) {
        endHere();
        return;
    }
    switch (m_run.step) {
    case PlanRun::Enqueue:
        enqueueStep();
        return;
    case PlanRun::Work:
        workStep();
        return;
    case PlanRun::Publish:
        publishStep();
        return;
    default:
        finishRun();
        return;
    }
}

// The queue totals are recorded before enqueueing, so the later differences count only this run's
// pages. If the totals cannot be read, the base values keep what the run already held.
void PlanRunner::enqueueStep()
{
    // What the queue held before, so that what this run stores can be told apart.
    QString error;
    if (const std::optional<PlanSteps::Totals> t = PlanSteps::totals(m_programDir, m_plan.ruleNames(), &error)) {
        m_run.baseDone = t->done;
        m_run.baseSkipped = t->skipped;
        m_run.baseFailed = t->failed;
    } else {
        reason(QStringLiteral("无法读取队列：") + error);
    }
    QStringList reasons;
    m_run.added = PlanSteps::enqueue(m_programDir, m_plan, reasons);
    for (const QString &r : std::as_const(reasons))
        reason(r);
    say(QStringLiteral("%1 页已加入队列").arg(m_run.added));
    // The step moves to Work and is saved before any work starts, so a runner that takes over does
    // not enqueue the pages a second time.
    m_run.step = PlanRun::Work;
    if (save())
        advance();
}

// With ownWorker, this creates a worker for the run; otherwise it only polls while the daemons'
// workers handle the pages. The worker's finished() is queued and routes by state: to endHere when
// stopping, to advance once the step has moved on, and otherwise to a retry after 1 s.
void PlanRunner::workStep()
{
    if (m_options.ownWorker && !m_worker) {
        WorkerOptions w;
        w.concurrency = m_options.concurrency;
        w.fallback = m_plan.collect.fallback;
        w.images = m_plan.collect.images;
        w.claim.worker = m_options.owner;
        w.claim.leaseMs = m_options.leaseMs;
        m_worker = std::make_unique<QueueWorker>(m_programDir, m_http, w);
        connect(m_worker.get(), &QueueWorker::log, this, &PlanRunner::log);
        connect(m_worker.get(), &QueueWorker::finished, this, [this] {
            if (!m_worker->failureText().isEmpty())
                reason(m_worker->failureText());
            // release() nulls m_worker before deletion, because endHere and endWork test it to
            // decide whether to wait.
            m_worker.release()->deleteLater();
            if (m_stopping)
                endHere();
            else if (m_run.step != PlanRun::Work)
                advance();
            else // stopped on its own (the store was away): a new one after a pause
                QTimer::singleShot(1000, this, [this] {
                    if (!m_done && !m_stopping && m_run.step == PlanRun::Work)
                        workStep();
                });
        }, Qt::QueuedConnection);
        m_worker->start();
    }
    // Polling runs whether or not this run has its own worker.
    m_poll.start();
}

// Waits until no page of the plan's rules is open, then records the differences from the base
// values, clamped at 0. For example, baseDone 10 with done now 17 gives stored 7.
void PlanRunner::pollWork()
{
    QString error;
    const std::optional<PlanSteps::Totals> t = PlanSteps::totals(m_programDir, m_plan.ruleNames(), &error);
    if (!t)
        return; // the store may come back; the lease keeps the run ours meanwhile
    if (t->open > 0)
        return;
    m_poll.stop();
    m_run.stored = qMax(0, t->done - m_run.baseDone);
    m_run.skipped = qMax(0, t->skipped - m_run.baseSkipped);
    m_run.failed = qMax(0, t->failed - m_run.baseFailed);
    if (m_run.failed > 0) {
        for (const QString &f : PlanSteps::failures(m_programDir, m_plan.ruleNames(), m_run.failed))
            reason(f);
    }
    say(QStringLiteral("采集完成：成功 %1 篇，跳过 %2 页，失败 %3 页")
            .arg(m_run.stored).arg(m_run.skipped).arg(m_run.failed));
    // The Publish step is saved before the worker is stopped. If the lease was lost, save has
    // already called abandon, which stops the worker.
    m_run.step = PlanRun::Publish;
    if (!save())
        return;
    endWork();
}

// With a worker, its finished() handler calls advance, because the step is no longer Work.
void PlanRunner::endWork()
{
    if (m_worker) {
        m_worker->stop(); // advances from its finished()
        return;
    }
    advance();
}

// With no site set, the run finishes without publishing. basePosted below 0 means no base has been
// taken yet; it is taken once and saved, so a run that is taken over counts its posts from the
// same base.
void PlanRunner::publishStep()
{
    const PlanPublish &p = m_plan.publish;
    m_run.publishes = !p.site.isEmpty();
    if (p.site.isEmpty()) {
        finishRun();
        return;
    }
    QList<PublishSite> sites;
    QString error;
    std::optional<PublishSite> site;
    if (PublishSites::load(m_programDir, sites, &error))
        site = PublishSites::find(sites, p.site);
    else
        error = QStringLiteral("无法读取 publish.ini：") + error;
    if (!site) {
        reason(error.isEmpty() ? QStringLiteral("publish.ini 中没有网站：") + p.site : error);
        finishRun();
        return;
    }
    if (m_run.basePosted < 0) {
        m_run.basePosted = PlanSteps::postsMade(m_programDir, m_plan.ruleNames(), p.site, &error);
        if (m_run.basePosted < 0) {
            reason(QStringLiteral("无法读取发布记录：") + error);
            finishRun();
            return;
        }
        if (!save())
            return;
    }
    QList<PlannedPost> posts;
    if (!PlanSteps::postsToMake(m_programDir, m_plan.ruleNames(), p.site, posts, &error)) {
        reason(error);
        finishRun();
        return;
    }
    PublishOptions options;
    // Any status other than draft or future publishes immediately.
    options.status = p.status == u"draft"    ? PostStatus::Draft
                     : p.status == u"future" ? PostStatus::Future
                                             : PostStatus::Publish;
    options.category = p.category;
    options.tags = p.tags;
    Schedule schedule;
    schedule.perDay = p.perDay;
    schedule.fromHour = p.fromHour;
    schedule.toHour = p.toHour;
    schedule.start = QDate::currentDate();
    SeededRandom random;
    PublishPlan::assignTimes(posts, options.status, schedule, random);
    say(QStringLiteral("发布到 %1：%2 篇").arg(p.site).arg(posts.size()));
    m_publish = std::make_unique<PublishRun>(m_http, m_programDir, *site);
    connect(m_publish.get(), &PublishRun::message, this, [this](const QString &m) { say(m); });
    connect(m_publish.get(), &PublishRun::posted, this, [this](qint64 id, const QString &url) {
        say(QStringLiteral("已发布 %1 %2").arg(id).arg(url));
    });
    connect(m_publish.get(), &PublishRun::postFailed, this, [this](qint64 id, const QString &why) {
        reason(QStringLiteral("文章 %1 发布失败：").arg(id) + why);
    });
    // Queued, so that onPublished runs after PublishRun has returned from emitting finished, and
    // the deleteLater there is not deleting it mid-emit.
    connect(m_publish.get(), &PublishRun::finished, this, &PlanRunner::onPublished,
            Qt::QueuedConnection);
    m_publish->start(posts, options);
}

// If the run was stopped and the publish run reports that it stopped, the run is given back at the
// Publish step. Otherwise posted is the store's count minus the base, for example 12 - 5 = 7. If
// the count cannot be read, PublishRun's own tally is used instead.
void PlanRunner::onPublished()
{
    const PublishSummary summary = m_publish->summary();
    m_publish.release()->deleteLater();
    if (m_done)
        return;
    if (m_stopping && summary.stopped) {
        endHere();
        return;
    }
    if (!summary.fatal.isEmpty())
        reason(summary.fatal);
    QString error;
    const int made = PlanSteps::postsMade(m_programDir, m_plan.ruleNames(), m_plan.publish.site, &error);
    m_run.posted = made < 0 ? summary.posted : qMax(0, made - qMax(0, m_run.basePosted));
    m_run.postFailed = summary.failed;
    finishRun();
}

// A lost lease abandons the run. Any other write failure releases the run, so another runner can
// finish it from the recorded step.
void PlanRunner::finishRun()
{
    if (m_done)
        return;
    bool lost = false;
    if (!m_store.finish(m_run, &lost)) {
        if (lost) {
            abandon();
            return;
        }
        say(QStringLiteral("无法写入运行记录：") + m_store.errorText());
        m_store.release(m_run);
        endHere();
        return;
    }
    m_completed = true;
    say(QStringLiteral("运行结束：") + m_run.resultWords());
    endHere();
}

// A renewal that fails without losing the lease is ignored, and the next tick tries again.
void PlanRunner::renew()
{
    if (m_done)
        return;
    bool lost = false;
    if (!m_store.renew(m_run, m_options.leaseMs, &lost) && lost)
        abandon();
}

// Clearing owner makes endHere skip both the save and the release. m_stopping sends the finished()
// of the worker or publish run back to endHere.
void PlanRunner::abandon()
{
    if (m_done)
        return;
    say(QStringLiteral("租约已失效，运行交给了别的进程"));
    m_stopping = true;
    m_renew.stop();
    m_poll.stop();
    m_run.owner.clear(); // nothing more is written under the old lease
    if (m_worker) {
        m_worker->stop();
        return;
    }
    if (m_publish) {
        m_publish->stop();
        return;
    }
    endHere();
}

// Repeated calls do nothing. m_renew keeps running, so the lease stays held until the worker or
// publish run finishes and endHere gives it back.
void PlanRunner::stop()
{
    if (m_done || m_stopping)
        return;
    m_stopping = true;
    m_poll.stop();
    if (m_worker) {
        m_worker->stop();
        return;
    }
    if (m_publish) {
        m_publish->stop();
        return;
    }
    endHere();
}

// Waits while a worker or publish run is still alive. The run is saved and released only when it
// is stopping, is not completed, and still has an owner; a lost lease or a finished run skips
// this.
void PlanRunner::endHere()
{
    if (m_done)
        return;
    if (m_worker || m_publish)
        return; // their finished() comes back here
    m_done = true;
    m_renew.stop();
    m_poll.stop();
    if (m_stopping && !m_completed && !m_run.owner.isEmpty()) {
        m_store.save(m_run);
        m_store.release(m_run);
        say(QStringLiteral("已交还运行（第 %1 步）").arg(m_run.step + 1));
    }
    emit finished();
}
