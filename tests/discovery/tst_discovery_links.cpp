// Article links without a network: address shapes, links of a list page (markers, <base>,
// fragments, duplicates, the bound), feeds and sitemaps (plain and gzipped, malformed), and the
// next page of an article over several pages.
#include "discovery/article_pages.h"
#include "discovery/feed_reader.h"
#include "discovery/link_extractor.h"
#include "discovery/link_shape.h"
#include "collector/list_rule.h"
#include "common/http.h"
#include "fixture_list_site.h"

#include <QtTest>

// Tests the discovery pieces as plain functions on strings and bytes, with no server or network.
class TestLinkDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void shapes_data();
    void shapes();
    void redirectHosts();
    void linksOfAListPage();
    void baseOnlyWhenHttp_data();
    void baseOnlyWhenHttp();
    void missingMarkersGiveNothing();
    void boundOfOneListPage();
    void feeds_data();
    void feeds();
    void malformedAndOversizedFeedsFail();
    void listPageReadsFeedsByContent();
    void nextPage_data();
    void nextPage();
    void chainEndsOnLoopAndLimit();
};

// The rows cover shape syntax: * is a wildcard, | separates alternative shapes, and a shape must
// match the whole address.
void TestLinkDiscovery::shapes_data()
{
    QTest::addColumn<QString>("shapes");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("matches");
    const QString shape = QStringLiteral("http://news.example.com/2026/*/*.html");
    QTest::newRow("article") << shape << "http://news.example.com/2026/01/a1.html" << true;
    QTest::newRow("other year") << shape << "http://news.example.com/2025/01/a1.html" << false;
    // The query string leaves part of the address unmatched, so there is no match.
    QTest::newRow("whole address only") << shape << "http://news.example.com/2026/01/a1.html?x=1" << false;
    // A dot in a shape matches only a dot, not any character.
    QTest::newRow("dots are literal") << shape << "http://newsXexample.com/2026/01/a1.html" << false;
    // Spaces around the | separator are ignored.
    QTest::newRow("second shape") << shape + QStringLiteral(" | http://m.example.com/*")
                                  << "http://m.example.com/x" << true;
    // ? is literal as well, not a regular-expression character.
    QTest::newRow("regex characters literal") << "http://a.com/?id=*"
                                              << "http://a.com/?id=12" << true;
    // Alternatives that are only blanks match nothing at all.
    QTest::newRow("empty shapes match nothing") << " | " << "http://a.com/" << false;
}

void TestLinkDiscovery::shapes()
{
    QFETCH(QString, shapes);
    QFETCH(QString, address);
    QFETCH(bool, matches);
    QCOMPARE(LinkShape(shapes).matches(address), matches);
}

void TestLinkDiscovery::redirectHosts()
{
    // With no shapes, a redirect is allowed only to the list page's own host.
    LinkFilter filter;
    QVERIFY(filter.allowsRedirect(QStringLiteral("a.com"), QStringLiteral("a.com")));
    QVERIFY(!filter.allowsRedirect(QStringLiteral("evil.com"), QStringLiteral("a.com")));
    // Hosts named by the keep shapes are allowed too, including a wildcard subdomain such as
    // x.cdn.a.com. Unnamed hosts are still refused.
    filter.keep = LinkShape(QStringLiteral("http://a.com/*|http://*.cdn.a.com/*"));
    QVERIFY(filter.allowsRedirect(QStringLiteral("x.cdn.a.com"), QStringLiteral("a.com")));
    QVERIFY(!filter.allowsRedirect(QStringLiteral("evil.com"), QStringLiteral("a.com")));
}

