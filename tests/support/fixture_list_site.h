// A news site on the fixture server for list rules: two list pages (pagination, navigation, a
// "热门文章" sidebar and footer links around the article list), an RSS feed, an Atom feed, a
// sitemap index pointing to a gzipped sitemap, GBK and UTF-8 pages, and articles of one, two and
// three pages. addArticles() publishes new articles between runs; three list layouts serve the
// rule assistant.
#pragma once

#include "common/codec.h"
#include "fixture_server.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <zlib.h>

class FixtureListSite
{
public:
    enum class Layout { List, Table, Blocks };

    static constexpr int PerListPage = 8;

    explicit FixtureListSite(FixtureServer &server, int articles = 12, Layout layout = Layout::List)
        : m_server(server), m_count(articles), m_layout(layout)
    {
        install();
    }

    // Publishes n new articles (they lead the first list page and the feeds).
    void addArticles(int n)
    {
        m_count += n;
        install();
    }

    int count() const { return m_count; }
    // Article i (1-based, oldest first) has 1, 2 or 3 pages; odd ones are UTF-8, even ones GBK.
    static int pagesOf(int i) { return i % 3 == 0 ? 3 : (i % 3 == 2 ? 2 : 1); }
    static bool isUtf8(int i) { return i % 2 == 1; }
    static QString titleOf(int i) { return QStringLiteral("文章%1的标题").arg(i); }
    static QString bodyOf(int i, int page)
    {
        return QStringLiteral("<p>文章%1第%2页的正文。</p>").arg(i).arg(page);
    }
    // The body a harvest stores: the pages' bodies joined.
    static QString joinedBody(int i)
    {
        QStringList parts;
        for (int p = 1; p <= pagesOf(i); ++p)
            parts << bodyOf(i, p);
        return parts.join(QStringLiteral("\r\n\r\n"));
    }
    QString path(int i, int page = 1) const
    {
        return QStringLiteral("/news/2026/%1/a%2%3.html")
            .arg(i % 2 ? QStringLiteral("01") : QStringLiteral("02"))
            .arg(i)
            .arg(page == 1 ? QString() : QStringLiteral("_%1").arg(page));
    }
    QString articleUrl(int i, int page = 1) const { return m_server.url(path(i, page)); }
    // Every article address, newest first (the order of the list pages and feeds).
    QStringList articleUrls() const
    {
        QStringList out;
        for (int i = m_count; i >= 1; --i)
            out << articleUrl(i);
        return out;
    }
    // Article requests the server received (first pages and later ones).
    int articlePageRequests() const
    {
        int n = 0;
        for (const RecordedRequest &r : m_server.requests())
            n += r.target.startsWith("/news/2026/") ? 1 : 0;
        return n;
    }
    int listPages() const { return (m_count + PerListPage - 1) / PerListPage; }

    // A rule file's text (CR LF, GB18030) with the site's article markers and the given lines.
    static QByteArray ruleBytes(const QString &urlPattern, const QString &extraLines,
                                const QString &numbers = QStringLiteral("1"))
    {
        const QStringList range = numbers.split(u'-');
        const QString text = QStringLiteral("[规则列表]\r\n批量形式=") + urlPattern
                             + QStringLiteral("\r\n数字开始=") + range.first()
                             + QStringLiteral("\r\n数字结束=") + range.last()
                             + QStringLiteral("\r\n标题开始=<h1>\r\n标题结束=</h1>\r\n"
                                              "正文开始=<div class=\"content\">\r\n正文结束=</div>\r\n"
                                              "时间间隔=0.001\r\n")
                             + extraLines;
        return Codec::encodeAnsi(text);
    }
    // The list pages' rule: markers around the article list, the article shape, the paging markers.
    QByteArray listRule() const
    {
        return ruleBytes(m_server.url(QStringLiteral("/news/list_{N}.html")),
                         QStringLiteral("链接开始=<ul class=\"articles\">\r\n链接结束=</ul>\r\n"
                                        "链接规则=") + m_server.url(QStringLiteral("/news/2026/*.html"))
                             + QStringLiteral("\r\n分页开始=<div class=\"pages\">\r\n分页结束=</div>\r\n"),
                         QStringLiteral("1-%1").arg(listPages()));
    }
    // The site's sources as a data column "source" ("list" for the list pages, else the path
    // of a feed or sitemap), and the rule that harvests each.
    static void addSourceRows()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("list pages") << "list";
        QTest::newRow("rss") << "/news/rss.xml";
        QTest::newRow("atom") << "/news/atom.xml";
        QTest::newRow("sitemap index and gzipped sitemap") << "/sitemap.xml";
    }
    QByteArray ruleFor(const QString &source) const
    {
        return source == u"list" ? listRule() : feedRule(source);
    }
    // A feed or sitemap rule: the one address, the article shape, the paging markers.
    QByteArray feedRule(const QString &feedPath) const
    {
        return ruleBytes(m_server.url(feedPath),
                         QStringLiteral("链接规则=") + m_server.url(QStringLiteral("/news/2026/*"))
                             + QStringLiteral("\r\n分页开始=<div class=\"pages\">\r\n分页结束=</div>\r\n"));
    }

    static QByteArray gzip(const QByteArray &data)
    {
        z_stream z{};
        deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        return out;
    }

