// Harvesting a site from its list pages, feeds and sitemaps against the fixture server: each
// source gives exactly the article set (articles over two and three pages joined in order), a
// second visit after the site published 5 articles fetches and stores exactly those 5, on both
// engines of the store; a next-page loop, a list page that fails and a malformed feed.
#include "articles/article_store.h"
#include "collector/collection_engine.h"
#include "collector/collection_rule.h"
#include "common/codec.h"
#include "common/http.h"
#include "discovery/harvested_store.h"
#include "collector/list_rule.h"
#include "fake_seams.h"
#include "fixture_list_site.h"
#include "pg_test_database.h"

#include <QtTest>

namespace {

// The engine logs this line last. Harness::run waits for it to know the run has ended.
const QString endLine = QStringLiteral("★★★★★以上采集程序的工作日志到此结束★★★★★");

// Wires one CollectionEngine to a real HTTP client, an article store and a harvested-article
// memory, all in the given program directory. A fake sound stands in for the completion sound.
// Every log line is collected in lines.
struct Harness
{
    explicit Harness(const QString &programDir)
        : store(programDir), memory(programDir),
          engine(http, store, sound, programDir + QStringLiteral("/data/complete.wav"))
    {
        // The memory must be attached before a run, or the engine has nowhere to look up or record
        // harvested addresses.
        engine.setHarvestedStore(&memory);
        // Using the engine as the context object ties both connections to the engine's lifetime.
        QObject::connect(&engine, &CollectionEngine::log, &engine,
                         [this](const QString &m) { lines << m; });
        // When the engine clears its log, lines is emptied too, so lines mirrors the engine's log.
        QObject::connect(&engine, &CollectionEngine::clearLog, &engine, [this] { lines.clear(); });
    }
    // Runs the rule (its file's text) as an import leaves it, until the run ends.
    bool run(const QByteArray &ruleFile, const QString &name = QStringLiteral("新闻"), bool newOnly = true)
    {
        // Rule files are in the ANSI code page, so they are decoded before parsing, as an import
        // does.
        const CollectionRule rule = Rules::parseText(Codec::decodeAnsi(ruleFile));
        CollectOptions o;
        o.titleStart = rule.TitleStart;
        o.titleEnd = rule.TitleEnd;
        o.contentStart = rule.ContentStart;
        o.contentEnd = rule.ContentEnd;
        o.pageStart = rule.PageStart;
        o.pageEnd = rule.PageEnd;
        o.newOnly = newOnly;
        // The options are captured by value, so the lambda keeps working after run returns.
        engine.setOptionsSource([o] { return o; });
        // If the rule yields no start pages, nothing is started and run reports false.
        const std::optional<QStringList> pages = ListPages::startPages(rule);
        if (!pages)
            return false;
        // Only a list rule runs under a name. That name keys the harvested memory, so two names
        // keep separate memories. Any other rule's pages are read as articles.
        if (ListPages::isListRule(rule))
            engine.setListRun(name, ListPages::settingsOf(rule), *pages);
        else
            engine.setPages(*pages);
        // Clearing first keeps a previous run's end line from satisfying the wait at once.
        lines.clear();
        engine.startWithPeriod(1);
        // qWaitFor keeps processing events until the end line appears or 60000 ms pass.
        return QTest::qWaitFor([this] { return lines.contains(endLine); }, 60000);
    }
    // Reads every stored article in the store's list order and dereferences each read without
    // checking it, so every listed row must be readable.
    QList<QPair<QString, QString>> rows()
    {
        QList<QPair<QString, QString>> out;
        for (const auto &row : store.list()) {
            const std::optional<Article> a = store.read(row.first);
            out << qMakePair(a->title, a->content);
        }
        return out;
    }

    HttpClient http;
    FakeSound sound;
    ArticleStore store;
    HarvestedStore memory;
    CollectionEngine engine;
    QStringList lines;
};

// The site's articles as a harvest stores them, newest first.
QList<QPair<QString, QString>> expectedRows(int newest, int oldest = 1)
{
    QList<QPair<QString, QString>> out;
    // For example, expectedRows(17, 13) gives articles 17, 16, 15, 14 and 13, in that order.
    for (int i = newest; i >= oldest; --i)
        out << qMakePair(FixtureListSite::titleOf(i), FixtureListSite::joinedBody(i));
    return out;
}

// Counts recorded requests whose target is an article's first-page path and appends each article's
// number to which. The later pages of an article have other paths, so they are not counted.
int firstPageRequests(const FixtureServer &server, const FixtureListSite &site, QList<int> *which)
{
    int n = 0;
    for (const RecordedRequest &r : server.requests()) {
        for (int i = 1; i <= site.count(); ++i) {
            // The request target is raw bytes, so the path is compared as UTF-8.
            if (r.target == site.path(i).toUtf8()) {
                ++n;
                *which << i;
            }
        }
    }
    return n;
}

} // namespace