void TestLinkDiscovery::linksOfAListPage()
{
    // The list mixes a fragment, relative and ../ paths, a duplicate, javascript, mailto and #
    // links, another host, the same address percent-encoded and raw, and a space-padded href.
    // Navigation and footer links lie outside the markers.
    const QString page = QStringLiteral(
        "<html><head><title>x</title></head><body>"
        "<div class=nav><a href=\"/\">首页</a><a href=\"/news/2026/01/hot.html\">热</a></div>"
        "<ul class=\"list\">"
        "<li><a href=\"/news/2026/01/a1.html#comments\">一</a></li>"
        "<li><a href=\"a2.html\">二</a></li>"
        "<li><a href=\"../01/a3.html\">三</a></li>"
        "<li><a href=\"/news/2026/01/a1.html\">一again</a></li>"
        "<li><a href=\"javascript:go()\">js</a><a href=\"mailto:x@y.z\">m</a><a href=\"#top\">t</a></li>"
        "<li><a href=\"http://other.com/news/2026/01/x.html\">外站</a></li>"
        "<li><a href=\"/news/2026/01/%E4%B8%AD.html\">中</a><a href=\"/news/2026/01/中.html\">中2</a></li>"
        "<li><a href=\" /news/about.html \">关于</a></li>"
        "</ul><div class=footer><a href=\"/news/2026/01/foot.html\">f</a></div></body></html>");
    const QUrl at(QStringLiteral("http://site.cn/news/2026/01/index.html"));
    const QString start = QStringLiteral("<ul class=\"list\">");
    const QString end = QStringLiteral("</ul>");

    // No shapes: every link inside the markers on the list page's host, in order, each once.
    const ExtractedLinks all = LinkExtractor::extract(page, at, start, end, LinkFilter());
    // Tracing the list: #comments is dropped, a2.html and ../01/a3.html resolve against
    // index.html's folder, and the repeated a1 is skipped. The javascript, mailto, #top and
    // other-host links are left out. The raw 中 encodes to the same %E4%B8%AD address and is kept
    // once, and the spaces around about.html are trimmed.
    QCOMPARE(all.links, (QStringList{QStringLiteral("http://site.cn/news/2026/01/a1.html"),
                                     QStringLiteral("http://site.cn/news/2026/01/a2.html"),
                                     QStringLiteral("http://site.cn/news/2026/01/a3.html"),
                                     QStringLiteral("http://site.cn/news/2026/01/%E4%B8%AD.html"),
                                     QStringLiteral("http://site.cn/news/about.html")}));
    // Rejected and duplicate links do not count as dropped.
    QCOMPARE(all.dropped, 0);

    // A shape and an exclusion; without markers the whole page is read.
    LinkFilter filter;
    filter.keep = LinkShape(QStringLiteral("http://site.cn/news/2026/*.html"));
    filter.exclude = LinkShape(QStringLiteral("*/hot.html|*/foot.html"));
    // Without markers, the whole page yields a1, a2, a3 and %E4%B8%AD. hot and foot are excluded,
    // about.html is outside 2026, and other.com is off the list page's host.
    const ExtractedLinks shaped = LinkExtractor::extract(page, at, QString(), QString(), filter);
    QCOMPARE(shaped.links.size(), 4);
    // a1 comes first because the navigation's hot link ahead of it was excluded.
    QCOMPARE(shaped.links.first(), QStringLiteral("http://site.cn/news/2026/01/a1.html"));
    QVERIFY(!shaped.links.join(u' ').contains(QStringLiteral("hot")));
}

void TestLinkDiscovery::baseOnlyWhenHttp_data()
{
    // A base with an http address, or a relative one resolved against the page, changes where
    // links resolve. A javascript or file base is ignored, and the page's own address is used.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("http base") << "http://cdn.site.cn/a/" << "http://cdn.site.cn/a/x.html";
    QTest::newRow("relative base") << "/deep/" << "http://site.cn/deep/x.html";
    QTest::newRow("javascript base ignored") << "javascript:alert(1)//" << "http://site.cn/list/x.html";
    QTest::newRow("file base ignored") << "file:///etc/" << "http://site.cn/list/x.html";
}

void TestLinkDiscovery::baseOnlyWhenHttp()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    const QString page = QStringLiteral("<html><head><base href=\"%1\"></head><body>"
                                        "<div id=l><a href=\"x.html\">x</a></div></body></html>")
                             .arg(base);
    LinkFilter any;
    // The shape * lets the cdn.site.cn address through, which the default filter would drop as
    // another host.
    any.keep = LinkShape(QStringLiteral("*"));
    const ExtractedLinks got = LinkExtractor::extract(
        page, QUrl(QStringLiteral("http://site.cn/list/index.html")), QStringLiteral("<div id=l>"),
        QStringLiteral("</div>"), any);
    QCOMPARE(got.links, QStringList{expected});
}

