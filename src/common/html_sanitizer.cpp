// The one HTML sanitizer: gumbo builds the tree a browser would, and only allowed elements,
// attributes and addresses are written back.
#include "common/html_sanitizer.h"

#include <QByteArray>

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <strings.h>
#include <vector>

namespace HtmlSanitizer {

namespace {

struct GumboDeleter
{
    void operator()(GumboOutput *o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }
};
using Parsed = std::unique_ptr<GumboOutput, GumboDeleter>;

// Parses text as the content of a <body>, the way a browser parses a fragment set as innerHTML.
Parsed parseFragment(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    return Parsed(gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())));
}

// An upper bound of the element nesting, from the tags alone: start tags of elements that can
// hold others count one deeper, end tags one shallower. Elements that close themselves (void
// ones, and those an opening sibling ends, such as p, li, td) do not count.
int nestingEstimate(const QByteArray &html)
{
    static const char *const loose[] = {
        "br", "img", "hr", "meta", "link", "input", "area", "base", "col", "embed", "param",
        "source", "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup",
        "thead", "tbody", "tfoot", "colgroup", "caption", "rp", "rt", "html", "head", "body"};
    const char *s = html.constData();
    const char *end = s + html.size();
    int depth = 0, deepest = 0;
    for (const char *p = static_cast<const char *>(std::memchr(s, '<', size_t(end - s))); p;
         p = p + 1 < end ? static_cast<const char *>(std::memchr(p + 1, '<', size_t(end - p - 1)))
                         : nullptr) {
        if (p + 1 >= end)
            break;
        const bool closing = p[1] == '/';
        const char *from = p + (closing ? 2 : 1);
        const char *q = from;
        while (q < end && q - from < 16
               && ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9')))
            ++q;
        if (q == from || !((*from >= 'a' && *from <= 'z') || (*from >= 'A' && *from <= 'Z')))
            continue;
        const size_t len = size_t(q - from);
        if (std::any_of(std::begin(loose), std::end(loose), [&](const char *l) {
                return std::strlen(l) == len && strncasecmp(l, from, len) == 0;
            }))
            continue;
        depth = closing ? std::max(0, depth - 1) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

enum class Treat { Keep, Unwrap, Drop };

Treat treatOf(const GumboElement &e)
{
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return Treat::Drop; // svg and math carry their own scripts and links
    switch (e.tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_BR: case GUMBO_TAG_HR:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_LI:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_IMG: case GUMBO_TAG_A:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_B: case GUMBO_TAG_EM: case GUMBO_TAG_I:
    case GUMBO_TAG_U: case GUMBO_TAG_S: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_PRE: case GUMBO_TAG_CODE:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_DIV:
        return Treat::Keep;
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_FORM: case GUMBO_TAG_INPUT: case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SELECT: case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_BASE: case GUMBO_TAG_LINK:
    case GUMBO_TAG_META: case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_CANVAS: case GUMBO_TAG_MAP:
    case GUMBO_TAG_AREA:
        return Treat::Drop;
    default:
        return Treat::Unwrap;
    }
}

bool isVoid(GumboTag t)
{
    return t == GUMBO_TAG_BR || t == GUMBO_TAG_HR || t == GUMBO_TAG_IMG;
}

QString fromUtf8(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QString attribute(const GumboElement &e, const char *name, bool *present = nullptr)
{
    const GumboAttribute *a = gumbo_get_attribute(&e.attributes, name);
    if (present)
        *present = a != nullptr;
    return a ? fromUtf8(a->value) : QString();
}

// Characters a browser ignores or drops in an address: controls, blanks of every kind and the
// invisible format characters.
bool ignoredInUrl(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSpace() || u == 0x00AD ||
           (u >= 0x200B && u <= 0x200F) || u == 0x2028 || u == 0x2029 ||
           (u >= 0x2060 && u <= 0x2064) || u == 0xFEFF;
}

// Entities decoded as in HTML text: the text is parsed with its '<' escaped, so the parser sees
// one text node.
QString decodeEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString escaped = text;
    escaped.replace(u'<', QLatin1String("&lt;"));
    const Parsed parsed = parseFragment(escaped);
    QString out;
    std::vector<const GumboNode *> stack{parsed->root};
    while (!stack.empty()) {
        const GumboNode *n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_ELEMENT) {
            const GumboVector &c = n->v.element.children;
            for (unsigned i = c.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(c.data[i - 1]));
        } else if (n->type != GUMBO_NODE_COMMENT && n->type != GUMBO_NODE_DOCUMENT) {
            out += fromUtf8(n->v.text.text);
        }
    }
    return out;
}

// The scheme test on an address whose entities are decoded.
bool schemeAllowed(const QString &decoded)
{
    QString compact;
    compact.reserve(decoded.size());
    for (const QChar c : decoded)
        if (!ignoredInUrl(c))
            compact += c;
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const QChar c = compact.at(i);
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\')
            return true; // no scheme: relative
        if (c == u':') {
            const QString scheme = compact.left(i).toLower();
            return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                   scheme == QLatin1String("mailto");
        }
    }
    return true;
}

// Safe when the address passes as given and once more decoded (a page that other software
// decodes a second time must not turn into a script either).
bool decodedSafe(const QString &decoded)
{
    if (!schemeAllowed(decoded))
        return false;
    return !decoded.contains(u'&') || schemeAllowed(decodeEntities(decoded));
}

// The address to write: control characters gone, outer blanks trimmed, resolved against base.
QString cleanUrl(const QString &decoded, const QUrl &base)
{
    if (!decodedSafe(decoded))
        return {};
    QString v;
    v.reserve(decoded.size());
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r' || u < 0x20 || (u >= 0x7F && u <= 0x9F))
            continue;
        v += c;
    }
    v = v.trimmed();
    if (v.isEmpty() || !base.isValid() || base.isRelative())
        return v;
    const QString resolved = base.resolved(QUrl(v)).toString();
    return decodedSafe(resolved) ? resolved : QString();
}

