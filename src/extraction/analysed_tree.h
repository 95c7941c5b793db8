// The analysed tree: every element of gumbo's tree with the measures of its subtree and of the
// text it holds directly, whether it is left out as boilerplate, and the weight of its class and
// id names; and on the way what the page says about itself (title, og:title, JSON-LD, headings).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <gumbo.h>

#include <string>
#include <utility>
#include <vector>

namespace ArticleExtractor::detail {

struct Node
{
    const GumboNode *g = nullptr;
    int parent = -1;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    bool skip = false; // boilerplate: left out of the counts and of the output
    int classWeight = 0;
    std::string names; // class and id, lower case
    // Over the subtree (skipped parts left out).
    int text = 0;
    int linkText = 0;
    int punct = 0;
    int paras = 0;
    int imgs = 0;
    int lis = 0;
    int inputs = 0;
    // Text whose nearest block element is this one.
    int ownText = 0;
    int ownPunct = 0;
    int ownLink = 0;
    char32_t ownLast = 0;
    char32_t last = 0; // the last visible character of the subtree
    int lastAt = 0;    // which text it came from, in document order
    int end = 0;       // the subtree is this element and the ones before end
    double score = 0;
    bool scored = false;
    bool articleBody = false; // itemprop="articleBody"

    double linkDensity() const { return text > 0 ? double(linkText) / text : 0.0; }
};

struct Pass
{
    bool stripUnlikely = true;
    bool weighClasses = true;
    bool cleanConditionally = true;
};

// What the page says about itself.
struct PageFacts
{
    QString titleText; // <title>
    QString ogTitle;
    QString headline; // JSON-LD
    QString ldBody;   // JSON-LD articleBody
    QStringList h1s;
    QStringList siteNames; // og:site_name, the logo's text
    // Headings of the page (h1 to h3) with the element that holds each, for matching entries
    // to the title.
    std::vector<std::pair<const GumboNode *, QString>> headings;
    QStringList h2s;
    QUrl base;
};

inline QString fromUtf8(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}

inline QString collapse(const QString &s)
{
    return s.simplified();
}

// The text of a subtree, whitespace collapsed (for titles): at most the first maxNodes nodes,
// so that a heading wrapped around a whole page costs no more than a title.
QString subtreeText(const GumboNode *root, int maxNodes = 4000);

// The elements in document order, children after their parent, written into nodes (cleared
// first; its capacity is kept, so that passes over one page allocate once). With facts, the
// page's facts are gathered on the way.
void analyse(const GumboOutput *output, const Pass &pass, PageFacts *facts, std::vector<Node> &nodes);

// Which analysed element a gumbo node is: a sorted table, one allocation for the whole page
// (a hash map would allocate once per element, which dominates on pages of a million elements).
class NodeIndex
{
public:
    void build(const std::vector<Node> &nodes);
    // The element's position in nodes, or -1.
    int find(const GumboNode *g) const;

private:
    std::vector<std::pair<const GumboNode *, int>> m_table;
};

} // namespace ArticleExtractor::detail
