// The article store data/Article.db, table 文章列表 (ID, 标题, 内容). Every write is committed
// (durably) before the call returns and no transaction outlives a call; a store object keeps its
// connection between calls while the file stays the same, and gives it up after any failure.
// Values are always bound. A full-text index over the titles (trigram, so that Chinese
// substrings match) is kept by triggers. A read-only store changes nothing on disk: no journal
// set-up, no index, and a missing file reads as an empty store.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class SqliteConnection;

struct Article
{
    qint64 ID = 0;
    QString title;
    QString content;
};

class ArticleStore
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    explicit ArticleStore(const QString &programDir, Mode mode = Mode::ReadWrite);
    ~ArticleStore();
    ArticleStore(const ArticleStore &) = delete;
    ArticleStore &operator=(const ArticleStore &) = delete;

    QString path() const { return m_path; }
    // The last failure's description.
    QString errorText() const { return m_error; }
    // The last failure was that the store's folder could not be made: every further write would
    // fail the same way, so a run ends at once (errorText says why, in Chinese).
    bool unavailable() const { return m_unavailable; }

    // Appends one article. False (with errorText) when it could not be stored.
    bool SaveArticle(const QString &title, const QString &content);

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
    // Deletes every article after writing a copy of the store into folder (SQLite's online
    // backup, as one step with the delete, so that the copy holds exactly what was deleted);
    // keeps the newest `keep` copies there. The copy's path, or nothing (with errorText) when
    // either step failed; then nothing was deleted.
    std::optional<QString> removeAllWithBackup(const QString &folder, int keep);
    // Writes a copy of the store to path, replacing it atomically; false with errorText.
    bool backup(const QString &path);
    // Number of articles, -1 on failure.
    qint64 count();

    // The id as the lists show it: a blank before a non-negative number (" 12").
    static QString idText(qint64 id);

private:
    QList<qint64> ids(const QString &sql, bool *ok);
    QSqlDatabase *open();
    bool openReadOnly();
    bool ensureTitleIndex(QSqlDatabase &db);
    bool hasTitleIndex(QSqlDatabase &db);
    bool backupInto(const QString &path);
    QString adapt(QSqlDatabase &db, const QString &sql);
    void drop();

    Mode m_mode;
    std::unique_ptr<SqliteConnection> m_connection;
    std::unique_ptr<QSqlDatabase> m_readOnly;
    QString m_readOnlyName;
    qint64 m_generation = 0;
    std::optional<bool> m_titleIndex;
    std::optional<bool> m_listIndex;
    QByteArray m_identity;
    QString m_path;
    QString m_error;
    bool m_unavailable = false;
};