private:
    QString articleItem(int i) const
    {
        const QString href = path(i);
        switch (m_layout) {
        case Layout::List:
            return QStringLiteral("<li><a href=\"%1#top\">%2</a> <span>2026-01-0%3</span></li>\r\n")
                .arg(href, titleOf(i)).arg(i % 9);
        case Layout::Table:
            return QStringLiteral("<tr><td class=\"t\"><a href=\"%1\">%2</a></td><td>2026-01-0%3</td></tr>\r\n")
                .arg(m_server.url(href), titleOf(i)).arg(i % 9);
        case Layout::Blocks:
            return QStringLiteral("<div class=\"item\"><h3><a href=\"%1\">%2</a></h3><p>摘要%3：这是文章的摘要文字。</p></div>\r\n")
                .arg(href.mid(1), titleOf(i)).arg(i);
        }
        return QString();
    }

    QByteArray listPage(int page) const
    {
        QString items;
        const int newest = m_count - (page - 1) * PerListPage;
        for (int i = newest; i >= 1 && i > newest - PerListPage; --i)
            items += articleItem(i);
        QString nav = QStringLiteral("<div class=\"nav\"><a href=\"/\">首页</a> <a href=\"/news/list_1.html\">新闻</a> "
                                     "<a href=\"/about.html\">关于</a> <a href=\"javascript:void(0)\">登录</a></div>\r\n");
        // The sidebar links real articles too: only the markers keep them out.
        QString hot = QStringLiteral("<div class=\"side\"><h4>热门文章</h4><ol>");
        for (int i = 1; i <= 3 && i <= m_count; ++i)
            hot += QStringLiteral("<li><a href=\"%1\">热门：%2</a></li>").arg(path(i), titleOf(i));
        hot += QStringLiteral("</ol></div>\r\n");
        QString pager = QStringLiteral("<div class=\"pager\">");
        for (int p = 1; p <= listPages(); ++p)
            pager += QStringLiteral("<a href=\"list_%1.html\">%1</a> ").arg(p);
        pager += QStringLiteral("</div>\r\n");
        const QString footer = QStringLiteral("<div class=\"footer\"><a href=\"/about.html\">关于我们</a> "
                                              "<a href=\"/contact.html\">联系我们</a> "
                                              "<a href=\"http://other.example.com/\">友情链接</a></div>\r\n");
        QString list;
        switch (m_layout) {
        case Layout::List:
            list = QStringLiteral("<ul class=\"articles\">\r\n") + items + QStringLiteral("</ul>\r\n");
            break;
        case Layout::Table:
            list = QStringLiteral("<table class=\"news\">\r\n") + items + QStringLiteral("</table>\r\n");
            break;
        case Layout::Blocks:
            list = QStringLiteral("<div class=\"main\">\r\n") + items + QStringLiteral("</div>\r\n");
            break;
        }
        const QString html = QStringLiteral("<html><head><meta charset=\"%1\"><title>新闻列表</title>"
                                            "<base href=\"%2\"></head><body>\r\n")
                                 .arg(page == 1 ? QStringLiteral("utf-8") : QStringLiteral("gbk"),
                                      m_server.url(QStringLiteral("/")))
                             + nav + hot + list + pager + footer + QStringLiteral("</body></html>");
        return page == 1 ? html.toUtf8() : Codec::encodeAnsi(html);
    }

    QByteArray articlePage(int i, int page) const
    {
        const int pages = pagesOf(i);
        QString pager;
        if (pages > 1) {
            pager = QStringLiteral("<div class=\"pages\">");
            for (int p = 1; p <= pages; ++p)
                pager += p == page ? QStringLiteral("<span>%1</span> ").arg(p)
                                   : QStringLiteral("<a href=\"%1\">%2</a> ").arg(articleUrl(i, p)).arg(p);
            if (page < pages)
                pager += QStringLiteral("<a href=\"%1\">下一页</a>").arg(articleUrl(i, page + 1));
            pager += QStringLiteral("</div>");
        }
        const QString html = QStringLiteral("<html><head><title>%1</title></head><body>\r\n"
                                            "<div class=\"side\"><a href=\"%2\">热门</a></div>\r\n"
                                            "<h1>%1</h1>\r\n<div class=\"content\">%3</div>\r\n%4\r\n"
                                            "</body></html>")
                                 .arg(titleOf(i), path(1), bodyOf(i, page), pager);
        return isUtf8(i) ? html.toUtf8() : Codec::encodeAnsi(html);
    }

    void install()
    {
        for (int p = 1; p <= listPages(); ++p)
            m_server.page(QStringLiteral("/news/list_%1.html").arg(p), listPage(p));
        QString rss = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
                                     "<title>新闻</title><link>%1</link>").arg(m_server.url(QStringLiteral("/")));
        QString atom = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>新闻</title>"
                                      "<link rel=\"self\" href=\"%1\"/>").arg(m_server.url(QStringLiteral("/news/atom.xml")));
        QString urlset = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                                        "<url><loc>%1</loc></url><url><loc>%2</loc></url>")
                             .arg(m_server.url(QStringLiteral("/")), m_server.url(QStringLiteral("/about.html")));
        for (int i = m_count; i >= 1; --i) {
            rss += QStringLiteral("<item><title>%1</title><link>%2</link><guid>%2</guid></item>")
                       .arg(titleOf(i), articleUrl(i));
            atom += QStringLiteral("<entry><title>%1</title><link rel=\"alternate\" href=\"%2\"/>"
                                   "<link rel=\"edit\" href=\"/edit/%3\"/></entry>")
                        .arg(titleOf(i), articleUrl(i)).arg(i);
            urlset += QStringLiteral("<url><loc>%1</loc><lastmod>2026-01-01</lastmod></url>").arg(articleUrl(i));
            for (int p = 1; p <= pagesOf(i); ++p)
                m_server.page(path(i, p), articlePage(i, p));
        }
        rss += QStringLiteral("</channel></rss>");
        atom += QStringLiteral("</feed>");
        urlset += QStringLiteral("</urlset>");
        m_server.route(QStringLiteral("/news/rss.xml"), FixtureRoute::page(rss.toUtf8(), "application/rss+xml"));
        m_server.route(QStringLiteral("/news/atom.xml"), FixtureRoute::page(atom.toUtf8(), "application/atom+xml"));
        m_server.route(QStringLiteral("/sitemap-news.xml.gz"),
                       FixtureRoute::page(gzip(urlset.toUtf8()), "application/x-gzip"));
        m_server.route(QStringLiteral("/sitemap.xml"),
                       FixtureRoute::page(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                         "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                                                         "<sitemap><loc>%1</loc></sitemap></sitemapindex>")
                                              .arg(m_server.url(QStringLiteral("/sitemap-news.xml.gz")))
                                              .toUtf8(),
                                          "application/xml"));
        m_server.page(QStringLiteral("/about.html"), QByteArray("<html><body><h1>关于</h1></body></html>"));
    }

    FixtureServer &m_server;
    int m_count;
    Layout m_layout;
};
