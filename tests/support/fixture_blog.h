// A small blog search and blog on the fixture server for the keyword tools: result pages of the
// blog search (path /soso/qz.q), Sina-style article pages (under /blog/s/), related-search pages
// of the web search (path /baidu/s), and the services.ini that points the program at them.
#pragma once

#include "common/codec.h"
#include "common/services.h"
#include "fixture_server.h"
#include "keywords/result_page.h"
#include "keywords/long_tail_miner.h"

#include <QString>
#include <QStringList>

namespace FixtureBlog {

// services.ini for a program directory: every keyword-tool host on the fixture server.
inline QByteArray servicesIni(const FixtureServer &server)
{
    return (QStringLiteral("soso = ") + server.url(QStringLiteral("/soso"))
            + QStringLiteral("\r\nsinablog = ") + server.url(QStringLiteral("/blog"))
            + QStringLiteral("\r\nbaidu = ") + server.url(QStringLiteral("/baidu")) + QStringLiteral("\r\n"))
        .toUtf8();
}

inline ServiceHosts hosts(const FixtureServer &server)
{
    ServiceHosts h;
    h.set(QString::fromLatin1(ServiceHosts::Soso), server.url(QStringLiteral("/soso")));
    h.set(QString::fromLatin1(ServiceHosts::SinaBlog), server.url(QStringLiteral("/blog")));
    h.set(QString::fromLatin1(ServiceHosts::Baidu), server.url(QStringLiteral("/baidu")));
    return h;
}

// The request target of a result page ("/soso/qz.q?w=...&pg=N").
inline QString resultTarget(const FixtureServer &server, const QString &keyword, int page)
{
    const QString address = ResultPage::address(hosts(server), keyword, page);
    return address.mid(server.url(QString()).size());
}

// A Sina blog article page: "<title>TITLE_AUTHOR_新浪博客</title>" and the body between the markers.
inline QByteArray articlePage(const QString &titleElement, const QString &body, bool utf8 = true)
{
    const QString html = QStringLiteral("<html><head><title>") + titleElement
                         + QStringLiteral("_新浪博客</title></head><body>\r\n<div class=\"nav\">导航</div>\r\n"
                                          "<!-- 正文开始 -->")
                         + body + QStringLiteral("<!-- 正文结束 -->\r\n</body></html>");
    return utf8 ? html.toUtf8() : Codec::encodeAnsi(html);
}

// A result page whose anchors have the given href attributes (written as they stand), with
// some links that are not articles around them.
inline QByteArray resultPage(const QStringList &hrefs)
{
    QString html = QStringLiteral("<html><head><title>搜索结果</title></head><body>\r\n"
                                  "<a href=\"/soso/help.html\">帮助</a>\r\n<ol>\r\n");
    for (const QString &href : hrefs)
        html += QStringLiteral("<li><a href=\"") + href + QStringLiteral("\" target=\"_blank\">结果</a></li>\r\n");
    html += QStringLiteral("</ol>\r\n<a href=\"http://example.invalid/s/other\">别处</a>\r\n</body></html>");
    return html.toUtf8();
}

// Installs an article at /blog/s/NAME.html and returns its address.
inline QString addArticle(FixtureServer &server, const QString &name, const QString &titleElement,
                          const QString &body)
{
    const QString path = QStringLiteral("/blog/s/") + name + QStringLiteral(".html");
    server.page(path, articlePage(titleElement, body));
    return server.url(path);
}

// Every result page not installed explicitly has no results.
inline void installEmptyResults(FixtureServer &server)
{
    server.page(QStringLiteral("/soso/qz.q"), resultPage({}));
}

// A web-search page whose related-searches block holds the phrases.
inline QByteArray relatedPage(const QStringList &phrases)
{
    QString html = QStringLiteral("<html><body><div id=\"content\">结果</div>\r\n<div id=\"rs\"><table><tr>");
    for (const QString &p : phrases)
        html += QStringLiteral("<th><a href=\"s?wd=") + QString::fromLatin1(QUrl::toPercentEncoding(p))
                + QStringLiteral("\">") + p + QStringLiteral("</a></th>");
    html += QStringLiteral("</tr></table></div></body></html>");
    return html.toUtf8();
}

// The request target of a phrase's search ("/baidu/s?wd=...").
inline QString searchTarget(const FixtureServer &server, const QString &phrase)
{
    return LongTailMiner::searchUrl(hosts(server), phrase).mid(server.url(QString()).size());
}

inline void addRelated(FixtureServer &server, const QString &phrase, const QStringList &related)
{
    server.page(searchTarget(server, phrase), relatedPage(related));
}

} // namespace FixtureBlog
