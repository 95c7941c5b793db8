// The keyword collector's engine against a fixture blog search and blog: the result-page address,
// the links of result pages, the title and body rules, whole runs with their stored rows and
// status texts, the limit, the interval, the end of the results, failing result pages, stop and
// restart, the one-step-at-a-time rule and the post-processing steps.
#include "articles/article_store.h"
#include "common/http.h"
#include "fake_seams.h"
#include "fixture_blog.h"
#include "keywords/keyword_collector.h"
#include "keywords/result_page.h"
#include "temp_program_dir.h"

#include <QUrlQuery>
#include <QDir>
#include <QUrl>
#include <QtTest>

namespace {

using Reason = KeywordCollector::EndReason;

// Bundles one collector with its own temporary program folder, HTTP client, fake sound and article
// store. Every signal the engine emits is recorded into lists, so a test can wait for the run to
// end and then check what was said, listed, refused and how runs ended.
struct Harness
{
    // The engine gets hosts that point at the fixture server, so every search and article request
    // reaches it. The completion sound path lies inside the temporary folder. The member
    // initializers read dir before store and store before engine, which works only because the
    // members are declared in that order.
    Harness(const FixtureServer &server, TempProgramDir::Content content = TempProgramDir::FromTemplate)
        : dir(content), store(dir.path()),
          engine(http, store, sound, FixtureBlog::hosts(server), dir.file(u"data/complete.wav"_qs))
    {
        // One keyword per test function, so that result pages installed by one test are not
        // seen by another.
        options.keyword = QStringLiteral("减肥") + QString::fromLatin1(QTest::currentTestFunction());
        // The smallest interval the engine accepts: refusedStarts shows that 0 is refused and that
        // the range starts at 0.001. Runs therefore step as fast as allowed.
        options.interval = QStringLiteral("0.001");
        // With no start delay a run begins right after start(). startWaitsThenReadsKeyword raises
        // the delay to test the wait itself.
        engine.setStartDelay(0);
        // The engine pulls its options through this source whenever it reads them, not once at
        // construction. So a test can change h.options after start() and the engine sees the new
        // values at its next read.
        engine.setOptionsSource([this] { return options; });
        // Each connection uses the engine as its context object, so it is dropped together with
        // the engine when the harness goes out of scope.
        QObject::connect(&engine, &KeywordCollector::statusChanged, &engine,
                         [this](const QString &s) { statuses << s; });
        QObject::connect(&engine, &KeywordCollector::articleCollected, &engine,
                         [this](qint64 n, const QString &t) { listed << QString::number(n) + u'\t' + t; });
        QObject::connect(&engine, &KeywordCollector::refused, &engine,
                         [this](const QString &m) { refusals << m; });
        QObject::connect(&engine, &KeywordCollector::runEnded, &engine,
                         [this](Reason r) { ends << r; });
    }
    // Runs accumulate in ends, so a second run waits for a count of 2. This processes events while
    // it waits. On timeout it returns false, which the callers turn into a failure with QVERIFY.
    bool waitForEnd(int count = 1, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return ends.size() >= count; }, timeoutMs);
    }
    // Reads back every stored article, in the order store.list() returns them, as title and
    // content pairs. Each listed id must be readable, because the result of read() is dereferenced
    // directly.
    QList<QPair<QString, QString>> rows()
    {
        QList<QPair<QString, QString>> out;
        for (const auto &row : store.list()) {
            const auto a = store.read(row.first);
            out << qMakePair(a->title, a->content);
        }
        return out;
    }

    TempProgramDir dir;
    HttpClient http;
    FakeSound sound;
    ArticleStore store;
    KeywordCollector engine;
    KeywordRunOptions options;
    QStringList statuses;
    QStringList listed;
    QStringList refusals;
    QList<Reason> ends;
};

using Rows = QList<QPair<QString, QString>>;

} // namespace

// Each private slot is one Qt Test function, and every slot ending in _data supplies rows to the
// slot of the same name. All tests share one fixture server. Isolation comes from init() and from
// the per-test keyword that Harness builds.
class TestKeywordCollector : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void address_data();
    void address();
    void keywordReachesSearchIntact_data();
    void keywordReachesSearchIntact();
    void links_data();
    void links();
    void titleAndBody_data();
    void titleAndBody();
    void parseLimit_data();
    void parseLimit();
    void wholeRun();
    void startWaitsThenReadsKeyword();
    void refusedStarts_data();
    void refusedStarts();
    void limitEndsRun_data();
    void limitEndsRun();
    void limitLoweredDuringRun();
    void secondRunContinuesQueue();
    void restartPagesOnPastLastPage();
    void restartReloadsFailedPage();
    void pagesOfRepeatsPageOn();
    void repeatedPagesEndRun();
    void resultPageFailureEndsRun_data();
    void resultPageFailureEndsRun();
    void linksResolvedAgainstFinalAddress();
    void stopDuringArticleFetch();
    void stopDuringResultPageLoad();
    void ticksDuringStepAreIgnored();
    void postProcessing();
    void stepEndingAfterStopStartsNothing();
    void storeFailureGoesOn();
    void storeFolderThatCannotBeMadeEndsRun();
    void busyIndicator();
    void mainTextFallback_data();
    void mainTextFallback();

private:
    // Started once for the whole case. Its routes and request log are reset before each test
    // function.
    FixtureServer m_server;
};

void TestKeywordCollector::initTestCase()
{
    // If the server cannot start, the whole case stops here, since every run test needs it.
    QVERIFY(m_server.start());
}

void TestKeywordCollector::init()
{
    // Runs before each test function. Result pages that a test does not install answer with no
    // links, which is what lets an unset page end a run as out of results. Request counts start
    // from zero for each test.
    FixtureBlog::installEmptyResults(m_server);
    m_server.clearRequests();
}

