// Main text without a rule: the title and body of an article page found from the page alone.
// Structured data comes first (an element marked itemprop="articleBody"; JSON-LD articleBody when
// the markup holds less), then every block of the document tree is scored from its text length,
// its commas and 句读, its link density and the class/id names around it; the best container and
// its siblings of similar worth are kept, and link lists, share bars, comments and other
// boilerplate inside them are cleaned out. Works on gumbo's tree; counts characters, not words,
// so Chinese pages weigh as much as English ones.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

struct ExtractedArticle
{
    bool found = false;
    QString reason; // why nothing was found (the user reads it)
    QString title;
    // The body as clean HTML: absolute src and href (http, https and mailto only, as the one
    // sanitizer judges them), no scripts, forms or boilerplate.
    QString html;
    QString text; // the body as plain text, one paragraph per line (CR LF between lines)
    // Where the body came from: "json-ld", "itemprop", "entry" (the blog entry headed by the
    // title), "first-post" (a forum thread's first post) or "scoring".
    QString source;
};

namespace ArticleExtractor {

// Pages larger than this are refused: no article page comes near it, and a tree of it would
// take hundreds of megabytes.
constexpr qsizetype MaxPageBytes = 16 * 1024 * 1024;
// Pages nested deeper than any real template are refused before parsing (the parser is slow on
// them).
constexpr int MaxNesting = 3000;
// Pages whose tags would make the parser look through more open elements than this, all tags
// together, are refused before parsing too: a real 16 MB page needs a few million.
constexpr qint64 MaxParseWork = 100'000'000;
// Pages of more elements and comments than this are refused before parsing: the largest article
// pages have a few thousand, and a tree of millions costs seconds and gigabytes to build and weigh.
constexpr qint64 MaxElements = 100'000;

// page: the decoded page text; address: where it came from (relative src and href are resolved
// against it; a <base href> in the page wins).
ExtractedArticle extract(const QString &page, const QUrl &address = QUrl());
// The same for the page's bytes: a byte-order mark decides how they are read, else the charset
// the Content-Type header names, else the one the page declares in a <meta>, else the harvest's
// UTF-8/GB2312 decision.
ExtractedArticle extractBytes(const QByteArray &bytes, const QUrl &address = QUrl(),
                              const QByteArray &contentType = QByteArray());

// The harvest's fallback step: when the rule's markers gave no title or no body, the missing
// ones are filled from the page's main text (the body as HTML, or as plain text when stripHtml).
// True when something was filled, so that the caller logs fallbackLine(title).
bool fillFromMainText(const QString &page, const QUrl &address, bool stripHtml, QString &title,
                      QString &body);
// The same from the page's bytes and Content-Type header, read as extractBytes reads them.
bool fillFromMainText(const QByteArray &bytes, const QByteArray &contentType, const QUrl &address,
                      bool stripHtml, QString &title, QString &body);
// "按正文识别采集到文章     " and the title.
QString fallbackLine(const QString &title);

// The title of a <title> text with the site's name after its last separator (" - ", "_", "|"
// ...) removed: only when that part names a site (one of siteNames, a domain, or a name such as
// "某某网" or "... News") and is shorter than what comes before. A dash without spaces in a
// Chinese title is punctuation, never a separator.
QString stripSiteSuffix(const QString &title, const QStringList &siteNames = QStringList());

} // namespace ArticleExtractor