void TestLinkDiscovery::missingMarkersGiveNothing()
{
    // A start marker that is missing yields no links at all; the extractor does not fall back to
    // the whole page. markersFound reports why.
    const ExtractedLinks got = LinkExtractor::extract(
        QStringLiteral("<a href=\"/a.html\">a</a>"), QUrl(QStringLiteral("http://s.cn/")),
        QStringLiteral("<ul id=list>"), QString(), LinkFilter());
    QVERIFY(!got.markersFound);
    QVERIFY(got.links.isEmpty());
}

void TestLinkDiscovery::boundOfOneListPage()
{
    QString page = QStringLiteral("<html><body>");
    // 250 more links than one list page may give.
    const int total = LinkExtractor::MaxLinks + 250;
    for (int i = 0; i < total; ++i)
        page += QStringLiteral("<a href=\"/a/%1.html\">%1</a>").arg(i);
    const ExtractedLinks got = LinkExtractor::extract(page, QUrl(QStringLiteral("http://s.cn/")),
                                                      QString(), QString(), LinkFilter());
    QCOMPARE(got.links.size(), LinkExtractor::MaxLinks);
    QCOMPARE(got.dropped, 250);
    // The first MaxLinks links are kept in page order, and the other 250 are counted as dropped.
    QCOMPARE(got.links.last(), QStringLiteral("http://s.cn/a/%1.html").arg(LinkExtractor::MaxLinks - 1));
}

void TestLinkDiscovery::feeds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("addresses");
    const QStringList two = {QStringLiteral("http://s.cn/a1.html"), QStringLiteral("http://s.cn/a2.html")};
    // The channel's own link is ignored, spaces around an address are trimmed, and only the first
    // link of each item is taken.
    QTest::newRow("rss 2.0") << QByteArray("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>"
                                           "<link>http://s.cn/</link><item><title>1</title>"
                                           "<link> http://s.cn/a1.html </link></item><item>"
                                           "<link>http://s.cn/a2.html</link><link>http://s.cn/dup</link>"
                                           "</item></channel></rss>")
                             << int(FeedDocument::Kind::Rss) << two;
    // The feed-level link and a rel="edit" link are skipped. An entry link with no rel or with
    // rel="alternate" is taken.
    QTest::newRow("atom") << QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\"><link href=\"http://s.cn/\"/>"
                                        "<entry><link rel=\"edit\" href=\"http://s.cn/e1\"/>"
                                        "<link href=\"http://s.cn/a1.html\"/></entry>"
                                        "<entry><link rel=\"alternate\" href=\"http://s.cn/a2.html\"/></entry></feed>")
                          << int(FeedDocument::Kind::Atom) << two;
    const QByteArray urlset("<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                            "<url><loc>http://s.cn/a1.html</loc></url><url><loc>http://s.cn/a2.html</loc>"
                            "<lastmod>2026-01-01</lastmod></url></urlset>");
    QTest::newRow("urlset") << urlset << int(FeedDocument::Kind::UrlSet) << two;
    // The gzipped row must unpack to the same urlset.
    QTest::newRow("gzipped urlset") << FixtureListSite::gzip(urlset) << int(FeedDocument::Kind::UrlSet) << two;
    // The loc entries of a sitemap index come back as addresses too.
    QTest::newRow("sitemap index") << QByteArray("<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                                                 "<sitemap><loc>http://s.cn/a1.html</loc></sitemap>"
                                                 "<sitemap><loc>http://s.cn/a2.html</loc></sitemap></sitemapindex>")
                                   << int(FeedDocument::Kind::SitemapIndex) << two;
    QTest::newRow("html is no feed") << QByteArray("<!DOCTYPE html><html><body><a href=x>x</a></body></html>")
                                     << int(FeedDocument::Kind::NotFeed) << QStringList();
    QTest::newRow("broken html is no feed") << QByteArray("<html><body><p>a & b <br></body>")
                                            << int(FeedDocument::Kind::NotFeed) << QStringList();
}

