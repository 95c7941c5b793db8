// Main text without a rule.
#include "extraction/article_extractor.h"

#include "common/http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <gumbo.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ArticleExtractor {

namespace {

// ---------------------------------------------------------------------------------------------
// Text measures over the parser's UTF-8.

bool isHan(char32_t c)
{
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0 ||
           c == 0x3000 || c == 0x200B || c == 0xFEFF;
}

// A comma or a 句读 mark: the sign of running prose.
bool isProsePunct(char32_t c)
{
    return c == ',' || c == 0xFF0C || c == 0x3002 || c == 0x3001 || c == 0xFF1B || c == 0xFF01 ||
           c == 0xFF1F || c == 0xFF1A;
}

bool endsSentence(char32_t c)
{
    return c == '.' || c == '!' || c == '?' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F ||
           c == 0x201D || c == '"';
}

// Decodes one code point; advances i. Broken sequences read as U+FFFD.
char32_t nextCodePoint(const char *s, size_t n, size_t &i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    const int len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (len == 1 || i + size_t(len) > n) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    i += size_t(len);
    return cp;
}

struct TextMeasure
{
    int weight = 0; // visible characters; a Han character counts twice (it holds about a word)
    int punct = 0;
    char32_t last = 0; // the last visible character
};

TextMeasure measure(const char *s, size_t n)
{
    TextMeasure m;
    for (size_t i = 0; i < n;) {
        const char32_t c = nextCodePoint(s, n, i);
        if (isSpace(c))
            continue;
        m.weight += isHan(c) ? 2 : 1;
        if (isProsePunct(c))
            ++m.punct;
        m.last = c;
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Class and id names.

std::string lowerAscii(const char *s)
{
    std::string out(s ? s : "");
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

const char *attr(const GumboNode *n, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&n->v.element.attributes, name);
    return a ? a->value : nullptr;
}

// Whole words of a class or id value ("post-body" gives "post" and "body").
bool hasWord(std::string_view names, std::string_view word)
{
    for (size_t at = names.find(word); at != std::string_view::npos;
         at = names.find(word, at + 1)) {
        const auto boundary = [&](size_t i) {
            if (i >= names.size())
                return true;
            const char c = names[i];
            return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        };
        if ((at == 0 || boundary(at - 1)) && boundary(at + word.size()))
            return true;
    }
    return false;
}

bool containsAny(std::string_view names, std::initializer_list<std::string_view> parts)
{
    for (const std::string_view p : parts)
        if (names.find(p) != std::string_view::npos)
            return true;
    return false;
}

bool hasAnyWord(std::string_view names, std::initializer_list<std::string_view> words)
{
    for (const std::string_view w : words)
        if (hasWord(names, w))
            return true;
    return false;
}

// Names of the body's containers, on English and Chinese news and CMS pages.
bool positiveName(std::string_view n)
{
    return containsAny(n, {"article", "content", "entry", "hentry", "main", "post", "story",
                           "artibody", "trs_editor", "newscontent", "news_content", "zoom",
                           "detail", "正文", "blog", "body", "text"}) ||
           hasAnyWord(n, {"page", "txt", "con", "cont", "wz", "nr", "zw"});
}

// Names of the parts around it.
bool negativeName(std::string_view n)
{
    return containsAny(n, {"comment", "combx", "contact", "footer", "footnote", "masthead",
                           "outbrain", "promo", "related", "scroll", "share", "shoutbox",
                           "sidebar", "skyscraper", "sponsor", "shopping", "widget", "social",
                           "newsletter", "subscribe", "signup", "byline", "author", "caption",
                           "credit", "recommend", "pinglun", "xiangguan", "tuijian", "fenxiang",
                           "copyright", "breadcrumb", "dateline", "timestamp", "toolbar",
                           "popular", "trending", "most-read", "mostread", "taboola",
                           "disclaimer", "inline-ad", "ad-container", "advert", "img_descr",
                           "show_author", "article-editor", "article_editor"}) ||
           hasAnyWord(n, {"hidden", "hid", "banner", "foot", "meta", "media", "tags", "tag",
                          "tool", "tools", "nav", "menu", "ad", "ads", "gg", "print", "date",
                          "time", "info", "source", "keywords", "pager", "pagination", "more",
                          "next", "prev", "login", "rss"});
}

// Names of parts never worth keeping, dropped before scoring (the first pass).
bool unlikelyName(std::string_view n)
{
    return containsAny(n, {"-ad-", "ai2html", "banner", "breadcrumb", "combx", "comment",
                           "community", "cover-wrap", "disqus", "extra", "footer", "gdpr",
                           "legends", "menu", "related", "remark", "replies", "rss", "shoutbox",
                           "sidebar", "skyscraper", "social", "sponsor", "supplemental",
                           "ad-break", "agegate", "pagination", "pager", "popup", "yom-remote",
                           "share", "newsletter", "subscribe", "recommend", "pinglun",
                           "xiangguan", "tuijian", "fenxiang", "copyright", "outbrain",
                           "taboola", "most-read", "mostread", "trending", "cookie"}) ||
           hasAnyWord(n, {"header", "nav", "ad", "ads", "gg", "tags"});
}

// Comments and replies, whatever else the name says ("comment-content"), but not commentary.
bool commentName(std::string_view n)
{
    for (size_t at = n.find("comment"); at != std::string_view::npos;
         at = n.find("comment", at + 1))
        if (n.substr(at, 10) != "commentary")
            return true;
    return containsAny(n, {"disqus", "replies", "reply-", "allcomm", "commlist", "comm_list",
                           "comm-list", "revert", "pinglun"});
}

// Embedded posts (tweets, videos with their text) inside a body are part of it.
bool embedName(std::string_view n)
{
    return containsAny(n, {"embed", "tweet", "instagram"});
}

bool maybeCandidateName(std::string_view n)
{
    return containsAny(n, {"and", "article", "body", "column", "content", "main", "shadow",
                           "artibody", "trs_editor", "zoom", "正文"});
}

// ---------------------------------------------------------------------------------------------
// Tags.

bool isInline(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_B: case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO: case GUMBO_TAG_BR: case GUMBO_TAG_CITE: case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA: case GUMBO_TAG_DFN: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
    case GUMBO_TAG_I: case GUMBO_TAG_KBD: case GUMBO_TAG_MARK: case GUMBO_TAG_Q:
    case GUMBO_TAG_S: case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME: case GUMBO_TAG_U: case GUMBO_TAG_VAR: case GUMBO_TAG_WBR:
    case GUMBO_TAG_LABEL: case GUMBO_TAG_BIG: case GUMBO_TAG_TT: case GUMBO_TAG_NOBR:
    case GUMBO_TAG_IMG: case GUMBO_TAG_INS: case GUMBO_TAG_DEL: case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_RUBY: case GUMBO_TAG_RT: case GUMBO_TAG_RP:
        return true;
    default:
        return false;
    }
}

// Elements whose content is never body text.
bool isDropped(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_CANVAS: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_BUTTON: case GUMBO_TAG_INPUT: case GUMBO_TAG_OPTION:
    case GUMBO_TAG_MAP: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_APPLET:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_MENU:
        return true;
    default:
        return false;
    }
}

// Paragraph elements hand their score to their container; other blocks keep the score of the
// text they hold directly.
bool isParagraph(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_LI: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_DD:
        return true;
    default:
        return false;
    }
}

