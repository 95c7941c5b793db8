// morvane-cli keywords and longtail against the fixture blog search, blog and web search named in
// a temporary program directory's services.ini: arguments, listed lines, status texts, stored
// rows, exit codes and the phrase order.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "common/codec.h"
#include "fixture_blog.h"
#include "keywords/long_tail_miner.h"
#include "rewriting/keyword_store.h"
#include "temp_program_dir.h"

#include <QtTest>

namespace {

// Opens the article store in the given program directory and reads back every listed row as a
// title and content pair, in the order the store lists them, so the tests' list comparisons also
// check the storing order.
QList<QPair<QString, QString>> storedRows(const QString &dir)
{
    ArticleStore store(dir);
    QList<QPair<QString, QString>> out;
    for (const auto &row : store.list()) {
        const auto a = store.read(row.first);
        out << qMakePair(a->title, a->content);
    }
    return out;
}

using Rows = QList<QPair<QString, QString>>;

} // namespace

// Each test runs morvane-cli against one fixture server shared by all tests, each time in a fresh
// program directory, and checks standard output, standard error, the exit code, the rows left in
// the store and the requests the server saw.
class TestKeywordCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void arguments_data();
    void arguments();
    void keywordsRun();
    void keywordsLimit();
    void keywordsResumeBetweenRuns();
    void keywordsWithLinksAndRewriting();
    void keywordsResultPageFails();
    void keywordsStoreFails();
    void longtail_data();
    void longtail();

private:
    TempProgramDir *programDir(TempProgramDir::Content content = TempProgramDir::FromTemplate);
    FixtureServer m_server;
    // Holding the shared pointers here keeps every directory alive until the test object goes
    // away, so the raw pointer programDir returns stays valid for the whole test function.
    QList<std::shared_ptr<TempProgramDir>> m_dirs;
};

// Runs once before all tests: result and related-search targets that a test does not route itself
// are answered with empty pages, so a run past the last routed page sees no more results.
void TestKeywordCli::initTestCase()
{
    QVERIFY(m_server.start());
    FixtureBlog::installEmptyResults(m_server);
    m_server.page(u"/baidu/s"_qs, FixtureBlog::relatedPage({}));
}

TempProgramDir *TestKeywordCli::programDir(TempProgramDir::Content content)
{
    auto dir = std::make_shared<TempProgramDir>(content);
    // The services.ini names the fixture server, so every run of the CLI from this directory talks
    // only to it.
    dir->write(u"services.ini"_qs, FixtureBlog::servicesIni(m_server));
    m_dirs << dir;
    return dir.get();
}

// Every malformed row expects exit 2; only the two help rows expect 0. The interval is rejected at
// 0 and at 65536, while the other tests accept 1.
void TestKeywordCli::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no keyword") << QStringList{u"keywords"_qs} << 2;
    QTest::newRow("empty keyword") << QStringList{u"keywords"_qs, QString()} << 2;
    QTest::newRow("two keywords") << QStringList{u"keywords"_qs, u"a"_qs, u"b"_qs} << 2;
    QTest::newRow("limit words") << QStringList{u"keywords"_qs, u"a"_qs, u"--limit"_qs, u"十"_qs} << 2;
    QTest::newRow("limit fraction") << QStringList{u"keywords"_qs, u"a"_qs, u"--limit"_qs, u"1.5"_qs} << 2;
    QTest::newRow("limit sign alone") << QStringList{u"keywords"_qs, u"a"_qs, u"--limit"_qs, u"-"_qs} << 2;
    QTest::newRow("limit missing") << QStringList{u"keywords"_qs, u"a"_qs, u"--limit"_qs} << 2;
    QTest::newRow("interval 0") << QStringList{u"keywords"_qs, u"a"_qs, u"--interval-ms"_qs, u"0"_qs} << 2;
    QTest::newRow("interval too long")
        << QStringList{u"keywords"_qs, u"a"_qs, u"--interval-ms"_qs, u"65536"_qs} << 2;
    QTest::newRow("interval words") << QStringList{u"keywords"_qs, u"a"_qs, u"--interval-ms"_qs, u"x"_qs} << 2;
    QTest::newRow("bad shuffle") << QStringList{u"keywords"_qs, u"a"_qs, u"--shuffle"_qs, u"words"_qs} << 2;
    QTest::newRow("unknown option") << QStringList{u"keywords"_qs, u"a"_qs, u"--fast"_qs} << 2;
    QTest::newRow("no seed") << QStringList{u"longtail"_qs} << 2;
    QTest::newRow("empty seed") << QStringList{u"longtail"_qs, QString()} << 2;
    QTest::newRow("two seeds") << QStringList{u"longtail"_qs, u"a"_qs, u"b"_qs} << 2;
    QTest::newRow("keywords help") << QStringList{u"keywords"_qs, u"--help"_qs} << 0;
    QTest::newRow("longtail help") << QStringList{u"longtail"_qs, u"--help"_qs} << 0;
}

