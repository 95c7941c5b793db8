// Main text without a rule: the nesting guard.
#include "extraction/nesting_guard.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace ArticleExtractor::detail {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
}

// Elements that hold nothing or that the next one of their kind (or their container's end)
// closes: they never add to the depth for long.
bool selfClosing(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_BR: case GUMBO_TAG_IMG: case GUMBO_TAG_HR: case GUMBO_TAG_META:
    case GUMBO_TAG_LINK: case GUMBO_TAG_INPUT: case GUMBO_TAG_AREA: case GUMBO_TAG_BASE:
    case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_P:
    case GUMBO_TAG_LI: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_TR:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_RP: case GUMBO_TAG_RT:
    case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY:
        return true;
    default:
        return false;
    }
}

// Elements whose content is text up to their own end tag.
bool rawText(GumboTag t)
{
    return t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_TEXTAREA ||
           t == GUMBO_TAG_TITLE || t == GUMBO_TAG_XMP || t == GUMBO_TAG_IFRAME ||
           t == GUMBO_TAG_NOEMBED || t == GUMBO_TAG_NOFRAMES || t == GUMBO_TAG_PLAINTEXT;
}

// End tags do not reach past these.
bool scopeBoundary(GumboTag t)
{
    return t == GUMBO_TAG_TABLE || t == GUMBO_TAG_TD || t == GUMBO_TAG_TH ||
           t == GUMBO_TAG_CAPTION || t == GUMBO_TAG_MARQUEE || t == GUMBO_TAG_OBJECT ||
           t == GUMBO_TAG_APPLET || t == GUMBO_TAG_TEMPLATE;
}

bool formatting(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM: case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_NOBR:
    case GUMBO_TAG_S: case GUMBO_TAG_SMALL: case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT: case GUMBO_TAG_U:
        return true;
    default:
        return false;
    }
}

// Open elements by name: unknown names (custom elements) share one key per name's first
// letters, which can only make the estimate deeper.
int keyOf(GumboTag t, const char *name, size_t len)
{
    if (t != GUMBO_TAG_UNKNOWN)
        return int(t);
    int h = 0;
    for (size_t i = 0; i < len && i < 8; ++i)
        h = h * 31 + (name[i] | 0x20);
    return GUMBO_TAG_LAST + 1 + (h & 1023);
}

} // namespace