bool isHeading(GumboTag t)
{
    return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6;
}

int tagScore(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_SECTION:
        return 5;
    case GUMBO_TAG_PRE: case GUMBO_TAG_TD: case GUMBO_TAG_BLOCKQUOTE:
        return 3;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_OL: case GUMBO_TAG_UL: case GUMBO_TAG_DL:
    case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_LI: case GUMBO_TAG_FORM:
        return -3;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_TH:
        return -5;
    default:
        return 0;
    }
}

bool isHidden(const GumboNode *n)
{
    if (attr(n, "hidden"))
        return true;
    if (const char *aria = attr(n, "aria-hidden"); aria && std::strcmp(aria, "true") == 0)
        return true;
    if (const char *style = attr(n, "style")) {
        std::string s = lowerAscii(style);
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        if (s.find("display:none") != std::string::npos ||
            s.find("visibility:hidden") != std::string::npos)
            return true;
    }
    return false;
}

bool boilerplateRole(const GumboNode *n)
{
    const char *role = attr(n, "role");
    if (!role)
        return false;
    const std::string r = lowerAscii(role);
    return r == "navigation" || r == "complementary" || r == "banner" || r == "contentinfo" ||
           r == "menu" || r == "menubar" || r == "dialog" || r == "alert" || r == "search";
}

// ---------------------------------------------------------------------------------------------
// The analysed tree.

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

struct Document
{
    GumboOutput *output = nullptr;
    ~Document()
    {
        if (output)
            gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

// What the page says about itself.
struct PageFacts
{
    QString titleText; // <title>
    QString ogTitle;
    QString headline; // JSON-LD
    QString ldBody;   // JSON-LD articleBody
    QStringList h1s;
    QStringList h2s;
    QUrl base;
};

QString fromUtf8(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}

QString collapse(const QString &s)
{
    return s.simplified();
}

// The text of a subtree, whitespace collapsed (for titles).
QString subtreeText(const GumboNode *root)
{
    std::string out;
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty()) {
        const GumboNode *n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_ELEMENT) {
            if (isDropped(n->v.element.tag))
                continue;
            const GumboVector &c = n->v.element.children;
            for (unsigned i = c.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode *>(c.data[i]));
        } else if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
                   n->type == GUMBO_NODE_CDATA) {
            out += n->v.text.text;
            out += ' ';
        }
    }
    return collapse(QString::fromStdString(out));
}

void findJsonLd(const QJsonValue &v, PageFacts &facts, int depth = 0)
{
    if (depth > 16)
        return;
    if (v.isArray()) {
        for (const QJsonValue &x : v.toArray())
            findJsonLd(x, facts, depth + 1);
        return;
    }
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    const QString body = o.value(QLatin1String("articleBody")).toString();
    if (body.size() > facts.ldBody.size())
        facts.ldBody = body;
    const QJsonValue type = o.value(QLatin1String("@type"));
    const QString types = type.isArray()
                              ? QString::fromUtf8(QJsonDocument(type.toArray()).toJson())
                              : type.toString();
    const bool articleLike = !body.isEmpty() ||
                             types.contains(QLatin1String("Article")) ||
                             types.contains(QLatin1String("BlogPosting")) ||
                             types.contains(QLatin1String("Report"));
    if (articleLike && facts.headline.isEmpty())
        facts.headline = collapse(o.value(QLatin1String("headline")).toString());
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it->isArray() || it->isObject())
            findJsonLd(*it, facts, depth + 1);
}

