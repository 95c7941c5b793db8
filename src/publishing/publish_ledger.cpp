// The record of posts made, in the article store.
#include "publishing/publish_ledger.h"

#include "common/program_dir.h"
#include "common/sqlite_connection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString Pending = QStringLiteral("pending");
const QString Complete = QStringLiteral("complete");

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
    : m_path(ProgramDir::file(programDir, QStringLiteral("data/Article.db")))
{
}

PublishLedger::~PublishLedger() = default;

QString PublishLedger::tableName()
{
    return QStringLiteral("publish_posts");
}

bool PublishLedger::open()
{
    if (m_connection && m_connection->isOpen())
        return true;
    m_connection.reset();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_connection = std::make_unique<SqliteConnection>(
        m_path, QStringList{
                    QStringLiteral("CREATE TABLE IF NOT EXISTS publish_posts ("
                                   "article_id INTEGER NOT NULL, site TEXT NOT NULL, "
                                   "post_id TEXT NOT NULL DEFAULT '', url TEXT NOT NULL DEFAULT '', "
                                   "status TEXT NOT NULL, time TEXT NOT NULL, "
                                   "PRIMARY KEY (article_id, site))"),
                });
    if (!m_connection->isOpen()) {
        m_error = m_connection->errorText();
        m_connection.reset();
        return false;
    }
    return true;
}

PublishLedger::Claim PublishLedger::markPending(qint64 articleId, const QString &site)
{
    if (!open())
        return Claim::Failed;
    QSqlDatabase &db = m_connection->db();
    if (!db.transaction()) {
        m_error = db.lastError().text();
        m_connection.reset();
        return Claim::Failed;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO publish_posts (article_id, site, status, time) "
                             "VALUES (?, ?, ?, ?) ON CONFLICT (article_id, site) DO NOTHING"));
    q.addBindValue(articleId);
    q.addBindValue(site);
    q.addBindValue(Pending);
    q.addBindValue(nowText());
    if (!q.exec()) {
        m_error = q.lastError().text();
        db.rollback();
        m_connection.reset();
        return Claim::Failed;
    }
    const bool inserted = q.numRowsAffected() == 1;
    if (!db.commit()) {
        m_error = db.lastError().text();
        db.rollback();
        m_connection.reset();
        return Claim::Failed;
    }
    return inserted ? Claim::Claimed : Claim::Exists;
}

bool PublishLedger::complete(qint64 articleId, const QString &site, const QString &postId,
                             const QString &url)
{
    if (!open())
        return false;
    QSqlQuery q(m_connection->db());
    q.prepare(QStringLiteral("UPDATE publish_posts SET status = ?, post_id = ?, url = ?, time = ? "
                             "WHERE article_id = ? AND site = ?"));
    q.addBindValue(Complete);
    q.addBindValue(postId);
    q.addBindValue(url);
    q.addBindValue(nowText());
    q.addBindValue(articleId);
    q.addBindValue(site);
    if (!q.exec() || q.numRowsAffected() != 1) {
        m_error = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("no such record");
        m_connection.reset();
        return false;
    }
    return true;
}

bool PublishLedger::release(qint64 articleId, const QString &site)
{
    if (!open())
        return false;
    QSqlQuery q(m_connection->db());
    q.prepare(QStringLiteral("DELETE FROM publish_posts WHERE article_id = ? AND site = ? AND status = ?"));
    q.addBindValue(articleId);
    q.addBindValue(site);
    q.addBindValue(Pending);
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_connection.reset();
        return false;
    }
    return true;
}

std::optional<PostRecord> PublishLedger::record(qint64 articleId, const QString &site)
{
    if (!open())
        return std::nullopt;
    QSqlQuery q(m_connection->db());
    q.prepare(QStringLiteral("SELECT article_id, site, post_id, url, status, time FROM publish_posts "
                             "WHERE article_id = ? AND site = ?"));
    q.addBindValue(articleId);
    q.addBindValue(site);
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_connection.reset();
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
    if (!open())
        return out;
    QSqlQuery q(m_connection->db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT article_id, site, post_id, url, status, time FROM publish_posts "
                             "WHERE site = ? ORDER BY rowid"));
    q.addBindValue(site);
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_connection.reset();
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
