// Main text without a rule: the title.
#include "extraction/title_choice.h"

#include "extraction/article_extractor.h"
#include "extraction/text_measures.h"

namespace ArticleExtractor {

using namespace detail;

namespace {

int titleWeight(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return measure(u.constData(), size_t(u.size())).weight;
}

} // namespace

QString detail::chooseTitle(const PageFacts &facts)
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

} // namespace ArticleExtractor