void TestLinkDiscovery::feeds()
{
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QStringList, addresses);
    QByteArray plain;
    QString error;
    // unpack is given a 1 MiB limit (1 << 20). Plain bodies also pass through it successfully.
    QVERIFY(FeedReader::unpack(body, 1 << 20, &plain, &error));
    QCOMPARE(int(FeedReader::kindOf(plain)), kind);
    // A NotFeed body is never handed to read.
    if (kind == int(FeedDocument::Kind::NotFeed))
        return;
    const FeedDocument doc = FeedReader::read(plain);
    QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
    QCOMPARE(doc.addresses, addresses);
}

void TestLinkDiscovery::malformedAndOversizedFeedsFail()
{
    // A feed cut off mid-document gives an error and no partial address list.
    const FeedDocument broken = FeedReader::read(
        QByteArray("<rss><channel><item><link>http://s.cn/a1.html</link></item><item>"));
    QVERIFY(!broken.error.isEmpty());
    QVERIFY(broken.addresses.isEmpty());

    QByteArray out;
    QString error;
    // 4 MiB of spaces compresses to little but unpacks past the 1 MiB limit, so unpack refuses it.
    const QByteArray big = FixtureListSite::gzip(QByteArray(4 << 20, ' '));
    QVERIFY(!FeedReader::unpack(big, 1 << 20, &out, &error));
    QVERIFY(!error.isEmpty());
    QByteArray cut = FixtureListSite::gzip(QByteArray("<urlset></urlset>"));
    // Cutting 6 of the 8 trailer bytes (CRC-32 and length) leaves the gzip stream incomplete, so
    // unpacking fails.
    cut.chop(6);
    QVERIFY(!FeedReader::unpack(cut, 1 << 20, &out, &error));

    // More <loc> entries than the sitemap protocol allows: the first ones are kept.
    QByteArray many("<urlset>");
    for (int i = 0; i < FeedReader::MaxSitemapAddresses + 3; ++i)
        many += "<url><loc>http://s.cn/" + QByteArray::number(i) + "</loc></url>";
    many += "</urlset>";
    const FeedDocument doc = FeedReader::read(many);
    // The first MaxSitemapAddresses addresses are kept, and the 3 beyond them are counted as
    // dropped.
    QCOMPARE(doc.addresses.size(), FeedReader::MaxSitemapAddresses);
    QCOMPARE(doc.dropped, 3);
}

void TestLinkDiscovery::listPageReadsFeedsByContent()
{
    // A feed served as text/html at an .html address is still a feed; the rule's shapes filter it.
    HttpResult result;
    result.ok = true;
    result.status = 200;
    result.url = QUrl(QStringLiteral("http://s.cn/feed.html"));
    // /a1.html resolves against the result's address. about has no .html, so the shape rejects it.
    // x.cn/a2.html is kept because the shape names any .cn host.
    result.data = "<rss><channel><item><link>/a1.html</link></item><item><link>http://s.cn/about</link>"
                  "</item><item><link>http://x.cn/a2.html</link></item></channel></rss>";
    CollectionRule rule;
    rule.LinkRule = QStringLiteral("http://*.cn/*.html");
    const ListPageLinks got = ListPages::read(result, result.url, ListPages::settingsOf(rule));
    QCOMPARE(got.kind, FeedDocument::Kind::Rss);
    QCOMPARE(got.links, (QStringList{QStringLiteral("http://s.cn/a1.html"), QStringLiteral("http://x.cn/a2.html")}));

    result.status = 404;
    // A failing status gives the error even though the body is a valid feed.
    QCOMPARE(ListPages::read(result, result.url, ListPages::settingsOf(rule)).error, QStringLiteral("HTTP 404"));
}

