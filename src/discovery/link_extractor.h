// Article links of a list page: the <a href> links inside the part the rule's link markers
// bound, made absolute against the page's address (its <base href> when that is http or https),
// fragments dropped, filtered by the rule's shapes, duplicates removed, in the page's order, and
// at most MaxLinks of them. The page is parsed into a document tree with gumbo.
#pragma once

#include "discovery/link_shape.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

struct ExtractedLinks
{
    QStringList links;
    int dropped = 0;       // accepted links past MaxLinks
    bool markersFound = true; // false: the link markers were not on the page
    QString error;         // the page could not be read (too deep, too large)
};

// One <a href> of a page, as written (entities decoded) with its text.
struct Anchor
{
    QString href;
    QString text;
};

namespace LinkExtractor {

// Most article links one list page gives.
constexpr int MaxLinks = 10000;
// Pages nested deeper than this are not parsed (the parser slows down badly on them).
constexpr int MaxNesting = 3000;
constexpr qsizetype MaxPageBytes = 32 * 1024 * 1024;

// The part of page between the markers: the whole page when both are empty, from the start when
// only the end marker is given, to the end when only the start marker is; nothing (found false)
// when a given marker is missing.
QString region(const QString &page, const QString &start, const QString &end, bool *found);

// The links of the region of page (a decoded list page from pageUrl).
ExtractedLinks extract(const QString &page, const QUrl &pageUrl, const QString &start,
                       const QString &end, const LinkFilter &filter);

// The <a href> anchors of an HTML text, in order (withText: their text too), and the page's
// <base href> in *base when it has one. Empty with *error for a page that cannot be parsed.
QList<Anchor> anchors(const QString &html, bool withText, QString *base = nullptr,
                      QString *error = nullptr);

// href made absolute against base: an http or https address without its fragment, or the empty
// text for any other scheme (javascript:, mailto:, ...) or an unusable address.
QString absolute(const QString &href, const QUrl &base);

// The href of the page's <base> element (in its head), empty when it has none.
QString baseHrefOf(const QString &page);

// The address pages are resolved against: the page's <base href> when it is an http or https
// address (resolved against pageUrl), else pageUrl.
QUrl baseFor(const QString &baseHref, const QUrl &pageUrl);

// An upper estimate of the nesting depth of an HTML text.
int nestingEstimate(const QByteArray &html);

} // namespace LinkExtractor
