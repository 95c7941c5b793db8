// The work of a list rule's run.
#include "discovery/list_harvest.h"

#include "common/http.h"
#include "discovery/harvested_store.h"
#include "discovery/link_extractor.h"

ListHarvest::ListHarvest(const QString &ruleName, const ListSettings &settings,
                         const QStringList &listPages)
    : m_rule(ruleName), m_settings(settings)
{
    // Every list page starts as a List item; articles are added after them as pages are read.
    for (const QString &page : listPages)
        m_items << Item{Item::Kind::List, page};
}

// Collects every Article item, in queue order.
QStringList ListHarvest::articleAddresses() const
{
    QStringList out;
    for (const Item &item : m_items) {
        if (!item.isList())
            out << item.address;
    }
    return out;
}

QString ListHarvest::freshLine(int fresh, int known)
{
    return QStringLiteral("新文章 %1 篇，已采集过 %2 篇").arg(fresh).arg(known);
}

ListHarvest::ListOutcome ListHarvest::addListPage(const Item &item, const HttpResult &result,
                                                  HarvestedStore *memory, bool newOnly)
{
    ListOutcome out;
    // ListPages::read tells feeds and sitemaps from HTML and gives absolute, filtered links.
    const ListPageLinks page = ListPages::read(result, QUrl(item.address), m_settings);
    const QString what = item.kind == Item::Kind::Sitemap ? QStringLiteral("站点地图")
                                                          : QStringLiteral("列表页");
    if (!page.error.isEmpty()) {
        out.failed = true;
        out.log << what + QStringLiteral("获取失败（") + page.error + QStringLiteral("）：")
                       + item.address;
        return out;
    }
    // A sitemap index found through another sitemap is not expanded. Expansion goes one level
    // deep.
    if (page.kind == FeedDocument::Kind::SitemapIndex) {
        if (item.kind == Item::Kind::Sitemap) {
            out.failed = true;
            out.log << QStringLiteral("站点地图索引只展开一层，跳过：") + item.address;
            return out;
        }
        QList<Item> children;
        for (const QString &sitemap : page.sitemaps)
            children << Item{Item::Kind::Sitemap, sitemap};
        // m_next already points past the index just taken, so its sitemaps are read next, before
        // any later list page.
        m_items.insert(m_next, children.size(), Item());
        for (qsizetype i = 0; i < children.size(); ++i)
            m_items[m_next + i] = children.at(i);
        out.log << QStringLiteral("站点地图索引：%1，含站点地图 %2 个").arg(item.address).arg(children.size());
        // An index with no sitemaps counts as empty.
        out.empty = children.isEmpty();
        return out;
    }
    out.links = int(page.links.size());
    const QString kind = page.kind == FeedDocument::Kind::NotFeed
                             ? QString()
                             : QStringLiteral("（") + FeedReader::kindName(page.kind) + QStringLiteral("）");
    out.log << what + kind + QStringLiteral("：%1，文章链接 %2 个").arg(item.address).arg(out.links);
    if (page.dropped > 0)
        out.log << QStringLiteral("链接超过 %1 个，其余 %2 个未采集").arg(LinkExtractor::MaxLinks).arg(page.dropped);
    // An empty page adds nothing and needs no lookup.
    if (page.links.isEmpty()) {
        out.empty = true;
        return out;
    }
    // Without memory no link counts as harvested before.
    QList<bool> harvested(page.links.size(), false);
    if (memory) {
        // One flag per link, in the order of page.links.
        const std::optional<QList<bool>> known = memory->known(m_rule, page.links);
        // When the stored addresses cannot be read, the whole page is skipped rather than queued
        // with unknown state.
        if (!known) {
            out.failed = true;
            out.log << QStringLiteral("无法读取已采集的文章地址（") + memory->errorText()
                           + QStringLiteral("），跳过列表页：") + item.address;
            return out;
        }
        harvested = *known;
    }
    for (qsizetype i = 0; i < page.links.size(); ++i) {
        const QString &link = page.links.at(i);
        // An address queued from an earlier page of this run is skipped without being counted as
        // fresh or known.
        if (m_queued.contains(link))
            continue;
        // Known links are passed over only when newOnly is set. Otherwise they are queued again.
        if (newOnly && harvested.at(i)) {
            ++out.known;
            continue;
        }
        m_queued.insert(link);
        m_items << Item{Item::Kind::Article, link};
        ++out.fresh;
    }
    // What is new can be said only where the harvested addresses were looked at.
    if (memory)
        out.log << freshLine(out.fresh, out.known);
    // fresh plus known can be less than links when some addresses were already queued in this run.
    return out;
}
