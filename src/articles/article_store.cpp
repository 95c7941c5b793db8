// The article store.
#include "articles/article_store.h"
#include "common/chinese_reason.h"

#include "common/sqlite_connection.h"
#include "common/program_dir.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The index holds id and title only, so that the list of a large store is read without
// touching the contents.
const QStringList createTable = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS 文章列表 (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "标题 TEXT, 内容 TEXT)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS 文章列表_标题 ON 文章列表 (ID, 标题)")};

// The title index: an external-content full-text table over 标题 with the trigram tokenizer
// (substrings of three or more characters, Chinese included), kept by triggers so that every
// writer of the table keeps it, whichever code it runs.
const QStringList createTitleIndex = {
    QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS 文章列表_标题全文 USING fts5(标题, "
                   "content='文章列表', content_rowid='ID', tokenize='trigram')"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS 文章列表_标题全文_新增 AFTER INSERT ON 文章列表 "
                   "BEGIN INSERT INTO 文章列表_标题全文 (rowid, 标题) VALUES (new.ID, new.标题); END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS 文章列表_标题全文_删除 AFTER DELETE ON 文章列表 "
                   "BEGIN INSERT INTO 文章列表_标题全文 (文章列表_标题全文, rowid, 标题) "
                   "VALUES ('delete', old.ID, old.标题); END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS 文章列表_标题全文_修改 AFTER UPDATE OF 标题 ON 文章列表 "
                   "BEGIN INSERT INTO 文章列表_标题全文 (文章列表_标题全文, rowid, 标题) "
                   "VALUES ('delete', old.ID, old.标题); "
                   "INSERT INTO 文章列表_标题全文 (rowid, 标题) VALUES (new.ID, new.标题); END")};

QString nextReadOnlyName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("morvane-articles-ro-") + QString::number(++counter);
}

// Runs statements in order; false (with *error) at the first that fails.
bool run(QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery q(db);
    for (const QString &statement : statements) {
        if (!q.exec(statement)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// A bound text value; a null QString would be stored as NULL, the empty text as ''.
QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

} // namespace

ArticleStore::ArticleStore(const QString &programDir, Mode mode)
    : m_mode(mode), m_path(ProgramDir::file(programDir, QStringLiteral("data/Article.db")))
{
}

ArticleStore::~ArticleStore()
{
    drop();
}

namespace {

// The identity of the file at path: device and inode, empty when there is none.
QByteArray fileIdentity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

} // namespace

QSqlDatabase *ArticleStore::open()
{
    // A connection is kept between the calls made on one store object, so that a run storing
    // article after article pays one sync per article rather than three. It is given up when
    // the file at the path is no longer the one it opened (moved, deleted, replaced), and after
    // any failure.
    const QByteArray identity = fileIdentity(m_path);
    if (m_mode == Mode::ReadOnly) {
        if (m_readOnly && identity == m_identity)
            return m_readOnly.get();
        drop();
        if (!openReadOnly()) {
            drop();
            return nullptr;
        }
        m_identity = identity;
        ++m_generation;
        return m_readOnly.get();
    }
    if (m_connection && identity == m_identity)
        return &m_connection->db();
    drop();
    auto connection = std::make_unique<SqliteConnection>(m_path, createTable);
    if (!connection->isOpen()) {
        m_error = connection->errorText();
        return nullptr;
    }
    if (!ensureTitleIndex(connection->db()))
        return nullptr;
    m_identity = fileIdentity(m_path);
    m_connection = std::move(connection);
    ++m_generation;
    return &m_connection->db();
}

bool ArticleStore::openReadOnly()
{
    // Nothing is set up and nothing is written: no journal mode, no table, no index. A store
    // that does not exist yet reads as an empty one and is not created.
    m_readOnlyName = nextReadOnlyName();
    m_readOnly = std::make_unique<QSqlDatabase>(
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_readOnlyName));
    QSqlDatabase &db = *m_readOnly;
    if (!QFileInfo(m_path).isFile()) {
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            m_error = db.lastError().text();
            return false;
        }
        return run(db, {createTable.first()}, &m_error);
    }
    const auto probe = [&] {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && q.next())
            return true;
        m_error = q.lastError().text();
        return false;
    };
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (db.open() && probe())
        return true;
    // A WAL store on a medium that cannot be written (its shared-memory file cannot be made):
    // read it as an unchanging file. Only when no write-ahead log lies beside it, so that no
    // committed article is passed over.
    db.close();
    if (QFileInfo::exists(m_path + QStringLiteral("-wal")))
        return false;
    db.setDatabaseName(QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded)
                       + QStringLiteral("?immutable=1"));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    return probe();
}

