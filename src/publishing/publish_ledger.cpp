// The record of posts made, in the article store.
#include "publishing/publish_ledger.h"

#include "common/store_database.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <signal.h>

namespace {

const QString Pending = QStringLiteral("pending");
const QString Complete = QStringLiteral("complete");
// recordOf reads these columns by position, 0 to 6, so the order here must match it.
const QString Columns = QStringLiteral("article_id, site, post_id, url, status, time, scheduled");

PostRecord recordOf(const QSqlQuery &q)
{
    PostRecord r;
    r.articleId = q.value(0).toLongLong();
    r.site = q.value(1).toString();
    r.postId = q.value(2).toString();
    r.url = q.value(3).toString();
    // Any status other than "complete" reads as Pending.
    r.state = q.value(4).toString() == Complete ? PostRecord::State::Complete
                                                : PostRecord::State::Pending;
    r.time = QDateTime::fromString(q.value(5).toString(), Qt::ISODate);
    // A NULL or empty scheduled column leaves scheduled invalid, which is what scheduledAfter and
    // callers test for.
    if (!q.value(6).isNull() && !q.value(6).toString().isEmpty())
        r.scheduled = QDateTime::fromString(q.value(6).toString(), Qt::ISODate);
    return r;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

bool processAlive(qint64 pid)
{
    // A pid of zero or less counts as alive, so such a holder is never taken over. kill with 0 or
    // a negative pid would address process groups instead of one process.
    if (pid <= 0)
        return true;
    // Signal 0 sends nothing and only tests whether the process exists. EPERM means it exists but
    // belongs to another user, so it counts as alive too.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

PublishLedger::PublishLedger(const QString &programDir)
    : m_store(std::make_unique<StoreDatabase>(programDir))
{
    // Every ledger registers the schema again; the header calls this idempotent.
    registerSchema();
}

PublishLedger::~PublishLedger() = default;

QString PublishLedger::tableName()
{
    return QStringLiteral("publish_posts");
}

void PublishLedger::registerSchema()
{
    // For each version, two lists of statements are given that differ only in INTEGER versus
    // BIGINT column types. Version 2 adds the scheduled column and the lease table.
    StoreDatabase::registerSchema(
        QStringLiteral("publishing"),
        {StoreMigration::statements(
            1,
            {QStringLiteral("CREATE TABLE IF NOT EXISTS publish_posts ("
                            "article_id INTEGER NOT NULL, site TEXT NOT NULL, "
                            "post_id TEXT NOT NULL DEFAULT '', url TEXT NOT NULL DEFAULT '', "
                            "status TEXT NOT NULL, time TEXT NOT NULL, "
                            "PRIMARY KEY (article_id, site))")},
            {QStringLiteral("CREATE TABLE IF NOT EXISTS publish_posts ("
                            "article_id BIGINT NOT NULL, site TEXT NOT NULL, "
                            "post_id TEXT NOT NULL DEFAULT '', url TEXT NOT NULL DEFAULT '', "
                            "status TEXT NOT NULL, time TEXT NOT NULL, "
                            "PRIMARY KEY (article_id, site))")}),
         // The scheduled time of a post, and the lease that keeps one run per site.
         StoreMigration::statements(
             2,
             {QStringLiteral("ALTER TABLE publish_posts ADD COLUMN scheduled TEXT"),
              QStringLiteral("CREATE TABLE publish_leases (site TEXT PRIMARY KEY, "
                             "owner TEXT NOT NULL, host TEXT NOT NULL, pid INTEGER NOT NULL, "
                             "until_ms INTEGER NOT NULL)")},
             {QStringLiteral("ALTER TABLE publish_posts ADD COLUMN scheduled TEXT"),
              QStringLiteral("CREATE TABLE publish_leases (site TEXT PRIMARY KEY, "
                             "owner TEXT NOT NULL, host TEXT NOT NULL, pid BIGINT NOT NULL, "
                             "until_ms BIGINT NOT NULL)")})});
}

QSqlDatabase *PublishLedger::open()
{
    QSqlDatabase *db = m_store->db();
    // A null connection leaves the store's error text in m_error for errorText().
    if (!db)
        m_error = m_store->errorText();
    return db;
}

PublishLedger::Claim PublishLedger::markPending(qint64 articleId, const QString &site,
                                                const QDateTime &scheduled)
{
    if (!open())
        return Claim::Failed;
    const StoreEngine engine = m_store->engine();
    bool inserted = false;
    // The insert runs in its own transaction and is committed before the method returns, so the
    // claim is on disk before any post is attempted.
    const bool ok = m_store->transaction([&](QSqlDatabase &db, QString *error) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO publish_posts (article_id, site, status, time, "
                                 "scheduled) VALUES (?, ?, ?, ?, ?) "
                                 "ON CONFLICT (article_id, site) DO NOTHING"));
        q.addBindValue(articleId);
        q.addBindValue(StoreDatabase::text(site, engine));
        q.addBindValue(Pending);
        q.addBindValue(nowText());
        q.addBindValue(scheduled.isValid() ? QVariant(scheduled.toUTC().toString(Qt::ISODate))
                                           : QVariant(QMetaType(QMetaType::QString)));
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        inserted = q.numRowsAffected() == 1;
        return true;
    });
    if (!ok) {
        m_error = m_store->errorText();
        // After a failed query the store's connection is dropped, as in every method of this
        // ledger that fails on a query.
        m_store->drop();
        return Claim::Failed;
    }
    return inserted ? Claim::Claimed : Claim::Exists;
}

bool PublishLedger::complete(qint64 articleId, const QString &site, const QString &postId,
                             const QString &url)
{
    QSqlDatabase *db = open();
    if (!db)
        return false;
    const StoreEngine engine = m_store->engine();
    QSqlQuery q(*db);
    // The update does not look at the status, so a record that is already complete is overwritten
    // with the new id, address and time.
    q.prepare(QStringLiteral("UPDATE publish_posts SET status = ?, post_id = ?, url = ?, time = ? "
                             "WHERE article_id = ? AND site = ?"));
    q.addBindValue(Complete);
    q.addBindValue(StoreDatabase::text(postId, engine));
    q.addBindValue(StoreDatabase::text(url, engine));
    q.addBindValue(nowText());
    q.addBindValue(articleId);
    q.addBindValue(StoreDatabase::text(site, engine));
    // Zero affected rows means the pair had no record. The driver gives no error text for that
    // case, so a fixed message is used instead.
    if (!q.exec() || q.numRowsAffected() != 1) {
        m_error = q.lastError().isValid() && !q.lastError().text().trimmed().isEmpty()
                      ? q.lastError().text()
                      : QStringLiteral("没有这条发布记录");
        m_store->drop();
        return false;
    }
    return true;
}

bool PublishLedger::release(qint64 articleId, const QString &site)
{
    QSqlDatabase *db = open();
    if (!db)
        return false;
    QSqlQuery q(*db);
    // Only a pending row is deleted. Releasing a complete record or a pair with no record still
    // returns true.
    q.prepare(QStringLiteral("DELETE FROM publish_posts WHERE article_id = ? AND site = ? AND status = ?"));
    q.addBindValue(articleId);
    q.addBindValue(StoreDatabase::text(site, m_store->engine()));
    q.addBindValue(Pending);
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_store->drop();
        return false;
    }
    return true;
}

