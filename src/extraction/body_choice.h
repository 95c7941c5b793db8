// Choosing the body: every block with text of its own hands a score to its containers, the best
// container wins (or the one the page marks as the article body), and its siblings of similar
// worth are kept with it.
#pragma once

#include "extraction/analysed_tree.h"

#include <QString>

#include <vector>

namespace ArticleExtractor::detail {

// The container of the body and the siblings of similar worth, in document order. source says
// how it was found ("itemprop" or "scoring"), topOut is the container itself.
std::vector<int> chooseBody(std::vector<Node> &nodes, QString *source, int *topOut);

} // namespace ArticleExtractor::detail
