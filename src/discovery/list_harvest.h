// The work of a list rule's run: its list pages first, each read as it comes, then the article
// addresses they gave, in order. Article addresses the rule harvested before are passed over
// without a fetch (unless everything is to be harvested again); an address given by two list
// pages is taken once. A sitemap index adds its sitemaps right after itself, one level deep.
#pragma once

#include "discovery/list_page.h"

#include <QSet>
#include <QString>
#include <QStringList>

class HarvestedStore;
struct HttpResult;

class ListHarvest
{
public:
    struct Item
    {
        enum class Kind { List, Sitemap, Article };
        Kind kind = Kind::Article;
        QString address;
        bool isList() const { return kind != Kind::Article; }
    };

    ListHarvest(const QString &ruleName, const ListSettings &settings,
                const QStringList &listPages);

    const QString &ruleName() const { return m_rule; }
    const ListSettings &settings() const { return m_settings; }

    bool hasNext() const { return m_next < m_items.size(); }
    Item take() { return m_items.at(m_next++); }
    int taken() const { return int(m_next); }
    int total() const { return int(m_items.size()); }

    // What a fetched list page added.
    struct ListOutcome
    {
        bool failed = false; // the page failed (reason in the log lines)
        bool empty = false;  // it was read and gave no link
        int links = 0;       // article links it gave
        int fresh = 0;       // new ones queued
        int known = 0;       // harvested before, passed over
        QStringList log;
    };
    // Reads a list page and queues its new article addresses. memory: the rule's harvested
    // addresses (nullptr: none remembered); newOnly: pass over those harvested before.
    ListOutcome addListPage(const Item &item, const HttpResult &result, HarvestedStore *memory,
                            bool newOnly);

    // The article addresses queued so far, in order.
    QStringList articleAddresses() const;

    // "新文章 N 篇，已采集过 M 篇"
    static QString freshLine(int fresh, int known);

private:
    QString m_rule;
    ListSettings m_settings;
    QList<Item> m_items;
    qsizetype m_next = 0;
    QSet<QString> m_queued; // article addresses queued in this run
};
