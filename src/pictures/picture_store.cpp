// The pictures kept in the store.
#include "pictures/picture_store.h"

#include "common/store_database.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

namespace {

// Values of picture_uploads.status: a claimed row is written as pending, and completeUpload turns
// it complete.
const QString Pending = QStringLiteral("pending");
const QString Complete = QStringLiteral("complete");

// UTC time in ISO text for the time columns; upload() reads it back with Qt::ISODate.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Never empty, so callers always have a reason to show.
QString errorOf(const QSqlQuery &q)
{
    const QString text = q.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown store error") : text;
}

} // namespace

// A ReadOnly store opens its StoreDatabase read-only. On SQLite, open() uses a connection of its
// own instead.
PictureStore::PictureStore(const QString &programDir, Mode mode)
    : m_store(std::make_unique<StoreDatabase>(programDir, mode == Mode::ReadOnly
                                                              ? StoreDatabase::Mode::ReadOnly
                                                              : StoreDatabase::Mode::ReadWrite)),
      m_readOnly(mode == Mode::ReadOnly)
{
    registerSchema();
}

// The connection is closed and its QSqlDatabase object destroyed before removeDatabase, so no
// handle to the named connection is still alive when it is removed.
PictureStore::~PictureStore()
{
    if (m_readOnlyDb) {
        m_readOnlyDb->close();
        m_readOnlyDb.reset();
        QSqlDatabase::removeDatabase(m_readOnlyName);
    }
}

