// List rules and their list pages.
#include "discovery/list_page.h"

#include "common/http.h"
#include "discovery/link_extractor.h"

#include <QSet>

namespace ListPages {

// A transport failure gives its own text. A status of 400 or more gives, for example, "HTTP 404".
// Anything else gives empty.
QString fetchProblem(const HttpResult &result)
{
    if (!result.ok)
        return result.errorText;
    if (result.status >= 400)
        return QStringLiteral("HTTP %1").arg(result.status);
    return QString();
}

ListPageLinks read(const HttpResult &result, const QUrl &requested, const ListSettings &settings)
{
    ListPageLinks out;
    out.error = fetchProblem(result);
    if (!out.error.isEmpty())
        return out;
    // The address after redirects is the base for relative links and the host for filtering.
    const QUrl address = result.url.isEmpty() ? requested : result.url;
    QByteArray body;
    // The body is unpacked within the request's size limit. A failure leaves its reason in
    // out.error.
    if (!FeedReader::unpack(result.data, HttpRequest::DefaultMaxBodyBytes, &body, &out.error))
        return out;
    out.kind = FeedReader::kindOf(body);
    if (out.kind == FeedDocument::Kind::NotFeed) {
        const ExtractedLinks found = LinkExtractor::extract(DecodeBody(body), address,
                                                            settings.linkStart, settings.linkEnd,
                                                            settings.filter);
        // A read error takes precedence over missing markers.
        if (!found.error.isEmpty())
            out.error = found.error;
        else if (!found.markersFound)
            out.error = QStringLiteral("未找到链接开始、结束字符串");
        out.links = found.links;
        out.dropped = found.dropped;
        return out;
    }
    const FeedDocument doc = FeedReader::read(body);
    if (!doc.error.isEmpty()) {
        out.error = FeedReader::kindName(out.kind) + doc.error;
        return out;
    }
    // Links the feed reader already left out start the dropped count.
    out.dropped = doc.dropped;
    QSet<QString> seen;
    const QString host = address.host();
    for (const QString &written : doc.addresses) {
        // Addresses are resolved against the page and fragments are dropped. Anything that is not
        // http(s) is skipped, and duplicates are kept once.
        const QString link = LinkExtractor::absolute(written, address);
        if (link.isEmpty() || seen.contains(link))
            continue;
        seen.insert(link);
        // The sitemaps of an index are neither filtered by the rule's shapes nor capped at
        // MaxLinks.
        if (doc.kind == FeedDocument::Kind::SitemapIndex) {
            out.sitemaps << link;
            continue;
        }
        if (!settings.filter.accepts(link, host))
            continue;
        // As in HTML extraction, accepted links past MaxLinks are only counted.
        if (out.links.size() >= LinkExtractor::MaxLinks)
            ++out.dropped;
        else
            out.links << link;
    }
    return out;
}

} // namespace ListPages
