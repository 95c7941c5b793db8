// List rules: a rule whose 链接开始, 链接结束 or 链接规则 is set harvests the articles its list
// pages link to. A fetched list page is read here, whatever it is: an HTML page (the links
// between the link markers), an RSS or Atom feed, a sitemap or a sitemap index.
#pragma once

#include "discovery/feed_reader.h"
#include "discovery/link_shape.h"

#include <QString>
#include <QStringList>
#include <QUrl>


struct HttpResult;

// What a list rule says about its list pages and articles.
struct ListSettings
{
    QString linkStart;
    QString linkEnd;
    LinkFilter filter;
    QString pageStart; // markers around an article's next-page or page-number links
    QString pageEnd;

    bool hasPaging() const { return !pageStart.isEmpty() || !pageEnd.isEmpty(); }
};

// What one list page gave.
struct ListPageLinks
{
    FeedDocument::Kind kind = FeedDocument::Kind::NotFeed;
    QStringList links;    // article addresses, absolute, in order, each once
    QStringList sitemaps; // for a sitemap index: the sitemaps it names
    int dropped = 0;      // links past the bound of one list page
    // Why the list page gave nothing: the fetch failed, an error status, a malformed feed, the
    // markers missing. Empty when it was read (links may still be empty).
    QString error;
};

namespace ListPages {

// Reads a fetched list page. requested: the address asked for (the result's address after
// redirects wins).
ListPageLinks read(const HttpResult &result, const QUrl &requested, const ListSettings &settings);

// The reason a fetch gave no page: the transfer's failure, "HTTP 404" for an error status.
QString fetchProblem(const HttpResult &result);

} // namespace ListPages