// With no Sina base the site term uses blog.sina.com.cn. The keyword is UTF-8 percent-encoded, and
// the blank before "site:" becomes %20. In the second row the host is lowercased and keeps its
// port in the site term but loses its path, while the article prefix keeps the path. The
// characters & # " ' % are all encoded, and the page number goes into pg as given (12).
void TestKeywordCollector::address_data()
{
    QTest::addColumn<QString>("sinaBase");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("defaults") << QString() << u"减肥"_qs << 1
                              << u"http://blog.soso.com/qz.q?w=%E5%87%8F%E8%82%A5%20site%3Ablog.sina.com.cn"
                                 "&sc=qz&ty=blog&sd=0&st=r&cid=&op=blog.blog&pid=qz.s.res&pg=1"_qs
                              << u"http://blog.sina.com.cn/s/"_qs;
    QTest::newRow("port and path") << u"http://Blog.Example.com:8080/sina/"_qs << u"a b&c#d\"e'%"_qs << 12
                                   << u"http://blog.soso.com/qz.q?w=a%20b%26c%23d%22e%27%25%20site%3A"
                                      "blog.example.com:8080&sc=qz&ty=blog&sd=0&st=r&cid=&op=blog.blog"
                                      "&pid=qz.s.res&pg=12"_qs
                                   << u"http://blog.example.com:8080/sina/s/"_qs;
}

void TestKeywordCollector::address()
{
    QFETCH(QString, sinaBase);
    QFETCH(QString, keyword);
    QFETCH(int, page);
    ServiceHosts hosts;
    // Only a non-empty base overrides the default host. The defaults row relies on the fallback.
    if (!sinaBase.isEmpty())
        hosts.set(QString::fromLatin1(ServiceHosts::SinaBlog), sinaBase);
    QTEST(ResultPage::address(hosts, keyword, page), "address");
    QTEST(ResultPage::articlePrefix(hosts), "prefix");
}

// Each keyword holds a character that would split or cut a query string if it were left unencoded.
void TestKeywordCollector::keywordReachesSearchIntact_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::newRow("blank") << u"减肥 方法"_qs;
    QTest::newRow("ampersand") << u"A&B=1"_qs;
    QTest::newRow("hash") << u"C#教程"_qs;
    QTest::newRow("quotes") << u"\"引号\" 'x'"_qs;
    QTest::newRow("percent and plus") << u"100% a+b"_qs;
}

// The default empty result page ends the run after page 1, so exactly one request is made.
// Decoding w must give back the keyword plus the fixture's site term. Nine items match the nine
// fields of the address rows (w, sc, ty, sd, st, cid, op, pid, pg), so no stray item is produced
// by an & in the keyword.
void TestKeywordCollector::keywordReachesSearchIntact()
{
    QFETCH(QString, keyword);
    Harness h(m_server);
    h.options.keyword = keyword;
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::ResultsRanOut});
    QCOMPARE(h.statuses.last(), u"没有更多的搜索结果，采集结束"_qs);
    const QList<RecordedRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    const QUrlQuery query(QUrl(QString::fromUtf8(requests.first().target)));
    QCOMPARE(query.queryItemValue(u"w"_qs, QUrl::FullyDecoded),
             keyword + u" site:127.0.0.1:"_qs + QString::number(m_server.port()));
    QCOMPARE(query.queryItemValue(u"pg"_qs), u"1"_qs);
    QCOMPARE(query.queryItems().size(), 9);
}

void TestKeywordCollector::links_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");
    const QString page = u"http://h.test/dir/list.html"_qs;
    QTest::newRow("relative, root, protocol-relative, absolute")
        << u"<a href=\"s/1.html\">1</a><a href=\"/s/2.html\">2</a><a href=\"//x.test/s/3.html\">3</a>"
           "<a href=\"http://y.test:81/s/4.html\">4</a><a href=\"../up.html\">5</a>"_qs
        << QStringList{u"http://h.test/dir/s/1.html"_qs, u"http://h.test/s/2.html"_qs,
                       u"http://x.test/s/3.html"_qs, u"http://y.test:81/s/4.html"_qs,
                       u"http://h.test/up.html"_qs};
    // Tag and attribute names match in any case. Unquoted and single-quoted values are read, and
    // anchors without an href give nothing.
    QTest::newRow("upper case, unquoted, single quotes, no href")
        << u"<A HREF=\"/s/a.html\">a</A><a name=top>x</a><a href=/s/b.html>b</a><a href='/s/c.html'>c</a>"
           "<a>no</a>"_qs
        << QStringList{u"http://h.test/s/a.html"_qs, u"http://h.test/s/b.html"_qs,
                       u"http://h.test/s/c.html"_qs};
    // Unclosed and stray tags do not stop the scan. The anchor whose tag runs straight into
    // another "<a" yields only its own href, so /s/3.html is missing from the result.
    QTest::newRow("broken markup")
        << u"<div><p><a href=\"/s/1.html\">1</p></b></i></span><li><a href=\"/s/2.html\"<a href=\"/s/3.html\">"
           "</div></div></html><a href=\"/s/4.html\">4"_qs
        << QStringList{u"http://h.test/s/1.html"_qs, u"http://h.test/s/2.html"_qs,
                       u"http://h.test/s/4.html"_qs};
    // The first base element counts for the whole document, including anchors before it, and a
    // second base is ignored.
    QTest::newRow("base href applies to earlier anchors too")
        << u"<html><head></head><body><a href=\"s/1.html\">1</a></body><base href=\"http://b.test/x/\">"
           "<base href=\"http://ignored.test/\"><a href=\"s/2.html\">2</a>"_qs
        << QStringList{u"http://b.test/x/s/1.html"_qs, u"http://b.test/x/s/2.html"_qs};
    QTest::newRow("relative base href")
        << u"<head><base href=\"/other/\"></head><a href=\"s/1.html\">1</a>"_qs
        << QStringList{u"http://h.test/other/s/1.html"_qs};
    // Duplicate links are kept in order. Blanks and a line break around the value are trimmed, and
    // &amp; is decoded to &.
    QTest::newRow("duplicates kept, entities and blanks")
        << u"<a href=\"/s/1.html\">1</a><a href=\" /s/1.html\n\">again</a>"
           "<a href=\"/s/q?a=1&amp;b=2\">q</a>"_qs
        << QStringList{u"http://h.test/s/1.html"_qs, u"http://h.test/s/1.html"_qs,
                       u"http://h.test/s/q?a=1&b=2"_qs};
    // Only the last anchor is real markup. The others sit in a comment, a script, a textarea or
    // escaped text, and must not be collected.
    QTest::newRow("comments, scripts and text are no anchors")
        << u"<!-- <a href=\"/s/c.html\"> --><script>var s = '<a href=\"/s/js.html\">';</script>"
           "<textarea><a href=\"/s/t.html\"></textarea>&lt;a href=\"/s/e.html\"&gt;<a href=\"/s/real.html\">r</a>"_qs
        << QStringList{u"http://h.test/s/real.html"_qs};
    // A non-ASCII path comes back percent-encoded as UTF-8.
    QTest::newRow("Chinese path") << u"<a href=\"/s/文章.html\">x</a>"_qs
                                  << QStringList{u"http://h.test/s/%E6%96%87%E7%AB%A0.html"_qs};
    QTest::newRow("empty page") << QString() << QStringList{};
}

