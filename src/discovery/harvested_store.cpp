// What each rule has harvested, in the store.
#include "discovery/harvested_store.h"

#include "articles/article_store.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <mutex>

namespace {

// Qt::ISODate on a UTC time gives second precision with a trailing "Z", so the stored times sort
// as text in time order.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace

// Both constructors register the schema before the store is used.
HarvestedStore::HarvestedStore(const QString &programDir)
    : m_store(std::make_unique<StoreDatabase>(programDir))
{
    registerSchema();
}

HarvestedStore::HarvestedStore(const StoreLocation &location)
    : m_store(std::make_unique<StoreDatabase>(location))
{
    registerSchema();
}

HarvestedStore::~HarvestedStore() = default;

// The name has to match the one written in the schema statements and in every query below.
QString HarvestedStore::tableName()
{
    return QStringLiteral("harvested_addresses");
}

void HarvestedStore::registerSchema()
{
    // call_once makes registration happen once per process however many stores are built. The
    // articles' schema is registered first because article rows are written in the same
    // transactions.
    static std::once_flag once;
    std::call_once(once, [] {
        // Articles are inserted in the same transaction as their address.
        ArticleStore::registerSchema();
        // Version 1 comes in two forms that differ only in article_id's type (INTEGER and BIGINT).
        // The key on (rule, address) records an address once per rule, and known() looks it up
        // through that key.
        StoreDatabase::registerSchema(
            QStringLiteral("harvested"),
            {StoreMigration::statements(
                1,
                {QStringLiteral("CREATE TABLE IF NOT EXISTS harvested_addresses ("
                                "rule TEXT NOT NULL, address TEXT NOT NULL, "
                                "article_id INTEGER NOT NULL, time TEXT NOT NULL, "
                                "PRIMARY KEY (rule, address))")},
                {QStringLiteral("CREATE TABLE IF NOT EXISTS harvested_addresses ("
                                "rule TEXT NOT NULL, address TEXT NOT NULL, "
                                "article_id BIGINT NOT NULL, time TEXT NOT NULL, "
                                "PRIMARY KEY (rule, address))")})});
    });
}

bool HarvestedStore::unavailable() const
{
    return m_store->folderFailed();
}

// When no database is available, the store's error is copied to m_error, which explains the
// nullopt, -1 or false the callers return.
QSqlDatabase *HarvestedStore::open()
{
    QSqlDatabase *db = m_store->db();
    if (!db)
        m_error = m_store->errorText();
    return db;
}

namespace {

// A JSON array of texts, for one bound value.
QString jsonArray(const QStringList &texts, StoreEngine engine)
{
    QString out;
    out.reserve(texts.size() * 48 + 2);
    out += u'[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += u',';
        out += u'"';
        const QString text = StoreDatabase::text(texts.at(i), engine).toString();
        for (const QChar c : text) {
            if (c == u'"' || c == u'\\') {
                out += u'\\';
                out += c;
            } else if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
        out += u'"';
    }
    out += u']';
    return out;
}

} // namespace

std::optional<QList<bool>> HarvestedStore::known(const QString &rule, const QStringList &addresses)
{
    // Every position starts as known, and only the rows returned mark a position as not harvested.
    // An empty list returns at once without opening the database.
    QList<bool> found(addresses.size(), true);
    if (addresses.isEmpty())
        return found;
    QSqlDatabase *db = open();
    if (!db)
        return std::nullopt;
    const StoreEngine engine = m_store->engine();
    // One statement for any number of addresses: they go in as one JSON array whose elements
    // are looked up one by one through the table's key, and only the positions of those not
    // harvested come back (few, on a re-visit). A list of bound values would be parsed anew
    // for every chunk, which cost more than the lookups.
    QSqlQuery q(*db);
    q.setForwardOnly(true);
    // Both forms return zero-based positions: PostgreSQL's ordinality starts at 1, hence n - 1,
    // while json_each's key for an array is already the index. For [a, b, c] with only b new, the
    // single row is 1, giving [true, false, true].
    q.prepare(engine == StoreEngine::PostgreSQL
                  ? QStringLiteral("SELECT j.n - 1 FROM json_array_elements_text(CAST(? AS json)) "
                                   "WITH ORDINALITY AS j(address, n) WHERE NOT EXISTS (SELECT 1 FROM "
                                   "harvested_addresses h WHERE h.rule = ? AND h.address = j.address)")
                  : QStringLiteral("SELECT j.key FROM json_each(?) AS j WHERE NOT EXISTS (SELECT 1 FROM "
                                   "harvested_addresses h WHERE h.rule = ? AND h.address = j.value)"));
    q.addBindValue(jsonArray(addresses, engine));
    q.addBindValue(StoreDatabase::text(rule, engine));
    if (!q.exec()) {
        m_error = q.lastError().text();
        m_store->drop();
        return std::nullopt;
    }
    while (q.next()) {
        const qint64 i = q.value(0).toLongLong();
        // A position outside the list is ignored rather than indexed.
        if (i >= 0 && i < found.size())
            found[i] = false;
    }
    return found;
}

bool HarvestedStore::rememberIn(QSqlDatabase &db, StoreEngine engine, const QString &rule,
                                const QString &address, qint64 articleId, QString *error)
{
    QSqlQuery q(db);
    // Harvesting the same address again for the same rule replaces its article_id and time instead
    // of failing on the key. Nothing is committed here, since the statement runs inside the
    // caller's transaction.
    q.prepare(QStringLiteral("INSERT INTO harvested_addresses (rule, address, article_id, time) "
                             "VALUES (?, ?, ?, ?) ON CONFLICT (rule, address) DO UPDATE SET "
                             "article_id = excluded.article_id, time = excluded.time"));
    q.addBindValue(StoreDatabase::text(rule, engine));
    q.addBindValue(StoreDatabase::text(address, engine));
    q.addBindValue(articleId);
    q.addBindValue(nowText());
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<qint64> HarvestedStore::storeArticle(const QString &rule, const QString &address,
                                                   const QString &title, const QString &content)
{
    if (!open())
        return std::nullopt;
    const StoreEngine engine = m_store->engine();
    qint64 id = 0;
    // The article's insertion and its address are written in one transaction call, and returning
    // false from the lambda reports failure to transaction(). id is filled by reference and is
    // returned only when ok.
    const bool ok = m_store->transaction([&](QSqlDatabase &db, QString *error) {
        const std::optional<qint64> inserted =
            ArticleStore::insertInto(db, engine, title, content, error);
        if (!inserted)
            return false;
        id = *inserted;
        return rememberIn(db, engine, rule, address, id, error);
    });
    if (!ok) {
        m_error = m_store->errorText();
        m_store->drop();
        return std::nullopt;
    }
    return id;
}

qint64 HarvestedStore::count(const QString &rule)
{
    QSqlDatabase *db = open();
    if (!db)
        return -1;
    QSqlQuery q(*db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM harvested_addresses WHERE rule = ?"));
    q.addBindValue(StoreDatabase::text(rule, m_store->engine()));
    // An exec failure and a missing result row both give -1.
    if (!q.exec() || !q.next()) {
        m_error = q.lastError().text();
        m_store->drop();
        return -1;
    }
    return q.value(0).toLongLong();
}

bool HarvestedStore::forget(const QString &rule)
{
    if (!open())
        return false;
    const StoreEngine engine = m_store->engine();
    // Only the addresses are deleted; the articles stored under them stay. After this, the rule's
    // next harvest treats those addresses as new and stores their articles again.
    const bool ok = m_store->transaction([&](QSqlDatabase &db, QString *error) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM harvested_addresses WHERE rule = ?"));
        q.addBindValue(StoreDatabase::text(rule, engine));
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        return true;
    });
    if (!ok) {
        m_error = m_store->errorText();
        m_store->drop();
    }
    return ok;
}
