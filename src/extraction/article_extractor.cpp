// Main text without a rule: the entry points. The page is parsed once and analysed in passes
// that keep more of it each time; the body the best pass finds is weighed against the page's own
// structured data.
#include "extraction/article_extractor.h"

#include "extraction/analysed_tree.h"
#include "extraction/body_choice.h"
#include "extraction/clean_html_writer.h"
#include "extraction/nesting_guard.h"
#include "extraction/page_decoding.h"
#include "extraction/text_measures.h"
#include "extraction/title_choice.h"

#include <gumbo.h>

#include <iterator>
#include <vector>

namespace ArticleExtractor {

using namespace detail;

namespace {

struct Document
{
    GumboOutput *output = nullptr;
    ~Document()
    {
        if (output)
            gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

struct PassResult
{
    QString html;
    QString text;
    int weight = 0;
    QString source;
    bool footer = false;   // the body sits in a part marked as footer, copyright or disclaimer
    bool anchored = false; // the body is an entry, or is marked as content under the title
};

// A part of the page marked as its footer, its copyright or its disclaimer.
bool footerMarked(const std::vector<Node> &nodes, int at)
{
    for (; at >= 0; at = nodes[size_t(at)].parent) {
        const Node &n = nodes[size_t(at)];
        if (n.tag == GUMBO_TAG_FOOTER)
            return true;
        if (const char *role = attr(n.g, "role"); role && lowerAscii(role) == "contentinfo")
            return true;
        if (n.names.empty())
            continue;
        if (footerName(n.names))
            return true;
    }
    return false;
}

// The body is marked as content and sits under the page's title heading.
bool underTitle(const std::vector<Node> &nodes, int top, const std::vector<std::pair<int, QString>> &headings,
                const QString &title)
{
    bool content = false;
    for (int at = top, level = 0; at >= 0 && level < 3; at = nodes[size_t(at)].parent, ++level) {
        const Node &n = nodes[size_t(at)];
        if (n.articleBody || n.tag == GUMBO_TAG_ARTICLE || n.tag == GUMBO_TAG_MAIN ||
            (!n.names.empty() && positiveName(n.names) && !negativeName(n.names)))
            content = true;
    }
    if (!content || title.isEmpty())
        return false;
    for (const auto &[h, text] : headings) {
        if (text.simplified().compare(title, Qt::CaseInsensitive) != 0)
            continue;
        const int p = nodes[size_t(h)].parent;
        if ((p >= 0 && p <= top && top < nodes[size_t(p)].end) ||
            (top <= h && h < nodes[size_t(top)].end))
            return true;
    }
    return false;
}

// One analysis and output of the page. With gather, the page's facts are gathered on the way
// and the title chosen from them (it drops an <h1> repeating it).
// The analysis of one pass, its storage kept from pass to pass.
struct PassTree
{
    std::vector<Node> nodes;
    NodeIndex index;
};

PassResult runPass(const GumboOutput *output, const Pass &pass, PageFacts &facts, bool gather,
                   QString &title, const QUrl &address, PassTree &tree)
{
    std::vector<Node> &nodes = tree.nodes;
    analyse(output, pass, gather ? &facts : nullptr, nodes);
    if (gather)
        title = chooseTitle(facts);
    PassResult r;
    NodeIndex &index = tree.index;
    index.build(nodes);
    BodyHints hints;
    hints.title = title;
    for (const auto &[g, text] : facts.headings)
        if (const int at = index.find(g); at >= 0)
            hints.headings.emplace_back(at, text);
    int top = -1;
    std::vector<int> chosen = chooseBody(nodes, &r.source, &top);
    QString kind;
    const auto resetScores = [&nodes] {
        for (Node &n : nodes) {
            n.scored = false;
            n.score = 0;
        }
    };
    if (const int entry = chooseEntry(nodes, hints, chosen.empty() ? -1 : top, &kind);
        entry >= 0) {
        resetScores();
        chosen = chooseBody(nodes, &r.source, &top, entry);
        if (!chosen.empty()) {
            r.source = kind;
            r.anchored = true;
        } else {
            resetScores();
            chosen = chooseBody(nodes, &r.source, &top);
        }
    }
    if (chosen.empty())
        return r;
    r.footer = footerMarked(nodes, top);
    r.anchored = r.anchored || underTitle(nodes, top, hints.headings, title);
    Writer writer(nodes, index, address, title, pass);
    for (const int c : chosen)
        writer.write(c, c != top);
    r.html = writer.html();
    r.text = writer.text();
    r.weight = writer.textWeight();
    return r;
}

} // namespace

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
    const PageShape shape = scanShape(utf8, MaxNesting, MaxParseWork, MaxElements);
    if (shape.depth > MaxNesting) {
        result.reason = QStringLiteral("页面嵌套超过 %1 层，不作识别").arg(MaxNesting);
        return result;
    }
    if (shape.work > MaxParseWork || shape.elements > MaxElements) {
        result.reason = QStringLiteral("页面结构过于复杂，不作识别");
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
    PassTree tree;
    QString title;
    QUrl base = address;
    constexpr int MinBody = 60;
    for (size_t i = 0; i < std::size(passes); ++i) {
        PassResult r = runPass(doc.output, passes[i], facts, i == 0, title, base, tree);
        if (i == 0 && facts.base.isValid() && !facts.base.isEmpty()) {
            // A <base href> sets where relative addresses point (the output is written again),
            // but only a web address: any other would turn every relative link into it.
            const QUrl resolved = address.resolved(facts.base);
            const QString scheme = resolved.scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
                base = resolved;
                r = runPass(doc.output, passes[i], facts, false, title, base, tree);
            }
        }
        // A later pass that finds the page's footer, copyright or disclaimer has found
        // boilerplate, however long.
        if (i == 0 || (r.weight > best.weight * FarMore && !r.footer))
            best = r;
        // An entry of the page, or a block marked as content under the title, is the article
        // even when it is short.
        if (best.weight >= Enough || (best.anchored && best.weight >= MinBody))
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

ExtractedArticle extractBytes(const QByteArray &bytes, const QUrl &address,
                              const QByteArray &contentType)
{
    if (bytes.size() > MaxPageBytes) {
        ExtractedArticle result;
        result.reason = QStringLiteral("页面超过 %1 MB，不作识别").arg(MaxPageBytes / 1024 / 1024);
        return result;
    }
    return extract(decodePage(bytes, contentType), address);
}

namespace {

bool fill(const ExtractedArticle &a, bool stripHtml, QString &title, QString &body)
{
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

} // namespace

bool fillFromMainText(const QString &page, const QUrl &address, bool stripHtml, QString &title,
                      QString &body)
{
    if ((!title.isEmpty() && !body.isEmpty()) || page.isEmpty())
        return false;
    return fill(extract(page, address), stripHtml, title, body);
}

bool fillFromMainText(const QByteArray &bytes, const QByteArray &contentType, const QUrl &address,
                      bool stripHtml, QString &title, QString &body)
{
    if ((!title.isEmpty() && !body.isEmpty()) || bytes.isEmpty())
        return false;
    return fill(extractBytes(bytes, address, contentType), stripHtml, title, body);
}

} // namespace ArticleExtractor
