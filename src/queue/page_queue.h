// The page queue in the store: the rules put into it, one row per page, one row per host (an
// origin: scheme, host name and port, as robots.txt and politeness are kept). Any number of
// workers (threads of one program, or processes on several machines sharing one PostgreSQL
// store) claim pages, fetch them outside any transaction and finish them:
// - claim: one short transaction takes the host that has been ready longest (the host table is
//   ordered by the time each host may be asked again, so a claim costs the same however many
//   pages wait), then the first open page of that host in position order; it marks the page
//   leased with the worker's name, a new attempt number and an expiry, and moves the host's
//   next-allowed time on (FOR UPDATE SKIP LOCKED on PostgreSQL; BEGIN IMMEDIATE on SQLite). A
//   host whose slots are full, whose pages wait for a retry or whose robots.txt is being asked
//   for is set aside until it can be used again. A host's requests in flight are counted from
//   its unexpired leases, so the slots of a killed worker come back when its leases run out; a
//   live worker renews its leases while it works on them.
// - finish: one transaction marks the page done only while the worker still holds the lease with
//   the same attempt number (the fence), inserts the article and records its ID. A page may be
//   fetched twice; it is never stored twice.
// robots.txt is fetched once per host (a claim of its own) and kept in the host's row.
#pragma once

#include "common/store_database.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSqlQuery;
class PageQueueStatements;

// The collecting options a rule is queued with.
struct QueueRuleOptions
{
    bool stripHtml = false;
    bool seo = false;
    bool wyc = false;
    QString shuffle = QStringLiteral("none"); // none, paragraph, sentence
    bool images = false; // the pictures of its articles are kept, whichever worker stores them
};

// How a rule is put in again.
struct EnqueueMode
{
    bool again = false;       // its done, failed and skipped pages are queued again
    bool retryFailed = false; // its failed and skipped pages are queued again
    bool replace = false;     // changed markers or options replace the queued ones
    bool checkOnly = false;   // only says what would change; nothing is written
};

struct EnqueueResult
{
    int added = 0;     // pages new to the queue
    int existing = 0;  // pages the rule had already
    int putBack = 0;   // done, failed or skipped pages queued again
    // Not empty when nothing was done: the rule has open pages and its markers or options
    // would change (what would change, in Chinese); EnqueueMode::replace allows it.
    QString change;
};

// How one worker claims.
struct ClaimSettings
{
    QString worker;
    int perHost = 1;                 // requests in flight per host, all workers together
    std::optional<int> intervalMs;   // between request starts on one host; else the rule's
    int leaseMs = 60000;
    // A page whose lease ran out this often (its workers vanished or it is too slow) fails.
    int maxAttempts = 4;
    bool ignoreRobots = false;
    QString userAgent = QStringLiteral("Morvane");
    // Rules this worker leaves to others (it lacks a file they need).
    QStringList skipRules;
};

// A page a claim ended without fetching it (robots.txt), or failed after its leases ran out.
struct EndedPage
{
    QString ruleName;
    QString address;
    int position = 0;
    QString reason;
    bool failed = false; // else skipped
};

// A page (or a host's robots.txt) a worker holds.
struct ClaimedPage
{
    enum class Kind { Page, Robots };
    Kind kind = Kind::Page;
    qint64 id = 0; // the page's row
    QString ruleName;
    QString ruleText;
    QueueRuleOptions options;
    QString address; // the page, or for Robots the robots.txt address
    QString host;
    int position = 0;
    int attempt = 0; // the fence: the attempt number the lease was given with
    QString owner;   // the worker that holds it
    qint64 intervalMs = 0; // between request starts on its host
};

struct ClaimResult
{
    enum class Outcome { Claimed, Wait, Empty, Failed };
    Outcome outcome = Outcome::Failed;
    ClaimedPage page;
    int waitMs = 0; // for Wait: when to try again
    QList<EndedPage> ended; // pages this claim ended on the way, in any outcome but Failed
};

// What robots.txt said for a host, as finishRobots kept it.
struct RobotsOutcome
{
    enum class Kind { Read, Missing, Retry, Unreachable };
    Kind kind = Kind::Read;
    QString reason;  // for Retry and Unreachable
    int retryMs = 0; // for Retry
};

struct RuleCounts
{
    QString rule;
    int queued = 0, leased = 0, done = 0, failed = 0, skipped = 0;
    int retrying = 0; // of queued: waiting for a retry
    int stale = 0;    // of leased: the lease ran out (its worker stopped answering)
    int total() const { return queued + leased + done + failed + skipped; }
    int ended() const { return done + failed + skipped; }
};

