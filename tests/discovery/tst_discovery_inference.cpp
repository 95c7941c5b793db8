// The rule assistant on a list page: on three layouts of the fixture site (a list, a table, blocks
// with relative links under <base>) the proposed link markers and shape give exactly the article
// links of the page, not the navigation, the hot-articles sidebar, the pager or the footer; and
// the shape of a set of addresses.
#include "common/http.h"
#include "discovery/link_extractor.h"
#include "collector/list_rule.h"
#include "fixture_list_site.h"
#include "rule_assistant/link_inference.h"

#include <QtTest>

class TestLinkInference : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void proposesTheArticleList_data();
    void proposesTheArticleList();
    void pageWithoutAListSaysWhy();
    void shapes_data();
    void shapes();

private:
    HttpResult get(const QString &path)
    {
        HttpResult result;
        bool done = false;
        HttpHandler *h = m_http.start(HttpRequest(m_server.url(path)));
        connect(h, &HttpHandler::finished, this, [&](const HttpResult &r) {
            result = r;
            done = true;
        });
        [&] { QVERIFY(QTest::qWaitFor([&] { return done; }, 10000)); }();
        return result;
    }
    FixtureServer m_server;
    HttpClient m_http;
};

void TestLinkInference::proposesTheArticleList_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("list") << int(FixtureListSite::Layout::List);
    QTest::newRow("table") << int(FixtureListSite::Layout::Table);
    QTest::newRow("blocks") << int(FixtureListSite::Layout::Blocks);
}

void TestLinkInference::proposesTheArticleList()
{
    QFETCH(int, layout);
    FixtureListSite site(m_server, 20, FixtureListSite::Layout(layout));
    for (int page = 1; page <= 2; ++page) {
        const QString path = QStringLiteral("/news/list_%1.html").arg(page);
        const HttpResult fetched = get(path);
        const InferredLinks got = LinkInference::infer(DecodeBody(fetched.data), QUrl(m_server.url(path)));
        QVERIFY2(got.found, qPrintable(got.reason));
        const QStringList expected = site.articleUrls().mid((page - 1) * FixtureListSite::PerListPage,
                                                            FixtureListSite::PerListPage);
        QCOMPARE(got.links, expected);
        // The proposal in a rule gives the same through the harvest's own reading.
        CollectionRule rule;
        rule.LinkStart = got.linkStart;
        rule.LinkEnd = got.linkEnd;
        rule.LinkRule = got.linkRule;
        QCOMPARE(ListPages::read(fetched, fetched.url, ListPages::settingsOf(rule)).links, expected);
        QVERIFY(!got.linkStart.contains(u'\n') && !got.linkEnd.contains(u'\n'));
        // The shape does not reach the site's other pages.
        QVERIFY(!LinkShape(got.linkRule).matches(m_server.url(QStringLiteral("/about.html"))));
        QVERIFY(!LinkShape(got.linkRule).matches(m_server.url(QStringLiteral("/news/list_2.html"))));
    }
}

void TestLinkInference::pageWithoutAListSaysWhy()
{
    const InferredLinks got = LinkInference::infer(
        QStringLiteral("<html><body><a href=\"/a\">首页</a><a href=\"/b\">关于</a></body></html>"),
        QUrl(QStringLiteral("http://s.cn/")));
    QVERIFY(!got.found);
    QVERIFY(!got.reason.isEmpty());
}

void TestLinkInference::shapes_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("shape");
    QTest::newRow("varying file and month")
        << QStringList{QStringLiteral("http://s.cn/2026/01/a12.html"), QStringLiteral("http://s.cn/2026/02/a7.html"), QStringLiteral("http://s.cn/2026/01/a100.html")}
        << "http://s.cn/2026/0*/a*.html";
    QTest::newRow("query ids") << QStringList{QStringLiteral("http://s.cn/show.php?id=12"), QStringLiteral("http://s.cn/show.php?id=345")}
                               << "http://s.cn/show.php?id=*";
    QTest::newRow("different depths") << QStringList{QStringLiteral("http://s.cn/a/1.html"), QStringLiteral("http://s.cn/a/b/2.html")}
                                      << "http://s.cn/a/*.html";
}

void TestLinkInference::shapes()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, shape);
    QCOMPARE(LinkInference::shapeOf(addresses), shape);
    for (const QString &a : addresses)
        QVERIFY(LinkShape(shape).matches(a));
}

QTEST_GUILESS_MAIN(TestLinkInference)
#include "tst_discovery_inference.moc"