void TestKeywordCollector::links()
{
    QFETCH(QString, html);
    QTEST(ResultPage::links(html, QUrl(u"http://h.test/dir/list.html"_qs)), "expected");
}

// Rows cover the title taken from the title element and the body cut between the two comment
// markers. A title needs a title, an author and a suffix split by underscores: with one underscore
// the title is empty. Every &nbsp; is dropped. Reversed markers or missing markers give an empty
// body, while the title is read on its own.
void TestKeywordCollector::titleAndBody_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("title, author")
        << u"<title>标题一_作者_新浪博客</title><!-- 正文开始 --><p>正文</p><!-- 正文结束 -->"_qs
        << u"标题一"_qs << u"<p>正文</p>"_qs;
    QTest::newRow("nbsp removed")
        << u"<title>&nbsp;标&nbsp;题&nbsp;&nbsp;_作者_新浪博客</title><!-- 正文开始 -->x<!-- 正文结束 -->"_qs
        << u"标题"_qs << u"x"_qs;
    QTest::newRow("no underscore") << u"<title>没有下划线_新浪博客</title><!-- 正文开始 -->x<!-- 正文结束 -->"_qs
                                   << QString() << u"x"_qs;
    QTest::newRow("no markers") << u"<title>普通页面</title><body>正文</body>"_qs << QString() << QString();
    QTest::newRow("body markers reversed")
        << u"<title>T_A_新浪博客</title><!-- 正文结束 -->x<!-- 正文开始 -->y"_qs << u"T"_qs << QString();
}

void TestKeywordCollector::titleAndBody()
{
    QFETCH(QString, page);
    QTEST(KeywordCollector::titleFromPage(page), "title");
    QTEST(KeywordCollector::bodyFromPage(page), "body");
}

// Only text that is all digits after trimming counts, leading zeros included, and 0 is a valid
// limit. The -1 column stands for no limit, because the test compares value_or(-1).
void TestKeywordCollector::parseLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("limit"); // -1: no limit
    QTest::newRow("plain") << u"10"_qs << qint64(10);
    QTest::newRow("blanks") << u" 10 "_qs << qint64(10);
    QTest::newRow("leading zero") << u"010"_qs << qint64(10);
    QTest::newRow("zero") << u"0"_qs << qint64(0);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("fraction") << u"2.5"_qs << qint64(-1);
    QTest::newRow("words") << u"十"_qs << qint64(-1);
    QTest::newRow("digits and letters") << u"10篇"_qs << qint64(-1);
    // More digits than a qint64 holds gives no limit rather than a wrapped number.
    QTest::newRow("too long") << u"99999999999999999999999"_qs << qint64(-1);
    // The counter never reads a signed number: such a limit never ends a run.
    QTest::newRow("negative") << u"-2"_qs << qint64(-1);
    QTest::newRow("plus sign") << u"+2"_qs << qint64(-1);
}

void TestKeywordCollector::parseLimit()
{
    QFETCH(QString, text);
    QFETCH(qint64, limit);
    QCOMPARE(KeywordCollector::parseLimit(text).value_or(-1), limit);
}