struct FailedPage
{
    QString rule;
    QString address;
    int attempts = 0;
    QString reason;
};

// An article whose pictures are to be kept (its rule or the worker that stored it asked for
// them), held by one worker under a lease of its own, so that a worker that dies before they are
// kept leaves them to another: the page that stored it, and the article.
struct PicturesJob
{
    qint64 pageId = 0;
    qint64 articleId = 0;
    QString ruleName;
    QString address; // the article's page: the pictures' Referer and base address
    QString title;
    QString content;
    qint64 intervalMs = 0; // between request starts on a host
    QString owner;
    int attempt = 0; // the fence
};

struct PicturesClaim
{
    bool ok = false; // false: the store failed (errorText)
    std::optional<PicturesJob> job;
    // Articles given up because their workers vanished on them too often: title, reason.
    QList<std::pair<QString, QString>> abandoned;
};

// A host's state as the queue keeps it.
struct HostState
{
    QString host;
    QString robots; // "", ok, missing, fetching, error, unreachable
    QString reason;
    int open = 0;   // pages queued or leased
    qint64 nextInMs = 0; // until the host may be asked again (0: now)
};

// Who holds leases.
struct LeaseHolder
{
    QString worker;
    int pages = 0;
    bool stale = false; // its leases ran out
};

// A rule with open pages and the steps it asks for.
struct OpenRule
{
    QString name;
    bool seo = false;
    bool wyc = false;
};

class PageQueue
{
public:
    explicit PageQueue(const QString &programDir);
    explicit PageQueue(const StoreLocation &location);
    ~PageQueue();
    PageQueue(const PageQueue &) = delete;
    PageQueue &operator=(const PageQueue &) = delete;

    static void registerSchema();
    QString errorText() const { return m_error; }
    StoreEngine engine() const;

    // Puts a rule and its pages in (a rule of the same name is updated: its text, options and
    // interval; pages it has had keep their state). A rule with open pages whose markers or
    // options would change is left as it is (EnqueueResult::change) unless mode.replace.
    // Nothing on failure.
    std::optional<EnqueueResult> enqueue(const QString &ruleName, const QString &ruleText,
                                         const QStringList &pages, int intervalMs,
                                         const QueueRuleOptions &options,
                                         const EnqueueMode &mode = {});

    ClaimResult claim(const ClaimSettings &settings);

    enum class Finish { Done, LostLease, Failed };
    // Stores the article and marks the page done, if the lease still holds; with
    // rememberAddress the rule's harvested addresses keep the page's address in the same
    // transaction (a list rule's article).
    // With pictures the article's pictures are wanted: the page keeps that, leased to the
    // worker that stored it until it finishes them with finishPictures.
    Finish finishStored(const ClaimedPage &page, const QString &title, const QString &content,
                        qint64 *articleId = nullptr, bool rememberAddress = false,
                        bool pictures = false);
    // Marks the page skipped with the reason (markers not found, robots.txt).
    Finish finishSkipped(const ClaimedPage &page, const QString &reason);
    // A fetch that failed: queued again after retryDelaysMs[attempt - 1], or failed with the
    // reason once the delays are used up.
    Finish finishFetchFailed(const ClaimedPage &page, const QString &reason,
                             const QList<int> &retryDelaysMs);
    // Gives a page back unfetched (a worker stopping): queued again, the attempt not counted.
    Finish release(const ClaimedPage &page);
    // Keeps a host's robots.txt (RFC 9309 2.3.1): a 2xx is read (its first 500 KiB); a 4xx or
    // too many redirects allows everything; a 5xx or a failed fetch (status 0, why says why)
    // makes the host wait retryDelaysMs[n] before the next try, and after the last one the
    // host counts as disallowing everything: its pages end skipped with the reason.
    Finish finishRobots(const ClaimedPage &robots, int status, const QByteArray &body,
                        bool tooManyRedirects, const QString &why,
                        const QList<int> &retryDelaysMs, RobotsOutcome *outcome = nullptr);
    // A request start on a host outside a claim (a redirect followed): 0 when it may start now
    // (the host's next start is moved on by intervalMs), else how long to wait. A host the
    // queue does not know may always start. Nothing on a store failure.
    std::optional<qint64> takeStart(const QString &host, qint64 intervalMs);
    // Whether the host's robots.txt, as the queue keeps it, lets settings' crawler fetch address
    // (a page fetched outside a claim: an article's next page). A host whose robots.txt could
    // not be had allows nothing; one the queue does not know allows everything. Nothing on a
    // store failure.
    std::optional<bool> allows(const QString &address, const ClaimSettings &settings);
    // An article whose pictures were wanted and are not kept (nobody took them, or the lease of
    // the worker keeping them ran out), leased to settings' worker in one transaction; each
    // article goes to one worker at a time. One whose leases ran out settings.maxAttempts times
    // is given up.
    PicturesClaim claimPictures(const ClaimSettings &settings);
    // The job's pictures are kept: done, while the lease holds.
    Finish finishPictures(const PicturesJob &job);
    // Gives the job back (its pictures could not be recorded): another claim takes it.
    Finish releasePictures(const PicturesJob &job);
    // Moves the expiry of the pictures' leases held on.
    bool renewPictures(const QList<PicturesJob> &held, int leaseMs);
    // Some article's pictures are wanted or being kept.
    std::optional<bool> picturesLeft();
    // Moves the expiry of the leases held on, so that a slow page stays this worker's; the
    // pages whose lease was lost in the meantime are left alone. False on a store failure.
    bool renew(const QList<ClaimedPage> &held, int leaseMs);