std::vector<Node> analyse(const GumboOutput *output, const Pass &pass, PageFacts *facts)
{
    std::vector<Node> nodes;
    nodes.reserve(1024);
    struct Frame
    {
        const GumboNode *g;
        int parent;
        int block;
        bool link;
    };
    std::vector<Frame> stack{{output->root, -1, -1, false}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const GumboNode *g = f.g;
        if (g->type == GUMBO_NODE_TEXT || g->type == GUMBO_NODE_CDATA) {
            if (f.parent < 0)
                continue;
            const TextMeasure m = measure(g->v.text.text, std::strlen(g->v.text.text));
            if (m.weight == 0)
                continue;
            Node &p = nodes[size_t(f.parent)];
            p.text += m.weight;
            p.punct += m.punct;
            if (f.link)
                p.linkText += m.weight;
            if (f.block >= 0) {
                Node &b = nodes[size_t(f.block)];
                b.ownText += m.weight;
                b.ownPunct += m.punct;
                if (f.link)
                    b.ownLink += m.weight;
                b.ownLast = m.last;
            }
            continue;
        }
        if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &e = g->v.element;
        Node n;
        n.g = g;
        n.parent = f.parent;
        n.tag = e.tag;
        const char *cls = attr(g, "class");
        const char *id = attr(g, "id");
        if (cls || id) {
            n.names = lowerAscii(cls);
            n.names += ' ';
            n.names += lowerAscii(id);
        }
        if (pass.weighClasses && !n.names.empty()) {
            // Each of class and id counts on its own, as the weights of both add up.
            for (const char *v : {cls, id}) {
                if (!v)
                    continue;
                const std::string s = lowerAscii(v);
                if (negativeName(s) && !embedName(s))
                    n.classWeight -= 25;
                if (positiveName(s))
                    n.classWeight += 25;
            }
        }
        if (const char *itemprop = attr(g, "itemprop"))
            n.articleBody = std::strstr(itemprop, "articleBody") != nullptr;
        if (facts) {
            if (e.tag == GUMBO_TAG_TITLE && facts->titleText.isEmpty())
                facts->titleText = subtreeText(g);
            else if (e.tag == GUMBO_TAG_META) {
                const char *prop = attr(g, "property");
                if (!prop)
                    prop = attr(g, "name");
                if (prop && std::strcmp(prop, "og:title") == 0)
                    facts->ogTitle = collapse(fromUtf8(attr(g, "content")));
            } else if (e.tag == GUMBO_TAG_BASE && facts->base.isEmpty()) {
                if (const char *href = attr(g, "href"))
                    facts->base = QUrl(fromUtf8(href).trimmed());
            } else if (e.tag == GUMBO_TAG_SCRIPT) {
                const char *type = attr(g, "type");
                if (type && std::strstr(type, "ld+json") && e.children.length > 0) {
                    const auto *t = static_cast<const GumboNode *>(e.children.data[0]);
                    if (t->type == GUMBO_NODE_TEXT || t->type == GUMBO_NODE_CDATA ||
                        t->type == GUMBO_NODE_WHITESPACE) {
                        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(t->v.text.text));
                        findJsonLd(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()),
                                   *facts);
                    }
                }
            } else if (e.tag == GUMBO_TAG_H1) {
                facts->h1s << subtreeText(g);
            } else if (e.tag == GUMBO_TAG_H2 && facts->h2s.size() < 50) {
                facts->h2s << subtreeText(g);
            }
        }
        const bool structural = e.tag == GUMBO_TAG_HTML || e.tag == GUMBO_TAG_BODY ||
                                e.tag == GUMBO_TAG_ARTICLE || e.tag == GUMBO_TAG_MAIN ||
                                n.articleBody;
        const bool embedded = !n.names.empty() && embedName(n.names);
        if (isDropped(e.tag) || isHidden(g))
            n.skip = true;
        else if (!structural && !embedded && !n.names.empty() && commentName(n.names))
            n.skip = true; // never the article, whichever pass

        else if (pass.stripUnlikely && !structural) {
            if (e.tag == GUMBO_TAG_NAV || e.tag == GUMBO_TAG_ASIDE || e.tag == GUMBO_TAG_FOOTER ||
                e.tag == GUMBO_TAG_HEADER || boilerplateRole(g))
                n.skip = true;
            else if (!n.names.empty() && !embedded && unlikelyName(n.names) &&
                     !maybeCandidateName(n.names))
                n.skip = true;
        }
        if (e.tag == GUMBO_TAG_P)
            n.paras = 1;
        else if (e.tag == GUMBO_TAG_IMG)
            n.imgs = 1;
        else if (e.tag == GUMBO_TAG_LI)
            n.lis = 1;
        else if (e.tag == GUMBO_TAG_INPUT)
            n.inputs = 1;
        const int index = int(nodes.size());
        nodes.push_back(std::move(n));
        if (nodes.back().skip && e.tag != GUMBO_TAG_HEAD)
            continue;
        // The head is read for its facts only.
        const bool inHead = e.tag == GUMBO_TAG_HEAD;
        const int block = inHead ? -1 : isInline(e.tag) ? f.block : index;
        const bool link = f.link || e.tag == GUMBO_TAG_A;
        for (unsigned i = e.children.length; i-- > 0;) {
            const auto *c = static_cast<const GumboNode *>(e.children.data[i]);
            if (inHead && c->type != GUMBO_NODE_ELEMENT)
                continue;
            stack.push_back({c, inHead ? -1 : index, block, link});
        }
        if (inHead)
            nodes.back().skip = true;
    }
    // Children come after their parent: one backward sweep adds each subtree into its parent.
    for (size_t i = nodes.size(); i-- > 1;) {
        const Node &n = nodes[i];
        if (n.parent < 0 || n.skip)
            continue;
        Node &p = nodes[size_t(n.parent)];
        p.text += n.text;
        p.linkText += n.linkText;
        p.punct += n.punct;
        p.paras += n.paras;
        p.imgs += n.imgs;
        p.lis += n.lis;
        p.inputs += n.inputs;
    }
    return nodes;
}

void initScore(Node &n)
{
    if (n.scored)
        return;
    n.scored = true;
    n.score = tagScore(n.tag) + n.classWeight;
}