// Page 1: two articles (relative and absolute links), a non-article link, an article without
// markers, and a link to a title already stored in another letter case on page 2; page 3: none.
void TestKeywordCollector::wholeRun()
{
    Harness h(m_server);
    // With stripping on, paragraphs are joined by <br>, the CRLF between them is dropped and
    // blanks inside the body go: "正文 二" is stored as "正文二".
    h.options.stripHtml = true;
    h.options.sound = true;
    const QString a1 = FixtureBlog::addArticle(m_server, u"a1"_qs, u"减肥&nbsp;方法 ABC_作者甲"_qs,
                                               u"<p>第一段</p>\r\n<p>第二段</p>"_qs);
    const QString a2 = FixtureBlog::addArticle(m_server, u"a2"_qs, u"第二篇_作者乙"_qs, u"<p>正文 二</p>"_qs);
    const QString bad = FixtureBlog::addArticle(m_server, u"bad"_qs, u"无作者"_qs, u"<p>正文</p>"_qs);
    const QString a3 = FixtureBlog::addArticle(m_server, u"a3"_qs, u"减肥方法 abc_作者丙"_qs, u"<p>重复</p>"_qs);
    const QString a4 = FixtureBlog::addArticle(m_server, u"a4"_qs, u"第四篇_作者丁"_qs, u"<div>正文四</div>"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1),
                  FixtureBlog::resultPage({u"../blog/s/a1.html"_qs, a2, u"/blog/list.html"_qs, bad}));
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 2),
                  FixtureBlog::resultPage({a3, u"//127.0.0.1:"_qs + QString::number(m_server.port())
                                                   + u"/blog/s/a4.html"_qs}));
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::ResultsRanOut});
    QCOMPARE(h.listed, (QStringList{u"1\t减肥方法 ABC"_qs, u"2\t第二篇"_qs, u"3\t减肥方法 abc"_qs,
                                    u"4\t第四篇"_qs}));
    QCOMPARE(h.rows(), (Rows{{u"减肥方法 ABC"_qs, u"第一段<br>第二段"_qs},
                             {u"第二篇"_qs, u"正文二"_qs},
                             {u"第四篇"_qs, u"正文四"_qs}}));
    // The counter includes the duplicate that was skipped, so it reaches 4 while only three rows
    // are stored.
    QCOMPARE(h.engine.counter(), 4);
    // List2 keeps every queued article link in order, the one without an author included, and
    // holds the relative link as its absolute address.
    QCOMPARE(h.engine.List2(), (QStringList{a1, a2, bad, a3, a4}));
    QCOMPARE(h.engine.pageNumber(), 3);
    QCOMPARE(h.statuses.first(), u"开始处理链接中..."_qs);
    QVERIFY(h.statuses.contains(u"处理链接中...处理完毕..."_qs));
    QVERIFY(h.statuses.contains(u"文章标题或正文为空，自动执行跳过..."_qs));
    QVERIFY(h.statuses.contains(u"减肥方法 ABC成功采集到文章..."_qs));
    QVERIFY(h.statuses.contains(u"程序采集到重复标题文章：     减肥方法 abc          自动执行跳过"_qs));
    QCOMPARE(h.statuses.count(u"程序开始翻页..."_qs), 2);
    QCOMPARE(h.statuses.last(), u"没有更多的搜索结果，采集结束"_qs);
    // The completion sound belongs to a run that reached its limit, not to one that ran out.
    QVERIFY(h.sound.played.isEmpty());
    // After the run ends no timer is left running and the busy indicator is back at 0, so nothing
    // fires later.
    QVERIFY(!h.engine.isRunning());
    QVERIFY(!h.engine.stepTimerActive());
    QVERIFY(!h.engine.busyTimerActive());
    QCOMPARE(h.engine.progressValue(), 0);
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, h.options.keyword, 3)), 1);
}

// With a delay of 1000 ms the engine stays Starting. The options are read when the delay ends,
// which is why the empty keyword set before the click is not refused.
void TestKeywordCollector::startWaitsThenReadsKeyword()
{
    Harness h(m_server);
    h.engine.setStartDelay(1000);
    h.options.keyword.clear();
    h.engine.start();
    QCOMPARE(h.engine.state(), KeywordCollector::State::Starting);
    h.engine.start(); // a second click while starting changes nothing
    h.options.keyword = u"关键词"_qs; // read after the wait, not at the click
    // One request shows the run went ahead with the keyword set during the wait.
    QTRY_COMPARE_WITH_TIMEOUT(h.ends.size(), 1, 10000);
    QVERIFY(h.refusals.isEmpty());
    QCOMPARE(m_server.requests().size(), 1);

    // A stop during the wait: the run never begins.
    h.engine.start();
    h.engine.stop();
    // Waiting longer than the 1000 ms delay lets any pending start fire. The request count staying
    // at 1 shows it was cancelled.
    QTest::qWait(1300);
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(h.engine.state(), KeywordCollector::State::Idle);
}

// The message gives the accepted interval range as 0.001 to 65.535 seconds, so 65.536 is the first
// value past the top.
void TestKeywordCollector::refusedStarts_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("message");
    const QString badInterval = u"文章采集间隔必须是 0.001 到 65.535 之间的秒数，请修改后再开始采集！"_qs;
    QTest::newRow("empty keyword") << QString() << u"3"_qs << u"请输入关键词!"_qs;
    QTest::newRow("interval 0") << u"k"_qs << u"0"_qs << badInterval;
    QTest::newRow("interval empty") << u"k"_qs << QString() << badInterval;
    QTest::newRow("interval words") << u"k"_qs << u"三秒"_qs << badInterval;
    QTest::newRow("interval too long") << u"k"_qs << u"65.536"_qs << badInterval;
}

// QTRY is used because the refusal may arrive through the event loop after start() returns. A
// refused start emits no status and sends no request.
void TestKeywordCollector::refusedStarts()
{
    QFETCH(QString, keyword);
    QFETCH(QString, interval);
    QFETCH(QString, message);
    Harness h(m_server);
    h.options.keyword = keyword;
    h.options.interval = interval;
    h.engine.start();
    QTRY_COMPARE(h.refusals, QStringList{message});
    QCOMPARE(h.engine.state(), KeywordCollector::State::Idle);
    QVERIFY(h.statuses.isEmpty());
    QVERIFY(m_server.requests().isEmpty());
}

