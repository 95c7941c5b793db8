// The long-tail keyword miner against a fixture web search: the cutting rule, the search
// address, the breadth-first order with its status texts, the duplicate test, the filter, stop,
// restart, clearing, a failing search and the bound of the list.
#include "common/http.h"
#include "fixture_blog.h"
#include "keywords/long_tail_miner.h"

#include <QtTest>

namespace {

// Bundles one miner with its HTTP client, a changeable filter, every status text it emits and the
// count given by each finished signal.
struct Harness
{
    // http is declared before miner, so it is already constructed when the initializer list passes
    // it to the miner.
    explicit Harness(const FixtureServer &server) : miner(http, FixtureBlog::hosts(server))
    {
        // The source reads h.filter each time it is called, so a test that changes the filter
        // during a run affects the phrases handled after the change.
        miner.setFilterSource([this] { return filter; });
        // The miner is the connection context, so these lambdas are disconnected when the miner is
        // destroyed, before the members they write.
        QObject::connect(&miner, &LongTailMiner::statusChanged, &miner,
                         [this](const QString &s) { statuses << s; });
        QObject::connect(&miner, &LongTailMiner::finished, &miner, [this](int n) { ends << n; });
    }
    // Returns false if fewer than count finished signals arrive within 60 seconds, so the QVERIFY
    // that calls it fails instead of hanging.
    bool waitForEnd(int count = 1)
    {
        return QTest::qWaitFor([&] { return ends.size() >= count; }, 60000);
    }

    HttpClient http;
    LongTailMiner miner;
    // Starts empty; the tests that need a filter set it.
    std::optional<QString> filter;
    QStringList statuses;
    QList<int> ends;
};

} // namespace

class TestLongTailMiner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void relatedPhrases_data();
    void relatedPhrases();
    void searchUrl_data();
    void searchUrl();
    void breadthFirstRun();
    void filterReadsCurrentText();
    void seedOfBlanks();
    void seedTrimmedOfSpacesOnly_data();
    void seedTrimmedOfSpacesOnly();
    void overlongPhrasesIgnored();
    void stopDuringFirstSearch();
    void newStartEndsEarlierRun();
    void clearDuringRun();
    void failingSearchGoesOn();
    void unreachableSearchIsNoSuccess();
    void fullList();
    void emptySeedRefused();

private:
    FixtureServer m_server;
};

void TestLongTailMiner::initTestCase()
{
    QVERIFY(m_server.start());
}

void TestLongTailMiner::init()
{
    // Every test starts with the default search route returning no related phrases and with no
    // recorded requests, so request counts are per test.
    m_server.page(u"/baidu/s"_qs, FixtureBlog::relatedPage({})); // every other search: nothing
    m_server.clearRequests();
}

void TestLongTailMiner::relatedPhrases_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("phrases");
    // As the rows show, only the marker <th><a href="s?wd= counts. A phrase runs from the next '>'
    // to the following '>' or the end, and is then cut at the first '<'.
    QTest::newRow("block") << u"<p>head</p><th><a href=\"s?wd=a\">减肥方法</a></th><th><a href=\"s?wd=b\">减肥茶</a></th>"_qs
                           << QStringList{u"减肥方法"_qs, u"减肥茶"_qs};
    // Neither a leading slash nor single quotes match the marker, so nothing is found.
    QTest::newRow("no marker") << u"<th><a href=\"/s?wd=x\">x</a></th><th><a href='s?wd=y'>y</a>"_qs
                               << QStringList{};
    QTest::newRow("part without >") << u"<th><a href=\"s?wd=abc"_qs << QStringList{};
    QTest::newRow("one > only: up to the end") << u"<th><a href=\"s?wd=a\">末尾短语"_qs
                                               << QStringList{u"末尾短语"_qs};
    QTest::newRow("cut at first <") << u"<th><a href=\"s?wd=a\">前<b>后</b></a>"_qs << QStringList{u"前"_qs};
    // An anchor with no text still gives one phrase, an empty one.
    QTest::newRow("empty text") << u"<th><a href=\"s?wd=a\"></a></th>"_qs << QStringList{QString()};
    // Parsing neither removes duplicates nor folds case; the duplicate test belongs to the run.
    QTest::newRow("duplicates kept, case kept")
        << u"<th><a href=\"s?wd=1\">ABC</a><th><a href=\"s?wd=2\">abc</a><th><a href=\"s?wd=3\">ABC</a>"_qs
        << QStringList{u"ABC"_qs, u"abc"_qs, u"ABC"_qs};
    // From the first '>' inside the href, the text up to the next '>' is b", which becomes the
    // phrase.
    QTest::newRow("> inside the href") << u"<th><a href=\"s?wd=a>b\">短语</a>"_qs << QStringList{u"b\""_qs};
}