std::optional<PostRecord> PublishLedger::record(qint64 articleId, const QString &site)
{
    QSqlDatabase *db = open();
    if (!db)
        return std::nullopt;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT ") + Columns
              + QStringLiteral(" FROM publish_posts WHERE article_id = ? AND site = ?"));
    q.addBindValue(articleId);
    q.addBindValue(StoreDatabase::text(site, m_store->engine()));
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_store->drop();
        return std::nullopt;
    }
    // No row also gives nullopt, so callers cannot tell a missing record from a failed read by the
    // return value alone.
    if (!q.next())
        return std::nullopt;
    return recordOf(q);
}

QList<PostRecord> PublishLedger::records(const QString &site, bool *ok)
{
    QList<PostRecord> out;
    if (ok)
        *ok = false;
    QSqlDatabase *db = open();
    if (!db)
        return out;
    QSqlQuery q(*db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ") + Columns
              + QStringLiteral(" FROM publish_posts WHERE site = ? ORDER BY article_id"));
    q.addBindValue(StoreDatabase::text(site, m_store->engine()));
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_store->drop();
        return out;
    }
    while (q.next())
        out.append(recordOf(q));
    if (ok)
        *ok = true;
    return out;
}

QList<qint64> PublishLedger::pending(const QString &site, bool *ok)
{
    QList<qint64> ids;
    // ok is passed straight through. On a failed read the list is empty and ok is false.
    for (const PostRecord &r : records(site, ok)) {
        if (r.state == PostRecord::State::Pending)
            ids.append(r.articleId);
    }
    return ids;
}

QSet<qint64> PublishLedger::recorded(const QString &site, bool *ok)
{
    QSet<qint64> ids;
    for (const PostRecord &r : records(site, ok))
        ids.insert(r.articleId);
    return ids;
}

