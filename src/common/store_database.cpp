// The store on either engine: location, connection, schema migrations, transactions.
#include "common/store_database.h"

#include "common/program_dir.h"
#include "common/settings.h"
#include "common/sqlite_connection.h"

#include <QAtomicInteger>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <sys/stat.h>

namespace {

struct Registry
{
    QMutex mutex;
    QMap<QString, QList<StoreMigration>> components;
    quint64 generation = 1;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString nextName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("morvane-store-") + QString::number(++counter);
}

// The identity of the file at path: device and inode, empty when there is none.
QByteArray fileIdentity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

// Any number: keeps two programs from migrating one PostgreSQL database at the same time.
constexpr qint64 MigrationLockKey = 0x6d6f7276616e65;

} // namespace

// ---- StoreLocation

namespace {

// The URL as messages may repeat it: a password in it shown as ***.
QString withoutPassword(const QString &text)
{
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^:/@?#]*):[^@/?#]*@"));
    QString shown = text;
    shown.replace(userInfo, QStringLiteral("\\1:***@"));
    static const QRegularExpression queryPassword(QStringLiteral("([?&]password=)[^&#]*"),
                                                  QRegularExpression::CaseInsensitiveOption);
    shown.replace(queryPassword, QStringLiteral("\\1***"));
    return shown;
}

} // namespace

StoreLocation StoreLocation::sqlite(const QString &path)
{
    StoreLocation location;
    location.engine = StoreEngine::SQLite;
    location.sqlitePath = path;
    return location;
}

std::optional<StoreLocation> StoreLocation::resolve(const QString &programDir, QString *error)
{
    QString url = qEnvironmentVariable("MORVANE_STORE").trimmed();
    if (url.isEmpty())
        url = SettingsFile(programDir).ReadSetting(QStringLiteral("Store"), QString()).trimmed();
    if (url.isEmpty())
        return sqlite(ProgramDir::file(programDir, QStringLiteral("data/Article.db")));
    return parseUrl(url, error);
}

std::optional<StoreLocation> StoreLocation::parseUrl(const QString &text, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<StoreLocation> {
        if (error)
            *error = QStringLiteral("文章库地址无法使用（") + why + QStringLiteral("）：")
                     + withoutPassword(text);
        return std::nullopt;
    };
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("格式不对"));
    if (url.scheme() != u"postgresql" && url.scheme() != u"postgres")
        return fail(QStringLiteral("只支持 postgresql://用户@主机:端口/数据库名"));
    if (!url.password().isEmpty())
        return fail(QStringLiteral("地址中不能写密码，请用 PGPASSFILE、~/.pgpass 或 PGPASSWORD 提供"));
    StoreLocation location;
    location.engine = StoreEngine::PostgreSQL;
    location.url = text;
    location.host = url.host();
    location.user = url.userName();
    location.port = url.port(5432);
    QString path = url.path();
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.isEmpty() || path.contains(u'/'))
        return fail(QStringLiteral("缺少数据库名"));
    location.database = path;
    static const QRegularExpression key(QStringLiteral("^[a-z_]+$"));
    static const QRegularExpression value(QStringLiteral("^[^\\s;'\"\\\\]*$"));
    bool timeout = false;
    for (const auto &[k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!key.match(k).hasMatch() || !value.match(v).hasMatch())
            return fail(QStringLiteral("参数 ") + k + QStringLiteral(" 不对"));
        if (k == u"password")
            return fail(QStringLiteral("地址中不能写密码，请用 PGPASSFILE、~/.pgpass 或 PGPASSWORD 提供"));
        // These would send everything to another server, database or user than the one every
        // message names: the URL's own parts say where.
        static const QStringList where = {QStringLiteral("dbname"), QStringLiteral("host"),
                                          QStringLiteral("hostaddr"), QStringLiteral("port"),
                                          QStringLiteral("user"), QStringLiteral("options"),
                                          QStringLiteral("service")};
        if (where.contains(k))
            return fail(QStringLiteral("参数 ") + k
                        + QStringLiteral(" 不能写在参数里，主机、端口、用户和数据库名请写在地址本身"));
        if (k == u"connect_timeout")
            timeout = true;
        location.options << k + u'=' + v;
    }
    // A server that never answers must not hold a window or a worker for minutes.
    if (!timeout)
        location.options << QStringLiteral("connect_timeout=10");
    return location;
}