class TestListHarvest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    // The rows name the site's sources (list pages, feeds, sitemaps) in the source column.
    void sourcesGiveTheArticleSet_data() { FixtureListSite::addSourceRows(); }
    void sourcesGiveTheArticleSet();
    // One row per storage engine, in the engine column.
    void revisitTakesOnlyNewArticles_data() { addEngineRows(); }
    void revisitTakesOnlyNewArticles();
    void againHarvestsEverything();
    void nextPageLoopEndsTheArticle();
    void failingListPagesDoNotEndTheRun();
    void articleRedirectToAnotherHostIsRefused();

private:
    FixtureServer m_server;
};

void TestListHarvest::sourcesGiveTheArticleSet()
{
    QFETCH(QString, source);
    FixtureListSite site(m_server);
    TempProgramDir dir;
    Harness h(dir.path());
    QVERIFY(h.run(site.ruleFor(source)));
    // All 12 articles, newest first, each multi-page article joined into one body.
    QCOMPARE(h.rows(), expectedRows(12));
    // List pages hold 8 links each, so 12 articles leave 4 on the second page, and that page's
    // count line is the one checked. A feed or sitemap gives all 12 in one document.
    const QString fresh = source == u"list" ? QStringLiteral("新文章 4 篇，已采集过 0 篇")
                                            : QStringLiteral("新文章 12 篇，已采集过 0 篇");
    QVERIFY2(h.lines.contains(fresh), qPrintable(h.lines.join(u'\n')));
    // Article 12 spans three pages and is logged as merged.
    QVERIFY(h.lines.contains(QStringLiteral("分页文章共 3 页，已合并为一篇：") + site.articleUrl(12)));
    QCOMPARE(h.memory.count(QStringLiteral("新闻")), 12);
}

void TestListHarvest::revisitTakesOnlyNewArticles()
{
    QFETCH(QString, engine);
    // Builds a store on the engine named by the row. Its directory serves as the program
    // directory.
    MORVANE_TEST_STORE(store, engine);
    FixtureListSite site(m_server);
    Harness h(store.dir.path());
    QVERIFY(h.run(site.listRule()));
    QCOMPARE(h.rows().size(), 12);

    site.addArticles(5);
    // Only the second run's requests are counted from here on.
    m_server.clearRequests();
    QVERIFY(h.run(site.listRule()));
    QList<int> fetched;
    QCOMPARE(firstPageRequests(m_server, site, &fetched), 5);
    // The fetch order is not fixed, so the numbers are sorted before comparing.
    std::sort(fetched.begin(), fetched.end());
    QCOMPARE(fetched, (QList<int>{13, 14, 15, 16, 17}));
    // The list pages, and the pages of the new articles, nothing else.
    int requests = 0;
    // The expected total is every page of the five new articles plus the list pages, so no older
    // article is requested again.
    for (int i = 13; i <= 17; ++i)
        requests += FixtureListSite::pagesOf(i);
    QCOMPARE(m_server.requests().size(), requests + site.listPages());
    // The new articles are stored after the twelve older rows, newest first.
    QCOMPARE(h.rows().mid(12), expectedRows(17, 13));
    // List page 1 holds the 5 new and 3 older articles; page 2 and 3 only older ones.
    QVERIFY2(h.lines.contains(QStringLiteral("新文章 5 篇，已采集过 3 篇")), qPrintable(h.lines.join(u'\n')));
    QVERIFY(h.lines.contains(QStringLiteral("成功 5 篇，跳过 0 页，失败 0 页")));
}

void TestListHarvest::againHarvestsEverything()
{
    FixtureListSite site(m_server, 4);
    TempProgramDir dir;
    Harness h(dir.path());
    QVERIFY(h.run(site.listRule()));
    // A run with newOnly off stores all four again, giving 8 rows. The memory still holds 4
    // addresses, because repeats are not recorded twice.
    QVERIFY(h.run(site.listRule(), QStringLiteral("新闻"), false));
    QCOMPARE(h.rows().size(), 8);
    QCOMPARE(h.memory.count(QStringLiteral("新闻")), 4);
    // Another rule's memory is its own.
    QVERIFY(h.run(site.listRule(), QStringLiteral("别的规则")));
    QCOMPARE(h.rows().size(), 12);
}