QList<QDateTime> PublishLedger::scheduledAfter(const QString &site, const QDateTime &now, bool *ok)
{
    QList<QDateTime> out;
    bool read = false;
    for (const PostRecord &r : records(site, &read)) {
        // Only times strictly after now are kept. The list follows article id order, not time
        // order.
        if (r.scheduled.isValid() && r.scheduled > now)
            out.append(r.scheduled);
    }
    if (ok)
        *ok = read;
    return out;
}

PublishLedger::LeaseResult PublishLedger::takeLease(const QString &site, const SiteLease &lease,
                                                    qint64 ms, SiteLease *holder)
{
    if (!open())
        return LeaseResult::Failed;
    const StoreEngine engine = m_store->engine();
    bool taken = false;
    SiteLease current;
    // All of the lease decision runs inside one transaction: the current holder is read first,
    // then a single upsert decides.
    const bool ok = m_store->transaction([&](QSqlDatabase &db, QString *error) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT owner, host, pid, until_ms FROM publish_leases "
                                 "WHERE site = ?"));
        q.addBindValue(StoreDatabase::text(site, engine));
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        QString deadOwner; // a holder on this host whose process is gone
        if (q.next()) {
            current = {q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                       q.value(3).toLongLong()};
            // A pid means something only on its own host, so only holders on the caller's host can
            // be found dead. The caller's own earlier lease is excluded, since it renews anyway.
            if (current.host == lease.host && current.owner != lease.owner
                && !processAlive(current.pid))
                deadOwner = current.owner;
        }
        // The read is finished before the write on the same connection.
        q.finish();
        // One statement decides, so that two runs racing for a free site cannot both win.
        QSqlQuery take(db);
        // An existing row is replaced only if its lease ran out (until_ms < now), if it is the
        // caller's own, or if its owner is the dead owner found above. With no dead owner, the
        // last test repeats the caller's name. For example, run-B finds run-A on the same host
        // with pid 4242 gone: the row is replaced although run-A's lease is still current.
        take.prepare(QStringLiteral(
            "INSERT INTO publish_leases (site, owner, host, pid, until_ms) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT (site) DO UPDATE SET owner = excluded.owner, host = excluded.host, "
            "pid = excluded.pid, until_ms = excluded.until_ms "
            "WHERE publish_leases.until_ms < ? OR publish_leases.owner = ? "
            "OR publish_leases.owner = ?"));
        take.addBindValue(StoreDatabase::text(site, engine));
        take.addBindValue(StoreDatabase::text(lease.owner, engine));
        take.addBindValue(StoreDatabase::text(lease.host, engine));
        take.addBindValue(lease.pid);
        take.addBindValue(now + ms);
        take.addBindValue(now);
        take.addBindValue(StoreDatabase::text(lease.owner, engine));
        take.addBindValue(StoreDatabase::text(deadOwner.isEmpty() ? lease.owner : deadOwner,
                                              engine));
        if (!take.exec()) {
            *error = take.lastError().text();
            return false;
        }
        // One affected row means the lease was inserted or taken over. Zero means the WHERE clause
        // refused and the site is busy.
        taken = take.numRowsAffected() == 1;
        return true;
    });
    if (!ok) {
        m_error = m_store->errorText();
        m_store->drop();
        return LeaseResult::Failed;
    }
    if (!taken && holder)
        *holder = current;
    return taken ? LeaseResult::Taken : LeaseResult::Busy;
}

bool PublishLedger::renewLease(const QString &site, const QString &owner, qint64 ms)
{
    QSqlDatabase *db = open();
    if (!db)
        return false;
    const StoreEngine engine = m_store->engine();
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("UPDATE publish_leases SET until_ms = ? WHERE site = ? AND owner = ?"));
    q.addBindValue(QDateTime::currentMSecsSinceEpoch() + ms);
    q.addBindValue(StoreDatabase::text(site, engine));
    q.addBindValue(StoreDatabase::text(owner, engine));
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_store->drop();
        return false;
    }
    // Zero rows means another run took the lease after it ran out, or it was released. The query
    // itself succeeded, so the connection is kept.
    if (q.numRowsAffected() != 1) {
        m_error = QStringLiteral("租约已失效");
        return false;
    }
    return true;
}

bool PublishLedger::releaseLease(const QString &site, const QString &owner)
{
    QSqlDatabase *db = open();
    if (!db)
        return false;
    const StoreEngine engine = m_store->engine();
    QSqlQuery q(*db);
    // Only the owner's own lease is deleted. A lease already lost to another run is left alone,
    // and true is still returned.
    q.prepare(QStringLiteral("DELETE FROM publish_leases WHERE site = ? AND owner = ?"));
    q.addBindValue(StoreDatabase::text(site, engine));
    q.addBindValue(StoreDatabase::text(owner, engine));
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_store->drop();
        return false;
    }
    return true;
}