QString StoreLocation::displayName() const
{
    if (engine == StoreEngine::SQLite)
        return sqlitePath;
    return (host.isEmpty() ? QStringLiteral("localhost") : host) + u':' + QString::number(port)
           + u'/' + database;
}

// ---- StoreMigration

StoreMigration StoreMigration::statements(int version, const QStringList &sqlite,
                                          const QStringList &postgresql)
{
    StoreMigration m;
    m.version = version;
    m.apply = [sqlite, postgresql](QSqlDatabase &db, StoreEngine engine, QString *error) {
        for (const QString &sql : engine == StoreEngine::SQLite ? sqlite : postgresql) {
            if (!StoreDatabase::exec(db, sql, error))
                return false;
        }
        return true;
    };
    return m;
}

// ---- StoreDatabase

StoreDatabase::StoreDatabase(const StoreLocation &location, Mode mode)
    : m_location(location), m_mode(mode)
{
}

StoreDatabase::StoreDatabase(const QString &programDir, Mode mode) : m_mode(mode)
{
    QString error;
    if (std::optional<StoreLocation> location = StoreLocation::resolve(programDir, &error)) {
        m_location = *location;
    } else {
        m_valid = false;
        m_error = error;
        m_location.url = qEnvironmentVariable("MORVANE_STORE");
    }
}

StoreDatabase::~StoreDatabase()
{
    drop();
}

void StoreDatabase::registerSchema(const QString &component,
                                   const QList<StoreMigration> &migrations)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.components.insert(component, migrations);
    ++r.generation;
}

void StoreDatabase::unregisterSchema(const QString &component)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.components.remove(component);
    ++r.generation;
}

bool StoreDatabase::exec(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QVariant StoreDatabase::text(const QString &value, StoreEngine engine)
{
    if (value.isNull())
        return QVariant(QStringLiteral(""));
    if (engine == StoreEngine::PostgreSQL && value.contains(QChar(0)))
        return QVariant(QString(value).replace(QChar(0), QChar(0xFFFD)));
    return QVariant(value);
}

void StoreDatabase::drop()
{
    if (m_beforeDrop)
        m_beforeDrop();
    m_sqlite.reset();
    if (m_postgres) {
        m_postgres->close();
        m_postgres.reset();
        QSqlDatabase::removeDatabase(m_postgresName);
    }
    m_schemaSeen = 0;
}

QSqlDatabase *StoreDatabase::db()
{
    if (!m_valid)
        return nullptr;
    QSqlDatabase *current = nullptr;
    if (m_location.engine == StoreEngine::SQLite) {
        // The connection is given up when the file at the path is no longer the one it opened
        // (moved, deleted, replaced).
        if (m_sqlite && fileIdentity(m_location.sqlitePath) == m_identity)
            current = &m_sqlite->db();
    } else if (m_postgres && m_postgres->isOpen()) {
        current = m_postgres.get();
    }
    if (!current) {
        drop();
        if (!(m_location.engine == StoreEngine::SQLite ? openSqlite() : openPostgres())) {
            drop();
            return nullptr;
        }
        ++m_generation;
        current = m_location.engine == StoreEngine::SQLite ? &m_sqlite->db() : m_postgres.get();
    }
    if (m_mode == Mode::ReadWrite && !migrate(*current)) {
        drop();
        return nullptr;
    }
    return current;
}

bool StoreDatabase::openSqlite()
{
    if (m_mode == Mode::ReadOnly) {
        m_error = QStringLiteral("read-only SQLite stores are read by the article store itself");
        return false;
    }
    auto connection = std::make_unique<SqliteConnection>(m_location.sqlitePath, QStringList());
    m_folderFailed = connection->folderFailed();
    if (!connection->isOpen()) {
        m_error = connection->errorText();
        return false;
    }
    m_identity = fileIdentity(m_location.sqlitePath);
    m_sqlite = std::move(connection);
    return true;
}

bool StoreDatabase::openPostgres()
{
    m_postgresName = nextName();
    m_postgres = std::make_unique<QSqlDatabase>(
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_postgresName));
    QSqlDatabase &db = *m_postgres;
    if (!db.isValid()) {
        m_error = QStringLiteral("无法使用 PostgreSQL：Qt 的 QPSQL 驱动没有安装（libqt6sql6-psql）");
        return false;
    }
    db.setHostName(m_location.host);
    db.setPort(m_location.port);
    db.setUserName(m_location.user);
    db.setDatabaseName(m_location.database);
    db.setConnectOptions(m_location.options.join(u';'));
    if (!db.open()) {
        m_error = describeConnectError(m_location, db.lastError().databaseText()
                                                       + u' ' + db.lastError().driverText());
        return false;
    }
    QStringList setup = {QStringLiteral("SET client_min_messages = warning"),
                         QStringLiteral("SET client_encoding = 'UTF8'")};
    if (m_mode == Mode::ReadOnly)
        setup << QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    for (const QString &sql : setup) {
        if (!exec(db, sql, &m_error))
            return false;
    }
    return true;
}