// The container of the body and the siblings of similar worth, in document order.
std::vector<int> chooseBody(std::vector<Node> &nodes, QString *source, int *topOut)
{
    // A container the page marks as the article body wins when it holds real text.
    int marked = -1;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].articleBody && !nodes[i].skip &&
            (marked < 0 || nodes[i].text > nodes[size_t(marked)].text))
            marked = int(i);
    if (marked >= 0 && nodes[size_t(marked)].text >= 250) {
        *source = QStringLiteral("itemprop");
        *topOut = marked;
        return {marked};
    }

    constexpr int MinParagraph = 25;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes[i];
        if (n.skip || n.ownText < MinParagraph)
            continue;
        if (n.tag == GUMBO_TAG_A || n.tag == GUMBO_TAG_HTML)
            continue;
        // Text mostly made of links (a list of headlines) adds nothing.
        const double ownLd = double(n.ownLink) / n.ownText;
        double s = 1.0 + n.ownPunct + std::min(n.ownText / 100, 3);
        s *= (1.0 - ownLd);
        int at = isParagraph(n.tag) ? n.parent : int(i);
        for (int level = 0; at >= 0 && level < 5; ++level, at = nodes[size_t(at)].parent) {
            Node &c = nodes[size_t(at)];
            if (c.tag == GUMBO_TAG_HTML)
                break;
            initScore(c);
            c.score += level == 0 ? s : level == 1 ? s / 2 : s / (level * 3);
        }
    }
    std::vector<int> scored;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node &n = nodes[i];
        if (!n.scored || n.skip)
            continue;
        n.score *= (1.0 - n.linkDensity());
        scored.push_back(int(i));
    }
    if (scored.empty())
        return {};
    std::sort(scored.begin(), scored.end(),
              [&](int a, int b) { return nodes[size_t(a)].score > nodes[size_t(b)].score; });
    int top = scored.front();
    const double topScore = nodes[size_t(top)].score;
    if (topScore <= 0)
        return {};

    const auto isAncestor = [&](int a, int of) {
        for (int p = nodes[size_t(of)].parent; p >= 0; p = nodes[size_t(p)].parent)
            if (p == a)
                return true;
        return false;
    };
    // Several strong candidates under one ancestor: the body is split into parts (a page that
    // wraps every few paragraphs in its own block), so the ancestor holds it whole.
    std::vector<int> alternatives;
    for (size_t k = 1; k < scored.size() && k < 5; ++k)
        if (nodes[size_t(scored[k])].score / topScore >= 0.75)
            alternatives.push_back(scored[k]);
    if (alternatives.size() >= 3) {
        for (int p = nodes[size_t(top)].parent; p >= 0 && nodes[size_t(p)].tag != GUMBO_TAG_BODY;
             p = nodes[size_t(p)].parent) {
            int holds = 0;
            for (int a : alternatives)
                holds += isAncestor(p, a) ? 1 : 0;
            if (holds >= 3) {
                top = p;
                break;
            }
        }
    }
    // A parent that scores higher than the way up to it holds more of the body.
    {
        double last = nodes[size_t(top)].score;
        const double threshold = last / 3;
        for (int p = nodes[size_t(top)].parent; p >= 0 && nodes[size_t(p)].tag != GUMBO_TAG_BODY;
             p = nodes[size_t(p)].parent) {
            const Node &pn = nodes[size_t(p)];
            if (!pn.scored)
                continue;
            if (pn.score < threshold)
                break;
            if (pn.score > last) {
                top = p;
                break;
            }
            last = pn.score;
        }
    }
    // A lone child is as good as its parent.
    for (int p = nodes[size_t(top)].parent; p >= 0 && nodes[size_t(p)].tag != GUMBO_TAG_BODY;
         p = nodes[size_t(p)].parent) {
        int children = 0;
        for (size_t i = size_t(p) + 1; i < nodes.size() && children < 2; ++i)
            if (nodes[i].parent == p && !nodes[i].skip)
                ++children;
        if (children != 1)
            break;
        top = p;
    }

    *source = QStringLiteral("scoring");
    *topOut = top;
    const Node &t = nodes[size_t(top)];
    if (t.tag == GUMBO_TAG_BODY || t.parent < 0)
        return {top};
    initScore(nodes[size_t(top)]);
    const double best = t.score;
    const double threshold = std::max(10.0, best * 0.2);
    std::vector<int> chosen;
    std::vector<int> between; // siblings passed over since the last one chosen
    for (size_t i = size_t(t.parent) + 1; i < nodes.size(); ++i) {
        const Node &s = nodes[i];
        if (s.parent != t.parent || s.skip)
            continue;
        if (int(i) == top) {
            if (!chosen.empty())
                chosen.insert(chosen.end(), between.begin(), between.end());
            between.clear();
            chosen.push_back(top);
            continue;
        }
        double bonus = 0;
        if (!t.names.empty() && s.names == t.names)
            bonus = best * 0.2;
        bool keep = s.scored && s.score + bonus >= threshold;
        if (!keep && (s.tag == GUMBO_TAG_P || (s.ownText > 0 && s.ownText == s.text))) {
            const double ld = s.linkDensity();
            if (s.text > 80 && ld < 0.25)
                keep = true;
            else if (s.text > 0 && s.text <= 80 && ld == 0 && endsSentence(s.ownLast))
                keep = true;
        }
        if (keep) {
            // What lies between two parts of the body (a short list, a subheading) belongs
            // to it unless it is mostly links; the output's cleaning still judges it.
            if (!chosen.empty())
                chosen.insert(chosen.end(), between.begin(), between.end());
            between.clear();
            chosen.push_back(int(i));
        } else if (s.linkDensity() < 0.3 && (s.text > 0 || s.imgs > 0)) {
            between.push_back(int(i));
        } else {
            between.clear();
        }
    }
    return chosen;
}

// ---------------------------------------------------------------------------------------------
// Output: the chosen blocks as clean HTML and as text.

QString escapeHtml(const QString &s, bool attribute = false)
{
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            if (attribute) {
                out += QLatin1String("&quot;");
                break;
            }
            Q_FALLTHROUGH();
        default: out += c;
        }
    }
    return out;
}

