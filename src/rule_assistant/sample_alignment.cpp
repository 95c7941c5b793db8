// Marker inference: the samples as tokens, and their alignment.
#include "rule_assistant/sample_alignment.h"

#include <QHash>

#include <iterator>
#include <memory>

namespace MarkerInference::detail {

// Linear search of a fixed table. GUMBO_TAG_UNKNOWN is listed, so tags the parser does not
// recognise count as formatting and, without id or class, never anchor.
bool isFormatting(GumboTag tag)
{
    static constexpr GumboTag formatting[] = {
        GUMBO_TAG_P,       GUMBO_TAG_BR,      GUMBO_TAG_SPAN,       GUMBO_TAG_FONT,
        GUMBO_TAG_B,       GUMBO_TAG_STRONG,  GUMBO_TAG_I,          GUMBO_TAG_EM,
        GUMBO_TAG_U,       GUMBO_TAG_S,       GUMBO_TAG_STRIKE,     GUMBO_TAG_SUB,
        GUMBO_TAG_SUP,     GUMBO_TAG_DIV,     GUMBO_TAG_CENTER,     GUMBO_TAG_BLOCKQUOTE,
        GUMBO_TAG_PRE,     GUMBO_TAG_CODE,    GUMBO_TAG_IMG,        GUMBO_TAG_A,
        GUMBO_TAG_LI,      GUMBO_TAG_UL,      GUMBO_TAG_OL,         GUMBO_TAG_DL,
        GUMBO_TAG_DT,      GUMBO_TAG_DD,      GUMBO_TAG_TABLE,      GUMBO_TAG_TBODY,
        GUMBO_TAG_THEAD,   GUMBO_TAG_TFOOT,   GUMBO_TAG_TR,         GUMBO_TAG_TD,
        GUMBO_TAG_TH,      GUMBO_TAG_HR,      GUMBO_TAG_SMALL,      GUMBO_TAG_BIG,
        GUMBO_TAG_H2,      GUMBO_TAG_H3,      GUMBO_TAG_H4,         GUMBO_TAG_H5,
        GUMBO_TAG_H6,      GUMBO_TAG_FIGURE,  GUMBO_TAG_FIGCAPTION, GUMBO_TAG_IFRAME,
        GUMBO_TAG_EMBED,   GUMBO_TAG_OBJECT,  GUMBO_TAG_PARAM,      GUMBO_TAG_VIDEO,
        GUMBO_TAG_AUDIO,   GUMBO_TAG_SOURCE,  GUMBO_TAG_INS,        GUMBO_TAG_DEL,
        GUMBO_TAG_MARK,    GUMBO_TAG_CAPTION, GUMBO_TAG_COL,        GUMBO_TAG_COLGROUP,
        GUMBO_TAG_UNKNOWN,
    };
    return std::find(std::begin(formatting), std::end(formatting), tag) != std::end(formatting);
}

bool isHiddenContainer(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_TEMPLATE;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

namespace {

// Uses QChar::isSpace, a wider test than isBlank's four characters. An empty view counts as blank.
bool allBlank(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

int visibleChars(QStringView s)
{
    return int(std::count_if(s.begin(), s.end(), [](QChar c) { return !c.isSpace(); }));
}

} // namespace

// Scans every '<'. The name is read after '<' or '</', up to 16 ASCII letters or digits, and must
// start with a letter, so "<!", "<?" and "< " are skipped. Example: "<div><p><div></div>" gives
// depths 1, (p skipped), 2, 1, so the result is 2.
int nestingEstimate(const QString &text)
{
    static constexpr QStringView loose[] = {
        u"br",     u"img",      u"hr",    u"meta",  u"link",   u"input",    u"area",
        u"base",   u"col",      u"embed", u"param", u"source", u"track",    u"wbr",
        u"p",      u"li",       u"dt",    u"dd",    u"tr",     u"td",       u"th",
        u"option", u"optgroup", u"thead", u"tbody", u"tfoot",  u"colgroup", u"caption",
        u"rp",     u"rt",       u"html",  u"head",  u"body",
    };
    int depth = 0, deepest = 0;
    const qsizetype n = text.size();
    // The loop stops at a '<' that is the last character, so text.at(i + 1) stays in range.
    for (qsizetype i = text.indexOf(u'<'); i >= 0 && i + 1 < n; i = text.indexOf(u'<', i + 1)) {
        const bool closing = text.at(i + 1) == u'/';
        qsizetype j = i + (closing ? 2 : 1);
        const qsizetype from = j;
        // Names are cut at 16 characters. The loose list is matched by exact length, so a cut name
        // never matches it.
        while (j < n && j - from < 16 &&
               (text.at(j).isLetterOrNumber() && text.at(j).unicode() < 128))
            ++j;
        if (j == from || !text.at(from).isLetter())
            continue;
        const QStringView name = QStringView(text).mid(from, j - from);
        if (std::any_of(std::begin(loose), std::end(loose), [&](QStringView l) {
                return l.size() == name.size() && name.compare(l, Qt::CaseInsensitive) == 0;
            }))
            continue;
        // Any non-loose end tag lowers the depth, whichever element it closes, and the depth never
        // goes below zero.
        depth = closing ? std::max(depth - 1, 0) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

Page tokenize(const QString &text)
{
    Page page;
    page.text = text;
    const QByteArray utf8 = text.toUtf8();
    // UTF-8 byte offsets (the parser's) to UTF-16 positions (the text's).
    std::vector<int> toPos(size_t(utf8.size()) + 1);
    int u = 0;
    for (qsizetype i = 0; i < utf8.size();) {
        const uchar c = uchar(utf8.at(i));
        // The lead byte gives the length: below 0x80 is 1, 110xxxxx is 2, 1110xxxx is 3, and
        // anything else is 4. A 4-byte character takes two UTF-16 units.
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        // The bound check keeps a sequence truncated at the end of the buffer from writing past
        // it.
        for (int j = 0; j < len && i + j < utf8.size(); ++j)
            toPos[size_t(i + j)] = u;
        i += len;
        u += len == 4 ? 2 : 1;
    }
    toPos[size_t(utf8.size())] = u;

    // The deleter frees the parse output on every return path.
    std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size())),
        [](GumboOutput *o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    const auto offset = [&](const char *p) { return toPos[size_t(p - utf8.constData())]; };

    // hidden, link and head are inherited from every ancestor. title comes only from the direct
    // parent, so only text directly under <title> is marked.
    struct Frame
    {
        const GumboNode *node;
        bool hidden, link, head, title;
    };
    std::vector<Token> found;
    // An explicit stack, so a deep tree does not deepen the call stack.
    std::vector<Frame> stack{{output->root, false, false, false, false}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const GumboNode *n = f.node;
        if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement &e = n->v.element;
            // A formatting start tag with an id or class can anchor. Its end tag carries no
            // attributes and never can.
            const bool named = gumbo_get_attribute(&e.attributes, "id") ||
                               gumbo_get_attribute(&e.attributes, "class");
            Token t;
            t.tag = e.tag;
            t.inLink = f.link;
            t.inHead = f.head;
            // Gumbo leaves original_tag empty for elements the parser inserted itself, so these
            // produce no token.
            if (e.original_tag.length > 0) {
                t.kind = Kind::StartTag;
                t.start = offset(e.original_tag.data);
                t.end = offset(e.original_tag.data + e.original_tag.length);
                t.anchorable = !isFormatting(e.tag) || named;
                found.push_back(t);
            }
            if (e.original_end_tag.length > 0) {
                t.kind = Kind::EndTag;
                t.start = offset(e.original_end_tag.data);
                t.end = offset(e.original_end_tag.data + e.original_end_tag.length);
                t.anchorable = !isFormatting(e.tag);
                found.push_back(t);
            }
            const Frame child{nullptr, f.hidden || isHiddenContainer(e.tag),
                              f.link || e.tag == GUMBO_TAG_A, f.head || e.tag == GUMBO_TAG_HEAD,
                              e.tag == GUMBO_TAG_TITLE};
            // Children are pushed in reverse so they pop in document order. The sort below still
            // orders tokens by position.
            for (unsigned i = e.children.length; i-- > 0;) {
                Frame c = child;
                c.node = static_cast<const GumboNode *>(e.children.data[i]);
                stack.push_back(c);
            }
        } else if (n->type != GUMBO_NODE_DOCUMENT) {
            const GumboText &x = n->v.text;
            if (x.original_text.length == 0)
                continue;
            Token t;
            t.start = offset(x.original_text.data);
            t.end = offset(x.original_text.data + x.original_text.length);
            t.inLink = f.link;
            t.inHead = f.head;
            t.inTitle = f.title;
            const QStringView s = QStringView(text).mid(t.start, t.end - t.start);
            // Comments, and any text under script, style, noscript, textarea or template, are
            // Hidden. A Text token anchors with at least two non-space characters; a Hidden token
            // anchors with at least four characters.
            if (n->type == GUMBO_NODE_COMMENT || f.hidden)
                t.kind = Kind::Hidden;
            else if (n->type == GUMBO_NODE_WHITESPACE || allBlank(s))
                t.kind = Kind::Space;
            else
                t.kind = Kind::Text;
            t.anchorable = (t.kind == Kind::Text && visibleChars(s) >= 2) ||
                           (t.kind == Kind::Hidden && s.size() >= 4);
            found.push_back(t);
        } else {
            const GumboDocument &d = n->v.document;
            for (unsigned i = d.children.length; i-- > 0;)
                stack.push_back({static_cast<const GumboNode *>(d.children.data[i]), false, false,
                                 false, false});
        }
    }
    // The stable sort keeps discovery order among tokens with the same start.
    std::stable_sort(found.begin(), found.end(),
                     [](const Token &a, const Token &b) { return a.start < b.start; });

    // Contiguous tokens: overlaps dropped, holes filled with markup the parser kept no node for.
    const int length = int(text.size());
    int at = 0;
    // Fills a gap between tokens. It becomes Space when it is all whitespace, otherwise Other,
    // which never anchors.
    const auto hole = [&](int to) {
        Token h;
        h.start = at;
        h.end = to;
        h.kind = allBlank(QStringView(text).mid(at, to - at)) ? Kind::Space : Kind::Other;
        page.tokens.push_back(h);
    };
    for (const Token &t : found) {
        // Drops tokens that overlap the previous one, are empty, or run past the text. This keeps
        // the tokens contiguous and non-overlapping.
        if (t.start < at || t.end <= t.start || t.end > length)
            continue;
        if (t.start > at)
            hole(t.start);
        page.tokens.push_back(t);
        at = t.end;
        // titleToken is the first Text token found directly inside a <title>.
        if (t.inTitle && t.kind == Kind::Text && page.titleToken < 0)
            page.titleToken = int(page.tokens.size()) - 1;
    }
    if (at < length)
        hole(length);
    return page;
}

// ---------------------------------------------------------------------------------------------
// Alignment: tokens that occur exactly once in a range of every sample, in the same order on
// all of them, tie the samples together (recursively inside the gaps between them). What lies
// between two ties and differs between the samples is a varying part.

namespace {

// Indexes (into tuples) of a longest chain whose component k increases.
std::vector<int> longestIncreasing(const std::vector<Tie> &tuples, const std::vector<int> &order,
                                   size_t k)
{
    // Patience method in O(m log m). tails[j] is the position in order whose value ends the best
    // strictly increasing chain of length j+1, and prev links each entry back for rebuilding.
    // Example: values 3, 1, 2 give tails [3], then [1], then [1, 2], so the chain is the entries
    // with 1 and 2.
    std::vector<int> tails; // index into order
    std::vector<int> prev(order.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) {
        const int v = tuples[size_t(order[i])][k];
        // lower_bound makes the chain strictly increasing: an equal value replaces a tail rather
        // than extending it.
        auto it = std::lower_bound(tails.begin(), tails.end(), v, [&](int t, int value) {
            return tuples[size_t(order[size_t(t)])][k] < value;
        });
        if (it != tails.begin())
            prev[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(int(i));
        else
            *it = int(i);
    }
    std::vector<int> chain;
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = prev[size_t(i)])
        chain.push_back(order[size_t(i)]);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

} // namespace

// Uniqueness is counted only inside [lo, hi). A token repeated across the whole page can therefore
// still tie the samples inside a smaller gap at a deeper level.
void align(const std::vector<Page> &pages, const Tie &lo, const Tie &hi, std::vector<Tie> &ties,
           int depth)
{
    const size_t n = pages.size();
    // Recursion is capped at depth 40. Below that, a gap yields no further ties.
    if (depth > 40)
        return;
    std::vector<QHash<QStringView, int>> seen(n); // token text -> index, or -1 when repeated
    for (size_t k = 0; k < n; ++k) {
        // If the range is empty on any sample, there is nothing to tie.
        if (lo[k] >= hi[k])
            return;
        seen[k].reserve(hi[k] - lo[k]);
        for (int i = lo[k]; i < hi[k]; ++i) {
            if (!pages[k].tokens[size_t(i)].anchorable)
                continue;
            auto it = seen[k].find(pages[k].view(i));
            if (it == seen[k].end())
                seen[k].insert(pages[k].view(i), i);
            else
                it.value() = -1;
        }
    }
    std::vector<Tie> candidates;
    for (int i = lo[0]; i < hi[0]; ++i) {
        // The value is -1 for a repeated token, so only tokens unique in sample 0's range pass.
        // They are visited in increasing order, so the candidates are already increasing in
        // component 0.
        if (!pages[0].tokens[size_t(i)].anchorable || seen[0].value(pages[0].view(i)) != i)
            continue;
        Tie t(n);
        t[0] = i;
        bool everywhere = true;
        for (size_t k = 1; k < n && everywhere; ++k) {
            // The -1 default covers both a token absent on sample k and one repeated there.
            t[k] = seen[k].value(pages[0].view(i), -1);
            everywhere = t[k] >= 0;
        }
        if (everywhere)
            candidates.push_back(std::move(t));
    }
    std::vector<int> chain(candidates.size());
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = int(i);
    // Each pass keeps a subsequence of the previous chain that increases in component k. Being a
    // subsequence, it still increases in every earlier component.
    for (size_t k = 1; k < n && !chain.empty(); ++k)
        chain = longestIncreasing(candidates, chain, k);
    if (chain.empty())
        return;
    Tie from = lo;
    for (const int c : chain) {
        Tie to = candidates[size_t(c)];
        // The gap before a tie is aligned before the tie is appended, so ties come out in document
        // order.
        align(pages, from, to, ties, depth + 1);
        ties.push_back(to);
        for (size_t k = 0; k < n; ++k)
            from[k] = to[k] + 1;
    }
    align(pages, from, hi, ties, depth + 1);
}

} // namespace MarkerInference::detail
