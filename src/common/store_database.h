// The store: where the articles (and the tables of the page queue and the publishing program)
// live, on one of two engines. SQLite in data/Article.db is the embedded default; PostgreSQL
// (Qt's QPSQL driver) lets several machines share one store. The engine is chosen by
// `--store URL` (which morvane-cli puts into MORVANE_STORE), the environment variable
// MORVANE_STORE, or `Store = postgresql://USER@HOST:PORT/DBNAME` in setting.ini, in that order.
//
// Each part of the program that keeps tables in the store registers its schema as a list of
// numbered migrations under a name of its own; the versions reached are kept in the table
// schema_version, and whatever is missing is applied in one transaction when a connection opens.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SqliteConnection;

enum class StoreEngine { SQLite, PostgreSQL };

// Where the store lives.
struct StoreLocation
{
    StoreEngine engine = StoreEngine::SQLite;
    QString sqlitePath; // SQLite: the database file
    // PostgreSQL: the parts of the URL; options are the URL's query parameters as
    // libpq keywords ("sslmode=require").
    QString host;
    int port = 5432;
    QString user;
    QString database;
    QStringList options;
    QString url; // as given (empty for the default)

    // The location a program directory's store is at: MORVANE_STORE, else Store in setting.ini,
    // else data/Article.db. Nothing (with the reason in Chinese) for a URL that cannot be used.
    static std::optional<StoreLocation> resolve(const QString &programDir, QString *error);
    // A postgresql:// (or postgres://) URL; nothing with the reason in Chinese otherwise.
    static std::optional<StoreLocation> parseUrl(const QString &url, QString *error);
    static StoreLocation sqlite(const QString &path);
    // "HOST:PORT/DBNAME" or the file's path: what messages name.
    QString displayName() const;
};

// One numbered schema change of one component. apply runs inside the migration transaction;
// false (with *error) rolls all of it back.
struct StoreMigration
{
    int version = 0;
    std::function<bool(QSqlDatabase &db, StoreEngine engine, QString *error)> apply;

    // A migration that runs plain statements, one list per engine.
    static StoreMigration statements(int version, const QStringList &sqlite,
                                     const QStringList &postgresql);
};

class StoreDatabase
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    // A read-only store applies no migration and refuses writes.
    explicit StoreDatabase(const StoreLocation &location, Mode mode = Mode::ReadWrite);
    // The program directory's store (see StoreLocation::resolve); a bad URL makes every open
    // fail with its reason.
    explicit StoreDatabase(const QString &programDir, Mode mode = Mode::ReadWrite);
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase &) = delete;
    StoreDatabase &operator=(const StoreDatabase &) = delete;

    // Registers (or replaces) the migrations of one component, in version order. Every store
    // opened afterwards, and every open one at its next db(), brings the component up to its
    // last version. Safe from any thread.
    static void registerSchema(const QString &component, const QList<StoreMigration> &migrations);

    // Forgets a component's migrations (its tables stay).
    static void unregisterSchema(const QString &component);

    StoreEngine engine() const { return m_location.engine; }
    const StoreLocation &location() const { return m_location; }
    bool isValid() const { return m_valid; }

    // The open connection, with every registered schema applied; opened (again) when needed.
    // The object and its connection belong to the thread that first calls db(); other threads
    // make stores of their own. Nothing (errorText) when the store cannot be opened.
    QSqlDatabase *db();
    // Closes the connection (after a failure, so that the next call starts afresh).
    void drop();
    // How often a connection was opened: a new one may have missed changes.
    qint64 generation() const { return m_generation; }

    // Runs work inside one transaction and commits when it returns true; rolls back otherwise or
    // when the commit fails. On SQLite the transaction takes the write lock at once
    // (BEGIN IMMEDIATE), so that reads inside it see what the write will change. False with
    // errorText (work sets *error for its own failures).
    bool transaction(const std::function<bool(QSqlDatabase &db, QString *error)> &work);

    QString errorText() const { return m_error; }
    void setErrorText(const QString &error) { m_error = error; }

    // Runs one statement; false with *error.
    static bool exec(QSqlDatabase &db, const QString &sql, QString *error);
    // A bound text value that either engine stores as given: never NULL for a null QString, and
    // (on PostgreSQL, whose text cannot hold it) U+0000 as U+FFFD.
    static QVariant text(const QString &value, StoreEngine engine);

    // The message for a PostgreSQL connection failure, naming its cause in Chinese.
    static QString describeConnectError(const StoreLocation &location, const QString &driverText);

private:
    bool openSqlite();
    bool openPostgres();
    bool migrate(QSqlDatabase &db);

    StoreLocation m_location;
    Mode m_mode;
    bool m_valid = true;
    std::unique_ptr<SqliteConnection> m_sqlite;
    std::unique_ptr<QSqlDatabase> m_postgres;
    QString m_postgresName;
    QByteArray m_identity;
    quint64 m_schemaSeen = 0;
    qint64 m_generation = 0;
    QString m_error;
};
