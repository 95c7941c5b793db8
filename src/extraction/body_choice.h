// Choosing the body: every block with text of its own hands a score to its containers, the best
// container wins (or the one the page marks as the article body), and its siblings of similar
// worth are kept with it.
#pragma once

#include "extraction/analysed_tree.h"

#include <QString>

#include <utility>
#include <vector>

namespace ArticleExtractor::detail {

// What the page says that helps to find its article among several: the title chosen for it
// and the headings of the page (element index, text).
struct BodyHints
{
    QString title;
    std::vector<std::pair<int, QString>> headings;
};

// The entry that holds the article when the page repeats entries (or posts): the first post of
// a forum thread, or the blog entry whose heading is the page's title. chosen is the body the
// scores chose; an entry is taken only when that lies in another entry or holds several (and
// always for names only forum posts have). -1 when the page has no such entries.
int chooseEntry(const std::vector<Node> &nodes, const BodyHints &hints, int chosen,
                QString *kind);

// The container of the body and the siblings of similar worth, in document order. source says
// how it was found ("itemprop" or "scoring"), topOut is the container itself. With scope, only
// that element and what it holds are looked at.
std::vector<int> chooseBody(std::vector<Node> &nodes, QString *source, int *topOut,
                            int scope = -1);

} // namespace ArticleExtractor::detail
