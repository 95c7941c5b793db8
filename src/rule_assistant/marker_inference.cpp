// Marker inference from sample pages, and the fetching of the samples.
#include "rule_assistant/marker_inference.h"

#include "common/codec.h"
#include "common/http.h"
#include "common/text.h"
#include "extraction/article_extractor.h"

#include <QHash>
#include <QStringView>

#include <gumbo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Pages as token sequences. Every character of a page belongs to exactly one token, so token
// boundaries are positions in the page text.

enum class Kind : quint8 {
    StartTag,
    EndTag,
    Text,   // visible text
    Space,  // whitespace only
    Hidden, // comments, script and style content
    Other,  // markup the parser kept no node for (doctype, stray tags)
};

struct Token
{
    int start = 0;
    int end = 0;
    Kind kind = Kind::Other;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    bool anchorable = false; // may tie the samples together when it is unique on each
    bool inLink = false;
    bool inHead = false;
    bool inTitle = false;
};

struct Page
{
    QString text;
    std::vector<Token> tokens;
    int titleToken = -1; // the text of the first <title>

    int size() const { return int(tokens.size()); }
    QStringView view(int i) const
    {
        const Token &t = tokens[size_t(i)];
        return QStringView(text).mid(t.start, t.end - t.start);
    }
    // The position where token i begins; the end of the text past the last token.
    int pos(int i) const { return i < size() ? tokens[size_t(i)].start : int(text.size()); }
    // The token that holds position p.
    int tokenAt(int p) const
    {
        const auto it = std::upper_bound(tokens.begin(), tokens.end(), p,
                                         [](int v, const Token &t) { return v < t.start; });
        return int(it - tokens.begin()) - 1;
    }
};

// Tags that arrange text inside an article; without an id or a class they say nothing about
// the template, because any body may hold them.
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