void TestLongTailMiner::relatedPhrases()
{
    QFETCH(QString, page);
    QTEST(LongTailMiner::relatedPhrases(page), "phrases");
}

void TestLongTailMiner::searchUrl_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("url");
    QTest::newRow("Chinese") << u"减肥"_qs << u"http://www.baidu.com/s?wd=%E5%87%8F%E8%82%A5"_qs;
    // A space becomes %20, not '+', and '+', '&', '#' and '%' are all escaped, so no character can
    // change the query.
    QTest::newRow("reserved characters") << u"a b&c#d+e%"_qs
                                         << u"http://www.baidu.com/s?wd=a%20b%26c%23d%2Be%25"_qs;
    QTest::newRow("empty") << QString() << u"http://www.baidu.com/s?wd="_qs;
}

void TestLongTailMiner::searchUrl()
{
    QFETCH(QString, phrase);
    QTEST(LongTailMiner::searchUrl(ServiceHosts(), phrase), "url");
}

// The trimmed seed 减肥 yields four results, one a duplicate, so the list has 4 entries. 减肥方法 adds
// 减肥方法大全 and diet (case kept), making 6. 减肥茶 adds one more, making 7. Each status names the next
// phrase to search with the count so far, and the seed's own search has no status.
void TestLongTailMiner::breadthFirstRun()
{
    Harness h(m_server);
    FixtureBlog::addRelated(m_server, u"减肥"_qs, {u"减肥方法"_qs, u"减肥茶"_qs, u"减肥"_qs, u"Diet"_qs});
    FixtureBlog::addRelated(m_server, u"减肥方法"_qs, {u"减肥方法大全"_qs, u"减肥茶"_qs, u"diet"_qs});
    FixtureBlog::addRelated(m_server, u"减肥茶"_qs, {u"减肥茶 副作用"_qs, u"减肥方法"_qs});
    QStringList added;
    QObject::connect(&h.miner, &LongTailMiner::entryAdded, &h.miner,
                     [&](int i, const QString &e) { added << QString::number(i) + u':' + e; });
    QVERIFY(h.miner.start(u"  减肥 "_qs));
    QVERIFY(h.waitForEnd());
    const QStringList expected{u"减肥"_qs, u"减肥方法"_qs, u"减肥茶"_qs, u"Diet"_qs, u"减肥方法大全"_qs,
                               u"diet"_qs, u"减肥茶 副作用"_qs};
    QCOMPARE(h.miner.List1(), expected);
    QCOMPARE(added.first(), u"0:减肥"_qs);
    QCOMPARE(added.last(), u"6:减肥茶 副作用"_qs);
    QCOMPARE(h.statuses,
             (QStringList{u"当前正在挖掘 [ 减肥方法 ] 相关长尾词.....已挖掘： 4条"_qs,
                          u"当前正在挖掘 [ 减肥茶 ] 相关长尾词.....已挖掘： 6条"_qs,
                          u"当前正在挖掘 [ Diet ] 相关长尾词.....已挖掘： 7条"_qs,
                          u"当前正在挖掘 [ 减肥方法大全 ] 相关长尾词.....已挖掘： 7条"_qs,
                          u"当前正在挖掘 [ diet ] 相关长尾词.....已挖掘： 7条"_qs,
                          u"当前正在挖掘 [ 减肥茶 副作用 ] 相关长尾词.....已挖掘： 7条"_qs,
                          u"恭喜！全部挖掘完成。共挖掘长尾词7条"_qs}));
    QCOMPARE(h.ends, QList<int>{7});
    QVERIFY(!h.miner.isRunning());
    // Every entry searched once, in list order.
    QStringList searched;
    // Each recorded request is decoded back to its phrase, which shows that every list entry was
    // searched once, in list order: breadth first.
    for (const RecordedRequest &r : m_server.requests())
        searched << QUrl::fromPercentEncoding(r.target.mid(int(qstrlen("/baidu/s?wd="))));
    QCOMPARE(searched, expected);
}