QString StoreDatabase::describeConnectError(const StoreLocation &location, const QString &raw)
{
    const QString where = location.displayName();
    const auto has = [&](const char *s) { return raw.contains(QLatin1String(s), Qt::CaseInsensitive); };
    QString why;
    if (has("password authentication failed"))
        why = QStringLiteral("用户 %1 的密码不对").arg(location.user);
    else if (has("no password supplied"))
        why = QStringLiteral("服务器要求密码，请用 PGPASSFILE、~/.pgpass 或 PGPASSWORD 提供");
    else if (has("database") && has("does not exist"))
        why = QStringLiteral("数据库 %1 不存在，请先在服务器上建好").arg(location.database);
    else if (has("role") && has("does not exist"))
        why = QStringLiteral("数据库用户 %1 不存在").arg(location.user);
    else if (has("could not translate host name") || has("Name or service not known"))
        why = QStringLiteral("找不到主机 %1").arg(location.host);
    else if (has("Connection refused"))
        why = QStringLiteral("主机 %1 的端口 %2 拒绝连接，服务器没有运行或端口不对")
                  .arg(location.host.isEmpty() ? QStringLiteral("localhost") : location.host)
                  .arg(location.port);
    else if (has("timeout expired") || has("timed out"))
        why = QStringLiteral("连接服务器超时");
    else if (has("SSL"))
        why = QStringLiteral("加密连接（sslmode）失败");
    else if (has("no pg_hba.conf entry"))
        why = QStringLiteral("服务器不允许从这台机器连接（pg_hba.conf）");
    else
        why = QStringLiteral("无法连接");
    return QStringLiteral("无法打开文章库 ") + where + QStringLiteral("：") + why + QStringLiteral("（")
           + raw.simplified() + QStringLiteral("）");
}

