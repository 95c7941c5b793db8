// Plans and their runs, kept in the store (either engine) so that every machine sharing it sees
// them: the table plans (name, rules with their text, collecting and publishing options, the
// schedule, active or paused, when it is due next), plan_runs (one row per run: start, end, the
// step it reached, per step what was added, stored, skipped, failed and posted, the reasons of
// failures) and plan_runners (who runs plans: daemons and open programs, with their last sign
// of life).
//
// A run is leased like a queue page: one runner holds it (owner, attempt number, expiry) and
// renews the lease while it works; every write of the run is fenced by owner and attempt, so a
// runner that was paused or cut off past its lease cannot write any more. A runner that died
// loses the run when the lease expires and the next claim takes it over where it stood. At most
// one run per plan is open (a unique index on both engines), so a plan due while it runs is not
// started again; when it is claimed, its next time moves past now, so missed times give one run.
#pragma once

#include "common/store_database.h"
#include "plans/plan_schedule.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct PlanRule
{
    QString name;
    QString text; // the rule file's text when the plan was made (used where the file is gone)
};

struct PlanCollect
{
    bool stripHtml = false;
    bool seo = false;
    bool wyc = false;
    QString shuffle = QStringLiteral("none");
    bool fallback = false;
    bool images = false; // the stored articles' pictures are kept
};

struct PlanPublish
{
    QString site; // a section of publish.ini; empty: the plan does not publish
    QString status = QStringLiteral("publish"); // publish, draft, future
    QString category;
    QStringList tags;
    int perDay = 5;
    int fromHour = 8;
    int toHour = 22;
};

struct Plan
{
    qint64 id = 0;
    QString name;
    QList<PlanRule> rules;
    PlanCollect collect;
    PlanSchedule schedule;
    PlanPublish publish;
    bool active = true;
    qint64 nextAt = 0;   // when it is due next (store clock, ms)
    qint64 createdAt = 0;

    QStringList ruleNames() const;
};

struct PlanRun
{
    enum Step { Enqueue = 0, Work = 1, Publish = 2, Done = 3 };
    qint64 id = 0;
    qint64 planId = 0;
    QString planName;
    qint64 startedAt = 0;
    qint64 endedAt = 0; // 0 while open
    int step = Enqueue;
    int attempt = 0;    // the fence: a takeover makes it one more
    QString owner;
    qint64 leaseUntil = 0;
    // What the run did.
    int added = 0, stored = 0, skipped = 0, failed = 0, posted = 0, postFailed = 0;
    // The queue's and the site's counts before the run began (to count what it did).
    int baseDone = 0, baseSkipped = 0, baseFailed = 0, basePosted = -1;
    QStringList reasons;
    bool publishes = false; // the plan had a site when the run was recorded

    bool isOpen() const { return endedAt == 0; }
    // "成功 12 篇，发布 12 篇，失败 1 页"
    QString resultWords() const;
};

struct RunnerPresence
{
    QString name;
    QString kind; // "daemon" or "app"
    qint64 seenAt = 0;
};

class PlanStore
{
public:
    explicit PlanStore(const QString &programDir);
    explicit PlanStore(const StoreLocation &location);
    ~PlanStore();
    PlanStore(const PlanStore &) = delete;
    PlanStore &operator=(const PlanStore &) = delete;

    static void registerSchema();
    QString errorText() const { return m_error; }

    // The store's clock (the server's on PostgreSQL).
    std::optional<qint64> now();

    // A new plan, due at once (nextAt 0) or at its nextAt. False when the name is taken
    // (nameTaken) or on failure.
    bool add(Plan plan, bool *nameTaken = nullptr);
    // Replaces a plan's rules, options and schedule (by id); its next time is computed anew.
    bool update(const Plan &plan);
    std::optional<QList<Plan>> plans();
    // The plan of that name; nothing when there is none (errorText empty) or on failure.
    std::optional<Plan> plan(const QString &name);
    // Pauses or resumes; false when there is no such plan (errorText says so) or on failure.
    bool setActive(const QString &name, bool active);
    // Makes an active plan due now: the next runner that looks runs it. False when there is no
    // such plan or it is paused (errorText says which) or on failure.
    bool runSoon(const QString &name);
    // Removes the plan and its runs (articles and posts stay).
    bool remove(const QString &name);

    // The newest runs of a plan, newest first.
    std::optional<QList<PlanRun>> runs(const QString &planName, int limit = 20);
    // The newest run of every plan, by plan id.
    std::optional<QHash<qint64, PlanRun>> lastRuns();

    // Takes a run to work on: an open run whose lease expired (taken over where it stood), else a
    // new run of the plan due longest (active, due, no open run). Nothing when there is none
    // (errorText empty) or on failure.
    std::optional<PlanRun> claim(const QString &owner, int leaseMs);
    // A run of that plan now, whatever its schedule (plan run); nothing when it has an open run
    // (errorText says so) or on failure.
    std::optional<PlanRun> startNow(const QString &planName, const QString &owner, int leaseMs);
    // Keeps the lease; false when it was lost (lost set) or on failure.
    bool renew(PlanRun &run, int leaseMs, bool *lost = nullptr);
    // Writes the run's step and counts (fenced).
    bool save(const PlanRun &run, bool *lost = nullptr);
    // Ends the run (fenced) and moves the plan's next time past now when it fell due meanwhile.
    bool finish(PlanRun &run, bool *lost = nullptr);
    // Gives the run back (fenced): the next claim takes it over at once.
    bool release(const PlanRun &run);

    // A runner's sign of life.
    bool heartbeat(const QString &name, const QString &kind);
    bool forgetRunner(const QString &name);
    // Runners seen within the last withinMs.
    std::optional<QList<RunnerPresence>> runners(qint64 withinMs);

private:
    bool run(const std::function<bool(QSqlDatabase &db, qint64 now, QString *error)> &work);
    bool fenced(const PlanRun &run, const QString &sql, const QVariantList &values, bool *lost);
    std::optional<PlanRun> newRun(QSqlDatabase &db, qint64 now, qint64 planId,
                                  const QString &owner, int leaseMs, QString *error);

    std::unique_ptr<StoreDatabase> m_store;
    QString m_error;
};