bool allBlank(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

int visibleChars(QStringView s)
{
    return int(std::count_if(s.begin(), s.end(), [](QChar c) { return !c.isSpace(); }));
}

// The parser's time grows with the square of the nesting depth (a page of 20000 unclosed <div>s
// takes seconds), so pages nested deeper than any real template are refused before parsing.
constexpr int MaxNesting = 3000;

// An upper estimate of the nesting depth: start tags minus end tags, leaving out elements that
// have no end tag or whose end tag may be left out.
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
    for (qsizetype i = text.indexOf(u'<'); i >= 0 && i + 1 < n; i = text.indexOf(u'<', i + 1)) {
        const bool closing = text.at(i + 1) == u'/';
        qsizetype j = i + (closing ? 2 : 1);
        const qsizetype from = j;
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
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        for (int j = 0; j < len && i + j < utf8.size(); ++j)
            toPos[size_t(i + j)] = u;
        i += len;
        u += len == 4 ? 2 : 1;
    }
    toPos[size_t(utf8.size())] = u;

    std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size())),
        [](GumboOutput *o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    const auto offset = [&](const char *p) { return toPos[size_t(p - utf8.constData())]; };

    struct Frame
    {
        const GumboNode *node;
        bool hidden, link, head, title;
    };
    std::vector<Token> found;
    std::vector<Frame> stack{{output->root, false, false, false, false}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const GumboNode *n = f.node;
        if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement &e = n->v.element;
            const bool named = gumbo_get_attribute(&e.attributes, "id") ||
                               gumbo_get_attribute(&e.attributes, "class");
            Token t;
            t.tag = e.tag;
            t.inLink = f.link;
            t.inHead = f.head;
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
    std::stable_sort(found.begin(), found.end(),
                     [](const Token &a, const Token &b) { return a.start < b.start; });

    // Contiguous tokens: overlaps dropped, holes filled with markup the parser kept no node for.
    const int length = int(text.size());
    int at = 0;
    const auto hole = [&](int to) {
        Token h;
        h.start = at;
        h.end = to;
        h.kind = allBlank(QStringView(text).mid(at, to - at)) ? Kind::Space : Kind::Other;
        page.tokens.push_back(h);
    };
    for (const Token &t : found) {
        if (t.start < at || t.end <= t.start || t.end > length)
            continue;
        if (t.start > at)
            hole(t.start);
        page.tokens.push_back(t);
        at = t.end;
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

using Tie = std::vector<int>; // one token index per sample

// Indexes (into tuples) of a longest chain whose component k increases.
std::vector<int> longestIncreasing(const std::vector<Tie> &tuples, const std::vector<int> &order,
                                   size_t k)
{
    std::vector<int> tails; // index into order
    std::vector<int> prev(order.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) {
        const int v = tuples[size_t(order[i])][k];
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

void align(const std::vector<Page> &pages, const Tie &lo, const Tie &hi, std::vector<Tie> &ties,
           int depth)
{
    const size_t n = pages.size();
    if (depth > 40)
        return;
    std::vector<QHash<QStringView, int>> seen(n); // token text -> index, or -1 when repeated
    for (size_t k = 0; k < n; ++k) {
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
        if (!pages[0].tokens[size_t(i)].anchorable || seen[0].value(pages[0].view(i)) != i)
            continue;
        Tie t(n);
        t[0] = i;
        bool everywhere = true;
        for (size_t k = 1; k < n && everywhere; ++k) {
            t[k] = seen[k].value(pages[0].view(i), -1);
            everywhere = t[k] >= 0;
        }
        if (everywhere)
            candidates.push_back(std::move(t));
    }
    std::vector<int> chain(candidates.size());
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = int(i);
    for (size_t k = 1; k < n && !chain.empty(); ++k)
        chain = longestIncreasing(candidates, chain, k);
    if (chain.empty())
        return;
    Tie from = lo;
    for (const int c : chain) {
        Tie to = candidates[size_t(c)];
        align(pages, from, to, ties, depth + 1);
        ties.push_back(to);
        for (size_t k = 0; k < n; ++k)
            from[k] = to[k] + 1;
    }
    align(pages, from, hi, ties, depth + 1);
}

// A varying part: per sample the gap between two ties and, inside it, the core that differs.
struct Island
{
    Tie gapLo, gapHi, coreLo, coreHi;
    double score = 0;
};

// How much text of its own a varying part has: the letters of its visible text (links count a
// fifth) without what all samples share at its ends, so that a line such as
// "发布时间：2026-01-10 浏览：100" weighs little beside a body.
double varyingText(const std::vector<Page> &pages, const Island &is)
{
    const size_t n = pages.size();
    std::vector<QString> texts(n);
    std::vector<std::vector<bool>> inLink(n);
    for (size_t k = 0; k < n; ++k) {
        for (int i = is.coreLo[k]; i < is.coreHi[k]; ++i) {
            const Token &t = pages[k].tokens[size_t(i)];
            if (t.kind != Kind::Text || t.inHead)
                continue;
            texts[k] += pages[k].view(i);
            inLink[k].insert(inLink[k].end(), size_t(t.end - t.start), t.inLink);
        }
    }
    qsizetype shortest = texts[0].size();
    for (const QString &t : texts)
        shortest = std::min(shortest, t.size());
    qsizetype prefix = 0;
    while (prefix < shortest && std::all_of(texts.begin(), texts.end(), [&](const QString &t) {
               return t.at(prefix) == texts[0].at(prefix);
           }))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix &&
           std::all_of(texts.begin(), texts.end(), [&](const QString &t) {
               return t.at(t.size() - 1 - suffix) == texts[0].at(texts[0].size() - 1 - suffix);
           }))
        ++suffix;
    double score = 0;
    for (size_t k = 0; k < n; ++k) {
        for (qsizetype i = prefix; i < texts[k].size() - suffix; ++i) {
            if (texts[k].at(i).isLetter())
                score += inLink[k][size_t(i)] ? 0.2 : 1.0;
        }
    }
    return score;
}

std::vector<Island> islands(const std::vector<Page> &pages)
{
    const size_t n = pages.size();
    Tie lo(n, 0), hi(n);
    for (size_t k = 0; k < n; ++k)
        hi[k] = pages[k].size();
    std::vector<Tie> ties;
    align(pages, lo, hi, ties, 0);
    Tie end(n);
    for (size_t k = 0; k < n; ++k)
        end[k] = pages[k].size();
    ties.push_back(end);

    std::vector<Island> result;
    Tie from(n, 0);
    for (const Tie &to : ties) {
        Island is{from, to, from, to, 0};
        // Common beginning and end of the gap belong to the template.
        const auto sameAt = [&](const Tie &idx) {
            for (size_t k = 1; k < n; ++k) {
                if (pages[k].view(idx[k]) != pages[0].view(idx[0]))
                    return false;
            }
            return true;
        };
        const auto allBefore = [&](const Tie &a, const Tie &b) {
            for (size_t k = 0; k < n; ++k) {
                if (a[k] >= b[k])
                    return false;
            }
            return true;
        };
        while (allBefore(is.coreLo, is.coreHi) && sameAt(is.coreLo)) {
            for (size_t k = 0; k < n; ++k)
                ++is.coreLo[k];
        }
        while (allBefore(is.coreLo, is.coreHi)) {
            Tie last(n);
            for (size_t k = 0; k < n; ++k)
                last[k] = is.coreHi[k] - 1;
            if (!sameAt(last))
                break;
            is.coreHi = last;
        }
        bool differs = false;
        for (size_t k = 0; k < n; ++k)
            differs = differs || is.coreLo[k] < is.coreHi[k];
        if (differs)
            is.score = varyingText(pages, is);
        if (differs)
            result.push_back(is);
        for (size_t k = 0; k < n; ++k)
            from[k] = to[k] + 1;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Parts: per sample the text range [start, end) that the markers must cut. A sample whose part
// is unknown (hint mode) is only required to give something.

struct Part
{
    std::vector<int> start, end;
    std::vector<bool> known;
};

// The stretch of sample k that a varying part stands for. Script and style at the ends of the
// core are left out; then the stretch takes in the formatting tags around it that open or close
// what it leaves unbalanced, or that wrap it as a whole, so that a body keeps its first <p> and
// its last </p> whether it has one paragraph or many.
std::pair<int, int> contentStretch(const Page &p, int gapLo, int coreLo, int coreHi, int gapHi)
{
    const auto script = [&](int i) {
        const Token &t = p.tokens[size_t(i)];
        return t.kind == Kind::Space || t.kind == Kind::Hidden ||
               ((t.kind == Kind::StartTag || t.kind == Kind::EndTag) && isHiddenContainer(t.tag));
    };
    int lo = coreLo, hi = coreHi;
    while (lo < hi && script(lo))
        ++lo;
    while (hi > lo && script(hi - 1))
        --hi;
    if (lo >= hi)
        return {coreLo, coreHi};
    QHash<int, int> opened, closedUnmatched;
    for (int i = lo; i < hi; ++i) {
        const Token &t = p.tokens[size_t(i)];
        if (t.kind == Kind::StartTag && t.tag != GUMBO_TAG_BR && t.tag != GUMBO_TAG_IMG &&
            t.tag != GUMBO_TAG_HR) {
            ++opened[t.tag];
        } else if (t.kind == Kind::EndTag) {
            if (opened.value(t.tag) > 0)
                --opened[t.tag];
            else
                ++closedUnmatched[t.tag];
        }
    }
    for (;;) {
        int before = lo - 1;
        while (before >= gapLo && p.tokens[size_t(before)].kind == Kind::Space)
            --before;
        int after = hi;
        while (after < gapHi && p.tokens[size_t(after)].kind == Kind::Space)
            ++after;
        const Token *tb = before >= gapLo ? &p.tokens[size_t(before)] : nullptr;
        const Token *ta = after < gapHi ? &p.tokens[size_t(after)] : nullptr;
        const bool openerBefore =
            tb && tb->kind == Kind::StartTag && isFormatting(tb->tag) && !tb->anchorable;
        if (openerBefore && closedUnmatched.value(tb->tag) > 0) {
            --closedUnmatched[tb->tag];
            lo = before;
        } else if (ta && ta->kind == Kind::EndTag && opened.value(ta->tag) > 0) {
            --opened[ta->tag];
            hi = after + 1;
        } else if (openerBefore && ta && ta->kind == Kind::EndTag && ta->tag == tb->tag) {
            lo = before;
            hi = after + 1;
        } else {
            break;
        }
    }
    return {lo, hi};
}

Part islandPart(const std::vector<Page> &pages, const Island &is)
{
    Part part;
    for (size_t k = 0; k < pages.size(); ++k) {
        const auto [lo, hi] =
            contentStretch(pages[k], is.gapLo[k], is.coreLo[k], is.coreHi[k], is.gapHi[k]);
        part.start.push_back(pages[k].pos(lo));
        part.end.push_back(std::max(pages[k].pos(hi), pages[k].pos(lo)));
        part.known.push_back(true);
    }
    return part;
}

// A marker cannot begin or end with a blank (the rule file drops it), so a part grows over the
// blanks around it.
void growOverBlanks(const std::vector<Page> &pages, Part &part)
{
    for (size_t k = 0; k < pages.size(); ++k) {
        if (!part.known[k])
            continue;
        const QString &t = pages[k].text;
        while (part.start[k] > 0 && isBlank(t.at(part.start[k] - 1)))
            --part.start[k];
        while (part.end[k] < t.size() && isBlank(t.at(part.end[k])))
            ++part.end[k];
    }
}

// Characters that part a title from the site's or column's name.
bool isSeparator(QChar c)
{
    return QStringView(u"_-|—–·:：｜,，/\\>»<«()（）[]【】").contains(c);
}

// The varying part of the <title> texts: what all samples share at the ends is cut off, but only
// up to a separator, so that "第一篇_站名" and "第二篇_站名" keep "篇".
std::optional<Part> titlePart(const std::vector<Page> &pages)
{
    const size_t n = pages.size();
    if (n < 2)
        return std::nullopt;
    std::vector<QStringView> titles;
    for (const Page &p : pages) {
        if (p.titleToken < 0)
            return std::nullopt;
        titles.push_back(p.view(p.titleToken));
    }
    bool allSame = true;
    qsizetype shortest = titles[0].size();
    for (const QStringView t : titles) {
        allSame = allSame && t == titles[0];
        shortest = std::min(shortest, t.size());
    }
    if (allSame)
        return std::nullopt;
    qsizetype prefix = 0;
    while (prefix < shortest && std::all_of(titles.begin(), titles.end(), [&](QStringView t) {
               return t.at(prefix) == titles[0].at(prefix);
           }))
        ++prefix;
    // The shared beginning counts up to its last separator (and the blanks after it).
    const QStringView t0 = titles[0];
    qsizetype keepPrefix = 0;
    for (qsizetype j = prefix; j > 0 && keepPrefix == 0; --j) {
        qsizetype i = j;
        while (i > 0 && t0.at(i - 1).isSpace())
            --i;
        if (i > 0 && isSeparator(t0.at(i - 1)))
            keepPrefix = j;
    }
    prefix = keepPrefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix &&
           std::all_of(titles.begin(), titles.end(), [&](QStringView t) {
               return t.at(t.size() - 1 - suffix) == t0.at(t0.size() - 1 - suffix);
           }))
        ++suffix;
    // The shared end counts from its first separator (and the blanks before it).
    qsizetype keepSuffix = 0;
    for (qsizetype j = suffix; j > 0 && keepSuffix == 0; --j) {
        qsizetype i = t0.size() - j;
        while (i < t0.size() && t0.at(i).isSpace())
            ++i;
        if (i < t0.size() && isSeparator(t0.at(i)))
            keepSuffix = j;
    }
    suffix = keepSuffix;
    Part part;
    for (size_t k = 0; k < n; ++k) {
        const Token &t = pages[k].tokens[size_t(pages[k].titleToken)];
        part.start.push_back(t.start + int(prefix));
        part.end.push_back(t.end - int(suffix));
        part.known.push_back(true);
    }
    return part;
}

// ---------------------------------------------------------------------------------------------
// Marker choice.

constexpr int MaxMarkerChars = 100;

bool usableMarker(QStringView m)
{
    if (m.isEmpty() || m.front() == u' ' || m.front() == u'\t' || m.back() == u' ' ||
        m.back() == u'\t')
        return false;
    if (m.size() >= 2 && (m.front() == u'"' || m.front() == u'\'') && m.back() == m.front())
        return false; // the rule file would drop the quotes
    return true;
}

int firstKnown(const Part &part)
{
    for (size_t k = 0; k < part.known.size(); ++k) {
        if (part.known[k])
            return int(k);
    }
    return -1;
}

// Whether markup alone (no visible text) fills [from, to) of page.
bool markupOnly(const Page &p, int from, int to)
{
    for (int i = std::max(p.tokenAt(from), 0); i < p.size() && p.tokens[size_t(i)].start < to;
         ++i) {
        if (p.tokens[size_t(i)].kind == Kind::Text)
            return false;
    }
    return true;
}

bool atTokenStart(const Page &p, int position)
{
    const int i = p.tokenAt(position);
    return i >= 0 && p.tokens[size_t(i)].start == position;
}

bool atTokenEnd(const Page &p, int position)
{
    const int i = p.tokenAt(position - 1);
    return i >= 0 && p.tokens[size_t(i)].end == position;
}

// The best start marker for part: its first occurrence on every known sample ends exactly where
// the part begins. Whole tags made of markup come first, then whole tokens, then any text of at
// least four characters; the shortest of the best kind wins.
std::optional<QString> startMarker(const std::vector<Page> &pages, const Part &part)
{
    const int r = firstKnown(part);
    if (r < 0)
        return std::nullopt;
    const Page &ref = pages[size_t(r)];
    const int s0 = part.start[size_t(r)];
    std::optional<QString> best[3];
    for (int len = 1; len <= MaxMarkerChars && len <= s0; ++len) {
        const QChar c = ref.text.at(s0 - len);
        if (isLineBreak(c))
            break;
        bool common = true;
        for (size_t k = 0; k < pages.size() && common; ++k) {
            if (part.known[k])
                common = part.start[k] >= len && pages[k].text.at(part.start[k] - len) == c;
        }
        if (!common)
            break;
        const QStringView m = QStringView(ref.text).mid(s0 - len, len);
        if (!usableMarker(m))
            continue;
        const bool whole = atTokenStart(ref, s0 - len);
        const int kind = whole && markupOnly(ref, s0 - len, s0) ? 0 : whole ? 1 : 2;
        if (best[kind] || len < (kind == 2 ? 4 : 3))
            continue;
        bool valid = true;
        for (size_t k = 0; k < pages.size() && valid; ++k) {
            if (part.known[k])
                valid = pages[k].text.indexOf(m) == part.start[k] - len;
        }
        if (!valid)
            continue;
        best[kind] = m.toString();
        if (kind == 0)
            break;
    }
    for (const auto &b : best) {
        if (b && Codec::encodeAnsi(*b).size() <= 253)
            return b;
    }
    return std::nullopt;
}

// The best end marker: its first occurrence after the part's beginning (where the cut starts
// looking) is exactly where the part ends, on every known sample.
std::optional<QString> endMarker(const std::vector<Page> &pages, const Part &part)
{
    const int r = firstKnown(part);
    if (r < 0)
        return std::nullopt;
    const Page &ref = pages[size_t(r)];
    const int e0 = part.end[size_t(r)];
    std::optional<QString> best[3];
    for (int len = 1; len <= MaxMarkerChars && e0 + len <= ref.text.size(); ++len) {
        const QChar c = ref.text.at(e0 + len - 1);
        if (isLineBreak(c))
            break;
        bool common = true;
        for (size_t k = 0; k < pages.size() && common; ++k) {
            if (part.known[k])
                common = part.end[k] + len <= pages[k].text.size() &&
                         pages[k].text.at(part.end[k] + len - 1) == c;
        }
        if (!common)
            break;
        const QStringView m = QStringView(ref.text).mid(e0, len);
        if (!usableMarker(m))
            continue;
        const bool whole = atTokenEnd(ref, e0 + len);
        const int kind = whole && markupOnly(ref, e0, e0 + len) ? 0 : whole ? 1 : 2;
        if (best[kind] || len < (kind == 2 ? 4 : 3))
            continue;
        bool valid = true;
        for (size_t k = 0; k < pages.size() && valid; ++k) {
            if (part.known[k])
                valid = pages[k].text.indexOf(m, part.start[k]) == part.end[k];
        }
        if (!valid)
            continue;
        best[kind] = m.toString();
        if (kind == 0)
            break;
    }
    for (const auto &b : best) {
        if (b && Codec::encodeAnsi(*b).size() <= 253)
            return b;
    }
    return std::nullopt;
}

// Markers for a part. When none fits at the part's own edges, the part takes in, one by one, up
// to a few whole markup tokens that all samples share around it and tries again.
struct PartMarkers
{
    Part part;
    QString start, end;
};

std::optional<PartMarkers> markersFor(const std::vector<Page> &pages, Part part)
{
    const size_t n = pages.size();
    // The token before the part (or after it) on every known sample, when it is the same markup.
    const auto sharedMarkup = [&](bool before) -> bool {
        QStringView first;
        bool any = false;
        for (size_t k = 0; k < n; ++k) {
            if (!part.known[k])
                continue;
            const Page &p = pages[k];
            const int edge = before ? part.start[k] : part.end[k];
            if (before ? edge <= 0 : edge >= p.text.size())
                return false;
            const int i = before ? p.tokenAt(edge - 1) : p.tokenAt(edge);
            const Token &t = p.tokens[size_t(i)];
            if (t.kind == Kind::Text || (before ? t.end != edge : t.start != edge))
                return false;
            if (!any)
                first = p.view(i);
            else if (p.view(i) != first)
                return false;
            any = true;
        }
        return any;
    };
    const auto widen = [&](bool before) {
        for (size_t k = 0; k < n; ++k) {
            if (!part.known[k])
                continue;
            const Page &p = pages[k];
            if (before)
                part.start[k] = p.tokens[size_t(p.tokenAt(part.start[k] - 1))].start;
            else
                part.end[k] = p.tokens[size_t(p.tokenAt(part.end[k]))].end;
        }
    };
    std::optional<QString> start;
    for (int tries = 0; tries <= 6; ++tries) {
        growOverBlanks(pages, part);
        start = startMarker(pages, part);
        if (start || !sharedMarkup(true))
            break;
        widen(true);
    }
    if (!start)
        return std::nullopt;
    std::optional<QString> end;
    for (int tries = 0; tries <= 6; ++tries) {
        growOverBlanks(pages, part);
        end = endMarker(pages, part);
        if (end || !sharedMarkup(false))
            break;
        widen(false);
    }
    if (!end)
        return std::nullopt;
    return PartMarkers{part, *start, *end};
}

// ---------------------------------------------------------------------------------------------
// Hints.

// The body named by two pieces of text on page p: from the token holding the first piece to the
// token holding the last, balanced like an island.
std::optional<Part> hintBodyPart(const std::vector<Page> &pages, const MarkerHint &hint)
{
    const Page &p = pages[size_t(hint.sample)];
    if (hint.bodyFirst.isEmpty())
        return std::nullopt;
    const int first = int(p.text.indexOf(hint.bodyFirst));
    if (first < 0)
        return std::nullopt;
    const QString &lastPiece = hint.bodyLast.isEmpty() ? hint.bodyFirst : hint.bodyLast;
    const int last = int(p.text.indexOf(lastPiece, first));
    if (last < 0)
        return std::nullopt;
    const int lo = p.tokenAt(first);
    const int hi = p.tokenAt(last + int(lastPiece.size()) - 1) + 1;
    const auto [from, to] = contentStretch(p, 0, lo, hi, p.size());
    Part part;
    for (int k = 0; k < int(pages.size()); ++k) {
        const bool mine = k == hint.sample;
        part.start.push_back(mine ? p.pos(from) : 0);
        part.end.push_back(mine ? p.pos(to) : 0);
        part.known.push_back(mine);
    }
    return part;
}

std::optional<Part> hintTitlePart(const std::vector<Page> &pages, const MarkerHint &hint)
{
    const Page &p = pages[size_t(hint.sample)];
    if (hint.title.isEmpty())
        return std::nullopt;
    // Inside the <title> when it is there, else its first occurrence.
    int at = -1;
    if (p.titleToken >= 0) {
        const Token &t = p.tokens[size_t(p.titleToken)];
        const qsizetype i = p.view(p.titleToken).indexOf(hint.title);
        if (i >= 0)
            at = t.start + int(i);
    }
    if (at < 0)
        at = int(p.text.indexOf(hint.title));
    if (at < 0)
        return std::nullopt;
    Part part;
    for (size_t k = 0; k < pages.size(); ++k) {
        const bool mine = int(k) == hint.sample;
        part.start.push_back(mine ? at : 0);
        part.end.push_back(mine ? at + int(hint.title.size()) : 0);
        part.known.push_back(mine);
    }
    return part;
}

// Whether part covers the text [from, to) of sample k.
bool covers(const Part &part, size_t k, int from, int to)
{
    return part.known[k] && part.start[k] <= from && to <= part.end[k];
}

QString sampleText(int index)
{
    return QStringLiteral("第 %1 个样本页面").arg(index + 1);
}

} // namespace

bool InferredMarkers::holdsEverywhere() const
{
    return found && !samples.isEmpty() &&
           std::all_of(samples.begin(), samples.end(),
                       [](const SampleCheck &c) { return c.holds; });
}

namespace MarkerInference {

// A piece of a line of extracted text that stands literally in the page (the extracted text has
// its white space collapsed and its entities decoded, so not every piece does).
QString literalPiece(const QString &page, const QString &line, bool fromStart)
{
    const QString t = line.trimmed();
    for (const int len : {16, 10, 6}) {
        for (int shift = 0; shift + len <= t.size() && shift < 24; shift += 3) {
            const QString piece =
                (fromStart ? t.mid(shift, len) : t.mid(t.size() - len - shift, len)).trimmed();
            if (piece.size() >= 4 && page.contains(piece))
                return piece;
        }
        if (t.size() < len && t.size() >= 4 && page.contains(t))
            return t;
    }
    return QString();
}

// The hint the main text of a lone sample gives: its title and the first and last sentence of
// its body, as they stand in the page.
MarkerHint hintFromMainText(const QString &page)
{
    MarkerHint hint;
    const ExtractedArticle a = ArticleExtractor::extract(page);
    if (!a.found || a.title.isEmpty() || !page.contains(a.title))
        return hint;
    const QStringList lines = a.text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return hint;
    hint.title = a.title;
    for (const QString &line : lines) {
        hint.bodyFirst = literalPiece(page, line, true);
        if (!hint.bodyFirst.isEmpty())
            break;
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        hint.bodyLast = literalPiece(page, *it, false);
        if (!hint.bodyLast.isEmpty())
            break;
    }
    if (hint.bodyFirst.isEmpty())
        return MarkerHint();
    return hint;
}

// The visible text of a stretch of markup, roughly: tags left out.
QString roughText(QStringView markup)
{
    QString out;
    out.reserve(markup.size());
    bool inTag = false;
    for (const QChar c : markup) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag && !c.isSpace())
            out += c;
    }
    return out;
}

InferredMarkers infer(const QStringList &texts, const MarkerHint &givenHint)
{
    InferredMarkers result;
    MarkerHint hint = givenHint;
    bool hinted = !hint.isEmpty();
    if (!hinted && texts.size() == 1 && !texts.first().trimmed().isEmpty() &&
        nestingEstimate(texts.first()) <= MaxNesting) {
        // A lone sample cannot show what varies; its main text names title and body instead.
        hint = hintFromMainText(texts.first());
        hinted = !hint.isEmpty();
        result.bodyByMainText = hinted;
    }
    if (hinted && (hint.sample < 0 || hint.sample >= texts.size())) {
        result.reason = QStringLiteral("提示所指的样本页面不存在。");
        return result;
    }
    if (texts.size() < 2 && !(hinted && !hint.title.isEmpty() && !hint.bodyFirst.isEmpty())) {
        result.reason = QStringLiteral(
            "至少需要两个样本页面才能识别规则（只有一个页面时，请给出它的标题和正文的首尾句）。");
        return result;
    }
    for (int i = 0; i < texts.size(); ++i) {
        if (texts.at(i).trimmed().isEmpty()) {
            result.reason = sampleText(i) + QStringLiteral("是空的。");
            return result;
        }
    }
    for (int i = 0; i < texts.size(); ++i) {
        if (nestingEstimate(texts.at(i)) > MaxNesting) {
            result.reason =
                sampleText(i) + QStringLiteral("的标签嵌套超过 %1 层，无法分析。").arg(MaxNesting);
            return result;
        }
    }
    std::vector<Page> pages;
    pages.reserve(size_t(texts.size()));
    for (const QString &t : texts)
        pages.push_back(tokenize(t));

    std::vector<Island> found = pages.size() >= 2 ? islands(pages) : std::vector<Island>();
    const auto islandAt = [&](int sample, int from, int to) -> const Island * {
        for (const Island &is : found) {
            const Part p = islandPart(pages, is);
            if (covers(p, size_t(sample), from, to))
                return &is;
        }
        return nullptr;
    };

    // The body: the hinted stretch, else the varying part with the most visible text.
    std::optional<Part> body;
    const Island *bodyIsland = nullptr;
    if (hinted && !hint.bodyFirst.isEmpty()) {
        const std::optional<Part> h = hintBodyPart(pages, hint);
        if (!h) {
            result.reason = QStringLiteral("在") + sampleText(hint.sample) +
                            QStringLiteral("中找不到提示的正文首句或尾句。");
            return result;
        }
        const size_t hs = size_t(hint.sample);
        bodyIsland = islandAt(hint.sample, h->start[hs], h->end[hs]);
        body = bodyIsland ? islandPart(pages, *bodyIsland) : *h;
    } else {
        for (const Island &is : found) {
            if (is.score > 0 && (!bodyIsland || is.score > bodyIsland->score))
                bodyIsland = &is;
        }
        if (!bodyIsland) {
            result.reason = QStringLiteral("各样本页面的可见文字没有不同之处，找不到正文。请换几个"
                                           "不同文章的页面，或者给出标题和正文的提示。");
            return result;
        }
        // Varying parts of similar size (a body beside a list of comments or of other
        // headlines): the one holding most of each sample's main text is the body.
        std::vector<const Island *> close;
        for (const Island &is : found)
            if (&is != bodyIsland && is.score >= bodyIsland->score * 0.6)
                close.push_back(&is);
        if (!close.empty()) {
            close.push_back(bodyIsland);
            std::vector<QStringList> mainLines;
            for (const Page &p : pages) {
                const ExtractedArticle a = ArticleExtractor::extract(p.text);
                mainLines.push_back(a.found ? a.text.split(QStringLiteral("\r\n"))
                                            : QStringList());
            }
            const Island *best = nullptr;
            double bestHeld = 0;
            for (const Island *is : close) {
                const Part part = islandPart(pages, *is);
                double held = 0;
                for (size_t k = 0; k < pages.size(); ++k) {
                    const QString text = roughText(QStringView(pages[k].text)
                                                       .mid(part.start[k],
                                                            part.end[k] - part.start[k]));
                    for (const QString &line : mainLines[k]) {
                        const QString bare = roughText(line);
                        if (bare.size() >= 6 && text.contains(QStringView(bare).left(8)))
                            held += double(bare.size());
                    }
                }
                if (held > bestHeld) {
                    bestHeld = held;
                    best = is;
                }
            }
            if (best) {
                bodyIsland = best;
                result.bodyByMainText = true;
            }
        }
        body = islandPart(pages, *bodyIsland);
    }

    // The title: the hinted text, else the varying part of <title>, else the varying part with
    // the most visible text before the body.
    std::optional<Part> title;
    if (hinted && !hint.title.isEmpty()) {
        const std::optional<Part> h = hintTitlePart(pages, hint);
        if (!h) {
            result.reason = QStringLiteral("在") + sampleText(hint.sample) +
                            QStringLiteral("中找不到提示的标题。");
            return result;
        }
        const size_t hs = size_t(hint.sample);
        const std::optional<Part> fromTitle = titlePart(pages);
        if (fromTitle && covers(*fromTitle, hs, h->start[hs], h->end[hs]) &&
            fromTitle->start[hs] == h->start[hs] && fromTitle->end[hs] == h->end[hs])
            title = fromTitle;
        else if (const Island *is = islandAt(hint.sample, h->start[hs], h->end[hs]);
                 is && is != bodyIsland)
            title = islandPart(pages, *is);
        else
            title = h;
    } else {
        title = titlePart(pages);
        if (!title) {
            const Island *best = nullptr;
            for (const Island &is : found) {
                if (&is == bodyIsland)
                    break;
                if (is.score > 0 && (!best || is.score > best->score))
                    best = &is;
            }
            if (best)
                title = islandPart(pages, *best);
        }
        if (!title) {
            result.reason = QStringLiteral("找不到在各样本页面之间变化的标题。");
            return result;
        }
    }

    const std::optional<PartMarkers> titleMarkers = markersFor(pages, *title);
    if (!titleMarkers) {
        result.reason = QStringLiteral("找不到能在每个样本页面上准确截取标题的开始和结束字符串。");
        return result;
    }
    const std::optional<PartMarkers> bodyMarkers = markersFor(pages, *body);
    if (!bodyMarkers) {
        result.reason = QStringLiteral("找不到能在每个样本页面上准确截取正文的开始和结束字符串。");
        return result;
    }
    result.found = true;
    result.titleStart = titleMarkers->start;
    result.titleEnd = titleMarkers->end;
    result.contentStart = bodyMarkers->start;
    result.contentEnd = bodyMarkers->end;

    // Proof: the cut itself on every sample.
    int failed = -1;
    for (size_t k = 0; k < pages.size(); ++k) {
        const QString &text = pages[k].text;
        SampleCheck c;
        c.title = CutBetween(text, result.titleStart, result.titleEnd);
        c.body = CutBetween(text, result.contentStart, result.contentEnd);
        c.known = titleMarkers->part.known[k] && bodyMarkers->part.known[k];
        if (titleMarkers->part.known[k])
            c.expectedTitle = text.mid(titleMarkers->part.start[k],
                                       titleMarkers->part.end[k] - titleMarkers->part.start[k]);
        if (bodyMarkers->part.known[k])
            c.expectedBody = text.mid(bodyMarkers->part.start[k],
                                      bodyMarkers->part.end[k] - bodyMarkers->part.start[k]);
        const bool titleOk =
            !c.title.isEmpty() && (!titleMarkers->part.known[k] || c.title == c.expectedTitle);
        const bool bodyOk =
            !c.body.isEmpty() && (!bodyMarkers->part.known[k] || c.body == c.expectedBody);
        c.holds = titleOk && bodyOk;
        c.bodyByMainText = result.bodyByMainText;
        if (!c.holds && failed < 0)
            failed = int(k);
        result.samples.append(c);
    }
    if (failed >= 0)
        result.reason = QStringLiteral("识别出的字符串在") + sampleText(failed) +
                        QStringLiteral("上截取不到正确的标题或正文。");
    return result;
}

QList<int> spread(int count, int n)
{
    QList<int> picks;
    if (count <= 0 || n <= 0)
        return picks;
    if (n >= count) {
        for (int i = 0; i < count; ++i)
            picks << i;
        return picks;
    }
    if (n == 1)
        return {0};
    for (int i = 0; i < n; ++i) {
        const int at = int(std::llround(double(i) * (count - 1) / (n - 1)));
        if (picks.isEmpty() || picks.last() != at)
            picks << at;
    }
    return picks;
}

QString describe(const SampleCheck &check, int index, int bodyChars)
{
    QString plain = StripTags(QStringLiteral(">") + check.body);
    plain.replace(QStringLiteral("<br>"), QStringLiteral(" "));
    const QString shown =
        plain.size() > bodyChars ? plain.left(bodyChars) + QStringLiteral("…") : plain;
    return QStringLiteral("样本 %1：%2  标题：%3  正文：%4%5")
        .arg(index + 1)
        .arg(check.holds ? (check.known ? QStringLiteral("成立") : QStringLiteral("可截取"))
                         : QStringLiteral("不成立"),
             Codec::toLf(check.title).simplified(), shown.simplified(),
             check.bodyByMainText ? QStringLiteral("  （正文由自动识别正文确定）") : QString());
}

} // namespace MarkerInference

SampleFetcher::SampleFetcher(HttpClient &http, QObject *parent) : QObject(parent), m_http(http)
{
}

bool SampleFetcher::fetch(const QStringList &urls, std::function<void(const Result &)> done)
{
    if (m_running)
        return false;
    m_running = true;
    m_urls = urls;
    m_index = 0;
    m_result = Result();
    m_done = std::move(done);
    next();
    return true;
}

void SampleFetcher::next()
{
    if (m_index >= m_urls.size()) {
        m_running = false;
        const Result r = m_result;
        const auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(r);
        return;
    }
    const QString url = m_urls.at(m_index++);
    HttpHandler *handler = m_http.start(HttpRequest(url));
    connect(handler, &HttpHandler::finished, this, [this, url](const HttpResult &result) {
        // An error page is no sample: its markers would be blamed for the missing article.
        const QString html = result.ok ? DecodeBody(result.data) : QString();
        QString reason;
        if (!result.ok)
            reason = result.errorText;
        else if (result.status >= 400)
            reason = QStringLiteral("HTTP %1").arg(result.status);
        else if (html.isEmpty())
            reason = QStringLiteral("页面为空");
        if (reason.isEmpty()) {
            m_result.pages << html;
        } else {
            m_result.failedUrls << url;
            m_result.failureReasons << reason;
        }
        next();
    });
}