// Three spellings of the same limit, matching parseLimit's trimming and leading-zero rules.
void TestKeywordCollector::limitEndsRun_data()
{
    QTest::addColumn<QString>("limit");
    QTest::newRow("2") << u"2"_qs;
    QTest::newRow("blank 2") << u" 2"_qs;
    QTest::newRow("02") << u"02"_qs;
}

// With limit 2, the run ends as soon as the second article is counted, the third is never fetched,
// and the completion sound plays once.
void TestKeywordCollector::limitEndsRun()
{
    QFETCH(QString, limit);
    Harness h(m_server);
    h.options.limit = limit;
    h.options.sound = true;
    QStringList links;
    for (int i = 1; i <= 4; ++i)
        links << FixtureBlog::addArticle(m_server, u"lim"_qs + QString::number(i),
                                         u"限额"_qs + QString::number(i) + u"_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), FixtureBlog::resultPage(links));
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::LimitReached});
    QCOMPARE(h.statuses.last(), u"恭喜文章采集完毕！"_qs);
    QCOMPARE(h.listed, (QStringList{u"1\t限额1"_qs, u"2\t限额2"_qs}));
    QCOMPARE(h.sound.played.size(), 1);
    QCOMPARE(m_server.requestCount(u"/blog/s/lim3.html"_qs), 0);

    // Starting again with the same limit finishes at the first tick.
    h.engine.start();
    QVERIFY(h.waitForEnd(2));
    QCOMPARE(h.ends.last(), Reason::LimitReached);
    QCOMPARE(h.listed.size(), 2);
    QCOMPARE(m_server.requestCount(u"/blog/s/lim3.html"_qs), 0);
}

// The limit is reread at each step. Dropping it to 1 after two articles ends the run at once,
// showing that a counter already past the limit ends the run too.
void TestKeywordCollector::limitLoweredDuringRun()
{
    Harness h(m_server);
    h.options.limit = u"100"_qs;
    QStringList links;
    for (int i = 1; i <= 4; ++i)
        links << FixtureBlog::addArticle(m_server, u"low"_qs + QString::number(i),
                                         u"降低"_qs + QString::number(i) + u"_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), FixtureBlog::resultPage(links));
    // The slot takes only the count; Qt allows a slot with fewer arguments than the signal.
    QObject::connect(&h.engine, &KeywordCollector::articleCollected, &h.engine,
                     [&h](qint64 n) { if (n == 2) h.options.limit = u"1"_qs; });
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::LimitReached});
    QCOMPARE(h.listed.size(), 2);
}

// The first run stops at limit 1. Clearing the limit removes it, and the second run picks up the
// queue where the first stopped. Page 1 loaded again must not add its links twice: List2 stays
// equal to the three links, and each article is requested once.
void TestKeywordCollector::secondRunContinuesQueue()
{
    Harness h(m_server);
    QStringList links;
    for (int i = 1; i <= 3; ++i)
        links << FixtureBlog::addArticle(m_server, u"sec"_qs + QString::number(i),
                                         u"续"_qs + QString::number(i) + u"_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), FixtureBlog::resultPage(links));
    h.options.limit = u"1"_qs;
    h.engine.start();
    QVERIFY(h.waitForEnd());
    h.options.limit.clear();
    h.engine.start();
    QVERIFY(h.waitForEnd(2));
    QCOMPARE(h.ends.last(), Reason::ResultsRanOut);
    // The second run goes on after the last processed link; page 1, loaded again, adds nothing
    // new, and the empty page 2 ends the run.
    QCOMPARE(h.listed, (QStringList{u"1\t续1"_qs, u"2\t续2"_qs, u"3\t续3"_qs}));
    QCOMPARE(h.engine.List2(), links);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(m_server.requestCount(u"/blog/s/sec%1.html"_qs.arg(i)), 1);
}

// A run that ended at its limit on page 1: the next run reaches page 2 and its new article.
void TestKeywordCollector::restartPagesOnPastLastPage()
{
    Harness h(m_server);
    const QString a1 = FixtureBlog::addArticle(m_server, u"rp1"_qs, u"翻页一_作者"_qs, u"正文"_qs);
    const QString a2 = FixtureBlog::addArticle(m_server, u"rp2"_qs, u"翻页二_作者"_qs, u"正文"_qs);
    const QString a3 = FixtureBlog::addArticle(m_server, u"rp3"_qs, u"翻页三_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), FixtureBlog::resultPage({a1, a2}));
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 2), FixtureBlog::resultPage({a3}));
    h.options.limit = u"2"_qs;
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends.last(), Reason::LimitReached);
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, h.options.keyword, 2)), 0);

    h.options.limit = u"3"_qs;
    h.engine.start();
    QVERIFY(h.waitForEnd(2));
    QCOMPARE(h.ends.last(), Reason::LimitReached);
    QCOMPARE(h.listed, (QStringList{u"1\t翻页一"_qs, u"2\t翻页二"_qs, u"3\t翻页三"_qs}));
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, h.options.keyword, 2)), 1);
    QCOMPARE(m_server.requestCount(u"/blog/s/rp1.html"_qs), 1);
}