PageShape scanShape(const QByteArray &html, int maxDepth, qint64 maxWork, qint64 maxElements)
{
    PageShape shape;
    const char *s = html.constData();
    const char *end = s + html.size();
    struct Open
    {
        int key;
        bool boundary;
        bool formatting;
    };
    std::vector<Open> stack;
    // Where the open elements of each name are, innermost last.
    std::vector<std::vector<int>> openAt(GUMBO_TAG_LAST + 1 + 1024);
    std::vector<int> boundaries;  // where the open tables and cells are, innermost last
    std::vector<int> activeAtBoundary;
    int active = 0; // formatting elements closed by another end tag, still in force
    int foreign = 0; // open svg and math elements (their "/>" closes the element)
    bool textSince = false;
    const auto popTo = [&](size_t size) {
        while (stack.size() > size) {
            const Open o = stack.back();
            openAt[size_t(o.key)].pop_back();
            if (o.formatting)
                ++active;
            if (o.boundary) {
                // Leaving a cell or table ends the formatting opened inside it.
                boundaries.pop_back();
                active = activeAtBoundary.back();
                activeAtBoundary.pop_back();
            }
            if (o.key == GUMBO_TAG_SVG || o.key == GUMBO_TAG_MATH)
                --foreign;
            stack.pop_back();
        }
    };
    const char *p = s;
    while (p < end && shape.depth <= maxDepth && shape.work <= maxWork
           && shape.elements <= maxElements) {
        const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!lt)
            lt = end;
        if (lt > p) {
            // Text: the parser opens again the formatting elements still in force.
            if (!textSince)
                shape.work += qint64(stack.size()) + active;
            textSince = true;
        }
        if (lt >= end - 1)
            break;
        p = lt + 1;
        if (*p == '!') {
            // A comment or a doctype.
            if (end - p >= 3 && p[1] == '-' && p[2] == '-') {
                ++shape.elements;
                const char *close = static_cast<const char *>(
                    memmem(p + 3, size_t(end - p - 3), "-->", 3));
                p = close ? close + 3 : end;
            } else {
                const char *gt = static_cast<const char *>(std::memchr(p, '>', size_t(end - p)));
                p = gt ? gt + 1 : end;
            }
            continue;
        }
        const bool closing = *p == '/';
        const char *from = p + (closing ? 1 : 0);
        if (from >= end || !isLetter(*from))
            continue;
        const char *q = from;
        while (q < end && isNameChar(*q))
            ++q;
        const size_t len = size_t(q - from);
        char lowered[16];
        const size_t n = std::min<size_t>(len, sizeof lowered);
        for (size_t i = 0; i < n; ++i)
            lowered[i] = char(from[i] | 0x20);
        const GumboTag tag = len <= sizeof lowered ? gumbo_tagn_enum(lowered, unsigned(n))
                                                   : GUMBO_TAG_UNKNOWN;
        // The rest of the tag: attributes may hold '>' in quotes.
        const char *gt = q;
        char quote = 0;
        while (gt < end && (quote || *gt != '>')) {
            if (quote && *gt == quote)
                quote = 0;
            else if (!quote && (*gt == '"' || *gt == '\''))
                quote = *gt;
            ++gt;
        }
        p = gt < end ? gt + 1 : end;
        textSince = false;
        const int key = keyOf(tag, lowered, n);
        shape.work += qint64(stack.size()) + 1;
        std::vector<int> &same = openAt[size_t(key)];
        if (closing) {
            if (same.empty()) {
                // Nothing of that name is open: the parser ignores it (a formatting element's
                // end tag still ends one in force).
                if (formatting(tag))
                    active = std::max(0, active - 1);
                continue;
            }
            // Behind a table or cell boundary the end tag closes nothing.
            if (!boundaries.empty() && boundaries.back() > same.back() && !scopeBoundary(tag))
                continue;
            popTo(size_t(same.back()));
            if (formatting(tag))
                active = std::max(0, active - 1);
            continue;
        }
        ++shape.elements;
        if (tag == GUMBO_TAG_PLAINTEXT)
            break;
        if (rawText(tag)) {
            // Skip to the element's own end tag.
            const char *t = p;
            for (;;) {
                t = static_cast<const char *>(memmem(t, size_t(end - t), "</", 2));
                if (!t || size_t(end - t) < len + 2) {
                    t = end;
                    break;
                }
                if (strncasecmp(t + 2, from, len) == 0)
                    break;
                t += 2;
            }
            p = t;
            continue;
        }
        // What a start tag closes: a cell the next cell or row, a link or a button the next one
        // of its kind (the parser ends the open one first).
        if (!boundaries.empty()) {
            const int cell = boundaries.back();
            const int cellKey = stack[size_t(cell)].key;
            const bool inCell = cellKey == GUMBO_TAG_TD || cellKey == GUMBO_TAG_TH ||
                                cellKey == GUMBO_TAG_CAPTION;
            if ((inCell && (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_TR ||
                            tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD ||
                            tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_CAPTION)) ||
                (cellKey == GUMBO_TAG_TABLE && tag == GUMBO_TAG_TABLE &&
                 cell == int(stack.size()) - 1))
                popTo(size_t(cell));
        }
        if ((tag == GUMBO_TAG_A || tag == GUMBO_TAG_NOBR || tag == GUMBO_TAG_BUTTON) &&
            !same.empty() && (boundaries.empty() || boundaries.back() < same.back())) {
            popTo(size_t(same.back()));
            if (formatting(tag))
                active = std::max(0, active - 1);
        }
        if (selfClosing(tag) || (foreign > 0 && gt < end && gt > q && gt[-1] == '/'))
            continue;
        const bool boundary = scopeBoundary(tag);
        same.push_back(int(stack.size()));
        stack.push_back({key, boundary, formatting(tag)});
        if (boundary) {
            boundaries.push_back(int(stack.size()) - 1);
            activeAtBoundary.push_back(active);
            active = 0;
        }
        if (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH)
            ++foreign;
        shape.depth = std::max(shape.depth, int(stack.size()) + active);
    }
    return shape;
}

} // namespace ArticleExtractor::detail
