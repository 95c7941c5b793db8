// The href values of a page's <a> start tags, read in one pass without building a document tree:
// the quick path of link extraction from large list pages. The scanner follows the HTML
// tokenizer's rules for what it reads (tags and their attributes, quoted values holding ">",
// comments, doctypes, bogus comments, the raw text of script, style, title, textarea and the
// like) and gives up, leaving the page to the parser, wherever the parser's tree could differ
// from the tags in their order: foreign content (svg, math), select, frameset, template,
// plaintext, an <a> a table would move out of itself, script text holding "<!--", and values
// holding character references other than "&amp;", carriage returns, NUL or broken UTF-16.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace HrefScanner {

// The href of every <a> start tag that has one, in the order of the page, as the parser gives
// it (the first href of a tag, "&amp;" decoded); nothing when the page needs the parser.
std::optional<QStringList> hrefs(QStringView html);

} // namespace HrefScanner