// With filter 减肥 the seed's results keep 减肥方法 and 快速减肥 and drop 瘦身方法, and 减肥方法 drops 方法大全. The
// status for 快速减肥 comes before its search, so switching to 快速 there keeps 快速瘦身, which lacks 减肥.
void TestLongTailMiner::filterReadsCurrentText()
{
    Harness h(m_server);
    h.filter = u"减肥"_qs;
    FixtureBlog::addRelated(m_server, u"减肥f"_qs, {u"瘦身方法"_qs, u"减肥方法"_qs, u"快速减肥"_qs});
    FixtureBlog::addRelated(m_server, u"减肥方法"_qs, {u"减肥方法大全"_qs, u"方法大全"_qs});
    FixtureBlog::addRelated(m_server, u"快速减肥"_qs, {u"快速瘦身"_qs, u"快速减肥法"_qs});
    QObject::connect(&h.miner, &LongTailMiner::statusChanged, &h.miner, [&](const QString &s) {
        if (s.contains(u"[ 快速减肥 ]"_qs))
            h.filter = u"快速"_qs; // the box edited during the run
    });
    QVERIFY(h.miner.start(u"减肥f"_qs));
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.miner.List1(), (QStringList{u"减肥f"_qs, u"减肥方法"_qs, u"快速减肥"_qs, u"减肥方法大全"_qs,
                                           u"快速瘦身"_qs, u"快速减肥法"_qs}));
}

// Blanks trim to an empty seed, which is accepted unlike a null one. It is searched once as wd=
// with nothing found, so the only status is the completion text.
void TestLongTailMiner::seedOfBlanks()
{
    Harness h(m_server);
    QVERIFY(h.miner.start(u"   "_qs));
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.miner.List1(), QStringList{QString()});
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.requests().first().target, QByteArray("/baidu/s?wd="));
    QCOMPARE(h.statuses, QStringList{u"恭喜！全部挖掘完成。共挖掘长尾词1条"_qs});
}

void TestLongTailMiner::seedTrimmedOfSpacesOnly_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("entry");
    // Only U+0020 spaces are trimmed. A tab or an ideographic space at either end stays in the
    // entry.
    QTest::newRow("spaces") << u"  减肥 方法  "_qs << u"减肥 方法"_qs;
    QTest::newRow("tab kept") << u"\t减肥 "_qs << u"\t减肥"_qs;
    QTest::newRow("ideographic space kept") << u"\u3000减肥\u3000"_qs << u"\u3000减肥\u3000"_qs;
}

void TestLongTailMiner::seedTrimmedOfSpacesOnly()
{
    QFETCH(QString, seed);
    Harness h(m_server);
    QVERIFY(h.miner.start(seed));
    QVERIFY(h.waitForEnd());
    // value(0) gives an empty string rather than failing if the list is empty.
    QTEST(h.miner.List1().value(0), "entry");
}