// A run ended by a result page that failed: the restart asks for that page again, not page 1.
void TestKeywordCollector::restartReloadsFailedPage()
{
    Harness h(m_server);
    const QString a1 = FixtureBlog::addArticle(m_server, u"rf1"_qs, u"失败前_作者"_qs, u"正文"_qs);
    const QString a2 = FixtureBlog::addArticle(m_server, u"rf2"_qs, u"失败后_作者"_qs, u"正文"_qs);
    const QString page1 = FixtureBlog::resultTarget(m_server, h.options.keyword, 1);
    const QString page2 = FixtureBlog::resultTarget(m_server, h.options.keyword, 2);
    m_server.page(page1, FixtureBlog::resultPage({a1}));
    FixtureRoute broken = FixtureRoute::page("busy");
    broken.status = 503;
    m_server.route(page2, broken);
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends.last(), Reason::ResultPageFailed);

    m_server.page(page2, FixtureBlog::resultPage({a2}));
    h.engine.start();
    QVERIFY(h.waitForEnd(2));
    QCOMPARE(h.ends.last(), Reason::ResultsRanOut);
    QCOMPARE(h.listed, (QStringList{u"1\t失败前"_qs, u"2\t失败后"_qs}));
    QCOMPARE(m_server.requestCount(page1), 1);
    QCOMPARE(m_server.requestCount(page2), 2);
}

// Within one run a page that only repeats queued links is paged past.
void TestKeywordCollector::pagesOfRepeatsPageOn()
{
    Harness h(m_server);
    const QString a1 = FixtureBlog::addArticle(m_server, u"rr1"_qs, u"重复页一_作者"_qs, u"正文"_qs);
    const QString a2 = FixtureBlog::addArticle(m_server, u"rr2"_qs, u"重复页二_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), FixtureBlog::resultPage({a1}));
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 2), FixtureBlog::resultPage({a1}));
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 3), FixtureBlog::resultPage({a2}));
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::ResultsRanOut});
    QCOMPARE(h.listed, (QStringList{u"1\t重复页一"_qs, u"2\t重复页二"_qs}));
    QCOMPARE(h.engine.pageNumber(), 4);
    QCOMPARE(m_server.requestCount(u"/blog/s/rr1.html"_qs), 1);
}

// Three pages in a row that add nothing new end the run; the page after them is never asked for.
void TestKeywordCollector::repeatedPagesEndRun()
{
    Harness h(m_server);
    const QString a1 = FixtureBlog::addArticle(m_server, u"re1"_qs, u"循环_作者"_qs, u"正文"_qs);
    const QString a2 = FixtureBlog::addArticle(m_server, u"re2"_qs, u"太远_作者"_qs, u"正文"_qs);
    for (int page = 1; page <= 4; ++page)
        m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, page),
                      FixtureBlog::resultPage({a1}));
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 5), FixtureBlog::resultPage({a2}));
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::ResultsRanOut});
    QCOMPARE(h.statuses.last(), u"没有更多的搜索结果，采集结束"_qs);
    QCOMPARE(h.listed, QStringList{u"1\t循环"_qs});
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, h.options.keyword, 4)), 1);
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, h.options.keyword, 5)), 0);
}

// A 500 answer and a page that never answers each end the run. The reason text is shown inside the
// status.
void TestKeywordCollector::resultPageFailureEndsRun_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("neverAnswer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("error status") << 500 << false << u"HTTP 500 服务器内部错误"_qs;
    QTest::newRow("never answers") << 200 << true << u"超时"_qs;
}

void TestKeywordCollector::resultPageFailureEndsRun()
{
    QFETCH(int, status);
    QFETCH(bool, neverAnswer);
    QFETCH(QString, reason);
    Harness h(m_server);
    h.options.sound = true;
    // The 500 ms timeout keeps the never-answer row short. The failed page's link is not queued,
    // the busy timer stops and no sound plays.
    h.engine.setRequestTimeout(500);
    FixtureRoute r = FixtureRoute::page("<a href=\"/blog/s/x.html\">x</a>");
    r.status = status;
    r.neverAnswer = neverAnswer;
    m_server.route(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), r);
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::ResultPageFailed});
    QCOMPARE(h.statuses.last(), u"搜索结果页面无法打开（"_qs + reason + u"），采集结束"_qs);
    QVERIFY(h.engine.List2().isEmpty());
    QVERIFY(!h.engine.busyTimerActive());
    QVERIFY(h.sound.played.isEmpty());
}

// The search target redirects. "../s/moved.html" reaches the fixture article only when resolved
// against the redirect's target, /blog/list/index.html, so a listed article proves the final
// address is used.
void TestKeywordCollector::linksResolvedAgainstFinalAddress()
{
    Harness h(m_server);
    h.options.keyword = u"跳转"_qs;
    FixtureBlog::addArticle(m_server, u"moved"_qs, u"跳转后_作者"_qs, u"正文"_qs);
    FixtureRoute moved;
    moved.redirectTo = u"/blog/list/index.html"_qs;
    m_server.route(FixtureBlog::resultTarget(m_server, u"跳转"_qs, 1), moved);
    m_server.page(u"/blog/list/index.html"_qs, FixtureBlog::resultPage({u"../s/moved.html"_qs}));
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.listed, QStringList{u"1\t跳转后"_qs});
}

// The slow article page holds the step for 400 ms. A stop during it sets the stopped status at
// once. The fetch in flight still finishes and its article is stored, but no further step runs and
// the next article is never requested.
void TestKeywordCollector::stopDuringArticleFetch()
{
    Harness h(m_server);
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::articlePage(u"慢_作者"_qs, u"正文"_qs));
    slow.delayMs = 400;
    m_server.route(u"/blog/s/slow.html"_qs, slow);
    const QString next = FixtureBlog::addArticle(m_server, u"after"_qs, u"之后_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1),
                  FixtureBlog::resultPage({m_server.url(u"/blog/s/slow.html"_qs), next}));
    h.engine.start();
    QTRY_VERIFY(h.engine.stepInProgress());
    h.engine.stop();
    QCOMPARE(h.statuses.last(), u"您已经停止了采集"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(!h.engine.stepInProgress(), 10000);
    QCOMPARE(h.rows(), (Rows{{u"慢"_qs, u"正文"_qs}}));
    QVERIFY(!h.engine.stepTimerActive());
    QTest::qWait(200);
    QCOMPARE(m_server.requestCount(u"/blog/s/after.html"_qs), 0);
    QCOMPARE(h.ends, QList<Reason>{Reason::Stopped});
}