void PictureStore::registerSchema()
{
    // Registers the "pictures" schema. Each version has an SQLite list and a second list using
    // BIGINT and BYTEA. The pictures table holds each picture once, keyed by hash.
    // article_pictures holds one row per article and position, with a null sha256 and a reason
    // when the picture was refused. picture_uploads holds one row per site and picture. Version 2
    // adds alt.
    StoreDatabase::registerSchema(
        QStringLiteral("pictures"),
        {StoreMigration::statements(
            1,
            {QStringLiteral("CREATE TABLE IF NOT EXISTS pictures (sha256 TEXT PRIMARY KEY, "
                            "type TEXT NOT NULL, size INTEGER NOT NULL, width INTEGER NOT NULL, "
                            "height INTEGER NOT NULL, data BLOB NOT NULL, time TEXT NOT NULL)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS article_pictures (article_id INTEGER NOT NULL, "
                            "position INTEGER NOT NULL, raw TEXT NOT NULL, address TEXT NOT NULL, "
                            "sha256 TEXT, reason TEXT NOT NULL DEFAULT '', "
                            "PRIMARY KEY (article_id, position))"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS article_pictures_sha ON article_pictures (sha256)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS picture_uploads (site TEXT NOT NULL, "
                            "sha256 TEXT NOT NULL, status TEXT NOT NULL, media_id TEXT NOT NULL DEFAULT '', "
                            "url TEXT NOT NULL DEFAULT '', time TEXT NOT NULL, PRIMARY KEY (site, sha256))")},
            {QStringLiteral("CREATE TABLE IF NOT EXISTS pictures (sha256 TEXT PRIMARY KEY, "
                            "type TEXT NOT NULL, size BIGINT NOT NULL, width INTEGER NOT NULL, "
                            "height INTEGER NOT NULL, data BYTEA NOT NULL, time TEXT NOT NULL)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS article_pictures (article_id BIGINT NOT NULL, "
                            "position INTEGER NOT NULL, raw TEXT NOT NULL, address TEXT NOT NULL, "
                            "sha256 TEXT, reason TEXT NOT NULL DEFAULT '', "
                            "PRIMARY KEY (article_id, position))"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS article_pictures_sha ON article_pictures (sha256)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS picture_uploads (site TEXT NOT NULL, "
                            "sha256 TEXT NOT NULL, status TEXT NOT NULL, media_id TEXT NOT NULL DEFAULT '', "
                            "url TEXT NOT NULL DEFAULT '', time TEXT NOT NULL, PRIMARY KEY (site, sha256))")}),
         // Each picture's own alt text, which an upload gives the site's copy.
         StoreMigration::statements(
             2,
             {QStringLiteral("ALTER TABLE article_pictures ADD COLUMN alt TEXT NOT NULL DEFAULT ''")},
             {QStringLiteral("ALTER TABLE article_pictures ADD COLUMN alt TEXT NOT NULL DEFAULT ''")})});
}

// Lowercase hex of the SHA-256 digest from libsodium: 64 characters, the key of the pictures
// table.
QString PictureStore::sha256(const QByteArray &bytes)
{
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(bytes.constData()),
                       quint64(bytes.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

// A read-only SQLite store gets its own connection, opened once and reused. A missing file returns
// null with m_error left empty, which picturesOf reads as "no store yet". In every other case the
// StoreDatabase's shared connection is used, and its error is copied when there is none.
QSqlDatabase *PictureStore::open()
{
    if (m_readOnly && m_store->engine() == StoreEngine::SQLite) {
        if (m_readOnlyDb && m_readOnlyDb->isOpen())
            return m_readOnlyDb.get();
        // A store not made yet has no pictures: nothing to open, and no failure.
        m_error.clear();
        const QString path = m_store->location().sqlitePath;
        if (!QFileInfo(path).isFile())
            return nullptr;
        // Qt connection names are shared across the process, so each read-only connection gets a
        // distinct name; the atomic counter keeps the names distinct across threads too.
        static QAtomicInteger<quint64> serial;
        m_readOnlyName = QStringLiteral("pictures-readonly-") + QString::number(++serial);
        m_readOnlyDb = std::make_unique<QSqlDatabase>(
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_readOnlyName));
        m_readOnlyDb->setDatabaseName(path);
        // Opened read-only, waiting up to 5000 ms on a locked file.
        m_readOnlyDb->setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!m_readOnlyDb->open()) {
            m_error = m_readOnlyDb->lastError().text();
            return nullptr;
        }
        return m_readOnlyDb.get();
    }
    QSqlDatabase *db = m_store->db();
    if (!db)
        m_error = m_store->errorText();
    return db;
}

// Keeps the error. A read-only connection is closed, so the next open() opens a new one under a
// new name; otherwise the StoreDatabase is told to drop its connection.
void PictureStore::failed(const QString &error)
{
    m_error = error;
    if (m_readOnlyDb) {
        m_readOnlyDb->close();
        return;
    }
    m_store->drop();
}

// Writes an article's entries in one transaction of at most three statements. An empty list
// succeeds without opening the store.
bool PictureStore::keep(qint64 articleId, const QList<PictureEntry> &entries)
{
    if (entries.isEmpty())
        return true;
    if (!open())
        return false;
    const StoreEngine engine = m_store->engine();
    // Hashed before the transaction; each distinct picture once.
    QList<QString> hashes;
    QHash<QString, const PictureEntry *> distinct;
    for (const PictureEntry &e : entries) {
        QString hash;
        // Only an entry with bytes and an accepted sniff gets a hash. A refused entry gets an
        // empty hash at the same index, so hashes stays aligned with entries.
        if (!e.bytes.isEmpty() && e.info.ok()) {
            hash = sha256(e.bytes);
            // Positions with identical bytes share one pictures row; distinct keeps the first
            // entry that carries those bytes.
            if (!distinct.contains(hash))
                distinct.insert(hash, &e);
        }
        hashes.append(hash);
    }
    // placeholders(2, 3) gives "(?, ?, ?), (?, ?, ?)".
    const auto placeholders = [](qsizetype rows, int columns) {
        QString one = QStringLiteral("(?") + QStringLiteral(", ?").repeated(columns - 1) + u')';
        QStringList all;
        for (qsizetype i = 0; i < rows; ++i)
            all << one;
        return all.join(QStringLiteral(", "));
    };
    // A few statements an article, whatever its number of pictures: the store may be a server
    // a network away, where each statement costs a round trip.
    const bool ok = m_store->transaction([&](QSqlDatabase &db, QString *error) {
        QSet<QString> known;
        if (!distinct.isEmpty()) {
            QSqlQuery has(db);
            // One IN query with one ? per distinct hash finds the hashes already stored: three
            // distinct hashes give "IN (?, ?, ?)".
            has.prepare(QStringLiteral("SELECT sha256 FROM pictures WHERE sha256 IN (?")
                        + QStringLiteral(", ?").repeated(distinct.size() - 1) + u')');
            for (auto it = distinct.cbegin(); it != distinct.cend(); ++it)
                has.addBindValue(it.key());
            if (!has.exec()) {
                *error = errorOf(has);
                return false;
            }
            while (has.next())
                known.insert(has.value(0).toString());
        }
        // The bytes travel to the store only for pictures it has not seen.
        QList<const PictureEntry *> fresh;
        QStringList freshHashes;
        // fresh and freshHashes are filled in step, so index i in one matches index i in the
        // other.
        for (auto it = distinct.cbegin(); it != distinct.cend(); ++it) {
            if (!known.contains(it.key())) {
                fresh << it.value();
                freshHashes << it.key();
            }
        }
        if (!fresh.isEmpty()) {
            QSqlQuery add(db);
            // DO NOTHING covers a picture that another writer stored between the SELECT and this
            // insert, so it does not abort the transaction.
            add.prepare(QStringLiteral("INSERT INTO pictures (sha256, type, size, width, height, "
                                       "data, time) VALUES ")
                        + placeholders(fresh.size(), 7)
                        + QStringLiteral(" ON CONFLICT (sha256) DO NOTHING"));
            const QString now = nowText();
            for (qsizetype i = 0; i < fresh.size(); ++i) {
                const PictureEntry &e = *fresh.at(i);
                add.addBindValue(freshHashes.at(i));
                add.addBindValue(e.info.type);
                add.addBindValue(qint64(e.bytes.size()));
                add.addBindValue(e.info.width);
                add.addBindValue(e.info.height);
                add.addBindValue(e.bytes);
                add.addBindValue(now);
            }
            if (!add.exec()) {
                *error = errorOf(add);
                return false;
            }
        }
        QSqlQuery link(db);
        // An upsert, so keeping an article's position again overwrites its row; a picture fetched
        // after an earlier refusal replaces the reason with its hash.
        link.prepare(QStringLiteral(
            "INSERT INTO article_pictures (article_id, position, raw, address, sha256, reason, alt) "
            "VALUES ") + placeholders(entries.size(), 7) + QStringLiteral(
            " ON CONFLICT (article_id, position) DO UPDATE SET "
            "raw = excluded.raw, address = excluded.address, sha256 = excluded.sha256, "
            "reason = excluded.reason, alt = excluded.alt"));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const PictureEntry &e = entries.at(i);
            const QString &hash = hashes.at(i);
            link.addBindValue(articleId);
            link.addBindValue(e.position);
            link.addBindValue(StoreDatabase::text(e.raw, engine));
            link.addBindValue(StoreDatabase::text(e.address, engine));
            // A typed null for a refused picture, so the LEFT JOIN in picturesOf finds no pictures
            // row for it.
            link.addBindValue(hash.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(hash));
            // The reason is kept only for refused pictures; a kept one stores an empty reason.
            link.addBindValue(StoreDatabase::text(hash.isEmpty() ? e.reason : QString(), engine));
            link.addBindValue(StoreDatabase::text(e.alt, engine));
        }
        if (!link.exec()) {
            *error = errorOf(link);
            return false;
        }
        return true;
    });
    // Any failed statement rolls the transaction's work into one error, which failed() records
    // before keep returns false.
    if (!ok)
        failed(m_store->errorText());
    return ok;
}

// ok separates "no pictures" from "could not read". It is true with an empty list for a read-only
// store that has no file yet or no article_pictures table.
QList<ArticlePicture> PictureStore::picturesOf(qint64 articleId, bool *ok)
{
    QList<ArticlePicture> out;
    if (ok)
        *ok = false;
    QSqlDatabase *db = open();
    if (!db) {
        if (ok && m_readOnly && m_error.isEmpty())
            *ok = true; // no store yet
        return out;
    }
    QSqlQuery q(*db);
    // The LEFT JOIN keeps refused rows. Their type, size, width and height come back null and
    // convert to empty or 0.
    q.prepare(QStringLiteral(
        "SELECT a.position, a.raw, a.address, a.sha256, a.reason, p.type, p.size, p.width, "
        "p.height, a.alt FROM article_pictures a LEFT JOIN pictures p ON p.sha256 = a.sha256 "
        "WHERE a.article_id = ? ORDER BY a.position"));
    q.addBindValue(articleId);
    if (!q.exec()) {
        // A read-only store that never kept a picture has no table: no pictures.
        if (m_readOnly && !db->tables().contains(QStringLiteral("article_pictures"))) {
            if (ok)
                *ok = true;
            return out;
        }
        failed(errorOf(q));
        return out;
    }
    while (q.next()) {
        ArticlePicture p;
        p.position = q.value(0).toInt();
        p.raw = q.value(1).toString();
        p.address = q.value(2).toString();
        p.sha256 = q.value(3).toString();
        p.reason = q.value(4).toString();
        p.type = q.value(5).toString();
        p.size = q.value(6).toLongLong();
        p.width = q.value(7).toInt();
        p.height = q.value(8).toInt();
        p.alt = q.value(9).toString();
        out.append(p);
    }
    if (ok)
        *ok = true;
    return out;
}

// Returns nullopt without calling failed() when no row has that hash. A failed query also returns
// nullopt, after recording its error.
std::optional<QByteArray> PictureStore::bytes(const QString &sha256)
{
    QSqlDatabase *db = open();
    if (!db)
        return std::nullopt;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT data FROM pictures WHERE sha256 = ?"));
    q.addBindValue(sha256);
    if (!q.exec()) {
        failed(errorOf(q));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

// -1 means the count could not be read; 0 is an empty table.
qint64 PictureStore::count()
{
    QSqlDatabase *db = open();
    if (!db)
        return -1;
    QSqlQuery q(*db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM pictures")) || !q.next()) {
        failed(errorOf(q));
        return -1;
    }
    return q.value(0).toLongLong();
}

// Claims a picture's upload to a site through insert-or-nothing. One affected row means this call
// created the pending row (Claimed); none means a row already existed, pending or complete
// (Exists).
PictureStore::Claim PictureStore::markUploadPending(const QString &site, const QString &sha256)
{
    if (!open())
        return Claim::Failed;
    const StoreEngine engine = m_store->engine();
    bool inserted = false;
    const bool ok = m_store->transaction([&](QSqlDatabase &db, QString *error) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO picture_uploads (site, sha256, status, time) "
                                 "VALUES (?, ?, ?, ?) ON CONFLICT (site, sha256) DO NOTHING"));
        q.addBindValue(StoreDatabase::text(site, engine));
        q.addBindValue(sha256);
        q.addBindValue(Pending);
        q.addBindValue(nowText());
        if (!q.exec()) {
            *error = errorOf(q);
            return false;
        }
        inserted = q.numRowsAffected() == 1;
        return true;
    });
    if (!ok) {
        failed(m_store->errorText());
        return Claim::Failed;
    }
    return inserted ? Claim::Claimed : Claim::Exists;
}

