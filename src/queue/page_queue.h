// The page queue in the store: the rules put into it, one row per page, one row per host. Any
// number of workers (threads of one program, or processes on several machines sharing one
// PostgreSQL store) claim pages, fetch them outside any transaction and finish them:
// - claim: one short transaction takes the first queued page (or one whose lease expired) in
//   position order whose host is free, marks it leased with the worker's name, a new attempt
//   number and an expiry, and moves the host's next-allowed time on (FOR UPDATE SKIP LOCKED on
//   PostgreSQL; BEGIN IMMEDIATE on SQLite). A host's requests in flight are counted from its
//   unexpired leases, so the slots of a killed worker come back when its leases run out.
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

class QSqlQuery;
class PageQueueStatements;

// The collecting options a rule is queued with.
struct QueueRuleOptions
{
    bool stripHtml = false;
    bool seo = false;
    bool wyc = false;
    QString shuffle = QStringLiteral("none"); // none, paragraph, sentence
};

struct EnqueueResult
{
    int added = 0;     // pages new to the queue
    int existing = 0;  // pages the rule had already
    int putBack = 0;   // done or failed pages queued again (--again)
};

// How one worker claims.
struct ClaimSettings
{
    QString worker;
    int perHost = 1;                 // requests in flight per host, all workers together
    std::optional<int> intervalMs;   // between request starts on one host; else the rule's
    int leaseMs = 60000;
    bool ignoreRobots = false;
    QString userAgent = QStringLiteral("Morvane");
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
};

struct RuleCounts
{
    QString rule;
    int queued = 0, leased = 0, done = 0, failed = 0, skipped = 0;
    int total() const { return queued + leased + done + failed + skipped; }
};

struct FailedPage
{
    QString rule;
    QString address;
    int attempts = 0;
    QString reason;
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
    // interval; pages it has had keep their state). With again, its done and failed pages are
    // queued again. Nothing on failure.
    std::optional<EnqueueResult> enqueue(const QString &ruleName, const QString &ruleText,
                                         const QStringList &pages, int intervalMs,
                                         const QueueRuleOptions &options, bool again);

    ClaimResult claim(const ClaimSettings &settings);

    enum class Finish { Done, LostLease, Failed };
    // Stores the article and marks the page done, if the lease still holds.
    Finish finishStored(const ClaimedPage &page, const QString &title, const QString &content,
                        qint64 *articleId = nullptr);
    // Marks the page skipped with the reason (markers not found, robots.txt).
    Finish finishSkipped(const ClaimedPage &page, const QString &reason);
    // A fetch that failed: queued again after retryDelaysMs[attempt - 1], or failed with the
    // reason once the delays are used up.
    Finish finishFetchFailed(const ClaimedPage &page, const QString &reason,
                             const QList<int> &retryDelaysMs);
    // Gives a page back unfetched (a worker stopping): queued again, the attempt not counted.
    Finish release(const ClaimedPage &page);
    // Keeps a host's robots.txt: status 0 for a network failure. A 4xx allows everything,
    // a 5xx or a failure makes the host wait retryMs before robots.txt is asked for again.
    Finish finishRobots(const ClaimedPage &robots, int status, const QByteArray &body,
                        int retryMs = 60000);

    // Counts per rule (one rule, or all in the order they were queued).
    std::optional<QList<RuleCounts>> counts(const QString &rule = QString());
    // Pages finished done in the last minute.
    int pagesLastMinute();
    std::optional<QList<FailedPage>> failures(const QString &rule = QString());
    // Removes a rule's pages that are not done (all with all; the rule too then). The number
    // removed; nothing when the rule is not queued (errorText) or on failure.
    std::optional<int> dequeue(const QString &rule, bool all);
    // Puts failed (and skipped, with skippedToo) pages back in the queue; all rules for an
    // empty name.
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
    // A page's host as common crawlers key it: the address's host name, lower case.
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
                      const QString &title, const QString &content, qint64 *articleId);

    std::unique_ptr<PageQueueStatements> m_statements;
    std::optional<qint64> m_clockBase;
    qint64 m_clockGeneration = -1;
    QElapsedTimer m_clock;
    std::unique_ptr<StoreDatabase> m_store;
    QString m_error;
};