void TestLinkDiscovery::nextPage_data()
{
    QTest::addColumn<QString>("pager");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("loop");
    const QString p1 = QStringLiteral("http://s.cn/a.html");
    const QString p2 = QStringLiteral("http://s.cn/a_2.html");
    const QString p3 = QStringLiteral("http://s.cn/a_3.html");
    const QString numbers = QStringLiteral("<a href=\"a.html\">1</a><a href=\"a_2.html\">2</a><a href=\"a_3.html\">3</a>");
    // With only page-number links, the first unread page in pager order is next.
    QTest::newRow("page numbers: first unread") << numbers << QStringList{p1} << p2 << false;
    // When every numbered page has been read, there is no next page, and it does not count as a
    // loop.
    QTest::newRow("page numbers: all read") << numbers << QStringList{p1, p2, p3} << QString() << false;
    // An explicit 下一页 link beats the page numbers.
    QTest::newRow("next link wins") << numbers + QStringLiteral("<a href=\"a_3.html\">下一页</a>")
                                    << QStringList{p1} << p3 << false;
    // A next link back to a page already read gives no next page and reports a loop.
    QTest::newRow("next link back to a read page") << QStringLiteral("<a href=\"a.html\">下一页</a>")
                                                   << QStringList{p1, p2} << QString() << true;
    // A next link to another host is ignored without reporting a loop.
    QTest::newRow("other host ignored") << QStringLiteral("<a href=\"http://ad.cn/x\">下一页</a>")
                                        << QStringList{p1} << QString() << false;
}

void TestLinkDiscovery::nextPage()
{
    QFETCH(QString, pager);
    QFETCH(QStringList, read);
    QFETCH(QString, next);
    QFETCH(bool, loop);
    // The pager is wrapped in the markers that nextPage is told to search between.
    const QString page = QStringLiteral("<div class=c>x</div><div class=\"pages\">") + pager
                         + QStringLiteral("</div>");
    bool looped = false;
    QCOMPARE(ArticlePages::nextPage(page, QUrl(QStringLiteral("http://s.cn/a.html")),
                                    QStringLiteral("<div class=\"pages\">"), QStringLiteral("</div>"),
                                    QSet<QString>(read.begin(), read.end()), &looped),
             next);
    QCOMPARE(looped, loop);
}

void TestLinkDiscovery::chainEndsOnLoopAndLimit()
{
    const QString start = QStringLiteral("<p>");
    const QString end = QStringLiteral("</p>");
    // Every page links to a page never seen: the chain stops at the limit.
    ArticlePages pages;
    pages.begin(QStringLiteral("http://s.cn/1"));
    QString note;
    QString next = QStringLiteral("http://s.cn/1");
    int read = 0;
    while (!next.isEmpty()) {
        ++read;
        next = pages.add(QStringLiteral("t"), QStringLiteral("b%1").arg(read),
                         QStringLiteral("<p><a href=\"/%1\">下一页</a></p>").arg(read + 1), QUrl(next),
                         start, end, &note);
        // Fails the test if the chain were to run past MaxPages.
        QVERIFY(read <= ArticlePages::MaxPages);
    }
    QCOMPARE(pages.pages(), ArticlePages::MaxPages);
    // The note explaining the stop must mention 50.
    QVERIFY(note.contains(QStringLiteral("50")));
    // body(false) joins the pages' bodies with blank lines, in reading order.
    QVERIFY(pages.body(false).startsWith(QStringLiteral("b1\r\n\r\nb2")));

    // Two pages linking to each other: read once each.
    ArticlePages loop;
    loop.begin(QStringLiteral("http://s.cn/1"));
    note.clear();
    next = loop.add(QStringLiteral("t"), QStringLiteral("one"), QStringLiteral("<p><a href=\"/2\">下一页</a></p>"),
                    QUrl(QStringLiteral("http://s.cn/1")), start, end, &note);
    QCOMPARE(next, QStringLiteral("http://s.cn/2"));
    next = loop.add(QStringLiteral("t"), QStringLiteral("two"), QStringLiteral("<p><a href=\"/1\">下一页</a></p>"),
                    QUrl(next), start, end, &note);
    // /1 was already read, so the chain ends and a note explains why.
    QVERIFY(next.isEmpty());
    QVERIFY(!note.isEmpty());
    // body(true) joins the pages with HTML line breaks instead.
    QCOMPARE(loop.body(true), QStringLiteral("one<br><br>two"));
}

QTEST_GUILESS_MAIN(TestLinkDiscovery)
#include "tst_discovery_links.moc"