void TestListHarvest::nextPageLoopEndsTheArticle()
{
    // Builds an article page with a heading, a body and a pager holding one next link.
    const auto page = [this](const QString &body, const QString &next) {
        return (QStringLiteral("<h1>循环</h1><div class=\"content\">") + body
                + QStringLiteral("</div><div class=\"pages\"><a href=\"") + m_server.url(next)
                + QStringLiteral("\">下一页</a></div>"))
            .toUtf8();
    };
    m_server.page(QStringLiteral("/loop/a.html"), page(QStringLiteral("一"), QStringLiteral("/loop/a_2.html")));
    m_server.page(QStringLiteral("/loop/a_2.html"), page(QStringLiteral("二"), QStringLiteral("/loop/a_3.html")));
    // Page 3 links back to page 2, which closes the loop.
    m_server.page(QStringLiteral("/loop/a_3.html"), page(QStringLiteral("三"), QStringLiteral("/loop/a_2.html")));
    TempProgramDir dir;
    Harness h(dir.path());
    m_server.clearRequests();
    // A rule without list keys: its page is an article, read over its pages.
    QVERIFY(h.run(FixtureListSite::ruleBytes(
        m_server.url(QStringLiteral("/loop/a.html")),
        QStringLiteral("分页开始=<div class=\"pages\">\r\n分页结束=</div>\r\n"))));
    // The three bodies are joined with blank lines, each exactly once.
    QCOMPARE(h.rows(), (QList<QPair<QString, QString>>{
                           {QStringLiteral("循环"), QStringLiteral("一\r\n\r\n二\r\n\r\n三")}}));
    // Three requests: page 2 is not fetched a second time.
    QCOMPARE(m_server.requests().size(), 3);
    QVERIFY(std::any_of(h.lines.cbegin(), h.lines.cend(), [](const QString &l) {
        return l.startsWith(QStringLiteral("分页链接回到已读过的页面"));
    }));
}

void TestListHarvest::failingListPagesDoNotEndTheRun()
{
    FixtureListSite site(m_server, 4);
    // Page 2 of the list answers 404.
    m_server.route(QStringLiteral("/news/list_2.html"), FixtureRoute{404});
    // Page 3 is an RSS document cut off before its end, so it cannot be parsed.
    m_server.page(QStringLiteral("/news/list_3.html"),
                  QByteArray("<rss><channel><item><link>http://x</link></item>"));
    TempProgramDir dir;
    Harness h(dir.path());
    QByteArray rule = site.listRule();
    // Raising the rule's 数字结束 value from 1 to 3 makes the run request list pages 2 and 3 as well.
    // The replacement works on ANSI bytes because the rule is held in its file encoding.
    rule.replace(Codec::encodeAnsi(QStringLiteral("数字结束=1")), Codec::encodeAnsi(QStringLiteral("数字结束=3")));
    QVERIFY(h.run(rule));
    // The first page's four articles are still stored despite the two failures.
    QCOMPARE(h.rows(), expectedRows(4));
    QVERIFY2(std::any_of(h.lines.cbegin(), h.lines.cend(), [this](const QString &l) {
                 return l.startsWith(QStringLiteral("列表页获取失败（HTTP 404"))
                        && l.endsWith(m_server.url(QStringLiteral("/news/list_2.html")));
             }),
             qPrintable(h.lines.join(u'\n')));
    QVERIFY(std::any_of(h.lines.cbegin(), h.lines.cend(), [](const QString &l) {
        return l.startsWith(QStringLiteral("列表页获取失败（RSS格式错误"));
    }));
    // Four articles taken, and both failing list pages counted as failed pages.
    QVERIFY(h.lines.contains(QStringLiteral("成功 4 篇，跳过 0 页，失败 2 页")));
}

void TestListHarvest::articleRedirectToAnotherHostIsRefused()
{
    // localhost and 127.0.0.1 are two hosts to the rule.
    const QString elsewhere = m_server.url(QStringLiteral("/far/a.html")).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    m_server.page(QStringLiteral("/far/a.html"), QByteArray("<h1>远</h1><div class=\"content\">远方</div>"));
    FixtureRoute redirect;
    redirect.redirectTo = elsewhere;
    // The article on the list page redirects to that other host.
    m_server.route(QStringLiteral("/near/a.html"), redirect);
    m_server.page(QStringLiteral("/near/list.html"),
                  QByteArray("<ul><li><a href=\"/near/a.html\">a</a></li></ul>"));
    TempProgramDir dir;
    Harness h(dir.path());
    QVERIFY(h.run(FixtureListSite::ruleBytes(m_server.url(QStringLiteral("/near/list.html")),
                                             QStringLiteral("链接开始=<ul>\r\n链接结束=</ul>\r\n"))));
    // The redirect is refused, so nothing is stored and the log names the target host.
    QVERIFY(h.rows().isEmpty());
    QVERIFY(std::any_of(h.lines.cbegin(), h.lines.cend(), [](const QString &l) {
        return l.contains(QStringLiteral("跳转到其他网站 localhost"));
    }));
    // A shape that names the other host lets the article through.
    QVERIFY(h.run(FixtureListSite::ruleBytes(m_server.url(QStringLiteral("/near/list.html")),
                                             QStringLiteral("链接开始=<ul>\r\n链接结束=</ul>\r\n链接规则=http://127.0.0.1:*/near/*|http://localhost:*\r\n"))));
    QCOMPARE(h.rows().size(), 1);
}

QTEST_GUILESS_MAIN(TestListHarvest)
#include "tst_discovery_harvest.moc"