class Writer
{
public:
    Writer(const std::vector<Node> &nodes, const std::unordered_map<const GumboNode *, int> &index,
           const QUrl &base, const QString &title, const Pass &pass)
        : m_nodes(nodes), m_index(index), m_base(base), m_title(collapse(title)), m_pass(pass)
    {}

    // Writes a chosen block; with judged, the block itself is cleaned like the ones inside it.
    void write(int root, bool judged);
    QString html() const
    {
        // Tags left empty by text that was left out (a repeated title).
        static const QRegularExpression empty(
            QStringLiteral("<(b|strong|em|i|u|p|h[1-6])></\\1>"));
        QString h = m_html;
        for (int i = 0; i < 3 && h.contains(empty); ++i)
            h.remove(empty);
        return h;
    }
    QString text() const
    {
        QStringList lines;
        for (const QString &l : m_lines) {
            const QString t = l.trimmed();
            if (!t.isEmpty())
                lines << t;
        }
        return lines.join(QStringLiteral("\r\n"));
    }
    int textWeight() const { return m_weight; }

private:
    bool keepElement(const GumboNode *g) const;
    void openTag(const GumboNode *g);
    void closeTag(GumboTag t);
    void appendText(const char *s, bool pre);
    void ensureParagraph();
    void endParagraph();
    void newLine()
    {
        if (m_lines.isEmpty() || !m_lines.constLast().trimmed().isEmpty())
            m_lines << QString();
    }
    QString absolute(const char *url) const;

    const std::vector<Node> &m_nodes;
    const std::unordered_map<const GumboNode *, int> &m_index;
    QUrl m_base;
    QString m_title;
    Pass m_pass;
    QString m_html;
    QStringList m_lines;
    int m_weight = 0;
    int m_textHolders = 0; // open elements that take text (p, li, td, headings ...)
    bool m_autoParagraph = false;
    int m_pre = 0;
    // Open tables and lists in the output: their parts are written only inside them (a cell
    // or item chosen on its own is written as the blocks it holds).
    int m_tables = 0;
    int m_lists = 0;
    int m_definitions = 0;

    bool emitted(GumboTag t) const;
};

bool holdsText(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_LI: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_PRE: case GUMBO_TAG_DT:
    case GUMBO_TAG_DD: case GUMBO_TAG_CAPTION: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_BLOCKQUOTE:
        return true;
    default:
        return false;
    }
}

// Tags kept in the clean HTML; the others are unwrapped.
bool keptTag(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_BR: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_LI: case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_IMG: case GUMBO_TAG_A: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE: case GUMBO_TAG_CODE: case GUMBO_TAG_STRONG: case GUMBO_TAG_B:
    case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_U: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_HR:
        return true;
    default:
        return false;
    }
}

bool Writer::emitted(GumboTag t) const
{
    if (!keptTag(t))
        return false;
    switch (t) {
    case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_CAPTION:
        return m_tables > 0;
    case GUMBO_TAG_LI:
        return m_lists > 0;
    case GUMBO_TAG_DT: case GUMBO_TAG_DD:
        return m_definitions > 0;
    default:
        return true;
    }
}

QString Writer::absolute(const char *url) const
{
    const QString u = fromUtf8(url).trimmed();
    if (u.isEmpty())
        return u;
    const QUrl rel(u);
    if (!m_base.isValid() || m_base.isEmpty())
        return rel.toString();
    return m_base.resolved(rel).toString();
}

bool Writer::keepElement(const GumboNode *g) const
{
    const auto it = m_index.find(g);
    if (it == m_index.end())
        return false;
    const Node &n = m_nodes[size_t(it->second)];
    if (n.skip)
        return false;
    const GumboTag t = n.tag;
    if (t == GUMBO_TAG_FORM || t == GUMBO_TAG_FIELDSET || t == GUMBO_TAG_NAV ||
        t == GUMBO_TAG_ASIDE || t == GUMBO_TAG_FOOTER || t == GUMBO_TAG_HEADER)
        return n.punct >= 10 && n.linkDensity() < 0.2;
    if (t == GUMBO_TAG_IMG)
        return true;
    if (t == GUMBO_TAG_BR || t == GUMBO_TAG_HR)
        return true;
    if (n.text == 0 && n.imgs == 0)
        return false;
    // The editor's signature closing a Chinese news article.
    if (t == GUMBO_TAG_P && n.text < 60 && n.ownText == n.text &&
        subtreeText(g).startsWith(QStringLiteral("责任编辑")))
        return false;
    // Captions and credits under pictures are not the article's text.
    if (t == GUMBO_TAG_FIGCAPTION)
        return false;
    // A paragraph that is nothing but a link is a pointer to another article.
    if ((t == GUMBO_TAG_P || isHeading(t)) && n.imgs == 0 && n.linkDensity() >= 0.8 &&
        n.text < 300)
        return false;
    if (isHeading(t)) {
        if (n.classWeight < 0 || n.linkDensity() > 0.33)
            return false;
        // The title is given on its own.
        if (t <= GUMBO_TAG_H3 && !m_title.isEmpty() && subtreeText(g) == m_title)
            return false;
        return true;
    }
    // A link is part of its paragraph's text whatever its names.
    if (t == GUMBO_TAG_A)
        return true;
    if (m_pass.weighClasses && n.classWeight < 0 && n.text < 400)
        return false;
    if (isInline(t))
        return true;
    if (!m_pass.cleanConditionally)
        return true;
    const bool list = t == GUMBO_TAG_UL || t == GUMBO_TAG_OL;
    const bool conditional = list || t == GUMBO_TAG_DIV || t == GUMBO_TAG_SECTION ||
                             t == GUMBO_TAG_TABLE || t == GUMBO_TAG_FIGURE ||
                             t == GUMBO_TAG_UNKNOWN || t == GUMBO_TAG_DL ||
                             t == GUMBO_TAG_CENTER;
    if (!conditional)
        return true;
    const double score = n.scored ? n.score : 0;
    if (n.classWeight < 0 && n.classWeight + score < 0)
        return false;
    if (n.punct >= 10)
        return true;
    const int p = n.paras;
    const int li = n.lis - 100;
    const double ld = n.linkDensity();
    const int weight = n.classWeight;
    if (n.imgs > 1 && double(p) / n.imgs < 0.5 && n.text < 25 * n.imgs)
        return false;
    if (!list && li > p)
        return false;
    if (n.inputs > p / 3)
        return false;
    if (!list && t != GUMBO_TAG_FIGURE && n.text < 25 && (n.imgs == 0 || n.imgs > 2)) {
        // A short block is a label or a button, unless it is a sentence of its own (a question
        // as a subheading).
        const QString s = subtreeText(g);
        if (n.linkText > 0 || s.isEmpty() || !endsSentence(s.back().unicode()))
            return false;
    }
    if (weight < 25 && ld > 0.2 && !(list && ld < 0.5 && n.punct > 0))
        return false;
    if (weight >= 25 && ld > 0.5)
        return false;
    return true;
}