// Checks that argument errors and help are handled before any work starts: no request reaches the
// server and no article database is created.
void TestKeywordCli::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    TempProgramDir *dir = programDir();
    const CliRun r = runCli(QStringList{u"--home"_qs, dir->path()} + args);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 2) {
        QVERIFY(r.out.isEmpty());
        // An argument error is a single line on standard error with the program prefix and nothing
        // on standard output.
        QVERIFY(r.err.startsWith(u"morvane-cli: "_qs));
        QCOMPARE(r.err.count(u'\n'), 1);
    } else {
        QVERIFY(r.out.startsWith(u"用法：morvane-cli [--home DIR] "_qs + args.first()));
    }
    // The server's request log is not cleared here, so this holds only because these rows run
    // before any test that makes requests.
    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(dir->file(u"data/Article.db"_qs)));
}

// Page 1 lists cli1 by its path, b and d; page 2 lists c and a. The title part from "_作者" on is
// dropped, so "第一篇 Title_作者" is stored as "第一篇 Title". d has no such part and is skipped as empty.
// c differs from a only in letter case and a repeats cli1, so both are refused as duplicates.
void TestKeywordCli::keywordsRun()
{
    TempProgramDir *dir = programDir();
    // The keyword carries characters that need escaping in a query; the routes are built from the
    // same keyword, so the CLI must ask for exactly these targets.
    const QString keyword = u"减肥 & \"瘦身\" #1"_qs;
    const QString a = FixtureBlog::addArticle(m_server, u"cli1"_qs, u"第一篇 Title_作者"_qs, u"<p>正文一</p>"_qs);
    const QString b = FixtureBlog::addArticle(m_server, u"cli2"_qs, u"恶意\x1b[31m标题\n_作者"_qs, u"正文二"_qs);
    const QString c = FixtureBlog::addArticle(m_server, u"cli3"_qs, u"第一篇 TITLE_作者"_qs, u"正文三"_qs);
    const QString d = FixtureBlog::addArticle(m_server, u"cli4"_qs, u"没有作者"_qs, u"正文四"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, keyword, 1),
                  FixtureBlog::resultPage({u"/blog/s/cli1.html"_qs, b, d}));
    m_server.page(FixtureBlog::resultTarget(m_server, keyword, 2), FixtureBlog::resultPage({c, a}));
    const CliRun r = runCli({u"--home"_qs, dir->path(), u"keywords"_qs, keyword, u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 0);
    // Only the articles stored in this run are listed: page 2's duplicates are skipped (said on
    // standard error) without a line or a count.
    QCOMPARE(r.out, u"1\t第一篇 Title\n2\t恶意\\x1b[31m标题\\n\n"_qs);
    const QStringList status = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(status.first(), u"开始处理链接中..."_qs);
    QCOMPARE(status.last(), u"没有更多的搜索结果，采集结束"_qs);
    QVERIFY(status.contains(u"处理链接中...处理完毕..."_qs));
    QVERIFY(status.contains(u"第一篇 Title成功采集到文章..."_qs));
    QVERIFY(status.contains(u"文章标题或正文为空，自动执行跳过..."_qs));
    QVERIFY(status.contains(u"程序采集到重复标题文章：     第一篇 TITLE          自动执行跳过"_qs));
    QVERIFY(status.contains(u"程序采集到重复标题文章：     第一篇 Title          自动执行跳过"_qs));
    // Two page turns: after page 1 and after page 2. Page 3 is not routed here and gives the empty
    // results that end the run.
    QCOMPARE(status.count(u"程序开始翻页..."_qs), 2);
    QCOMPARE(storedRows(dir->path()), (Rows{{u"第一篇 Title"_qs, u"<p>正文一</p>"_qs},
                                             {u"恶意\x1b[31m标题\n"_qs, u"正文二"_qs}}));
}

