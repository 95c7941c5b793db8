// What each rule has harvested: per rule, every article address stored, with the article's ID
// and the time, kept in the store (either engine) as a versioned table of its own,
// harvested_addresses. A list page's links found here are passed over without a fetch. An article
// and its address are written in one transaction, so an article is never stored without the
// address that keeps it from being harvested again.
#pragma once

#include "common/store_database.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class HarvestedStore
{
public:
    explicit HarvestedStore(const QString &programDir);
    explicit HarvestedStore(const StoreLocation &location);
    ~HarvestedStore();
    HarvestedStore(const HarvestedStore &) = delete;
    HarvestedStore &operator=(const HarvestedStore &) = delete;

    static void registerSchema();
    static QString tableName();

    QString errorText() const { return m_error; }
    // The store's folder could not be made: every write would fail alike.
    bool unavailable() const;

    // For each of addresses, whether rule has harvested it; nothing (errorText) on failure.
    std::optional<QList<bool>> known(const QString &rule, const QStringList &addresses);
    // Stores the article and remembers its address for rule, in one transaction. The article's
    // ID, or nothing with errorText.
    std::optional<qint64> storeArticle(const QString &rule, const QString &address,
                                       const QString &title, const QString &content);
    // Remembers an address harvested (the article stored by the caller) inside the caller's
    // transaction on db.
    static bool rememberIn(QSqlDatabase &db, StoreEngine engine, const QString &rule,
                           const QString &address, qint64 articleId, QString *error);
    // How many addresses rule has harvested, -1 on failure.
    qint64 count(const QString &rule);
    // Forgets every address of rule; false on failure.
    bool forget(const QString &rule);

private:
    QSqlDatabase *open();

    std::unique_ptr<StoreDatabase> m_store;
    QString m_error;
};
