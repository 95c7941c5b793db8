// Article links of a list page.
#include "discovery/link_extractor.h"

#include <gumbo.h>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace LinkExtractor {

namespace {

// The parser makes a small allocation for every token and node and frees each one again: on a
// list page of a megabyte that is most of the time. Its memory comes from an arena instead,
// released whole after the parse; the arena's blocks stay with the thread for the next page.
class Arena
{
public:
    // Blocks are 4 MiB each. A request above a quarter of a block (1 MiB) gets its own allocation
    // instead, so a block never needs to hold more than four of them.
    static constexpr size_t BlockBytes = 4 * 1024 * 1024;
    // Blocks kept between parses; more are freed.
    static constexpr size_t KeptBlocks = 16;

    // Bump allocation: the result is the current block's start plus the bytes used so far. Nothing
    // is freed one by one; reset() takes it all back.
    void *allocate(size_t size)
    {
        // Rounds the size up to a multiple of 16 so every pointer stays 16-byte aligned. For
        // example, 1 becomes 16 and 17 becomes 32.
        size = (size + 15) & ~size_t(15);
        // Large requests live in m_large until reset(). They never take room in a block.
        if (size > BlockBytes / 4) {
            m_large.push_back(std::make_unique<char[]>(size));
            return m_large.back().get();
        }
        // Moves on when there is no block yet or the request would pass the current block's end.
        if (m_current >= m_blocks.size() || m_used + size > BlockBytes) {
            // A block nothing was taken from is used as it is rather than skipped.
            if (m_current < m_blocks.size() && m_used > 0)
                ++m_current;
            // Blocks kept from earlier parses are used before a new one is made.
            if (m_current >= m_blocks.size())
                m_blocks.push_back(std::make_unique<char[]>(BlockBytes));
            m_used = 0;
        }
        void *p = m_blocks[m_current].get() + m_used;
        m_used += size;
        return p;
    }
    // Every pointer handed out before becomes free for reuse. A tree built on this arena must be
    // gone first.
    void reset()
    {
        // Large allocations are freed. Blocks past the first 16 (64 MiB) are freed too; the rest
        // stay for the next parse.
        m_large.clear();
        if (m_blocks.size() > KeptBlocks)
            m_blocks.resize(KeptBlocks);
        m_current = 0;
        m_used = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_large;
    size_t m_current = 0;
    size_t m_used = 0;
};

// Passed to gumbo as its allocator; the arena comes back through the options' userdata.
void *arenaAllocate(void *arena, size_t size)
{
    return static_cast<Arena *>(arena)->allocate(size);
}

// Freeing does nothing; the memory comes back only when the arena is reset.
void arenaFree(void *, void *) {}

// A parsed tree whose memory is the thread's arena; the arena is reset when it goes.
class Tree
{
public:
    explicit Tree(const QByteArray &utf8)
    {
        // One arena per thread, shared by every Tree on that thread. Because the destructor resets
        // it, a Tree must be destroyed before the next one on the same thread is built.
        thread_local Arena arena;
        m_arena = &arena;
        GumboOptions options = kGumboDefaultOptions;
        // No parse errors are recorded; only the tree is wanted.
        options.max_errors = 0;
        options.allocator = arenaAllocate;
        options.deallocator = arenaFree;
        options.userdata = m_arena;
        // gumbo is given the byte count, so the text is read by length.
        m_output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    }
    // The output is never handed to gumbo for freeing: resetting the arena releases the whole tree
    // at once.
    ~Tree() { m_arena->reset(); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    GumboOutput *operator->() const { return m_output; }
    explicit operator bool() const { return m_output != nullptr; }

private:
    Arena *m_arena;
    GumboOutput *m_output;
};

// Appends the text under node in document order to out: text, whitespace and CDATA nodes as they
// are, and an img as its alt text. Other node kinds are skipped.
void appendText(const GumboNode *node, QByteArray &out)
{
    // Iterative: anchors may hold deep markup.
    QList<const GumboNode *> stack{node};
    while (!stack.isEmpty()) {
        const GumboNode *n = stack.takeLast();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE
            || n->type == GUMBO_NODE_CDATA) {
            out += n->v.text.text;
            continue;
        }
        if (n->type != GUMBO_NODE_ELEMENT)
            continue;
        // An image contributes its alt text in its place; its children are not visited.
        if (n->v.element.tag == GUMBO_TAG_IMG) {
            if (const GumboAttribute *alt = gumbo_get_attribute(&n->v.element.attributes, "alt"))
                out += alt->value;
            continue;
        }
        const GumboVector &children = n->v.element.children;
        // Children are pushed last to first so they are popped first to last. For children A, B, C
        // the stack gets C, B, A and A comes out first.
        for (unsigned i = children.length; i > 0; --i)
            stack << static_cast<const GumboNode *>(children.data[i - 1]);
    }
}

// True for characters an address may hold as is, so that the text needs no parsing to compare
// equal to what the URL parser would make of it.
bool plainAscii(QStringView s)
{
    // Returns false for spaces and control characters, non-ASCII, and characters the URL parser
    // would encode or treat specially.
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x7F || u == u'\\' || u == u'%' || u == u'"' || u == u'<'
            || u == u'>' || u == u'`' || u == u'{' || u == u'}' || u == u'|' || u == u'^')
            return false;
    }
    return !s.contains(QStringLiteral("/.")) && !s.contains(u'@');
}