bool StoreDatabase::migrate(QSqlDatabase &db)
{
    Registry &r = registry();
    QMap<QString, QList<StoreMigration>> components;
    quint64 generation = 0;
    {
        QMutexLocker lock(&r.mutex);
        generation = r.generation;
        if (generation == m_schemaSeen)
            return true;
        components = r.components;
    }
    const StoreEngine engine = m_location.engine;
    // A store that is up to date is left alone, without taking any lock.
    const auto versions = [&](bool *ok) {
        QHash<QString, int> found;
        *ok = false;
        QSqlQuery q(db);
        const QString exists = engine == StoreEngine::SQLite
            ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'")
            : QStringLiteral("SELECT 1 WHERE to_regclass('schema_version') IS NOT NULL");
        if (!q.exec(exists)) {
            m_error = q.lastError().text();
            return found;
        }
        *ok = true;
        if (!q.next())
            return found;
        if (!q.exec(QStringLiteral("SELECT component, version FROM schema_version"))) {
            m_error = q.lastError().text();
            *ok = false;
            return found;
        }
        while (q.next())
            found.insert(q.value(0).toString(), q.value(1).toInt());
        return found;
    };
    const auto pending = [&](const QHash<QString, int> &have) {
        for (auto it = components.cbegin(); it != components.cend(); ++it) {
            if (!it.value().isEmpty() && it.value().last().version > have.value(it.key(), 0))
                return true;
        }
        return false;
    };
    bool ok = false;
    QHash<QString, int> have = versions(&ok);
    if (!ok)
        return false;
    if (!pending(have)) {
        m_schemaSeen = generation;
        return true;
    }
    const bool done = transaction([&](QSqlDatabase &db, QString *error) {
        if (engine == StoreEngine::PostgreSQL) {
            QSqlQuery lock(db);
            lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
            lock.addBindValue(MigrationLockKey);
            if (!lock.exec()) {
                *error = lock.lastError().text();
                return false;
            }
        }
        if (!exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                     "component TEXT PRIMARY KEY, version INTEGER NOT NULL)"),
                  error))
            return false;
        // Read again under the lock: another program may have migrated meanwhile.
        bool readOk = false;
        have = versions(&readOk);
        if (!readOk) {
            *error = m_error;
            return false;
        }
        for (auto it = components.cbegin(); it != components.cend(); ++it) {
            const int from = have.value(it.key(), 0);
            int reached = from;
            for (const StoreMigration &m : it.value()) {
                if (m.version <= from)
                    continue;
                if (!m.apply(db, engine, error))
                    return false;
                reached = m.version;
            }
            if (reached == from)
                continue;
            QSqlQuery q(db);
            q.prepare(from == 0 && !have.contains(it.key())
                          ? QStringLiteral("INSERT INTO schema_version (version, component) VALUES (?, ?)")
                          : QStringLiteral("UPDATE schema_version SET version = ? WHERE component = ?"));
            q.addBindValue(reached);
            q.addBindValue(it.key());
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
        }
        return true;
    });
    if (done)
        m_schemaSeen = generation;
    return done;
}

bool StoreDatabase::transaction(const std::function<bool(QSqlDatabase &db, QString *error)> &work)
{
    QSqlDatabase *current = nullptr;
    if (m_location.engine == StoreEngine::SQLite && m_sqlite)
        current = &m_sqlite->db();
    else if (m_postgres && m_postgres->isOpen())
        current = m_postgres.get();
    if (!current)
        current = db();
    if (!current)
        return false;
    QSqlDatabase &c = *current;
    QString error;
    const bool begun = m_location.engine == StoreEngine::SQLite
                           ? exec(c, QStringLiteral("BEGIN IMMEDIATE"), &error)
                           : c.transaction();
    if (!begun) {
        m_error = error.isEmpty() ? c.lastError().text() : error;
        drop();
        return false;
    }
    // A rollback that fails means a broken connection: the next call opens a fresh one.
    const auto rollback = [&] {
        QString ignored;
        const bool rolledBack = m_location.engine == StoreEngine::SQLite
                                    ? exec(c, QStringLiteral("ROLLBACK"), &ignored)
                                    : c.rollback();
        if (!rolledBack)
            drop();
    };
    if (!work(c, &error)) {
        m_error = error;
        rollback();
        return false;
    }
    const bool committed = m_location.engine == StoreEngine::SQLite
                               ? exec(c, QStringLiteral("COMMIT"), &error)
                               : c.commit();
    if (!committed) {
        m_error = error.isEmpty() ? c.lastError().text() : error;
        rollback();
        drop();
        return false;
    }
    return true;
}