// The result page answers after 300 ms. Waiting 600 ms lets that answer arrive after the stop, and
// its links must not be queued.
void TestKeywordCollector::stopDuringResultPageLoad()
{
    Harness h(m_server);
    const QString link = FixtureBlog::addArticle(m_server, u"late"_qs, u"迟到_作者"_qs, u"正文"_qs);
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::resultPage({link}));
    slow.delayMs = 300;
    m_server.route(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), slow);
    h.engine.start();
    QTRY_COMPARE(h.engine.state(), KeywordCollector::State::LoadingResults);
    h.engine.stop();
    QTest::qWait(600);
    QVERIFY(!h.engine.stepTimerActive());
    QVERIFY(h.engine.List2().isEmpty());
    QCOMPARE(h.engine.state(), KeywordCollector::State::Idle);
    QCOMPARE(h.statuses.last(), u"您已经停止了采集"_qs);
}

// With a 60 s interval the step timer does not fire during the test, so only the test's ticks
// drive the engine. The first tick starts a slow step. The five ticks sent while it is in progress
// are dropped, so the position stays 0 and the second article is never fetched.
void TestKeywordCollector::ticksDuringStepAreIgnored()
{
    Harness h(m_server);
    h.options.interval = u"60"_qs; // ticks come from the test only
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::articlePage(u"一次_作者"_qs, u"正文"_qs));
    slow.delayMs = 300;
    m_server.route(u"/blog/s/once.html"_qs, slow);
    const QString other = FixtureBlog::addArticle(m_server, u"other"_qs, u"另一篇_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1),
                  FixtureBlog::resultPage({m_server.url(u"/blog/s/once.html"_qs), other}));
    h.engine.start();
    QTRY_COMPARE(h.engine.state(), KeywordCollector::State::Collecting);
    h.engine.tick();
    QVERIFY(h.engine.stepInProgress());
    for (int i = 0; i < 5; ++i)
        h.engine.tick();
    QTRY_VERIFY(!h.engine.stepInProgress());
    QCOMPARE(h.engine.position(), 0);
    QCOMPARE(m_server.requestCount(u"/blog/s/other.html"_qs), 0);
    QCOMPARE(h.listed, QStringList{u"1\t一次"_qs});
    h.engine.stop();
}

// The SEO step runs before the WYC step, each changing the body in place. The step timer is off
// while they run and is on again afterwards. The stored body carries both changes.
void TestKeywordCollector::postProcessing()
{
    Harness h(m_server);
    h.options.seo = true;
    h.options.wyc = true;
    h.options.interval = u"60"_qs;
    QStringList order;
    bool timerOffDuringSteps = true;
    h.engine.setSeoStep([&](QString &a) {
        order << u"seo"_qs;
        timerOffDuringSteps &= !h.engine.stepTimerActive();
        a += u"[链接]"_qs;
    });
    h.engine.setWycStep([&](QString &a) {
        order << u"wyc"_qs;
        timerOffDuringSteps &= !h.engine.stepTimerActive();
        a = u"改写:"_qs + a;
    });
    const QString link = FixtureBlog::addArticle(m_server, u"pp"_qs, u"处理_作者"_qs, u"正文"_qs);
    const QString second = FixtureBlog::addArticle(m_server, u"pp2"_qs, u"处理二_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1),
                  FixtureBlog::resultPage({link, second}));
    h.engine.start();
    QTRY_COMPARE(h.engine.state(), KeywordCollector::State::Collecting);
    h.engine.tick();
    QTRY_VERIFY(!h.engine.stepInProgress());
    QCOMPARE(order, (QStringList{u"seo"_qs, u"wyc"_qs}));
    QVERIFY(timerOffDuringSteps);
    QVERIFY(h.engine.stepTimerActive());
    QCOMPARE(h.rows(), (Rows{{u"处理"_qs, u"改写:正文[链接]"_qs}}));
    h.engine.stop();
}

// The stop comes from inside the SEO step. The article is still stored with the step's change, but
// the step's end must neither turn to page 2 nor start the timer, and the run ends as Stopped.
void TestKeywordCollector::stepEndingAfterStopStartsNothing()
{
    Harness h(m_server);
    h.options.seo = true;
    h.engine.setSeoStep([&](QString &a) {
        h.engine.stop(); // the user stops while the step runs
        a += u"!"_qs;
    });
    // The article is the last of the queue: without the stop the step would page on.
    const QString link = FixtureBlog::addArticle(m_server, u"laststep"_qs, u"最后_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), FixtureBlog::resultPage({link}));
    h.engine.start();
    QTRY_COMPARE(h.ends.size(), 1);
    QTRY_VERIFY(!h.engine.stepInProgress());
    QCOMPARE(h.rows(), (Rows{{u"最后"_qs, u"正文!"_qs}}));
    QVERIFY(!h.engine.stepTimerActive());
    QVERIFY(!h.statuses.contains(u"程序开始翻页..."_qs));
    QTest::qWait(200);
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, h.options.keyword, 2)), 0);
    QCOMPARE(h.ends, QList<Reason>{Reason::Stopped});
}