// The limit " 02", with a space and a leading zero, is read as 2. The run stops after the second
// article is stored, before the third article's page is asked for, and ends with the completion
// text.
void TestKeywordCli::keywordsLimit()
{
    TempProgramDir *dir = programDir();
    QStringList links;
    for (int i = 1; i <= 3; ++i)
        links << FixtureBlog::addArticle(m_server, u"clilim"_qs + QString::number(i),
                                         u"限"_qs + QString::number(i) + u"_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, u"限额"_qs, 1), FixtureBlog::resultPage(links));
    const CliRun r = runCli({u"--home"_qs, dir->path(), u"keywords"_qs, u"限额"_qs, u"--limit"_qs, u" 02"_qs,
                             u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"1\t限1\n2\t限2\n"_qs);
    QVERIFY(r.err.endsWith(u"恭喜文章采集完毕！\n"_qs));
    QCOMPARE(storedRows(dir->path()).size(), 2);
    QCOMPARE(m_server.requestCount(u"/blog/s/clilim3.html"_qs), 0);
}

void TestKeywordCli::keywordsResumeBetweenRuns()
{
    // A daily run goes on from the result page where the last run stopped and collects what is
    // new there; its limit counts the articles it stores.
    TempProgramDir *dir = programDir();
    // Three result pages of two articles each, six in all; titles are "续" plus page and position,
    // e.g. 续21 is the first link on page 2.
    const QString keyword = u"续采"_qs;
    QList<QStringList> pages;
    for (int page = 1; page <= 3; ++page) {
        QStringList links;
        for (int i = 1; i <= 2; ++i) {
            const QString id = u"resume"_qs + QString::number(page) + QString::number(i);
            links << FixtureBlog::addArticle(m_server, id, u"续"_qs + QString::number(page)
                                                               + QString::number(i) + u"_作者"_qs,
                                             u"正文"_qs);
        }
        m_server.page(FixtureBlog::resultTarget(m_server, keyword, page), FixtureBlog::resultPage(links));
        pages << links;
    }
    const QStringList base{u"--home"_qs, dir->path(), u"keywords"_qs, keyword, u"--interval-ms"_qs, u"1"_qs};
    // With a limit of 3 the first run stores 续11, 续12 and 续21 and stops partway through page 2.
    const CliRun first = runCli(base + QStringList{u"--limit"_qs, u"3"_qs});
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.out, u"1\t续11\n2\t续12\n3\t续21\n"_qs);

    // Clearing the log makes the page 1 request count below cover only the second run.
    m_server.clearRequests();
    const CliRun second = runCli(base + QStringList{u"--limit"_qs, u"2"_qs});
    QCOMPARE(second.exitCode, 0);
    // The second run starts again at page 2, where 续21 is already stored, so it stores 续22 and
    // 续31; the numbering in the listing restarts at 1.
    QCOMPARE(second.out, u"1\t续22\n2\t续31\n"_qs);
    QVERIFY(second.err.endsWith(u"恭喜文章采集完毕！\n"_qs));
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, keyword, 1)), 0);

    // A signed limit is no limit, as the README says: the run goes on until the results end.
    const CliRun third = runCli(base + QStringList{u"--limit"_qs, u"-1"_qs});
    QCOMPARE(third.exitCode, 0);
    QCOMPARE(third.out, u"1\t续32\n"_qs);
    QVERIFY(third.err.startsWith(u"--limit -1：带符号的篇数表示不限篇数\n"_qs));
    // After the three runs, 3 + 2 + 1 = 6 rows, one per fixture article.
    QCOMPARE(storedRows(dir->path()).size(), 6);

    // Another keyword starts at its first page.
    m_server.clearRequests();
    m_server.page(FixtureBlog::resultTarget(m_server, u"别的"_qs, 1), FixtureBlog::resultPage({}));
    QCOMPARE(runCli({u"--home"_qs, dir->path(), u"keywords"_qs, u"别的"_qs, u"--interval-ms"_qs, u"1"_qs}).exitCode, 0);
    // Exactly one request for the other keyword's page 1 shows its resume point is kept apart from
    // 续采.
    QCOMPARE(m_server.requestCount(FixtureBlog::resultTarget(m_server, u"别的"_qs, 1)), 1);
}