void Writer::ensureParagraph()
{
    if (m_textHolders > 0 || m_autoParagraph)
        return;
    m_html += QLatin1String("<p>");
    m_autoParagraph = true;
    newLine();
}

void Writer::endParagraph()
{
    if (m_autoParagraph) {
        while (m_html.endsWith(QLatin1String("<br>")))
            m_html.chop(4);
        if (m_html.endsWith(QLatin1String("<p>")))
            m_html.chop(3);
        else
            m_html += QLatin1String("</p>");
        m_autoParagraph = false;
    }
    newLine();
}

void Writer::appendText(const char *s, bool pre)
{
    QString t = fromUtf8(s);
    if (!pre) {
        // Runs of white space read as one space, as a browser shows them.
        QString out;
        out.reserve(t.size());
        bool space = false;
        for (const QChar c : t) {
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                space = true;
                continue;
            }
            if (space)
                out += u' ';
            space = false;
            out += c;
        }
        if (space)
            out += u' ';
        t = out;
    }
    if (t.trimmed().isEmpty() && m_textHolders == 0 && !m_autoParagraph)
        return;
    // The title repeated at the head of the body (a bold line in a table cell) is given on its
    // own already.
    if (m_lines.size() <= 3 && !m_title.isEmpty() && collapse(t) == m_title &&
        (m_lines.isEmpty() || m_lines.constLast().trimmed().isEmpty()))
        return;
    ensureParagraph();
    // A block starts with its first visible character.
    if (!pre && t.startsWith(u' ') && (m_lines.isEmpty() || m_lines.constLast().isEmpty()))
        t.remove(0, 1);
    if (t.isEmpty())
        return;
    m_html += escapeHtml(t);
    if (m_lines.isEmpty())
        m_lines << QString();
    if (pre) {
        const QStringList parts = t.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                m_lines << QString();
            m_lines.last() += parts.at(i);
        }
    } else {
        m_lines.last() += t;
    }
    m_weight += measure(s, std::strlen(s)).weight;
}

void Writer::openTag(const GumboNode *g)
{
    const GumboTag t = g->v.element.tag;
    if (t == GUMBO_TAG_BR) {
        if (m_textHolders == 0 && m_autoParagraph) {
            // <br> between paragraphs of a block without <p> (old table layouts): a paragraph
            // break; a second one in a row adds nothing.
            endParagraph();
        } else if (m_textHolders > 0) {
            m_html += QLatin1String("<br>");
            m_lines << QString();
        }
        return;
    }
    if (t == GUMBO_TAG_IMG) {
        const char *src = attr(g, "src");
        // Lazy loading puts the real address in a data attribute and a placeholder in src.
        for (const char *lazy : {"data-src", "data-original", "data-lazy-src", "data-actualsrc"})
            if (const char *l = attr(g, lazy); l && *l && (!src || !*src ||
                                                          std::strncmp(src, "data:", 5) == 0)) {
                src = l;
                break;
            }
        if (!src || !*src || std::strncmp(src, "data:", 5) == 0)
            return;
        ensureParagraph();
        m_html += QLatin1String("<img src=\"") + escapeHtml(absolute(src), true) +
                  QLatin1String("\"");
        if (const char *alt = attr(g, "alt"); alt && *alt)
            m_html += QLatin1String(" alt=\"") + escapeHtml(fromUtf8(alt), true) +
                      QLatin1String("\"");
        m_html += u'>';
        return;
    }
    if (t == GUMBO_TAG_HR) {
        endParagraph();
        m_html += QLatin1String("<hr>");
        return;
    }
    if (!isInline(t))
        endParagraph();
    if (!emitted(t))
        return;
    if (isInline(t))
        ensureParagraph();
    if (t == GUMBO_TAG_TABLE)
        ++m_tables;
    else if (t == GUMBO_TAG_UL || t == GUMBO_TAG_OL)
        ++m_lists;
    else if (t == GUMBO_TAG_DL)
        ++m_definitions;
    QString open = u'<' + QString::fromLatin1(gumbo_normalized_tagname(t));
    if (t == GUMBO_TAG_A) {
        const char *href = attr(g, "href");
        if (href && std::strncmp(href, "javascript:", 11) != 0 && href[0] != '#')
            open += QLatin1String(" href=\"") + escapeHtml(absolute(href), true) +
                    QLatin1String("\"");
    } else if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) {
        for (const char *span : {"colspan", "rowspan"})
            if (const char *v = attr(g, span))
                open += u' ' + QLatin1String(span) + QLatin1String("=\"") +
                        escapeHtml(fromUtf8(v), true) + u'"';
    }
    m_html += open + u'>';
    if (holdsText(t)) {
        ++m_textHolders;
        newLine();
    }
    if (t == GUMBO_TAG_PRE)
        ++m_pre;
}