bool isSpan(const QString &v)
{
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= 1000;
}

struct Frame
{
    const GumboNode *node;
    unsigned next = 0;
    QString close; // written when the node's children are done
};

} // namespace

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

bool isSafeUrl(const QString &url)
{
    return decodedSafe(decodeEntities(url));
}

QString safeUrl(const QString &raw, const QUrl &base)
{
    return cleanUrl(decodeEntities(raw), base);
}

QString sanitize(const QString &html, const QUrl &baseUrl, bool *tooDeep)
{
    if (tooDeep)
        *tooDeep = false;
    if (nestingEstimate(html.toUtf8()) > MaxNesting) {
        if (tooDeep)
            *tooDeep = true;
        return {};
    }
    const Parsed parsed = parseFragment(html);
    if (!parsed || !parsed->root)
        return {};
    QString out;
    out.reserve(html.size());
    // Iterative walk: a page nested a hundred thousand deep costs memory, not the stack.
    std::vector<Frame> stack;
    stack.push_back({parsed->root, 0, {}});
    while (!stack.empty()) {
        Frame &top = stack.back();
        const GumboNode *n = top.node;
        if (n->type != GUMBO_NODE_ELEMENT || top.next >= n->v.element.children.length) {
            out += top.close;
            stack.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(n->v.element.children.data[top.next++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out += escape(fromUtf8(child->v.text.text));
            continue;
        case GUMBO_NODE_ELEMENT:
            break;
        default:
            continue; // comments
        }
        const GumboElement &e = child->v.element;
        Treat treat = treatOf(e);
        QString open;
        if (treat == Treat::Keep) {
            const QString tag = QString::fromLatin1(gumbo_normalized_tagname(e.tag));
            open = u'<' + tag;
            if (e.tag == GUMBO_TAG_A) {
                bool has = false;
                const QString href = cleanUrl(attribute(e, "href", &has), baseUrl);
                if (href.isEmpty())
                    treat = Treat::Unwrap; // the link's text stays
                else
                    open += QLatin1String(" href=\"") + escape(href) + u'"';
            } else if (e.tag == GUMBO_TAG_IMG) {
                const QString src = cleanUrl(attribute(e, "src"), baseUrl);
                if (src.isEmpty())
                    continue; // an image without a safe address is nothing
                open += QLatin1String(" src=\"") + escape(src) + u'"';
                bool has = false;
                const QString alt = attribute(e, "alt", &has);
                if (has)
                    open += QLatin1String(" alt=\"") + escape(alt) + u'"';
            } else if (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) {
                for (const char *span : {"colspan", "rowspan"}) {
                    const QString v = attribute(e, span);
                    if (isSpan(v))
                        open += u' ' + QLatin1String(span) + QLatin1String("=\"") +
                                QString::number(v.trimmed().toInt()) + u'"';
                }
            }
            bool hasTitle = false;
            const QString title = attribute(e, "title", &hasTitle);
            if (hasTitle)
                open += QLatin1String(" title=\"") + escape(title) + u'"';
            open += u'>';
            if (treat == Treat::Keep) {
                out += open;
                if (isVoid(e.tag))
                    continue;
                stack.push_back({child, 0, QLatin1String("</") + tag + u'>'});
                continue;
            }
        }
        if (treat == Treat::Drop)
            continue;
        stack.push_back({child, 0, {}});
    }
    return out;
}

QString plainText(const QString &htmlOrText)
{
    if (!htmlOrText.contains(u'<') && !htmlOrText.contains(u'&'))
        return htmlOrText;
    if (nestingEstimate(htmlOrText.toUtf8()) > MaxNesting)
        return {};
    const Parsed parsed = parseFragment(htmlOrText);
    if (!parsed || !parsed->root)
        return {};
    QString out;
    std::vector<const GumboNode *> stack{parsed->root};
    while (!stack.empty()) {
        const GumboNode *n = stack.back();
        stack.pop_back();
        switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out += fromUtf8(n->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT: {
            const GumboElement &e = n->v.element;
            if (e.tag == GUMBO_TAG_BR) {
                out += u' ';
                break;
            }
            if (treatOf(e) == Treat::Drop)
                break;
            for (unsigned i = e.children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(e.children.data[i - 1]));
            break;
        }
        default:
            break;
        }
    }
    return out;
}

} // namespace HtmlSanitizer
