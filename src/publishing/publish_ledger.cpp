// The record of posts made, in the article store.
#include "publishing/publish_ledger.h"

#include "common/store_database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString Pending = QStringLiteral("pending");
const QString Complete = QStringLiteral("complete");
const QString Columns = QStringLiteral("article_id, site, post_id, url, status, time");

PostRecord recordOf(const QSqlQuery &q)
{
    PostRecord r;
    r.articleId = q.value(0).toLongLong();
    r.site = q.value(1).toString();
    r.postId = q.value(2).toString();
    r.url = q.value(3).toString();
    r.state = q.value(4).toString() == Complete ? PostRecord::State::Complete
                                                : PostRecord::State::Pending;
    r.time = QDateTime::fromString(q.value(5).toString(), Qt::ISODate);
    return r;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace

PublishLedger::PublishLedger(const QString &programDir)
    : m_store(std::make_unique<StoreDatabase>(programDir))
{
    registerSchema();
}

PublishLedger::~PublishLedger() = default;

QString PublishLedger::tableName()
{
    return QStringLiteral("publish_posts");
}

void PublishLedger::registerSchema()
{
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
                            "PRIMARY KEY (article_id, site))")})});
}

QSqlDatabase *PublishLedger::open()
{
    QSqlDatabase *db = m_store->db();
    if (!db)
        m_error = m_store->errorText();
    return db;
}

PublishLedger::Claim PublishLedger::markPending(qint64 articleId, const QString &site)
{
    if (!open())
        return Claim::Failed;
    const StoreEngine engine = m_store->engine();
    bool inserted = false;
    const bool ok = m_store->transaction([&](QSqlDatabase &db, QString *error) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO publish_posts (article_id, site, status, time) "
                                 "VALUES (?, ?, ?, ?) ON CONFLICT (article_id, site) DO NOTHING"));
        q.addBindValue(articleId);
        q.addBindValue(StoreDatabase::text(site, engine));
        q.addBindValue(Pending);
        q.addBindValue(nowText());
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        inserted = q.numRowsAffected() == 1;
        return true;
    });
    if (!ok) {
        m_error = m_store->errorText();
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
    q.prepare(QStringLiteral("UPDATE publish_posts SET status = ?, post_id = ?, url = ?, time = ? "
                             "WHERE article_id = ? AND site = ?"));
    q.addBindValue(Complete);
    q.addBindValue(StoreDatabase::text(postId, engine));
    q.addBindValue(StoreDatabase::text(url, engine));
    q.addBindValue(nowText());
    q.addBindValue(articleId);
    q.addBindValue(StoreDatabase::text(site, engine));
    if (!q.exec() || q.numRowsAffected() != 1) {
        m_error = q.lastError().isValid() && !q.lastError().text().trimmed().isEmpty()
                      ? q.lastError().text()
                      : QStringLiteral("no such record");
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