// "scheme://host[:port]" of an absolute plain address, empty when the host holds capitals or
// the address does not have that form.
QStringView authorityOf(QStringView address)
{
    // The scheme ends at the first "://".
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return {};
    qsizetype end = scheme + 3;
    // The authority runs to the first "/", "?" or "#", or to the end.
    while (end < address.size() && address.at(end) != u'/' && address.at(end) != u'?'
           && address.at(end) != u'#') {
        if (address.at(end).isUpper())
            return {};
        ++end;
    }
    if (end == scheme + 3)
        return {};
    return address.left(end);
}

} // namespace

// Counts only tag names. Every "<" followed by a letter opens a level and each "</" closes one,
// whatever the quoting, comments or script text around it. That is why it is an estimate.
int nestingEstimate(const QByteArray &html)
{
    // Tags that need no end tag or whose end the parser infers: they do not nest.
    struct Loose
    {
        const char *name;
        size_t length;
    };
    static constexpr Loose loose[] = {
        {"br", 2},    {"img", 3},   {"hr", 2},      {"meta", 4},     {"link", 4},  {"input", 5},
        {"area", 4},  {"base", 4},  {"col", 3},     {"embed", 5},    {"param", 5}, {"source", 6},
        {"track", 5}, {"wbr", 3},   {"p", 1},       {"li", 2},       {"dt", 2},    {"dd", 2},
        {"tr", 2},    {"td", 2},    {"th", 2},      {"option", 6},   {"optgroup", 8},
        {"thead", 5}, {"tbody", 5}, {"tfoot", 5},   {"colgroup", 8}, {"caption", 7},
        {"rp", 2},    {"rt", 2},    {"html", 4},    {"head", 4},     {"body", 4}};
    const char *s = html.constData();
    const qsizetype n = html.size();
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    int depth = 0, deepest = 0;
    // Walks every "<" with memchr. The remaining length is measured from the byte after the last
    // one found.
    for (const char *p = static_cast<const char *>(std::memchr(s, '<', size_t(n))); p;
         p = static_cast<const char *>(std::memchr(p + 1, '<', size_t(s + n - p - 1)))) {
        // A "<" as the last byte starts no tag.
        if (p + 1 >= s + n)
            break;
        const bool closing = p[1] == '/';
        const char *from = p + (closing ? 2 : 1);
        const char *q = from;
        // A name is letters and digits, at most 16 of them.
        while (q < s + n && q - from < 16 && (letter(*q) || (*q >= '0' && *q <= '9')))
            ++q;
        // The name must start with a letter. "<!--", "<?", "< " and "</>" are not counted.
        if (q == from || !letter(*from))
            continue;
        const size_t len = size_t(q - from);
        const auto isLoose = [&](const Loose &l) {
            if (l.length != len)
                return false;
            for (size_t k = 0; k < len; ++k) {
                // OR-ing with 0x20 lowercases ASCII letters and leaves digits as they are, so "BR"
                // and "br" match the lowercase table alike.
                if (char(from[k] | 0x20) != l.name[k])
                    return false;
            }
            return true;
        };
        // No loose name is longer than 8 characters, so longer names skip the table search.
        if (len <= 8 && std::any_of(std::begin(loose), std::end(loose), isLoose))
            continue;
        // A closing tag never takes the depth below zero. For example,
        // "<div><p><span></span></div>" goes 1, (p skipped), 2, 1, 0, giving 2.
        depth = closing ? std::max(depth - 1, 0) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

QList<Anchor> anchors(const QString &html, bool withText, QString *base, QString *error)
{
    QList<Anchor> found;
    // gumbo reads UTF-8, so the size limit is on the UTF-8 bytes.
    const QByteArray utf8 = html.toUtf8();
    if (utf8.size() > MaxPageBytes) {
        if (error)
            *error = QStringLiteral("页面超过 %1 MB").arg(MaxPageBytes / 1024 / 1024);
        return found;
    }
    // The depth is checked before parsing so that deep pages never reach the parser.
    if (nestingEstimate(utf8) > MaxNesting) {
        if (error)
            *error = QStringLiteral("页面嵌套超过 %1 层").arg(MaxNesting);
        return found;
    }
    // The tree lives until this function returns. Every value is copied into a QString before
    // then, because the arena is reset on return.
    const Tree tree(utf8);
    if (!tree || !tree->root) {
        if (error)
            *error = QStringLiteral("页面无法解析");
        return found;
    }
    // Only the first <base> with an href counts.
    bool baseSeen = false;
    // A depth-first walk with an explicit stack, so deep trees use no recursion. Children are
    // pushed in reverse, which puts the anchors in page order.
    QList<const GumboNode *> stack{tree->root};
    QByteArray text;
    while (!stack.isEmpty()) {
        const GumboNode *n = stack.takeLast();
        if (n->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement &e = n->v.element;
        if (e.tag == GUMBO_TAG_A) {
            if (const GumboAttribute *href = gumbo_get_attribute(&e.attributes, "href")) {
                Anchor a;
                // gumbo gives the attribute value with character references already decoded.
                // Blanks around it are dropped.
                a.href = QString::fromUtf8(href->value).trimmed();
                if (withText) {
                    // One buffer is reused for each anchor's text.
                    text.clear();
                    appendText(n, text);
                    // simplified() turns runs of whitespace into single spaces and trims the ends.
                    a.text = QString::fromUtf8(text).simplified();
                }
                found << a;
            }
        } else if (e.tag == GUMBO_TAG_BASE && base && !baseSeen) {
            if (const GumboAttribute *href = gumbo_get_attribute(&e.attributes, "href")) {
                *base = QString::fromUtf8(href->value).trimmed();
                baseSeen = true;
            }
        }
        for (unsigned i = e.children.length; i > 0; --i) {
            const auto *child = static_cast<const GumboNode *>(e.children.data[i - 1]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                stack << child;
        }
    }
    return found;
}

QString baseHrefOf(const QString &page)
{
    // Searched without regard to case only where it can be: in the head.
    qsizetype head = page.indexOf(QStringLiteral("<body"));
    if (head < 0)
        head = page.indexOf(QStringLiteral("<BODY"));
    const QStringView where = head < 0 ? QStringView(page) : QStringView(page).left(head);
    // Positions in where are positions in page, because where starts at the page's start.
    const qsizetype at = where.indexOf(QStringLiteral("<base"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype close = page.indexOf(u'>', at);
    // A "<base" with no ">" after it gives nothing.
    if (close <= at)
        return QString();
    QString href;
    // Only the tag's own text is parsed, so the href comes back decoded just as the full parse
    // would give it. A match such as "<basefont" yields no base element and so gives an empty
    // href.
    anchors(page.mid(at, close - at + 1), false, &href);
    return href;
}

QUrl baseFor(const QString &baseHref, const QUrl &pageUrl)
{
    // With no <base href>, links resolve against the page itself.
    if (baseHref.isEmpty())
        return pageUrl;
    const QUrl resolved = pageUrl.resolved(QUrl(baseHref));
    // A base with another scheme (javascript:, data:) or an invalid one is ignored.
    if (resolved.isValid() && (resolved.scheme() == u"http" || resolved.scheme() == u"https"))
        return resolved;
    return pageUrl;
}

namespace {

// Resolves hrefs against one base. The common forms need no URL parsing: an absolute plain
// address, or one from the root of a plain base.
class Resolver
{
public:
    // The fast path for root-relative hrefs needs the base's authority exactly as the URL parser
    // would write it. So it is kept only when the base's encoded text is plain.
    explicit Resolver(const QUrl &base) : m_base(base)
    {
        const QString text = base.toString(QUrl::FullyEncoded);
        if (plainAscii(text))
            m_authority = authorityOf(text).toString();
    }

    QString operator()(const QString &href) const
    {
        // An empty href or a pure fragment gives nothing.
        if (href.isEmpty() || href.startsWith(u'#'))
            return QString();
        QStringView h(href);
        if (const qsizetype hash = h.indexOf(u'#'); hash >= 0)
            h = h.left(hash);
        if (plainAscii(h)) {
            if ((h.startsWith(QStringLiteral("http://")) || h.startsWith(QStringLiteral("https://")))
                && !authorityOf(h).isEmpty())
                return h.size() == href.size() ? href : h.toString();
            if (h.startsWith(u'/') && !h.startsWith(QStringLiteral("//")) && !m_authority.isEmpty())
                return m_authority + h;
        }
        const QUrl url = m_base.resolved(QUrl(h.toString()));
        // Other schemes and addresses without a host give the empty text, as the header describes.
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")
            || url.host().isEmpty())
            return QString();
        // The encoded form is the one the fast paths produce, so the same address from either path
        // compares equal when deduplicating.
        return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    }

private:
    QUrl m_base;
    QString m_authority; // "scheme://host[:port]" of a plain base, else empty
};

// The part of page between the markers, as region() gives it, without a copy.
QStringView regionOf(QStringView page, const QString &start, const QString &end, bool *found)
{
    *found = true;
    // With no start marker the region starts at the page's start.
    qsizetype from = 0;
    if (!start.isEmpty()) {
        // Only the first occurrence of the start marker counts.
        const qsizetype at = page.indexOf(start);
        if (at < 0) {
            *found = false;
            return {};
        }
        // The region begins after the marker, not at it.
        from = at + start.size();
    }
    if (end.isEmpty())
        return page.mid(from);
    // The end marker is searched for only after the start marker. For example, in "x<ul>L</ul>"
    // with "<ul>" and "</ul>", from is 5 and to is 6, giving "L".
    const qsizetype to = page.indexOf(end, from);
    if (to < 0) {
        *found = false;
        return {};
    }
    return page.mid(from, to - from);
}

} // namespace

QString absolute(const QString &href, const QUrl &base)
{
    // A Resolver is built for each call. Callers that resolve many hrefs against one base pay for
    // parsing the base each time.
    return Resolver(base)(href);
}

QString region(const QString &page, const QString &start, const QString &end, bool *found)
{
    // An empty start and an empty end give the whole page, whose size equals the page's.
    const QStringView part = regionOf(page, start, end, found);
    // The whole page shares the page's text.
    return part.size() == page.size() ? page : part.toString();
}

ExtractedLinks extract(const QString &page, const QUrl &pageUrl, const QString &start,
                       const QString &end, const LinkFilter &filter)
{
    ExtractedLinks result;
    bool found = true;
    const QStringView part = regionOf(page, start, end, &found);
    // Missing markers give no links, no error and markersFound false.
    if (!found) {
        result.markersFound = false;
        return result;
    }
    // <base href> sits in the head, usually outside the markers: read from its own tag.
    const QString baseHref = baseHrefOf(page);
    QStringList hrefs;
    // On a page that cannot be read, anchors gives nothing and puts its reason in result.error.
    for (const Anchor &a : anchors(part.toString(), false, nullptr, &result.error))
        hrefs << a.href;
    // The resolver is built once for the whole page.
    const Resolver absoluteOf(baseFor(baseHref, pageUrl));
    // With no keep shapes, the filter accepts links on this host only.
    const QString listHost = pageUrl.host();
    QSet<QString> seen;
    seen.reserve(hrefs.size());
    for (const QString &href : std::as_const(hrefs)) {
        const QString address = absoluteOf(href);
        // Filtering comes before the duplicate check. Since fragments are dropped by then, "a#1"
        // and "a#2" count as one address.
        if (address.isEmpty() || !filter.accepts(address, listHost))
            continue;
        if (seen.contains(address))
            continue;
        seen.insert(address);
        // Links past MaxLinks are counted, not kept. dropped counts only distinct, accepted links.
        if (result.links.size() >= MaxLinks)
            ++result.dropped;
        else
            result.links << address;
    }
    return result;
}

} // namespace LinkExtractor