    // Counts per rule (one rule, or all in the order they were queued).
    std::optional<QList<RuleCounts>> counts(const QString &rule = QString());
    // Pages finished done in the last minute.
    int pagesLastMinute();
    std::optional<QList<FailedPage>> failures(const QString &rule = QString());
    std::optional<QList<FailedPage>> skippedPages(const QString &rule = QString());
    // The hosts with open pages or a robots.txt problem, and who holds leases.
    std::optional<QList<HostState>> hosts();
    std::optional<QList<LeaseHolder>> leaseHolders();
    // The rules with pages queued or leased.
    std::optional<QList<OpenRule>> openRules();
    // Removes a rule's pages that are not done (all with all; the rule too then). The number
    // removed; nothing when the rule is not queued (errorText) or on failure.
    std::optional<int> dequeue(const QString &rule, bool all);
    // Puts failed and skipped pages back in the queue (all rules for an empty name); a host
    // whose robots.txt could not be had is asked again.
    std::optional<int> putBackFailed(const QString &rule = QString());
    // No page queued or leased.
    std::optional<bool> drained();

    // A list rule's list pages: queued again when done, failed or skipped (a re-visit); the
    // number put back.
    std::optional<int> requeue(const QString &rule, const QStringList &addresses);
    // Marks a list page done (its article links were queued), with what it gave as the reason.
    Finish finishListPage(const ClaimedPage &page, const QString &note);

    // The store's clock in milliseconds (the server's on PostgreSQL, so that the leases of
    // workers on several machines are measured by one clock).
    static std::optional<qint64> now(QSqlDatabase &db, StoreEngine engine, QString *error);
    // A page's host as robots.txt keys it: scheme, host name (lower case) and port,
    // "http://example.com:80".
    static QString hostOf(const QString &address);

private:
    // Runs work in one transaction with the store's clock; false (errorText) on failure, and
    // the connection is opened afresh by the next call.
    bool run(const std::function<bool(QSqlDatabase &db, qint64 now, QString *error)> &work,
             bool durable = true);
    std::optional<qint64> storeNow(QSqlDatabase &db, QString *error);
    QSqlQuery &statement(QSqlDatabase &db, const QString &sql);
    // Runs a fenced update of the page: sql is "UPDATE ... SET ..." whose placeholders values
    // fills (given the store's clock); with articleId the article is inserted first and its ID
    // bound before them.
    Finish finishWith(const ClaimedPage &page, const QString &sql,
                      const std::function<QVariantList(qint64 now)> &values,
                      const QString &title, const QString &content, qint64 *articleId,
                      const QString &rememberFor = QString());
    std::optional<QList<FailedPage>> endedPages(const QString &state, const QString &rule);
    // Runs a fenced update of a pictures job: sql is "UPDATE ... SET ...".
    Finish endPictures(const PicturesJob &job, const QString &sql);

    std::unique_ptr<PageQueueStatements> m_statements;
    std::optional<qint64> m_clockBase;
    qint64 m_clockGeneration = -1;
    QElapsedTimer m_clock;
    std::unique_ptr<StoreDatabase> m_store;
    QString m_error;
};