bool ArticleStore::hasTitleIndex(QSqlDatabase &db)
{
    if (m_titleIndex)
        return *m_titleIndex;
    QSqlQuery q(db);
    const bool found = q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                             "AND name = '文章列表_标题全文'"))
                       && q.next();
    m_titleIndex = found;
    return found;
}

QString ArticleStore::adapt(QSqlDatabase &db, const QString &sql)
{
    // The id-and-title index keeps list reads off the contents; a store opened read-only that
    // was written without it is read without it.
    if (!m_listIndex) {
        QSqlQuery q(db);
        m_listIndex = q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' "
                                            "AND name = '文章列表_标题'"))
                      && q.next();
    }
    if (*m_listIndex)
        return sql;
    return QString(sql).remove(QStringLiteral(" INDEXED BY 文章列表_标题"));
}

bool ArticleStore::ensureTitleIndex(QSqlDatabase &db)
{
    m_titleIndex.reset();
    if (hasTitleIndex(db))
        return true;
    // First use on a store without the index: build it from the titles there, in one write
    // transaction. A SQLite without FTS5 or the trigram tokenizer leaves the store without the
    // index; searches then scan the titles.
    QString error;
    if (!run(db, {QStringLiteral("BEGIN IMMEDIATE")}, &error)) {
        m_error = error;
        return false;
    }
    QStringList build = createTitleIndex;
    build << QStringLiteral("INSERT INTO 文章列表_标题全文 (文章列表_标题全文) VALUES ('rebuild')");
    if (!run(db, build, &error)) {
        run(db, {QStringLiteral("ROLLBACK")}, &error);
        m_titleIndex = false;
        return true;
    }
    if (!run(db, {QStringLiteral("COMMIT")}, &error)) {
        m_error = error;
        run(db, {QStringLiteral("ROLLBACK")}, &error);
        return false;
    }
    m_titleIndex = true;
    return true;
}

void ArticleStore::drop()
{
    m_connection.reset();
    m_titleIndex.reset();
    m_listIndex.reset();
    if (m_readOnly) {
        m_readOnly->close();
        m_readOnly.reset();
        QSqlDatabase::removeDatabase(m_readOnlyName);
    }
}

QString ArticleStore::idText(qint64 id)
{
    return id >= 0 ? QStringLiteral(" ") + QString::number(id) : QString::number(id);
}

bool ArticleStore::SaveArticle(const QString &title, const QString &content)
{
    QSqlDatabase *c = open();
    if (!c) {
        return false;
    }
    QSqlQuery q(*c);
    q.prepare(QStringLiteral("INSERT INTO 文章列表 (标题, 内容) VALUES (?, ?)"));
    q.addBindValue(text(title));
    q.addBindValue(text(content));
    if (!q.exec()) {
        m_error = q.lastError().text();
        drop();
        return false;
    }
    return true;
}

ArticleStore::UniqueResult ArticleStore::SaveUniqueArticle(const QString &title,
                                                           const QString &content)
{
    QSqlDatabase *c = open();
    if (!c) {
        return UniqueResult::Failed;
    }
    QSqlDatabase &db = *c;
    if (!db.transaction()) {
        m_error = db.lastError().text();
        drop();
        return UniqueResult::Failed;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM 文章列表 WHERE 标题 = ? COLLATE NOCASE LIMIT 1"));
    q.addBindValue(text(title));
    if (!q.exec()) {
        m_error = q.lastError().text();
        drop();
        db.rollback();
        return UniqueResult::Failed;
    }
    if (q.next()) {
        q.finish();
        db.rollback();
        return UniqueResult::Duplicate;
    }
    q.finish();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO 文章列表 (标题, 内容) VALUES (?, ?)"));
    insert.addBindValue(text(title));
    insert.addBindValue(text(content));
    if (!insert.exec() || !db.commit()) {
        m_error = insert.lastError().isValid() ? insert.lastError().text() : db.lastError().text();
        db.rollback();
        drop();
        return UniqueResult::Failed;
    }
    return UniqueResult::Stored;
}

QList<QPair<qint64, QString>> ArticleStore::list(bool *ok)
{
    QList<QPair<qint64, QString>> rows;
    if (ok)
        *ok = false;
    QSqlDatabase *c = open();
    if (!c) {
        return rows;
    }
    QSqlQuery q(*c);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ID, 标题 FROM 文章列表 ORDER BY ID"))) {
        m_error = q.lastError().text();
        drop();
        return rows;
    }
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    if (ok)
        *ok = true;
    return rows;
}