void Writer::closeTag(GumboTag t)
{
    if (t == GUMBO_TAG_BR || t == GUMBO_TAG_IMG || t == GUMBO_TAG_HR)
        return;
    if (!isInline(t))
        endParagraph();
    if (t == GUMBO_TAG_TABLE)
        --m_tables;
    else if (t == GUMBO_TAG_UL || t == GUMBO_TAG_OL)
        --m_lists;
    else if (t == GUMBO_TAG_DL)
        --m_definitions;
    if (!emitted(t))
        return;
    m_html += QLatin1String("</") + QString::fromLatin1(gumbo_normalized_tagname(t)) + u'>';
    if (holdsText(t)) {
        --m_textHolders;
        newLine();
    }
    if (t == GUMBO_TAG_PRE)
        --m_pre;
    // Cells of a row stay on one line of the text, separated by a tab.
    if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) {
        if (m_lines.size() >= 2 && m_lines.constLast().isEmpty())
            m_lines.removeLast();
        m_lines.last() += u'\t';
    }
}

void Writer::write(int root, bool judged)
{
    struct Step
    {
        const GumboNode *g;
        bool leave;
    };
    const GumboNode *top = m_nodes[size_t(root)].g;
    std::vector<Step> stack{{top, false}};
    while (!stack.empty()) {
        const Step s = stack.back();
        stack.pop_back();
        const GumboNode *g = s.g;
        if (g->type == GUMBO_NODE_TEXT || g->type == GUMBO_NODE_CDATA ||
            g->type == GUMBO_NODE_WHITESPACE) {
            appendText(g->v.text.text, m_pre > 0);
            continue;
        }
        if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (s.leave) {
            closeTag(g->v.element.tag);
            continue;
        }
        // The chosen block itself stays whatever its own measures say.
        if ((judged || g != top) && !keepElement(g))
            continue;
        openTag(g);
        const GumboElement &e = g->v.element;
        if (e.tag == GUMBO_TAG_BR || e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_HR)
            continue;
        stack.push_back({g, true});
        for (unsigned i = e.children.length; i-- > 0;)
            stack.push_back({static_cast<const GumboNode *>(e.children.data[i]), false});
    }
    endParagraph();
}

// ---------------------------------------------------------------------------------------------
// Title.

int titleWeight(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return measure(u.constData(), size_t(u.size())).weight;
}

QString chooseTitle(const PageFacts &facts)
{
    const QString page = facts.titleText;
    const QString stripped = stripSiteSuffix(page);
    if (!facts.ogTitle.isEmpty()) {
        if (facts.ogTitle == page)
            return stripped;
        // og:title with the site's name after it, as the page's <h1> shows it without.
        const QString og = stripSiteSuffix(facts.ogTitle);
        return og != facts.ogTitle && facts.h1s.contains(og) ? og : facts.ogTitle;
    }
    if (!facts.headline.isEmpty())
        return facts.headline;
    QString bestH1;
    for (const QString &h : facts.h1s) {
        if (h.size() < 2 || !page.contains(h, Qt::CaseInsensitive))
            continue;
        if (h.size() > bestH1.size())
            bestH1 = h;
    }
    if (!bestH1.isEmpty())
        return bestH1;
    // Pages without <h1> (blogs) head the article with an <h2> that begins the <title>.
    QString bestH2;
    for (const QString &h : facts.h2s) {
        if (h.size() >= 2 && page.startsWith(h, Qt::CaseInsensitive) && h.size() > bestH2.size())
            bestH2 = h;
    }
    if (!bestH2.isEmpty() && bestH2.size() <= stripped.size())
        return bestH2;
    if (!stripped.isEmpty())
        return stripped;
    return facts.h1s.isEmpty() ? QString() : facts.h1s.first();
}

// The clean HTML of a plain text: one paragraph per line.
QString paragraphsHtml(const QString &text)
{
    QString html;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            html += QLatin1String("<p>") + escapeHtml(t) + QLatin1String("</p>");
    }
    return html;
}

QString plainLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines.join(QStringLiteral("\r\n"));
}

