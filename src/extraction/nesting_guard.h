// The nesting guard: before a page is parsed, a scan of its tags tells how deep the parser's
// tree will grow and how much work building it will take, so that pages built to make the
// parser slow are refused in a few milliseconds.
#pragma once

#include <QByteArray>

#include <limits>

namespace ArticleExtractor::detail {

struct PageShape
{
    int depth = 0;     // the deepest nesting of open elements
    qint64 work = 0;   // the open elements the parser looks through, over all tags and texts
    qint64 elements = 0; // start tags and comments: the element and comment nodes the parser will make
};

// Follows the open elements the way the parser does: an end tag closes only an element that is
// open (and not behind a table or cell boundary), elements that close themselves are not
// counted, formatting elements closed by another end tag stay in force (the parser opens them
// again), and the content of scripts, styles and comments holds no tags. Linear in the page's
// size; stops as soon as the depth passes maxDepth, the work passes maxWork or the elements pass
// maxElements.
PageShape scanShape(const QByteArray &html, int maxDepth, qint64 maxWork,
                    qint64 maxElements = std::numeric_limits<qint64>::max());

} // namespace ArticleExtractor::detail
