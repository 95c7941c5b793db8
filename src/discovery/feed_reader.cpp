// Feeds and sitemaps as list pages.
#include "discovery/feed_reader.h"

#include "common/inflater.h"

#include <QXmlStreamReader>

namespace FeedReader {

namespace {

// Only the two gzip magic bytes 0x1f 0x8b are checked, so a body shorter than two bytes is never
// taken for gzip and passes through unpacked.
bool isGzip(const QByteArray &body)
{
    return body.size() >= 2 && quint8(body.at(0)) == 0x1f && quint8(body.at(1)) == 0x8b;
}

// The root's local name decides the kind, with no regard to its namespace: "RDF" stands for RSS
// 1.0's rdf:RDF root. The match is case-sensitive, so a root named "RSS" or "URLSET" gives
// NotFeed.
FeedDocument::Kind kindOfRoot(QStringView name)
{
    if (name == u"rss" || name == u"RDF")
        return FeedDocument::Kind::Rss;
    if (name == u"feed")
        return FeedDocument::Kind::Atom;
    if (name == u"urlset")
        return FeedDocument::Kind::UrlSet;
    if (name == u"sitemapindex")
        return FeedDocument::Kind::SitemapIndex;
    return FeedDocument::Kind::NotFeed;
}

} // namespace

// A body without the gzip header is copied to *out unchanged and always succeeds. A gzip body is
// inflated into *out with a cap of maxBytes. finish() runs only when feed() returned Ok, so a
// failure from feed() is the one reported.
bool unpack(const QByteArray &body, qint64 maxBytes, QByteArray *out, QString *error)
{
    if (!isGzip(body)) {
        *out = body;
        return true;
    }
    Inflater inflater("gzip", maxBytes);
    out->clear();
    Inflater::Result r = inflater.feed(body, *out);
    if (r == Inflater::Result::Ok)
        r = inflater.finish();
    if (r == Inflater::Result::TooLarge) {
        *error = QStringLiteral("解压后超过大小上限");
        return false;
    }
    if (r == Inflater::Result::Corrupt) {
        *error = QStringLiteral("压缩数据损坏");
        return false;
    }
    return true;
}

// A prolog, comments or a doctype before the root are skipped by the default branch. A root that
// starts beyond the first 64 KiB, or a malformed prolog, makes the reader stop with an error,
// which gives NotFeed.
FeedDocument::Kind kindOf(const QByteArray &body)
{
    // Only the start is looked at: the root element comes before anything else.
    QXmlStreamReader xml(body.left(64 * 1024));
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            return kindOfRoot(xml.name());
        case QXmlStreamReader::Invalid:
            return FeedDocument::Kind::NotFeed;
        default:
            break;
        }
    }
    return FeedDocument::Kind::NotFeed;
}

FeedDocument read(const QByteArray &body)
{
    FeedDocument doc;
    QXmlStreamReader xml(body);
    // depth counts the open elements, with the root at 1. In <urlset><url><loc>, <loc> sits at
    // depth 3, so a <loc> nested one level deeper, for example inside an extension element, is not
    // taken.
    int depth = 0;
    // RSS and sitemaps: the text of <link>/<loc> inside <item>/<url>/<sitemap>.
    // Atom: the href of an entry's first <link> whose rel is absent or "alternate".
    bool inItem = false;
    // Only the first address of each item or entry is kept. The flag is reset when the next <item>
    // or <entry> opens.
    bool itemHasAddress = false;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            // The first start element fixes the kind for the whole read. NotFeed stops reading
            // with no addresses and no error. continue keeps the root itself out of the switch.
            if (!rootSeen) {
                rootSeen = true;
                doc.kind = kindOfRoot(name);
                if (doc.kind == FeedDocument::Kind::NotFeed)
                    break;
                continue;
            }
            switch (doc.kind) {
            case FeedDocument::Kind::Rss:
                if (name == u"item") {
                    inItem = true;
                    itemHasAddress = false;
                } else if (inItem && !itemHasAddress && name == u"link"
                           && xml.namespaceUri().isEmpty()) {
                    const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                    // readElementText consumes the element's end tag, so the EndElement branch
                    // never sees it. depth has to be lowered here or every later <loc> would be
                    // judged one level too deep.
                    --depth;
                    if (!text.isEmpty()) {
                        doc.addresses << text;
                        itemHasAddress = true;
                    }
                }
                break;
            case FeedDocument::Kind::Atom:
                if (name == u"entry") {
                    inItem = true;
                    itemHasAddress = false;
                } else if (inItem && !itemHasAddress && name == u"link") {
                    const QStringView rel = xml.attributes().value(QStringLiteral("rel"));
                    const QString href = xml.attributes().value(QStringLiteral("href")).toString().trimmed();
                    // A link with rel="self" or rel="enclosure" is passed over, and the entry's
                    // next <link> is still tried. The Atom link is an empty element with
                    // attributes, so its EndElement lowers depth in the usual way.
                    if ((rel.isEmpty() || rel == u"alternate") && !href.isEmpty()) {
                        doc.addresses << href;
                        itemHasAddress = true;
                    }
                }
                break;
            case FeedDocument::Kind::UrlSet:
            case FeedDocument::Kind::SitemapIndex:
                if (name == u"loc" && depth == 3) {
                    const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                    --depth;
                    if (text.isEmpty())
                        break;
                    // Past 50000 addresses, reading still goes on to the end, so dropped counts
                    // every <loc> that was left out and not just the first.
                    if (doc.addresses.size() >= MaxSitemapAddresses)
                        ++doc.dropped;
                    else
                        doc.addresses << text;
                }
                break;
            case FeedDocument::Kind::NotFeed:
                break;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // When </item> or </entry> closes, inItem is cleared. A channel-level <link> that
            // appears after the items is therefore not taken as an item address.
            --depth;
            const QStringView name = xml.name();
            if (name == u"item" || name == u"entry")
                inItem = false;
        }
    }
    // A parse error anywhere discards everything read so far, so a document yields either all of
    // its addresses or none. kind keeps the value its root gave.
    if (xml.hasError()) {
        doc.addresses.clear();
        doc.dropped = 0;
        doc.error = QStringLiteral("格式错误（第 %1 行：%2）").arg(xml.lineNumber()).arg(xml.errorString());
    }
    return doc;
}

QString kindName(FeedDocument::Kind kind)
{
    // NotFeed, and any value outside the enum, falls through to the last return.
    switch (kind) {
    case FeedDocument::Kind::Rss:
        return QStringLiteral("RSS");
    case FeedDocument::Kind::Atom:
        return QStringLiteral("Atom");
    case FeedDocument::Kind::UrlSet:
        return QStringLiteral("站点地图");
    case FeedDocument::Kind::SitemapIndex:
        return QStringLiteral("站点地图索引");
    case FeedDocument::Kind::NotFeed:
        break;
    }
    return QStringLiteral("网页");
}

} // namespace FeedReader
