// Main text without a rule: the entry points. The page is parsed once and analysed in passes
// that keep more of it each time; the body the best pass finds is weighed against the page's own
// structured data.
#include "extraction/article_extractor.h"

#include "common/http.h"
#include "extraction/analysed_tree.h"
#include "extraction/body_choice.h"
#include "extraction/clean_html_writer.h"
#include "extraction/text_measures.h"
#include "extraction/title_choice.h"

#include <gumbo.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <strings.h>
#include <unordered_map>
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