// Each article is still counted and listed, saveFailed names it, and the run goes on to the end of
// the results. No success status is given for any of them.
void TestKeywordCollector::storeFailureGoesOn()
{
    // A folder where the store's file should be: the store cannot be opened, article by article.
    Harness h(m_server, TempProgramDir::Empty);
    // A folder with the store file's name makes every open of the store fail.
    QVERIFY(QDir().mkpath(h.dir.file(u"data/Article.db"_qs)));
    QStringList links;
    for (int i = 1; i <= 2; ++i)
        links << FixtureBlog::addArticle(m_server, u"fail"_qs + QString::number(i),
                                         u"失败"_qs + QString::number(i) + u"_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), FixtureBlog::resultPage(links));
    QStringList failed;
    QObject::connect(&h.engine, &KeywordCollector::saveFailed, &h.engine,
                     [&](const QString &t) { failed << t; });
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::ResultsRanOut});
    QCOMPARE(failed, (QStringList{u"失败1"_qs, u"失败2"_qs}));
    QCOMPARE(h.listed.size(), 2);
    QVERIFY(h.statuses.filter(u"文章保存失败：失败1"_qs).size() == 1);
    // Success is said only of a stored article.
    QVERIFY(h.statuses.filter(u"成功采集到文章"_qs).isEmpty());
}

// Unlike a failing store file, this failure ends the run with StoreUnavailable after the first
// article. The status names the folder and why it cannot be made, appears once and is the last
// status. The short wait lets any stray step fire, and the second article must still be
// unrequested.
void TestKeywordCollector::storeFolderThatCannotBeMadeEndsRun()
{
    // A file where data/ should be: the first failure says why, once, and ends the run.
    Harness h(m_server, TempProgramDir::Empty);
    QVERIFY(h.dir.write(u"data"_qs, "not a folder"));
    QStringList links;
    for (int i = 1; i <= 2; ++i)
        links << FixtureBlog::addArticle(m_server, u"nofolder"_qs + QString::number(i),
                                         u"无处"_qs + QString::number(i) + u"_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1),
                  FixtureBlog::resultPage(links));
    QStringList failed;
    QObject::connect(&h.engine, &KeywordCollector::saveFailed, &h.engine,
                     [&](const QString &t) { failed << t; });
    m_server.clearRequests();
    h.engine.start();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.ends, QList<Reason>{Reason::StoreUnavailable});
    QCOMPARE(failed, QStringList{u"无处1"_qs});
    const QString said = u"文章保存失败：无处1（无法创建文件夹“"_qs + h.dir.file(u"data"_qs)
                         + u"”：已有同名的文件）"_qs;
    QCOMPARE(h.statuses.filter(u"文章保存失败"_qs), QStringList{said});
    QCOMPARE(h.statuses.last(), said);
    QVERIFY(h.statuses.filter(u"成功采集到文章"_qs).isEmpty());
    QTest::qWait(100);
    QCOMPARE(m_server.requestCount(QUrl(links.at(1)).path()), 0);
}

// The result page answers after 3 s, keeping the engine busy. The indicator rises by 2 per busy
// tick, giving 2, 4, 6. A stop resets it to 0 and stops its timer.
void TestKeywordCollector::busyIndicator()
{
    Harness h(m_server);
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::resultPage({}));
    slow.delayMs = 3000;
    m_server.route(FixtureBlog::resultTarget(m_server, h.options.keyword, 1), slow);
    QList<int> values;
    QObject::connect(&h.engine, &KeywordCollector::progressChanged, &h.engine,
                     [&](int v) { values << v; });
    h.engine.start();
    QTRY_VERIFY_WITH_TIMEOUT(values.size() >= 3, 5000);
    QCOMPARE(values.mid(0, 3), (QList<int>{2, 4, 6}));
    h.engine.stop();
    QCOMPARE(h.engine.progressValue(), 0);
    QVERIFY(!h.engine.busyTimerActive());
}

// The same page is run without and with the fallback option.
void TestKeywordCollector::mainTextFallback_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::newRow("without the option: skipped") << false;
    QTest::newRow("with it: the main text fills the body") << true;
}

// An article page of another template: the body markers miss, the title markers hold.
void TestKeywordCollector::mainTextFallback()
{
    QFETCH(bool, fallback);
    Harness h(m_server);
    h.options.fallback = fallback;
    const QString path = u"/blog/s/other-template.html"_qs;
    m_server.page(path,
                  QStringLiteral("<html><head><title>春天的小河_张三_新浪博客</title></head><body>"
                                 "<div class=\"nav\"><a href=\"/\">博客首页</a></div>"
                                 "<div class=\"articalContent\"><p>小河从村子东头流过，冬天的时候，"
                                 "河面结了一层薄冰，孩子们在上面滑来滑去。</p><p>春天一到，冰慢慢化了，"
                                 "河水变得清亮起来，岸边的柳树抽出了嫩芽。</p></div></body></html>")
                      .toUtf8());
    m_server.page(FixtureBlog::resultTarget(m_server, h.options.keyword, 1),
                  FixtureBlog::resultPage({m_server.url(path)}));
    h.engine.start();
    QVERIFY(h.waitForEnd());
    if (!fallback) {
        QVERIFY(h.statuses.contains(u"文章标题或正文为空，自动执行跳过..."_qs));
        QVERIFY(h.rows().isEmpty());
        return;
    }
    // On failure, all statuses are printed to show which message was given instead.
    QVERIFY2(h.statuses.contains(u"按正文识别采集到文章     春天的小河"_qs),
             qPrintable(h.statuses.join(u'\n')));
    const Rows rows = h.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).first, u"春天的小河"_qs);
    QVERIFY(rows.at(0).second.startsWith(u"<p>小河从村子东头流过"_qs));
    QVERIFY(!rows.at(0).second.contains(u"博客首页"_qs));
}

// Builds a main with a non-GUI application object. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestKeywordCollector)
#include "tst_keyword_collector.moc"
