// The title: og:title, JSON-LD's headline, an <h1> (or a blog's <h2>) that the <title> holds, or
// the <title> without the site's name.
#pragma once

#include "extraction/analysed_tree.h"

#include <QString>

namespace ArticleExtractor::detail {

QString chooseTitle(const PageFacts &facts);

} // namespace ArticleExtractor::detail