QList<qint64> ArticleStore::idsNewestFirst(bool *ok)
{
    return ids(QStringLiteral("SELECT ID FROM 文章列表 INDEXED BY 文章列表_标题 ORDER BY ID DESC"), ok);
}

QList<qint64> ArticleStore::idsOldestFirst(bool *ok)
{
    return ids(QStringLiteral("SELECT ID FROM 文章列表 INDEXED BY 文章列表_标题 ORDER BY ID"), ok);
}

QHash<qint64, QString> ArticleStore::titlesBetween(qint64 first, qint64 last)
{
    QHash<qint64, QString> titles;
    QSqlDatabase *c = open();
    if (!c) {
        return titles;
    }
    QSqlQuery q(*c);
    q.setForwardOnly(true);
    q.prepare(adapt(*c, QStringLiteral(
        "SELECT ID, 标题 FROM 文章列表 INDEXED BY 文章列表_标题 WHERE ID BETWEEN ? AND ?")));
    q.addBindValue(qMin(first, last));
    q.addBindValue(qMax(first, last));
    if (!q.exec()) {
        m_error = q.lastError().text();
        drop();
        return titles;
    }
    while (q.next())
        titles.insert(q.value(0).toLongLong(), q.value(1).toString());
    return titles;
}

bool ArticleStore::forEachNewestFirst(const std::function<bool(const Article &)> &visit)
{
    QSqlDatabase *c = open();
    if (!c) {
        return false;
    }
    QSqlQuery q(*c);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ID, 标题, 内容 FROM 文章列表 ORDER BY ID DESC"))) {
        m_error = q.lastError().text();
        drop();
        return false;
    }
    while (q.next()) {
        if (!visit(Article{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()}))
            break;
    }
    return true;
}

QList<qint64> ArticleStore::ids(const QString &sql, bool *ok)
{
    QList<qint64> ids;
    if (ok)
        *ok = false;
    QSqlDatabase *c = open();
    if (!c) {
        return ids;
    }
    QSqlQuery q(*c);
    q.setForwardOnly(true);
    if (!q.exec(adapt(*c, sql))) {
        m_error = q.lastError().text();
        drop();
        return ids;
    }
    while (q.next())
        ids.append(q.value(0).toLongLong());
    if (ok)
        *ok = true;
    return ids;
}

