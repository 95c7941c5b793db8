// Feeds and sitemaps as list pages: RSS 2.0 (and RSS 1.0) items, Atom entries, sitemap urlsets
// and sitemap indexes, gzip-compressed or not. The kind is read from the document's root
// element, whatever the address or content type says.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct FeedDocument
{
    enum class Kind { NotFeed, Rss, Atom, UrlSet, SitemapIndex };
    Kind kind = Kind::NotFeed;
    // The item, entry or <loc> addresses as written (sitemaps of an index for SitemapIndex).
    QStringList addresses;
    // <loc> entries past MaxSitemapAddresses, left out.
    int dropped = 0;
    // Why the document could not be read (malformed, too large); the addresses are then empty.
    QString error;
};

namespace FeedReader {

// The sitemap protocol's limit of addresses in one sitemap.
constexpr int MaxSitemapAddresses = 50000;

// The body with its gzip layer removed when it has one (a ".xml.gz" sitemap), at most maxBytes
// after decompression; nothing with *error when the data is corrupt or too large.
bool unpack(const QByteArray &body, qint64 maxBytes, QByteArray *out, QString *error);

// The kind of a (decompressed) body, from its root element.
FeedDocument::Kind kindOf(const QByteArray &body);

// Reads a decompressed body of a known kind.
FeedDocument read(const QByteArray &body);

// A name for the log: "RSS", "Atom", "站点地图", "站点地图索引".
QString kindName(FeedDocument::Kind kind);

} // namespace FeedReader
