// The one HTML sanitizer: every piece of HTML that leaves the program for a web page (posts to the
// user's sites, the extractor's clean HTML) passes here. An allowlist of elements and attributes;
// addresses only http, https, mailto or relative. Parsed by gumbo the way a browser would, so
// what is checked is what a browser would see.
#pragma once

#include <QString>
#include <QUrl>

namespace HtmlSanitizer {

// The fragment with only allowed elements and attributes. Scripts, styles, frames, objects,
// forms and their content are dropped; other elements give way to their content; a link whose
// address is refused becomes its text, an image whose address is refused is dropped. Relative
// addresses are resolved against baseUrl when it is valid. A fragment nested deeper than
// MaxNesting elements is refused whole (empty, *tooDeep set): no article needs it, and parsing it
// would take minutes.
constexpr int MaxNesting = 2000;
QString sanitize(const QString &html, const QUrl &baseUrl = {}, bool *tooDeep = nullptr);

// The text of an HTML fragment (or of plain text): tags removed, entities decoded, the content
// of scripts and styles left out. Line breaks (<br>) become blanks. Empty for a fragment nested
// deeper than MaxNesting.
QString plainText(const QString &htmlOrText);

// Text made safe to place in HTML as text: & < > " escaped.
QString escape(const QString &text);

// True when the address (as written in an attribute, entities and all) is http, https, mailto
// or relative, judged after decoding entities, removing control characters and blanks, and
// ignoring case.
bool isSafeUrl(const QString &url);

// The address cleaned (entities decoded, control characters and outer blanks removed) and
// resolved against base when base is valid; empty when it is not safe.
QString safeUrl(const QString &raw, const QUrl &base = {});

} // namespace HtmlSanitizer