// The dictionary pair "正文|内容" drives --wyc and turns 正文 into 内容; the stored keyword 段落 drives
// --seo and becomes a link to its URL; --strip-html removes the <p> tags; and "--shuffle none"
// keeps the paragraph order so the stored content can be compared exactly.
void TestKeywordCli::keywordsWithLinksAndRewriting()
{
    TempProgramDir *dir = programDir();
    QVERIFY(dir->write(u"data/dict.dict"_qs, Codec::encodeAnsi(u"正文|内容"_qs)));
    KeywordStore(dir->path()).add(u"段落"_qs, u"http://k.test"_qs);
    const QString a = FixtureBlog::addArticle(m_server, u"cliseo"_qs, u"处理_作者"_qs,
                                              u"<p>这是正文的第一个段落。</p>"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, u"处理"_qs, 1), FixtureBlog::resultPage({a}));
    const CliRun r = runCli({u"--home"_qs, dir->path(), u"keywords"_qs, u"处理"_qs, u"--interval-ms"_qs, u"1"_qs,
                             u"--strip-html"_qs, u"--seo"_qs, u"--wyc"_qs, u"--shuffle"_qs, u"none"_qs});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.contains(u"关键词优化处理中....关键词优化完成！\n"_qs));
    QVERIFY(r.err.contains(u"文章伪原创处理中....伪原创处理完成！\n"_qs));
    QCOMPARE(storedRows(dir->path()),
             (Rows{{u"处理"_qs,
                    u"这是内容的第一个<a href=\"http://k.test\" target=\"_blank\">段落</a>。"_qs}}));
}