// An upper estimate of the nesting depth from the bytes: start tags minus end tags, leaving out
// elements that have no end tag or whose end tag may be left out.
int nestingEstimate(const QByteArray &html)
{
    static const char *const loose[] = {
        "br", "img", "hr", "meta", "link", "input", "area", "base", "col", "embed", "param",
        "source", "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup",
        "thead", "tbody", "tfoot", "colgroup", "caption", "rp", "rt", "html", "head", "body"};
    const char *s = html.constData();
    const qsizetype n = html.size();
    int depth = 0, deepest = 0;
    for (const char *p = static_cast<const char *>(std::memchr(s, '<', size_t(n))); p;
         p = static_cast<const char *>(std::memchr(p + 1, '<', size_t(s + n - p - 1)))) {
        if (p + 1 >= s + n)
            break;
        const bool closing = p[1] == '/';
        const char *from = p + (closing ? 2 : 1);
        const char *q = from;
        while (q < s + n && q - from < 16 &&
               ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9')))
            ++q;
        if (q == from || !((*from >= 'a' && *from <= 'z') || (*from >= 'A' && *from <= 'Z')))
            continue;
        const size_t len = size_t(q - from);
        if (std::any_of(std::begin(loose), std::end(loose), [&](const char *l) {
                return std::strlen(l) == len && strncasecmp(l, from, len) == 0;
            }))
            continue;
        depth = closing ? std::max(depth - 1, 0) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

struct PassResult
{
    QString html;
    QString text;
    int weight = 0;
    QString source;
};

// One analysis and output of the page. With facts, the page's facts are gathered on the way and
// the title chosen from them (it drops an <h1> repeating it).
PassResult runPass(const GumboOutput *output, const Pass &pass, PageFacts *facts, QString &title,
                   const QUrl &address)
{
    std::vector<Node> nodes = analyse(output, pass, facts);
    if (facts)
        title = chooseTitle(*facts);
    PassResult r;
    int top = -1;
    std::vector<int> chosen = chooseBody(nodes, &r.source, &top);
    if (chosen.empty())
        return r;
    std::unordered_map<const GumboNode *, int> index;
    index.reserve(nodes.size() * 2);
    for (size_t i = 0; i < nodes.size(); ++i)
        index.emplace(nodes[i].g, int(i));
    Writer writer(nodes, index, address, title, pass);
    for (const int c : chosen)
        writer.write(c, c != top);
    r.html = writer.html();
    r.text = writer.text();
    r.weight = writer.textWeight();
    return r;
}

} // namespace

QString stripSiteSuffix(const QString &title)
{
    static const QStringList separators = {QStringLiteral(" - "), QStringLiteral(" – "),
                                           QStringLiteral(" — "), QStringLiteral(" | "),
                                           QStringLiteral("|"),   QStringLiteral("_"),
                                           QStringLiteral(" :: "), QStringLiteral(" » "),
                                           QStringLiteral("－"),  QStringLiteral("——")};
    QString t = collapse(title);
    for (;;) {
        qsizetype cut = -1;
        qsizetype sepLen = 0;
        for (const QString &sep : separators) {
            const qsizetype at = t.lastIndexOf(sep);
            if (at > cut) {
                cut = at;
                sepLen = sep.size();
            }
        }
        if (cut <= 0)
            break;
        const QString rest = t.left(cut).trimmed();
        const QString last = t.mid(cut + sepLen).trimmed();
        // A site name is shorter than the headline before it.
        if (rest.isEmpty() || titleWeight(last) >= titleWeight(rest))
            break;
        t = rest;
    }
    return t;
}

QString fallbackLine(const QString &title)
{
    return QStringLiteral("按正文识别采集到文章     ") + title;
}

ExtractedArticle extract(const QString &page, const QUrl &address)
{
    ExtractedArticle result;
    const QByteArray utf8 = page.toUtf8();
    if (utf8.size() > MaxPageBytes) {
        result.reason = QStringLiteral("页面超过 %1 MB，不作识别").arg(MaxPageBytes / 1024 / 1024);
        return result;
    }
    if (nestingEstimate(utf8) > MaxNesting) {
        result.reason = QStringLiteral("页面嵌套超过 %1 层，不作识别").arg(MaxNesting);
        return result;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    Document doc;
    doc.output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    if (!doc.output || !doc.output->root) {
        result.reason = QStringLiteral("页面无法解析");
        return result;
    }

    PageFacts facts;
    // Passes as in the readability family: each one keeps more of the page than the one before,
    // for pages whose body sits inside names that usually mark boilerplate.
    static const Pass passes[] = {{true, true, true}, {false, true, true}, {false, false, true},
                                  {false, false, false}};
    // A body this long found at the first try is taken; a later pass, which keeps more of the
    // page, must find far more to be believed (it also keeps what the first one rightly left).
    constexpr int Enough = 500;
    constexpr double FarMore = 2.0;
    PassResult best;
    QString title;
    QUrl base = address;
    for (size_t i = 0; i < std::size(passes); ++i) {
        PassResult r = runPass(doc.output, passes[i], i == 0 ? &facts : nullptr, title, base);
        if (i == 0 && facts.base.isValid() && !facts.base.isEmpty()) {
            // A <base href> sets where relative addresses point: the output is written again.
            base = address.resolved(facts.base);
            r = runPass(doc.output, passes[i], nullptr, title, base);
        }
        if (i == 0 || r.weight > best.weight * FarMore)
            best = r;
        if (best.weight >= Enough)
            break;
    }
    result.title = title;

    const QByteArray ldUtf8 = facts.ldBody.toUtf8();
    const int ldWeight = measure(ldUtf8.constData(), size_t(ldUtf8.size())).weight;
    if (ldWeight >= 200 && best.weight < ldWeight * 0.6) {
        // The page's own structured data holds more of the body than its markup shows (a page
        // filled in by script).
        QString body = facts.ldBody;
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        best.html = paragraphsHtml(body);
        best.text = plainLines(body);
        best.weight = ldWeight;
        best.source = QStringLiteral("json-ld");
    }
    constexpr int MinBody = 60;
    if (best.weight < MinBody) {
        result.reason = QStringLiteral("页面中没有找到正文");
        return result;
    }
    result.found = true;
    result.html = best.html;
    result.text = best.text;
    result.source = best.source;
    return result;
}

ExtractedArticle extractBytes(const QByteArray &bytes, const QUrl &address)
{
    if (bytes.size() > MaxPageBytes) {
        ExtractedArticle result;
        result.reason = QStringLiteral("页面超过 %1 MB，不作识别").arg(MaxPageBytes / 1024 / 1024);
        return result;
    }
    return extract(DecodeBody(bytes), address);
}

bool fillFromMainText(const QString &page, const QUrl &address, bool stripHtml, QString &title,
                      QString &body)
{
    if ((!title.isEmpty() && !body.isEmpty()) || page.isEmpty())
        return false;
    const ExtractedArticle a = extract(page, address);
    if (!a.found)
        return false;
    const QString newBody = stripHtml ? a.text : a.html;
    if ((title.isEmpty() && a.title.isEmpty()) || (body.isEmpty() && newBody.isEmpty()))
        return false;
    if (title.isEmpty())
        title = a.title;
    if (body.isEmpty())
        body = newBody;
    return true;
}

} // namespace ArticleExtractor
