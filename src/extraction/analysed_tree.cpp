// Main text without a rule: the analysed tree and the page's facts.
#include "extraction/analysed_tree.h"

#include "extraction/text_measures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace ArticleExtractor::detail {

// The text of a subtree, whitespace collapsed (for titles).
QString subtreeText(const GumboNode *root, int maxNodes)
{
    std::string out;
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty() && maxNodes-- > 0) {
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

namespace {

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

} // namespace

void NodeIndex::build(const std::vector<Node> &nodes)
{
    m_table.clear();
    m_table.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        m_table.emplace_back(nodes[i].g, int(i));
    // gumbo allocates nodes mostly in document order: the table is nearly sorted already.
    if (!std::is_sorted(m_table.begin(), m_table.end()))
        std::sort(m_table.begin(), m_table.end());
}

int NodeIndex::find(const GumboNode *g) const
{
    const auto it = std::lower_bound(m_table.begin(), m_table.end(), g,
                                     [](const auto &entry, const GumboNode *key) { return entry.first < key; });
    return it != m_table.end() && it->first == g ? it->second : -1;
}

void analyse(const GumboOutput *output, const Pass &pass, PageFacts *facts, std::vector<Node> &nodes)
{
    nodes.clear();
    nodes.reserve(1024);
    struct Frame
    {
        const GumboNode *g;
        int parent;
        int block;
        bool link;
    };
    std::vector<Frame> stack{{output->root, -1, -1, false}};
    int texts = 0;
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
            p.last = m.last;
            p.lastAt = ++texts;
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
                else if (prop && std::strcmp(prop, "og:site_name") == 0)
                    facts->siteNames << collapse(fromUtf8(attr(g, "content")));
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
            } else if (e.tag == GUMBO_TAG_H1 && facts->h1s.size() < 50) {
                facts->h1s << subtreeText(g);
                facts->headings.emplace_back(g, facts->h1s.constLast());
            } else if (e.tag == GUMBO_TAG_H2 && facts->h2s.size() < 50) {
                facts->h2s << subtreeText(g);
                facts->headings.emplace_back(g, facts->h2s.constLast());
            } else if (e.tag == GUMBO_TAG_H3 && facts->headings.size() < 150) {
                facts->headings.emplace_back(g, subtreeText(g));
            }
            // The site's logo names the site (its text, or the picture's alt text).
            if (facts->siteNames.size() < 6 && n.names.find("logo") != std::string::npos) {
                const QString alt = e.tag == GUMBO_TAG_IMG ? collapse(fromUtf8(attr(g, "alt")))
                                                           : QString();
                const QString text = alt.isEmpty() && e.tag != GUMBO_TAG_IMG ? subtreeText(g)
                                                                               : alt;
                if (!text.isEmpty() && text.size() <= 40)
                    facts->siteNames << text;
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
    for (size_t i = nodes.size(); i-- > 0;) {
        Node &n = nodes[i];
        n.end = std::max(n.end, int(i) + 1);
        if (n.parent < 0)
            continue;
        Node &p = nodes[size_t(n.parent)];
        p.end = std::max(p.end, n.end);
        if (n.skip)
            continue;
        if (n.lastAt > p.lastAt) {
            p.lastAt = n.lastAt;
            p.last = n.last;
        }
        p.text += n.text;
        p.linkText += n.linkText;
        p.punct += n.punct;
        p.paras += n.paras;
        p.imgs += n.imgs;
        p.lis += n.lis;
        p.inputs += n.inputs;
    }
}

} // namespace ArticleExtractor::detail
