// The record of every post made to the user's sites, kept in the article store (either engine)
// as a versioned table of its own, publish_posts (article, site, the post's id and address on
// the site, status, time). It makes each post
// happen once: the record is written as pending in its own committed transaction before the post
// is made, and completed after; a pending record found later is checked against the site.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

class QSqlDatabase;

#include <memory>
#include <optional>

class StoreDatabase;

struct PostRecord
{
    enum class State { Pending, Complete };
    qint64 articleId = 0;
    QString site;
    QString postId;
    QString url;
    State state = State::Pending;
    QDateTime time;      // UTC
    QDateTime scheduled; // UTC; valid for a post scheduled for later
};

// Who holds a site: one publishing run per site at a time, across processes and machines.
struct SiteLease
{
    QString owner; // unique per run
    QString host;
    qint64 pid = 0;
    qint64 untilMs = 0; // ms since the epoch
};

class PublishLedger
{
public:
    explicit PublishLedger(const QString &programDir);
    ~PublishLedger();
    PublishLedger(const PublishLedger &) = delete;
    PublishLedger &operator=(const PublishLedger &) = delete;

    QString errorText() const { return m_error; }

    enum class Claim { Claimed, Exists, Failed };
    // Writes the pending record for the pair, committed before it returns. Exists when the pair
    // has a record already (pending or complete): the article must not be posted again.
    Claim markPending(qint64 articleId, const QString &site,
                      const QDateTime &scheduled = QDateTime());
    // Completes the pair's record with the post's id and address.
    bool complete(qint64 articleId, const QString &site, const QString &postId, const QString &url);
    // Removes a pending record: the post is known not to have been made. Complete records stay.
    bool release(qint64 articleId, const QString &site);

    std::optional<PostRecord> record(qint64 articleId, const QString &site);
    // Every record of a site, by article id; nothing (ok false) on failure.
    QList<PostRecord> records(const QString &site, bool *ok = nullptr);
    // Article ids with a pending record on the site.
    QList<qint64> pending(const QString &site, bool *ok = nullptr);
    // Article ids with any record on the site.
    QSet<qint64> recorded(const QString &site, bool *ok = nullptr);

    // The scheduled times (UTC) of the site's posts that are still to appear (after now).
    QList<QDateTime> scheduledAfter(const QString &site, const QDateTime &now, bool *ok = nullptr);

    enum class LeaseResult { Taken, Busy, Failed };
    // Takes the site for lease.owner until now + ms: when nobody holds it, the holder's lease
    // ran out, the owner already holds it, or the holder is a process of this host that no
    // longer lives. Busy fills *holder.
    LeaseResult takeLease(const QString &site, const SiteLease &lease, qint64 ms,
                          SiteLease *holder = nullptr);
    // Extends the owner's lease to now + ms; false when the owner no longer holds it.
    bool renewLease(const QString &site, const QString &owner, qint64 ms);
    bool releaseLease(const QString &site, const QString &owner);

    static QString tableName();

    // Registers the table's migrations with the store (done by every ledger; idempotent).
    static void registerSchema();

private:
    QSqlDatabase *open();

    std::unique_ptr<StoreDatabase> m_store;
    QString m_error;
};