// Turns the claimed row complete with the site's media id and url. With no row for that site and
// hash it sets an error and returns false, without dropping the connection.
bool PictureStore::completeUpload(const QString &site, const QString &sha256,
                                  const QString &mediaId, const QString &url)
{
    QSqlDatabase *db = open();
    if (!db)
        return false;
    const StoreEngine engine = m_store->engine();
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("UPDATE picture_uploads SET status = ?, media_id = ?, url = ?, "
                             "time = ? WHERE site = ? AND sha256 = ?"));
    q.addBindValue(Complete);
    q.addBindValue(StoreDatabase::text(mediaId, engine));
    q.addBindValue(StoreDatabase::text(url, engine));
    q.addBindValue(nowText());
    q.addBindValue(StoreDatabase::text(site, engine));
    q.addBindValue(sha256);
    if (!q.exec()) {
        failed(errorOf(q));
        return false;
    }
    if (q.numRowsAffected() != 1) {
        m_error = QStringLiteral("没有这条上传记录");
        return false;
    }
    return true;
}

// Deletes the row only while it is pending, so a completed record stays. Deleting nothing still
// returns true.
bool PictureStore::releaseUpload(const QString &site, const QString &sha256)
{
    QSqlDatabase *db = open();
    if (!db)
        return false;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("DELETE FROM picture_uploads WHERE site = ? AND sha256 = ? AND status = ?"));
    q.addBindValue(StoreDatabase::text(site, m_store->engine()));
    q.addBindValue(sha256);
    q.addBindValue(Pending);
    if (!q.exec()) {
        failed(errorOf(q));
        return false;
    }
    return true;
}

// ok true with nullopt means there is no record for the site and picture; ok false means the read
// failed.
std::optional<PictureUpload> PictureStore::upload(const QString &site, const QString &sha256,
                                                  bool *ok)
{
    if (ok)
        *ok = false;
    QSqlDatabase *db = open();
    if (!db)
        return std::nullopt;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT status, media_id, url, time FROM picture_uploads "
                             "WHERE site = ? AND sha256 = ?"));
    q.addBindValue(StoreDatabase::text(site, m_store->engine()));
    q.addBindValue(sha256);
    if (!q.exec()) {
        failed(errorOf(q));
        return std::nullopt;
    }
    if (ok)
        *ok = true;
    if (!q.next())
        return std::nullopt;
    PictureUpload u;
    u.complete = q.value(0).toString() == Complete;
    u.mediaId = q.value(1).toString();
    u.url = q.value(2).toString();
    // Parsed in the ISO format that nowText writes.
    u.time = QDateTime::fromString(q.value(3).toString(), Qt::ISODate);
    return u;
}
