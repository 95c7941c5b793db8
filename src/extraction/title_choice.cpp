// Main text without a rule: the title.
#include "extraction/title_choice.h"

#include "extraction/article_extractor.h"
#include "extraction/text_measures.h"

#include "common/html_sanitizer.h"

#include <QRegularExpression>

namespace ArticleExtractor {

using namespace detail;

QString detail::chooseTitle(const PageFacts &facts)
{
    // Titles are plain text: markup in them (a title made of tags, entities encoded twice) is
    // read the way a browser shows it, and a script in it is nothing.
    const auto plain = [](const QString &s) { return collapse(HtmlSanitizer::plainText(s)); };
    QStringList siteNames = facts.siteNames;
    QStringList h1s;
    for (const QString &h : facts.h1s)
        h1s << plain(h);
    siteNames += h1s;
    for (QString &n : siteNames)
        n = plain(n);
    const QString page = plain(facts.titleText);
    const QString stripped = stripSiteSuffix(page, siteNames);
    const QString ogTitle = plain(facts.ogTitle);
    if (!ogTitle.isEmpty()) {
        if (ogTitle == page)
            return stripped;
        // og:title with the site's name after it, as the page's <h1> shows it without.
        const QString og = stripSiteSuffix(ogTitle, siteNames);
        return og != ogTitle && h1s.contains(og) ? og : ogTitle;
    }
    const QString headline = plain(facts.headline);
    if (!headline.isEmpty())
        return headline;
    QString bestH1;
    for (const QString &h : h1s) {
        // An <h1> that is the site's name (a blog's name over its entries) is not the title.
        if (h.size() < 2 || !stripped.contains(h, Qt::CaseInsensitive))
            continue;
        if (h.size() > bestH1.size())
            bestH1 = h;
    }
    if (!bestH1.isEmpty())
        return bestH1;
    // Pages without <h1> (blogs) head the article with an <h2> that begins the <title>.
    QString bestH2;
    for (const QString &raw : facts.h2s) {
        const QString h = plain(raw);
        if (h.size() >= 2 && page.startsWith(h, Qt::CaseInsensitive) && h.size() > bestH2.size())
            bestH2 = h;
    }
    if (!bestH2.isEmpty() && bestH2.size() <= stripped.size())
        return bestH2;
    if (!stripped.isEmpty())
        return stripped;
    return h1s.isEmpty() ? QString() : h1s.first();
}

namespace {

// A part of a title that the page itself names as its site: a name it gives its site
// (og:site_name, its logo, its <h1>) or a domain.
bool namedSite(const QString &part, const QStringList &siteNames)
{
    const QString p = part.trimmed();
    if (p.isEmpty())
        return false;
    for (const QString &name : siteNames) {
        const QString n = name.trimmed();
        if (n.size() >= 2 && (n.compare(p, Qt::CaseInsensitive) == 0 ||
                              n.contains(p, Qt::CaseInsensitive) ||
                              (p.size() <= 3 * n.size() && p.contains(n, Qt::CaseInsensitive))))
            return true;
    }
    static const QRegularExpression domain(
        QStringLiteral("[a-z0-9-]+\\.(com|cn|net|org|gov|edu|info|cc|tv|io|co|me|biz|hk|tw|uk)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return p.contains(domain);
}

// A part of a title that ends as site names end ("某某网", "... News").
bool siteLikeName(const QString &part)
{
    const QString p = part.trimmed();
    if (p.isEmpty())
        return false;
    static const QStringList chineseEndings = {
        QStringLiteral("网"),   QStringLiteral("网站"), QStringLiteral("在线"), QStringLiteral("门户"),
        QStringLiteral("博客"), QStringLiteral("论坛"), QStringLiteral("社区"), QStringLiteral("频道"),
        QStringLiteral("报"),   QStringLiteral("新闻"), QStringLiteral("资讯"), QStringLiteral("之家"),
        QStringLiteral("政府"), QStringLiteral("大学"), QStringLiteral("学院"), QStringLiteral("吧")};
    for (const QString &e : chineseEndings)
        if (p.endsWith(e))
            return true;
    static const QRegularExpression englishWord(
        QStringLiteral("\\b(news|daily|times|post|journal|online|blog|forums?|magazine|herald|"
                       "tribune|gazette|telegraph|review|wiki|weekly|today|press|media|network)$"),
        QRegularExpression::CaseInsensitiveOption);
    return p.contains(englishWord);
}

int titleWeight(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return measure(u.constData(), size_t(u.size())).weight;
}

} // namespace

QString stripSiteSuffix(const QString &title, const QStringList &siteNames)
{
    const QString t = collapse(title);
    // A dash written without spaces is punctuation (in a Chinese title "——" joins a headline to
    // its subtitle), never a separator.
    static const QStringList anywhere = {QStringLiteral(" - "), QStringLiteral(" – "),
                                         QStringLiteral(" — "), QStringLiteral("|"),
                                         QStringLiteral("｜"),  QStringLiteral("_"),
                                         QStringLiteral(" :: "), QStringLiteral(" » "),
                                         QStringLiteral("－")};
    qsizetype cut = -1;
    qsizetype sepLen = 0;
    const auto consider = [&](const QString &sep) {
        const qsizetype at = t.lastIndexOf(sep);
        if (at > cut || (at == cut && sep.size() > sepLen)) {
            cut = at;
            sepLen = sep.size();
        }
    };
    for (const QString &sep : anywhere)
        consider(sep);
    if (cut <= 0)
        return t;
    const QString rest = t.left(cut).trimmed();
    const QString last = t.mid(cut + sepLen).trimmed();
    // Only once, at the last separator, and only a part that the page names as its site, or
    // one that reads like a site's name and is shorter than the headline before it.
    if (rest.isEmpty())
        return t;
    if (namedSite(last, siteNames) ||
        (titleWeight(last) < titleWeight(rest) && siteLikeName(last)))
        return rest;
    return t;
}

} // namespace ArticleExtractor