std::optional<Article> ArticleStore::read(qint64 id)
{
    QSqlDatabase *c = open();
    if (!c) {
        return std::nullopt;
    }
    QSqlQuery q(*c);
    q.prepare(QStringLiteral("SELECT ID, 标题, 内容 FROM 文章列表 WHERE ID = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        m_error = q.lastError().text();
        drop();
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return Article{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

bool ArticleStore::rewrite(qint64 id, const QString &title, const QString &content)
{
    QSqlDatabase *c = open();
    if (!c) {
        return false;
    }
    QSqlQuery q(*c);
    q.prepare(QStringLiteral("UPDATE 文章列表 SET 标题 = ?, 内容 = ? WHERE ID = ?"));
    q.addBindValue(text(title));
    q.addBindValue(text(content));
    q.addBindValue(id);
    if (!q.exec()) {
        m_error = q.lastError().text();
        drop();
        return false;
    }
    return q.numRowsAffected() > 0;
}

bool ArticleStore::remove(qint64 id)
{
    QSqlDatabase *c = open();
    if (!c) {
        return false;
    }
    QSqlQuery q(*c);
    q.prepare(QStringLiteral("DELETE FROM 文章列表 WHERE ID = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        m_error = q.lastError().text();
        drop();
        return false;
    }
    return true;
}

namespace {

// Deletes every row inside the caller's transaction. The title index is emptied in one step and
// its per-row trigger kept out of the delete, which would otherwise touch the index once for
// every article.
bool clearRows(QSqlDatabase &db, bool titleIndex, QString *error)
{
    if (!titleIndex)
        return run(db, {QStringLiteral("DELETE FROM 文章列表")}, error);
    return run(db,
               {QStringLiteral("INSERT INTO 文章列表_标题全文 (文章列表_标题全文) VALUES ('delete-all')"),
                QStringLiteral("DROP TRIGGER IF EXISTS 文章列表_标题全文_删除"),
                QStringLiteral("DELETE FROM 文章列表"), createTitleIndex.at(2)},
               error);
}

} // namespace

bool ArticleStore::removeAll()
{
    QSqlDatabase *c = open();
    if (!c) {
        return false;
    }
    QString error;
    if (!run(*c, {QStringLiteral("BEGIN IMMEDIATE")}, &error)
        || !clearRows(*c, hasTitleIndex(*c), &error)
        || !run(*c, {QStringLiteral("COMMIT")}, &error)) {
        m_error = error;
        run(*c, {QStringLiteral("ROLLBACK")}, &error);
        drop();
        return false;
    }
    return true;
}

bool ArticleStore::backupInto(const QString &path)
{
    // The copy is read through a connection of its own: SQLite refuses to copy from a
    // connection that holds the write lock, which the caller may hold to keep writers out.
    sqlite3 *source = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &source, SQLITE_OPEN_READONLY,
                             nullptr);
    if (rc != SQLITE_OK) {
        m_error = QString::fromUtf8(source ? sqlite3_errmsg(source) : sqlite3_errstr(rc));
        sqlite3_close(source);
        return false;
    }
    sqlite3_busy_timeout(source, 5000);
    // Written under a temporary name and renamed, so that a failed copy never leaves a file
    // that looks like a good backup.
    const QString temporary = path + QStringLiteral(".tmp");
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-journal"));
    sqlite3 *target = nullptr;
    rc = sqlite3_open_v2(QFile::encodeName(temporary).constData(), &target,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup *copy = sqlite3_backup_init(target, "main", source, "main");
        if (copy) {
            rc = sqlite3_backup_step(copy, -1);
            const int finished = sqlite3_backup_finish(copy);
            if (rc == SQLITE_DONE)
                rc = finished;
            // The copy is a single file, readable without a write-ahead log beside it.
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        } else {
            rc = sqlite3_errcode(target);
        }
    }
    const QString why = QString::fromUtf8(target ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
    const int closed = sqlite3_close(target);
    sqlite3_close(source);
    if (rc != SQLITE_OK || closed != SQLITE_OK) {
        m_error = rc != SQLITE_OK ? why : QString::fromUtf8(sqlite3_errstr(closed));
        QFile::remove(temporary);
        return false;
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData())
        != 0) {
        m_error = ChineseReason::system(errno, path);
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool ArticleStore::backup(const QString &path)
{
    return open() && backupInto(path);
}

std::optional<QString> ArticleStore::removeAllWithBackup(const QString &folder, int keep)
{
    QSqlDatabase *c = open();
    if (!c)
        return std::nullopt;
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot create ") + folder;
        return std::nullopt;
    }
    const QDir dir(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = dir.filePath(QStringLiteral("Article-") + stamp + QStringLiteral(".db"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("Article-%1-%2.db").arg(stamp).arg(n));
    // The write lock is taken before the copy, so that no article stored meanwhile by another
    // window or process is deleted without being in the copy.
    QString error;
    if (!run(*c, {QStringLiteral("BEGIN IMMEDIATE")}, &error)) {
        m_error = error;
        drop();
        return std::nullopt;
    }
    if (!backupInto(path)) {
        run(*c, {QStringLiteral("ROLLBACK")}, &error);
        return std::nullopt;
    }
    if (!clearRows(*c, hasTitleIndex(*c), &error) || !run(*c, {QStringLiteral("COMMIT")}, &error)) {
        m_error = error;
        run(*c, {QStringLiteral("ROLLBACK")}, &error);
        drop();
        QFile::remove(path);
        return std::nullopt;
    }
    // The names sort by time: the oldest copies beyond `keep` go.
    QStringList copies = dir.entryList({QStringLiteral("Article-*.db")}, QDir::Files, QDir::Name);
    while (copies.size() > qMax(keep, 1)) {
        const QString old = dir.filePath(copies.takeFirst());
        for (const char *suffix : {"-wal", "-shm", "-journal", ""})
            QFile::remove(old + QString::fromLatin1(suffix));
    }
    return path;
}

QHash<qint64, QString> ArticleStore::titlesOf(const QList<qint64> &ids)
{
    QHash<qint64, QString> titles;
    QSqlDatabase *c = open();
    if (!c)
        return titles;
    constexpr qsizetype Chunk = 500;
    for (qsizetype at = 0; at < ids.size(); at += Chunk) {
        const qsizetype n = qMin(Chunk, ids.size() - at);
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < n; ++i)
            marks += QStringLiteral(",?");
        QSqlQuery q(*c);
        q.setForwardOnly(true);
        q.prepare(adapt(*c, QStringLiteral("SELECT ID, 标题 FROM 文章列表 INDEXED BY 文章列表_标题 "
                                           "WHERE ID IN (")
                                + marks + u')'));
        for (qsizetype i = 0; i < n; ++i)
            q.addBindValue(ids.at(at + i));
        if (!q.exec()) {
            m_error = q.lastError().text();
            drop();
            return titles;
        }
        while (q.next())
            titles.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    return titles;
}

QList<qint64> ArticleStore::idsMatching(const QString &text, qint64 afterId, bool *ok)
{
    QList<qint64> found;
    if (ok)
        *ok = false;
    QSqlDatabase *c = open();
    if (!c)
        return found;
    QSqlQuery q(*c);
    q.setForwardOnly(true);
    if (text.isEmpty()) {
        q.prepare(adapt(*c, QStringLiteral(
            "SELECT ID FROM 文章列表 INDEXED BY 文章列表_标题 WHERE ID > ? ORDER BY ID")));
        q.addBindValue(afterId);
    } else if (text.toUcs4().size() >= 3 && hasTitleIndex(*c)) {
        // A trigram index answers substrings of three characters or more; the text is one
        // quoted phrase, so that its own quotes and operators mean nothing.
        q.prepare(QStringLiteral("SELECT rowid FROM 文章列表_标题全文 WHERE 文章列表_标题全文 MATCH ? "
                                 "AND rowid > ? ORDER BY rowid"));
        q.addBindValue(QString(u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"'));
        q.addBindValue(afterId);
    } else {
        q.prepare(adapt(*c, QStringLiteral("SELECT ID FROM 文章列表 INDEXED BY 文章列表_标题 WHERE ID > ? "
                                           "AND instr(lower(标题), lower(?)) > 0 ORDER BY ID")));
        q.addBindValue(afterId);
        q.addBindValue(text);
    }
    if (!q.exec()) {
        m_error = q.lastError().text();
        drop();
        return found;
    }
    while (q.next())
        found.append(q.value(0).toLongLong());
    if (ok)
        *ok = true;
    return found;
}

qint64 ArticleStore::maxId()
{
    QSqlDatabase *c = open();
    if (!c)
        return -1;
    QSqlQuery q(*c);
    if (!q.exec(QStringLiteral("SELECT MAX(ID) FROM 文章列表")) || !q.next()) {
        m_error = q.lastError().text();
        drop();
        return -1;
    }
    return q.value(0).toLongLong();
}

qint64 ArticleStore::countAbove(qint64 afterId)
{
    QSqlDatabase *c = open();
    if (!c)
        return -1;
    QSqlQuery q(*c);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM 文章列表 WHERE ID > ?"));
    q.addBindValue(afterId);
    if (!q.exec() || !q.next()) {
        m_error = q.lastError().text();
        drop();
        return -1;
    }
    return q.value(0).toLongLong();
}

std::optional<qint64> ArticleStore::dataVersion()
{
    QSqlDatabase *c = open();
    if (!c)
        return std::nullopt;
    QSqlQuery q(*c);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next()) {
        m_error = q.lastError().text();
        drop();
        return std::nullopt;
    }
    return (m_generation << 32) + q.value(0).toLongLong();
}

qint64 ArticleStore::count()
{
    QSqlDatabase *c = open();
    if (!c) {
        return -1;
    }
    QSqlQuery q(*c);
    if (!q.exec(adapt(*c, QStringLiteral("SELECT COUNT(*) FROM 文章列表 INDEXED BY 文章列表_标题")))
        || !q.next()) {
        m_error = q.lastError().text();
        drop();
        return -1;
    }
    return q.value(0).toLongLong();
}
