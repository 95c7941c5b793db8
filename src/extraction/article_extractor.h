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
#include <QUrl>

struct ExtractedArticle
{
    bool found = false;
    QString reason; // why nothing was found (the user reads it)
    QString title;
    QString html; // the body as clean HTML: absolute src and href, no scripts, forms or boilerplate
    QString text; // the body as plain text, one paragraph per line (CR LF between lines)
    QString source; // where the body came from: "json-ld", "itemprop" or "scoring"
};

namespace ArticleExtractor {

// Pages larger than this are refused: no article page comes near it, and a tree of it would
// take hundreds of megabytes.
constexpr qsizetype MaxPageBytes = 16 * 1024 * 1024;
// Pages nested deeper than any real template are refused before parsing (the parser is slow on
// them).
constexpr int MaxNesting = 3000;

// page: the decoded page text; address: where it came from (relative src and href are resolved
// against it; a <base href> in the page wins).
ExtractedArticle extract(const QString &page, const QUrl &address = QUrl());
// The same for the page's bytes, decoded with the harvest's UTF-8/GB2312 decision.
ExtractedArticle extractBytes(const QByteArray &bytes, const QUrl &address = QUrl());

// The harvest's fallback step: when the rule's markers gave no title or no body, the missing
// ones are filled from the page's main text (the body as HTML, or as plain text when stripHtml).
// True when something was filled, so that the caller logs fallbackLine(title).
bool fillFromMainText(const QString &page, const QUrl &address, bool stripHtml, QString &title,
                      QString &body);
// "按正文识别采集到文章     " and the title.
QString fallbackLine(const QString &title);

// The title of a <title> text with a site name after " - ", "_" or "|" removed.
QString stripSiteSuffix(const QString &title);

} // namespace ArticleExtractor
