// Articles split over several pages.
#include "discovery/article_pages.h"

#include "discovery/link_extractor.h"

namespace {

bool saysNext(const QString &text)
{
    static const QStringList words = {QStringLiteral("下一页"), QStringLiteral("下页"),
                                      QStringLiteral("后一页"), QStringLiteral("next")};
    for (const QString &w : words) {
        if (text.contains(w, Qt::CaseInsensitive))
            return true;
    }
    return text == u">" || text == u">>" || text == u"»" || text == u"›";
}

} // namespace

void ArticlePages::begin(const QString &address)
{
    clear();
    m_first = address;
    m_read.insert(address);
}

void ArticlePages::clear()
{
    m_first.clear();
    m_title.clear();
    m_bodies.clear();
    m_pages = 0;
    m_read.clear();
}

QString ArticlePages::nextPage(const QString &page, const QUrl &pageUrl, const QString &pageStart,
                               const QString &pageEnd, const QSet<QString> &read, bool *loop)
{
    *loop = false;
    bool found = false;
    const QString part = LinkExtractor::region(page, pageStart, pageEnd, &found);
    if (!found)
        return QString();
    const QUrl base = LinkExtractor::baseFor(LinkExtractor::baseHrefOf(page), pageUrl);
    QString firstUnread;
    for (const Anchor &a : LinkExtractor::anchors(part, true)) {
        const QString address = LinkExtractor::absolute(a.href, base);
        if (address.isEmpty() || QUrl(address).host() != pageUrl.host())
            continue;
        if (saysNext(a.text)) {
            if (read.contains(address)) {
                *loop = true;
                return QString();
            }
            return address;
        }
        if (firstUnread.isEmpty() && !read.contains(address))
            firstUnread = address;
    }
    return firstUnread;
}

QString ArticlePages::add(const QString &title, const QString &body, const QString &page,
                          const QUrl &pageUrl, const QString &pageStart, const QString &pageEnd,
                          QString *note)
{
    if (m_pages++ == 0)
        m_title = title;
    if (!body.isEmpty())
        m_bodies << body;
    m_read.insert(pageUrl.toString(QUrl::FullyEncoded));
    if (pageStart.isEmpty() && pageEnd.isEmpty())
        return QString();
    bool loop = false;
    const QString next = nextPage(page, pageUrl, pageStart, pageEnd, m_read, &loop);
    if (loop) {
        *note = QStringLiteral("分页链接回到已读过的页面，分页到第 %1 页结束").arg(m_pages);
        return QString();
    }
    if (next.isEmpty())
        return QString();
    if (m_pages >= MaxPages) {
        *note = QStringLiteral("分页超过 %1 页，只取前 %1 页").arg(MaxPages);
        return QString();
    }
    m_read.insert(next);
    return next;
}

ArticlePages::Step ArticlePages::take(const QString &articleAddress, const Page &page,
                                      const QString &pageStart, const QString &pageEnd,
                                      bool stripped, QString *title, QString *body)
{
    Step step;
    const bool laterPage = active();
    if (!laterPage && !page.title.isEmpty() && !page.body.isEmpty())
        begin(articleAddress);
    if (!active())
        return step;
    if (laterPage && !page.failure.isEmpty()) {
        step.log << QStringLiteral("分页第 %1 页获取失败（%2），文章只取前 %3 页：")
                            .arg(m_pages + 1)
                            .arg(page.failure)
                            .arg(m_pages)
                        + page.address;
    } else {
        QString note;
        step.next = add(page.title, page.body, page.text, page.url, pageStart, pageEnd, &note);
        if (!note.isEmpty())
            step.log << note + QStringLiteral("：") + articleAddress;
        if (!step.next.isEmpty())
            return step;
    }
    *title = m_title;
    *body = this->body(stripped);
    step.pages = m_pages;
    clear();
    if (step.pages > 1)
        step.log << QStringLiteral("分页文章共 %1 页，已合并为一篇：").arg(step.pages) + articleAddress;
    return step;
}

QString ArticlePages::body(bool stripped) const
{
    return m_bodies.join(stripped ? QStringLiteral("<br><br>") : QStringLiteral("\r\n\r\n"));
}
