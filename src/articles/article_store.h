// The article store, table 文章列表 (ID, 标题, 内容), on either engine of the store (SQLite in
// data/Article.db by default, PostgreSQL when the store URL says so; see common/store_database.h).
// Callers never know which: every engine difference lives here. Every write is committed before
// the call returns and no transaction outlives a call; a store object keeps its connection
// between calls and gives it up after any failure. Values are always bound. The title search
// runs on an index that finds Chinese substrings (SQLite: an FTS5 trigram table kept by
// triggers; PostgreSQL: a pg_trgm index). A read-only store changes nothing: on SQLite no
// journal set-up, no index, and a missing file reads as an empty store.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "common/store_database.h"

class QDir;
class QSqlDatabase;
class QSqlQuery;

struct Article
{
    qint64 ID = 0;
    QString title;
    QString content;
};

// What a batch save did.
struct ArticleBatchResult
{
    int stored = 0;
    int duplicates = 0;
    int failed = 0;
    // The new articles' IDs, in the order of the rows given.
    QList<qint64> ids;
    // One entry per row given: the new ID, the ID of the article already stored for a
    // duplicate, 0 for a row that failed.
    QList<qint64> rowIds;
    QString errorText;
};

class ArticleStore
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    explicit ArticleStore(const QString &programDir, Mode mode = Mode::ReadWrite);
    ~ArticleStore();
    ArticleStore(const ArticleStore &) = delete;
    ArticleStore &operator=(const ArticleStore &) = delete;

    // The SQLite file, or for PostgreSQL "HOST:PORT/DBNAME".
    QString path() const { return m_path; }
    // The program directory the store was opened for.
    QString programDir() const { return m_programDir; }
    // The engine the store is on (the default when its URL cannot be used).
    StoreEngine engine() const { return m_location.engine; }
    // The last failure's description.
    QString errorText() const { return m_error; }
    // The last failure was that the store's folder could not be made: every further write would
    // fail the same way, so a run ends at once (errorText says why, in Chinese).
    bool unavailable() const { return m_unavailable; }

    // Appends one article. False (with errorText) when it could not be stored.
    bool SaveArticle(const QString &title, const QString &content);
    // The ID of the article SaveArticle or SaveUniqueArticle stored last.
    qint64 lastId() const { return m_lastId; }

    // Appends every row in one transaction: all are stored or none. With skipExisting a row
    // whose title and content equal an article already stored (or stored earlier in the same
    // batch) is counted as a duplicate and not stored.
    ArticleBatchResult saveArticles(const QList<Article> &rows, bool skipExisting);

    // Inserts one article inside the caller's transaction on db (another part's own
    // transaction, such as the queue's finishing step). The new ID, or nothing with *error.
    static std::optional<qint64> insertInto(QSqlDatabase &db, StoreEngine engine,
                                            const QString &title, const QString &content,
                                            QString *error);
    // The same on a query the caller keeps prepared with insertStatement(engine), so that a
    // caller storing many articles has the statement parsed once.
    static QString insertStatement(StoreEngine engine);
    static std::optional<qint64> insertWith(QSqlQuery &prepared, StoreEngine engine,
                                            const QString &title, const QString &content,
                                            QString *error);
    // Registers the article table's schema with the store (done by every ArticleStore; other
    // parts that insert through insertInto call it before opening their store).
    static void registerSchema();

    enum class UniqueResult { Stored, Duplicate, Failed };
    // Appends the article unless one with the same title exists (Latin letters compared without
    // regard to case).
    UniqueResult SaveUniqueArticle(const QString &title, const QString &content);

    // Id and title of every article, in insertion order; nothing on failure (ok says which).
    QList<QPair<qint64, QString>> list(bool *ok = nullptr);
    // Ids of every article, newest first: the export's cursor.
    QList<qint64> idsNewestFirst(bool *ok = nullptr);
    // Ids of every article in insertion order: the manager's list.
    QList<qint64> idsOldestFirst(bool *ok = nullptr);
    // Titles of the articles with ids from first to last (null titles as empty text).
    QHash<qint64, QString> titlesBetween(qint64 first, qint64 last);
    // Titles of the given articles (null titles as empty text).
    QHash<qint64, QString> titlesOf(const QList<qint64> &ids);
    // Ids, oldest first, of the articles above afterId whose title holds text (Latin letters
    // compared without regard to case); every article above afterId for an empty text.
    QList<qint64> idsMatching(const QString &text, qint64 afterId = 0, bool *ok = nullptr);
    // Highest id in the store (0 when empty), -1 on failure.
    qint64 maxId();
    // Number of articles with an id above afterId, -1 on failure.
    qint64 countAbove(qint64 afterId);
    // A number that changes whenever the store has been changed by any connection since the last
    // call (and when the store had to be opened again); nothing on failure.
    std::optional<qint64> dataVersion();
    // Every article, newest first, read in one pass; visit returns false to stop. False when the
    // store could not be read.
    bool forEachNewestFirst(const std::function<bool(const Article &)> &visit);
    std::optional<Article> read(qint64 id);
    // Rewrites the title and content of one article; false when it failed or no such row exists.
    bool rewrite(qint64 id, const QString &title, const QString &content);
    // Deletes one article; true also when no such row exists.
    bool remove(qint64 id);
    bool removeAll();
    // Deletes every article after writing a copy of the store into folder (a SQLite file; as one
    // step with the delete, so that the copy holds exactly what was deleted);
    // keeps the newest `keep` copies there. The copy's path, or nothing (with errorText) when
    // either step failed; then nothing was deleted.
    std::optional<QString> removeAllWithBackup(const QString &folder, int keep);
    // Writes a copy of the store to path (a SQLite file whatever the engine), replacing it
    // atomically; false with errorText.
    bool backup(const QString &path);
    // Number of articles, -1 on failure.
    qint64 count();

    // The id as the lists show it: a blank before a non-negative number (" 12").
    static QString idText(qint64 id);

private:
    QList<qint64> ids(const QString &sql, bool *ok);
    QSqlDatabase *open();
    bool openReadOnly();
    bool openEmpty();
    bool hasTitleIndex(QSqlDatabase &db);
    bool backupInto(const QString &path);
    bool copyInto(QSqlDatabase &db, const QString &path);
    bool removeAllSqlite(QSqlDatabase *c, const QString &path);
    static void pruneCopies(const QDir &dir, int keep);
    QString adapt(QSqlDatabase &db, const QString &sql);
    QVariant bound(const QString &value) const;
    bool isPostgres() const { return m_engine == StoreEngine::PostgreSQL; }
    void drop();

    Mode m_mode;
    QString m_programDir;
    StoreLocation m_location;
    bool m_locationOk = true;
    // The engine of the connection in use: a read-only PostgreSQL store without the table is
    // read as an empty SQLite one.
    StoreEngine m_engine = StoreEngine::SQLite;
    std::unique_ptr<StoreDatabase> m_store;
    std::unique_ptr<QSqlDatabase> m_readOnly;
    QString m_readOnlyName;
    qint64 m_generation = 0;
    std::optional<bool> m_titleIndex;
    std::optional<bool> m_listIndex;
    QByteArray m_identity;
    QString m_path;
    QString m_error;
    bool m_unavailable = false;
    qint64 m_lastId = 0;
    // SaveArticle's insert on the SQLite connection in use (released before the connection).
    std::unique_ptr<QSqlQuery> m_insert;
};