// The broken result page still carries a link in its body, but with status 503 nothing is
// collected: exit 1, empty standard output, and the reason with the HTTP status text ends standard
// error.
void TestKeywordCli::keywordsResultPageFails()
{
    TempProgramDir *dir = programDir();
    FixtureRoute broken = FixtureRoute::page("<a href=\"/blog/s/x.html\">x</a>");
    broken.status = 503;
    m_server.route(FixtureBlog::resultTarget(m_server, u"坏页"_qs, 1), broken);
    const CliRun r = runCli({u"--home"_qs, dir->path(), u"keywords"_qs, u"坏页"_qs, u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.endsWith(u"搜索结果页面无法打开（HTTP 503 服务不可用），采集结束\n"_qs));
}

void TestKeywordCli::keywordsStoreFails()
{
    // An empty directory with a file named data means the data folder cannot be created when the
    // article is saved.
    TempProgramDir *dir = programDir(TempProgramDir::Empty);
    QVERIFY(dir->write(u"data"_qs, "a file where the data folder should be"));
    const QString a = FixtureBlog::addArticle(m_server, u"clifail"_qs, u"存不下_作者"_qs, u"正文"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, u"存储"_qs, 1), FixtureBlog::resultPage({a}));
    const CliRun r = runCli({u"--home"_qs, dir->path(), u"keywords"_qs, u"存储"_qs, u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString()); // nothing was stored
    // Said once, with the reason, and the run ends there.
    const QString said = u"文章保存失败：存不下（无法创建文件夹“"_qs + dir->file(u"data"_qs)
                         + u"”：已有同名的文件）\n"_qs;
    QCOMPARE(r.err.count(u"文章保存失败"_qs), 1);
    QVERIFY2(r.err.endsWith(said), qPrintable(r.err));
    QVERIFY(!r.err.contains(u"成功采集到文章"_qs));
}

// The related-search fixtures form a small graph: 减肥 leads to 减肥方法, 瘦身方法 and itself; 减肥方法 to
// 减肥方法大全 and 瘦身方法; 瘦身方法 to "瘦身 & 运动". Without --must-contain the output is the seed and then each
// level in turn, repeats dropped: 5 phrases. With it only phrases containing 减肥 remain: 3. Both
// counts include the seed.
void TestKeywordCli::longtail_data()
{
    QTest::addColumn<bool>("mustContain");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("all") << false << u"减肥\n减肥方法\n瘦身方法\n减肥方法大全\n瘦身 & 运动\n"_qs
                         << u"恭喜！全部挖掘完成。共挖掘长尾词5条\n"_qs;
    QTest::newRow("must contain") << true << u"减肥\n减肥方法\n减肥方法大全\n"_qs
                                  << u"恭喜！全部挖掘完成。共挖掘长尾词3条\n"_qs;
}

void TestKeywordCli::longtail()
{
    QFETCH(bool, mustContain);
    TempProgramDir *dir = programDir();
    FixtureBlog::addRelated(m_server, u"减肥"_qs, {u"减肥方法"_qs, u"瘦身方法"_qs, u"减肥"_qs});
    FixtureBlog::addRelated(m_server, u"减肥方法"_qs, {u"减肥方法大全"_qs, u"瘦身方法"_qs});
    FixtureBlog::addRelated(m_server, u"瘦身方法"_qs, {u"瘦身 & 运动"_qs});
    QStringList args{u"--home"_qs, dir->path(), u"longtail"_qs, u"减肥"_qs};
    if (mustContain)
        args << u"--must-contain"_qs;
    const CliRun r = runCli(args);
    QCOMPARE(r.exitCode, 0);
    QTEST(r.out, "out");
    QTEST(r.err, "err");

    // With the web search unreachable the run fails: exit 1 and the reason.
    QVERIFY(dir->write(u"services.ini"_qs, "baidu = http://127.0.0.1:1\n"));
    const CliRun offline = runCli({u"--home"_qs, dir->path(), u"longtail"_qs, u"减肥"_qs});
    QCOMPARE(offline.exitCode, 1);
    // The seed is still printed before its search fails, so standard output holds that single
    // line.
    QCOMPARE(offline.out, u"减肥\n"_qs);
    QCOMPARE(offline.err, u"morvane-cli: 搜索“减肥”失败：连接被拒绝\n"_qs
                              + LongTailMiner::unreachableText()
                              + LongTailMiner::failedPagesNote(1, u"连接被拒绝"_qs) + u'\n');

    // An error page is a failed search too: said on standard error, exit 1. The seed's search
    // answers 503; the pages of its phrases are never asked for.
    for (const int status : {404, 503}) {
        TempProgramDir *broken = programDir();
        FixtureRoute route = FixtureRoute::page(FixtureBlog::relatedPage({u"错误页里的词"_qs}));
        route.status = status;
        m_server.route(FixtureBlog::searchTarget(m_server, u"坏服务"_qs), route);
        const CliRun r = runCli({u"--home"_qs, broken->path(), u"longtail"_qs, u"坏服务"_qs});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, u"坏服务\n"_qs);
        const QString reason = status == 404 ? u"HTTP 404 未找到"_qs : u"HTTP 503 服务不可用"_qs;
        QCOMPARE(r.err, u"morvane-cli: 搜索“坏服务”失败："_qs + reason + u'\n'
                            + LongTailMiner::unreachableText()
                            + LongTailMiner::failedPagesNote(1, reason) + u'\n');
    }
}

QTEST_GUILESS_MAIN(TestKeywordCli)
#include "tst_keyword_cli.moc"