// Phrases past the length bound are ignored (a page of megabyte phrases would fill the memory)
// and the status says so for the rest of the run; a phrase at the bound is kept.
void TestLongTailMiner::overlongPhrasesIgnored()
{
    Harness h(m_server);
    const QString atBound(LongTailMiner::MaxPhraseLength, u'长');
    // Two phrases are over the bound (200 × 1024 characters and one past the bound), so the
    // ignored count is 2. The phrase exactly at MaxPhraseLength is kept.
    const QString huge(200 * 1024, u'巨');
    FixtureBlog::addRelated(m_server, u"长词"_qs,
                            {huge, atBound, QString(LongTailMiner::MaxPhraseLength + 1, u'超'), u"短词"_qs});
    QVERIFY(h.miner.start(u"长词"_qs));
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.miner.List1(), (QStringList{u"长词"_qs, atBound, u"短词"_qs}));
    QCOMPARE(h.miner.longPhrasesIgnored(), 2);
    QCOMPARE(h.statuses.last(), u"恭喜！全部挖掘完成。共挖掘长尾词3条（已忽略 2 条超过 100 个字的相关搜索词）"_qs);
    // The first status already carries the note, because the seed's phrases are sorted before the
    // next search is announced.
    QVERIFY(h.statuses.first().endsWith(u"（已忽略 2 条超过 100 个字的相关搜索词）"_qs));
}

// stop() during the first search, which is delayed by 300 ms, still lets its answer add both
// phrases. After that no further search is made: one request and only the completion status.
void TestLongTailMiner::stopDuringFirstSearch()
{
    Harness h(m_server);
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::relatedPage({u"慢一"_qs, u"慢二"_qs}));
    slow.delayMs = 300;
    m_server.route(FixtureBlog::searchTarget(m_server, u"慢"_qs), slow);
    QVERIFY(h.miner.start(u"慢"_qs));
    h.miner.stop();
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.miner.List1(), (QStringList{u"慢"_qs, u"慢一"_qs, u"慢二"_qs}));
    QCOMPARE(h.statuses, QStringList{u"恭喜！全部挖掘完成。共挖掘长尾词3条"_qs});
    QCOMPARE(m_server.requests().size(), 1);
}

// A second start while the first search is in flight drops the earlier run. Its late answer (旧一)
// never reaches the list, and only one finished signal is emitted.
void TestLongTailMiner::newStartEndsEarlierRun()
{
    Harness h(m_server);
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::relatedPage({u"旧一"_qs}));
    slow.delayMs = 300;
    m_server.route(FixtureBlog::searchTarget(m_server, u"旧"_qs), slow);
    FixtureBlog::addRelated(m_server, u"新"_qs, {u"新一"_qs});
    QVERIFY(h.miner.start(u"旧"_qs));
    QTRY_COMPARE(m_server.requests().size(), 1);
    QVERIFY(h.miner.start(u"新"_qs));
    QVERIFY(h.waitForEnd());
    // The 500 ms wait is longer than the 300 ms delay, so the earlier answer has surely arrived by
    // the checks.
    QTest::qWait(500); // past the earlier run's answer
    QCOMPARE(h.miner.List1(), (QStringList{u"新"_qs, u"新一"_qs}));
    QCOMPARE(h.ends.size(), 1);
}

void TestLongTailMiner::clearDuringRun()
{
    Harness h(m_server);
    FixtureBlog::addRelated(m_server, u"清"_qs, {u"清一"_qs, u"清二"_qs, u"清三"_qs});
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::relatedPage({u"清一甲"_qs}));
    slow.delayMs = 300;
    m_server.route(FixtureBlog::searchTarget(m_server, u"清一"_qs), slow);
    // Converted to QByteArray to match RecordedRequest::target byte for byte.
    const QByteArray target = FixtureBlog::searchTarget(m_server, u"清一"_qs).toUtf8();
    QObject::connect(&m_server, &FixtureServer::requestReceived, &h.miner,
                     [&](const RecordedRequest &r) {
                         if (r.target == target)
                             h.miner.clear(); // CmdClear while the search is under way
                     });
    QVERIFY(h.miner.start(u"清"_qs));
    QVERIFY(h.waitForEnd());
    // The page in flight still adds its phrase; then the list is exhausted and the run ends.
    QCOMPARE(h.miner.List1(), QStringList{u"清一甲"_qs});
    QCOMPARE(h.statuses.last(), u"恭喜！全部挖掘完成。共挖掘长尾词1条"_qs);
    QCOMPARE(m_server.requests().size(), 2);
}

// The connection for 坏一 drops mid-body, so its partial page adds nothing (半页 never appears). The
// run still goes on to search 坏二.
void TestLongTailMiner::failingSearchGoesOn()
{
    Harness h(m_server);
    FixtureBlog::addRelated(m_server, u"坏"_qs, {u"坏一"_qs, u"坏二"_qs});
    FixtureRoute refused;
    refused.dropMidBody = true;
    refused.body = FixtureBlog::relatedPage({u"半页"_qs});
    m_server.route(FixtureBlog::searchTarget(m_server, u"坏一"_qs), refused);
    FixtureBlog::addRelated(m_server, u"坏二"_qs, {u"坏二甲"_qs});
    QVERIFY(h.miner.start(u"坏"_qs));
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.miner.List1(), (QStringList{u"坏"_qs, u"坏一"_qs, u"坏二"_qs, u"坏二甲"_qs}));
}

// Port 1 on the loopback address refuses the connection, so the one search fails and pagesFetched
// stays 0.
void TestLongTailMiner::unreachableSearchIsNoSuccess()
{
    // Not one result page reached: the run says so instead of "全部挖掘完成".
    HttpClient http;
    ServiceHosts hosts = FixtureBlog::hosts(m_server);
    hosts.set(u"baidu"_qs, u"http://127.0.0.1:1"_qs);
    LongTailMiner miner(http, hosts);
    miner.setFilterSource([] { return std::optional<QString>(); });
    QSignalSpy ended(&miner, &LongTailMiner::finished);
    QVERIFY(miner.start(u"断网"_qs));
    QVERIFY(ended.wait(60000));
    // The final status is the unreachable text followed by a note with the failed-page count and
    // its reason.
    QCOMPARE(miner.statusText(), LongTailMiner::unreachableText()
                                     + LongTailMiner::failedPagesNote(1, u"连接被拒绝"_qs));
    QCOMPARE(miner.pagesFetched(), 0);
    QCOMPARE(miner.pagesFailed(), 1);
}

// 40000 phrases reach a cap of 32767 entries: the seed plus 词0 to 词32765. entryAdded counts the
// seed too. Once the list is full, no further search is made: one request.
void TestLongTailMiner::fullList()
{
    Harness h(m_server);
    QStringList many;
    for (int i = 0; i < 40000; ++i)
        many << u"词"_qs + QString::number(i);
    FixtureBlog::addRelated(m_server, u"满"_qs, many);
    int added = 0;
    QObject::connect(&h.miner, &LongTailMiner::entryAdded, &h.miner, [&] { ++added; });
    QVERIFY(h.miner.start(u"满"_qs));
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.miner.List1().size(), 32767);
    QCOMPARE(added, 32767);
    QCOMPARE(h.miner.List1().last(), u"词32765"_qs);
    QCOMPARE(h.statuses, QStringList{u"恭喜！全部挖掘完成。共挖掘长尾词32767条"_qs});
    QCOMPARE(m_server.requests().size(), 1);
}

void TestLongTailMiner::emptySeedRefused()
{
    Harness h(m_server);
    // Unlike a seed of blanks, a null seed is refused at once: start() returns false, nothing is
    // added and no run is going on.
    QVERIFY(!h.miner.start(QString()));
    QVERIFY(h.miner.List1().isEmpty());
    QVERIFY(!h.miner.isRunning());
    QCOMPARE(LongTailMiner::emptySeedMessage(), u"请先输入源关键词"_qs);
}

QTEST_GUILESS_MAIN(TestLongTailMiner)
#include "tst_long_tail_miner.moc"
