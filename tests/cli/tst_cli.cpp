// morvane-cli: argument handling and exit codes, harvest, test-rule and articles against the
// fixture site, and a harvest killed in the middle.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "rewriting/keyword_store.h"
#include "fixture_site.h"
#include "temp_program_dir.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

// TestCli starts the morvane-cli program as a child process for each case, with a throwaway home
// folder and the shared fixture server. It checks the exit code, standard output and standard
// error. Exit 2 is used for bad arguments and bad inputs, and exit 1 for failures while the
// program runs.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void arguments_data();
    void arguments();
    void usageErrorsInChinese_data();
    void usageErrorsInChinese();
    void harvest_data();
    void harvest();
    void harvestRefusesBadRules_data();
    void harvestRefusesBadRules();
    void harvestReportsStoreFailure();
    void killedHarvestKeepsStoredArticles();
    void testRule();
    void rewrite();
    void rewriteRefusals_data();
    void rewriteRefusals();
    void harvestWithLinksAndRewriting();
    void exportArticles();
    void everyCommandHasHelp_data();
    void everyCommandHasHelp();
    void readmeTableListsEveryCommand();
    void articleById();
    void bareRuleName();
    void controlCharactersEscaped();
    void failedOutputIsAFailure_data();
    void failedOutputIsAFailure();

private:
    // One fixture server is shared by every test function and started once in initTestCase. Later
    // tests add pages to it (/many, /forged) and clear its request log before counting requests.
    FixtureServer m_server;
};

void TestCli::initTestCase()
{
    QVERIFY(m_server.start());
    // The fixture pages are installed only after start succeeded. The rules built with
    // FixtureSite::ruleBytes(m_server) take this server as their argument.
    FixtureSite::install(m_server);
}

void TestCli::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // If stdoutText is empty, standard output must be empty. Otherwise it only has to start with
    // stdoutText.
    QTest::addColumn<QString>("stdoutText");
    QTest::newRow("no command") << QStringList{} << 2 << "";
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_qs} << 2 << "";
    QTest::newRow("home without dir") << QStringList{u"--home"_qs} << 2 << "";
    // An empty string as the --home value is refused just like a missing value: exit 2 and nothing
    // on standard output.
    QTest::newRow("empty home") << QStringList{u"--home"_qs, QString(), u"home"_qs} << 2 << "";
    QTest::newRow("empty store") << QStringList{u"--store"_qs, QString(), u"articles"_qs} << 2 << "";
    QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << "用法：morvane-cli";
    // `home` prints the --home folder exactly as given, followed by one line break.
    QTest::newRow("home") << QStringList{u"--home"_qs, u"/tmp/somewhere"_qs, u"home"_qs} << 0
                          << "/tmp/somewhere\n";
    QTest::newRow("harvest without file") << QStringList{u"harvest"_qs} << 2 << "";
    // An interval of 0 ms is below the allowed 1 to 65535 ms, so it is a usage error.
    QTest::newRow("harvest bad interval") << QStringList{u"harvest"_qs, u"x.Rule"_qs,
                                                       u"--interval-ms"_qs, u"0"_qs}
                                          << 2 << "";
    QTest::newRow("articles with argument") << QStringList{u"articles"_qs, u"x"_qs} << 2 << "";
}

void TestCli::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutText);
    const CliRun r = runCli(args);
    QCOMPARE(r.exitCode, exitCode);
    // A prefix match is used so the help row only needs to pin the first words of the long usage
    // text.
    QVERIFY2(stdoutText.isEmpty() ? r.out.isEmpty() : r.out.startsWith(stdoutText), qPrintable(r.out));
    // Every exit-2 case puts the program name and ": " first on standard error.
    if (exitCode == 2)
        QVERIFY(r.err.startsWith(QStringLiteral("morvane-cli: ")));
}

void TestCli::usageErrorsInChinese_data()
{
    // What the parser and the commands say about bad arguments and inputs reaches the user in
    // Chinese, one line.
    QTest::addColumn<QStringList>("args");
    // err is the whole of standard error without its final line break. The test function appends
    // the line break and compares exactly.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::newRow("unknown option") << QStringList{u"harvest"_qs, u"x"_qs, u"--fast"_qs} << 2
                                    << u"morvane-cli: harvest：未知选项：--fast"_qs;
    // Several unknown options are reported together in one message, joined in the order they were
    // given.
    QTest::newRow("unknown options")
        << QStringList{u"articles"_qs, u"--fast"_qs, u"--slow"_qs} << 2
        << u"morvane-cli: articles：未知选项：--fast、--slow"_qs;
    QTest::newRow("missing value") << QStringList{u"harvest"_qs, u"x"_qs, u"--interval-ms"_qs}
                                   << 2 << u"morvane-cli: harvest：选项 --interval-ms 缺少值"_qs;
    // A switch that takes no value is refused when one is attached with "=".
    QTest::newRow("value for a switch")
        << QStringList{u"harvest"_qs, u"x"_qs, u"--sound=yes"_qs} << 2
        << u"morvane-cli: harvest：选项 --sound 不接受值"_qs;
    QTest::newRow("extra argument") << QStringList{u"harvest"_qs, u"x"_qs, u"y"_qs} << 2
                                    << u"morvane-cli: 多余的参数：y"_qs;
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_qs} << 2
                                     << u"morvane-cli: 未知命令：frobnicate"_qs;
    // The message names the path and the reason it could not be read.
    QTest::newRow("missing file") << QStringList{u"extract"_qs, u"/nonexistent/page.html"_qs} << 2
                                  << u"morvane-cli: 无法读取 /nonexistent/page.html：目录不存在"_qs;
    // slow.Rule is written with an interval of 66 seconds. That is 66000 ms, which is above the
    // 65535 ms limit quoted in the message.
    QTest::newRow("interval out of range")
        << QStringList{u"harvest"_qs, u"slow.Rule"_qs} << 2
        << u"morvane-cli: 规则文件的采集间隔无效：66秒（允许 0.001 到 65.535 秒，即 1 到 65535 毫秒）"_qs;
    // a-file is a plain file that the test writes into the home folder. update-keygen wants a
    // folder there and fails with exit 1, not 2.
    QTest::newRow("keygen onto a file") << QStringList{u"update-keygen"_qs, u"a-file"_qs} << 1
                                        << u"morvane-cli: a-file：不是文件夹"_qs;
    // backwards.Rule sets the number start to 4 and the number end to 1, so the range holds no
    // page.
    QTest::newRow("backwards range")
        << QStringList{u"harvest"_qs, u"backwards.Rule"_qs} << 2
        << u"morvane-cli: 规则的数字开始（4）大于数字结束（1），没有页面可以采集"_qs;
}

void TestCli::usageErrorsInChinese()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    // Every row gets a fresh home folder holding all three input files, whether or not the row
    // uses them.
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("slow.Rule"), FixtureSite::ruleBytes(m_server, u"66"_qs)));
    QVERIFY(dir.write(QStringLiteral("a-file"), "x"));
    QVERIFY(dir.write(QStringLiteral("backwards.Rule"),
                      Codec::encodeAnsi(u"[规则列表]\r\n批量形式=http://a/{N}\r\n数字开始=4\r\n"
                                        u"数字结束=1\r\n标题结束=x\r\n时间间隔=1\r\n"_qs)));
    // QProcess is used directly instead of runCli so the working directory can be the home folder.
    // Relative names such as slow.Rule and a-file then resolve inside it.
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProgram(QStringLiteral(MORVANE_CLI));
    p.setArguments(QStringList{u"--home"_qs, dir.path()} + args);
    p.start();
    // The wait is bounded at 60 seconds so a hung child fails the row instead of stalling the
    // suite.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err + u'\n');
    // Usage errors write nothing to standard output.
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

void TestCli::harvest_data()
{
    QTest::addColumn<bool>("strip");
    QTest::newRow("as fetched") << false;
    QTest::newRow("stripped") << true;
}

void TestCli::harvest()
{
    QFETCH(bool, strip);
    TempProgramDir dir;
    // The second argument of ruleBytes is the rule file's interval in seconds, the same value that
    // appears as 66秒 in the out-of-range message.
    QVERIFY(dir.write(QStringLiteral("site.Rule"), FixtureSite::ruleBytes(m_server, u"30"_qs)));
    QStringList args{u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"site.Rule"_qs),
                     u"--interval-ms"_qs, u"1"_qs};
    if (strip) // with a shuffle that does nothing without --wyc: said, and the run goes on
        args << u"--strip-html"_qs << u"--shuffle"_qs << u"sentence"_qs;
    const CliRun r = runCli(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, strip ? u"morvane-cli: --shuffle 只在同时给出 --wyc 时起作用，本次不打乱段落或句子\n"_qs
                          : QString());
    // Blank lines are dropped before counting, so only log lines remain.
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 7); // with the skipped page 3 and the summary
    // Each log line starts with a time stamp such as "09:41 - ". That is 5 characters of time plus
    // 3 of separator, which is why the message is taken from index 8.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d - "));
    QStringList messages;
    for (const QString &line : lines) {
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        messages << line.mid(8);
    }
    QCOMPARE(messages.first(), QStringLiteral("工作引擎已经启动..."));
    // The third log line is the second page's success line. Its title mixes UTF-8 text and an
    // emoji, so a decoding slip shows up here.
    QCOMPARE(messages.at(2), QStringLiteral("成功采集到文章     第二篇 UTF-8 😀"));
    QCOMPARE(messages.last(), QStringLiteral("★★★★★以上采集程序的工作日志到此结束★★★★★"));

    ArticleStore store(dir.path());
    const auto rows = store.list();
    // expectedRows gives the title and body each stored row should have, with or without stripped
    // HTML. Rows are compared in store.list() order.
    const auto expected = FixtureSite::expectedRows(strip);
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(store.read(rows.at(i).first)->title, expected.at(i).first);
        QCOMPARE(store.read(rows.at(i).first)->content, expected.at(i).second);
    }

    // `articles` prints one "id<TAB>title" line per stored article, in the same order as
    // store.list(), and ends with a line break.
    const CliRun list = runCli({u"--home"_qs, dir.path(), u"articles"_qs});
    QCOMPARE(list.exitCode, 0);
    QStringList want;
    for (int i = 0; i < rows.size(); ++i)
        want << QString::number(rows.at(i).first) + u'\t' + expected.at(i).first;
    QCOMPARE(list.out, want.join(u'\n') + u'\n');
}

void TestCli::harvestRefusesBadRules_data()
{
    QTest::addColumn<QByteArray>("rule");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The rule is refused rather
    // than harvested with rounded numbers.
    QTest::newRow("numbers beyond 2^53") << Codec::encodeAnsi(
        u"[规则列表]\r\n批量形式=http://a/{N}\r\n数字开始=9007199254740993\r\n数字结束=9007199254740995\r\n时间间隔=1\r\n"_qs);
    // The file holds only the section header, with none of the keys.
    QTest::newRow("missing keys") << QByteArray("[规则列表]\r\n");
    QTest::newRow("junk file") << QByteArray("\x01\x02 junk\r\n");
    // A range from 1 to 100000 is refused as too many pages.
    QTest::newRow("100000 pages") << Codec::encodeAnsi(
        u"[规则列表]\r\n批量形式=http://a/{N}\r\n数字开始=1\r\n数字结束=100000\r\n标题结束=x\r\n时间间隔=1\r\n"_qs);
    QTest::newRow("bad interval") << Codec::encodeAnsi(
        u"[规则列表]\r\n批量形式=http://a/{N}\r\n数字开始=1\r\n数字结束=2\r\n标题结束=x\r\n时间间隔=0\r\n"_qs);
    // 数字开始 above 数字结束 gives no page: refused instead of collecting nothing.
    QTest::newRow("range runs backwards") << Codec::encodeAnsi(
        u"[规则列表]\r\n批量形式=http://a/{N}\r\n数字开始=5\r\n数字结束=2\r\n标题结束=x\r\n时间间隔=1\r\n"_qs);
}

void TestCli::harvestRefusesBadRules()
{
    QFETCH(QByteArray, rule);
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("bad.Rule"), rule));
    // Each bad rule is run with no --interval-ms, so the rule's own values are the ones checked.
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"bad.Rule"_qs)});
    QCOMPARE(r.exitCode, 2);
    // Exactly one line on standard error, exit 2, and nothing on standard output.
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(r.out.isEmpty());

    // A rule path that does not exist is also a usage error.
    const CliRun missing = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"none.Rule"_qs)});
    QCOMPARE(missing.exitCode, 2);
}

void TestCli::harvestReportsStoreFailure()
{
    // A file where the data folder should be: the folder cannot be made. Said once, in
    // Chinese with the reason, and the run ends there (exit 1) instead of failing every page.
    TempProgramDir dir(TempProgramDir::Empty);
    // A plain file named "data" sits where the store's folder would be created.
    QVERIFY(dir.write(QStringLiteral("data"), "not a folder"));
    QVERIFY(dir.write(QStringLiteral("site.Rule"), FixtureSite::ruleBytes(m_server)));
    // The request log is cleared so the count below covers only this run.
    m_server.clearRequests();
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"site.Rule"_qs),
                             u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 1);
    // The save failure is logged once, with the first page's title and the folder reason.
    QCOMPARE(r.out.count(QStringLiteral("文章保存失败")), 1);
    QVERIFY2(r.out.contains(u"文章保存失败：第一篇：GBK 页面（无法创建文件夹“"_qs
                            + dir.file(u"data"_qs) + u"”：已有同名的文件）"_qs),
             qPrintable(r.out));
    QVERIFY(!r.out.contains(QStringLiteral("成功采集到文章")));
    // The closing summary counts 0 successes, 0 skipped pages and 1 failed page. The end-of-log
    // line still follows.
    QVERIFY(r.out.contains(QStringLiteral("成功 0 篇，跳过 0 页，失败 1 页")));
    QVERIFY(r.out.contains(QStringLiteral("★★★★★以上采集程序的工作日志到此结束★★★★★")));
    // Only one page was requested, which shows the run stopped after the first failed save.
    QCOMPARE(m_server.requests().size(), 1);
}

void TestCli::killedHarvestKeepsStoredArticles()
{
    // A long run over one page, killed once some articles are in: every article logged before
    // the last log line read is in the store.
    m_server.page(QStringLiteral("/many"), FixtureSite::pageBytes(u"同一篇"_qs, u"<p>正文</p>"_qs, false));
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("many.Rule"),
                      Codec::encodeAnsi(u"[规则列表]\r\n批量形式="_qs + m_server.url(u"/many?{N}"_qs)
                                        + u"\r\n数字开始=1\r\n数字结束=5000\r\n标题开始=<h1>\r\n"
                                          "标题结束=</h1>\r\n正文开始=<div class=\"content\">\r\n"
                                          "正文结束=</div>\r\n时间间隔=1\r\n"_qs)));
    QProcess p;
    p.start(QStringLiteral(MORVANE_CLI), {u"--home"_qs, dir.path(), u"harvest"_qs,
                                          dir.file(u"many.Rule"_qs), u"--interval-ms"_qs, u"1"_qs});
    QString out;
    // The loop polls the child's output, accumulating it, until 30 success lines have appeared. It
    // fails after 60 seconds.
    QVERIFY(QTest::qWaitFor([&] {
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out.count(QStringLiteral("成功采集到文章")) >= 30;
    }, 60000));
    // QProcess::kill ends the child abruptly, without letting it finish or clean up.
    p.kill();
    QVERIFY(p.waitForFinished(10000));
    // Output still buffered in the pipe when the child died is read so the count includes it.
    out += QString::fromUtf8(p.readAllStandardOutput());
    const qint64 logged = out.count(QStringLiteral("成功采集到文章"));
    // The last logged article may have been killed before its store.
    QVERIFY2(ArticleStore(dir.path()).count() >= logged - 1,
             qPrintable(QString::number(ArticleStore(dir.path()).count())));
}

void TestCli::testRule()
{
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("site.Rule"), FixtureSite::ruleBytes(m_server)));
    // test-rule prints one article as a title line and then a body line. It must not store
    // anything.
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"test-rule"_qs, dir.file(u"site.Rule"_qs)});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("第一篇：GBK 页面\n正文一，含'引号'和\"双引号\"。\n"));
    QVERIFY(ArticleStore(dir.path()).list().isEmpty());

    // dead.Rule points at port 1 on the local host, where no connection is expected to succeed.
    QVERIFY(dir.write(QStringLiteral("dead.Rule"),
                      Codec::encodeAnsi(u"[规则列表]\r\n批量形式=http://127.0.0.1:1/{N}\r\n数字开始=1\r\n数字结束=2\r\n"_qs)));
    const CliRun dead = runCli({u"--home"_qs, dir.path(), u"test-rule"_qs, dir.file(u"dead.Rule"_qs)});
    QCOMPARE(dead.exitCode, 1);
    // A fetch failure exits 1, and standard error starts with a fixed message followed by a reason
    // line.
    QVERIFY2(dead.err.startsWith(QStringLiteral("获取信息失败，请确认好信息后再试！\n原因：")),
             qPrintable(dead.err));

    // A harvested title cannot forge a line, colour the terminal or turn text around: it is
    // escaped as `article` prints it. The body stays as harvested.
    m_server.page(u"/forged/p1.html"_qs,
                  u"<h1>假标题\n第二行\x1b[31m红\u202e反</h1><div class=\"content\"><p>正文\x1b[0m</p></div>"_qs
                      .toUtf8());
    // The forged rule is the fixture rule with only the page path swapped.
    QByteArray forged = FixtureSite::ruleBytes(m_server);
    forged.replace("/site/p{N}.html", "/forged/p{N}.html");
    QVERIFY(dir.write(QStringLiteral("forged.Rule"), forged));
    const CliRun f = runCli({u"--home"_qs, dir.path(), u"test-rule"_qs, dir.file(u"forged.Rule"_qs)});
    QCOMPARE(f.exitCode, 0);
    QCOMPARE(f.out, u"假标题\\n第二行\\x1b[31m红\\u202e反\n正文\x1b[0m\n"_qs);
}

void TestCli::rewrite()
{
    TempProgramDir dir;
    // Each dictionary line holds a word, "|", and its replacement. The file is ANSI-encoded with
    // CRLF line ends.
    QVERIFY(dir.write(QStringLiteral("data/dict.dict"), Codec::encodeAnsi(u"我们|咱们\r\n非常|十分"_qs)));
    const QByteArray text = QStringLiteral("我们非常喜欢第一段。\n\n\n第二段也非常好。\n第三段在这里。\n").toUtf8();
    const QStringList base{u"--home"_qs, dir.path(), u"rewrite"_qs};
    // `rewrite` reads the text from standard input and writes the result to standard output.
    const CliRun plain = runCli(base, text);
    QCOMPARE(plain.exitCode, 0);
    // Blank lines and the final line break are kept.
    QCOMPARE(plain.out, QStringLiteral("咱们十分喜欢第一段。\n\n\n第二段也十分好。\n第三段在这里。\n"));

    const QStringList shuffled = base + QStringList{u"--shuffle"_qs, u"paragraph"_qs, u"--seed"_qs, u"7"_qs};
    const CliRun a = runCli(shuffled, text);
    const CliRun b = runCli(shuffled, text);
    QCOMPARE(a.exitCode, 0);
    QCOMPARE(a.out, b.out); // same seed, same text, same options: same output
    // Lines move among the places of the non-blank lines; the blank ones stay.
    QStringList paragraphs = a.out.split(u'\n');
    // The input has five line breaks, so splitting gives 6 parts: first paragraph, two blanks,
    // second, third, and an empty tail after the final break.
    QCOMPARE(paragraphs.size(), 6);
    QVERIFY(paragraphs.at(1).isEmpty() && paragraphs.at(2).isEmpty() && paragraphs.at(5).isEmpty());
    // Sorting lets the shuffled lines be compared as a set, whatever order the seed gave.
    paragraphs.sort();
    QCOMPARE(paragraphs, (QStringList{QString(), QString(), QString(), u"咱们十分喜欢第一段。"_qs,
                                      u"第三段在这里。"_qs, u"第二段也十分好。"_qs}));

    // With --no-synonyms and no shuffle, the input comes back byte for byte.
    const CliRun bare = runCli(base + QStringList{u"--no-synonyms"_qs}, text);
    QCOMPARE(bare.out.toUtf8(), text);
    // No final line break in, none out.
    const QByteArray unended = "我们非常喜欢这一段文字。\n\n下一段";
    QCOMPARE(runCli(base, unended).out, u"咱们十分喜欢这一段文字。\n\n下一段"_qs);
    const CliRun tiny = runCli(base, "短");
    QCOMPARE(tiny.out, QStringLiteral("短"));

    // A dictionary that doubles a word on every line stops at the growth limit: the text comes
    // back as it was, the reason on standard error, exit 1.
    QByteArray growth;
    // Forty lines of "a|aa". If each one is applied in turn, the 20 letters below become 40, then
    // 80, and keep doubling until the growth limit is reached.
    for (int i = 0; i < 40; ++i)
        growth += "a|aa\r\n";
    QVERIFY(dir.write(QStringLiteral("data/dict.dict"), growth));
    const QByteArray letters = "aaaaaaaaaaaaaaaaaaaa";
    const CliRun grown = runCli(base, letters);
    QCOMPARE(grown.exitCode, 1);
    QCOMPARE(grown.out.toUtf8(), letters);
    QVERIFY2(grown.err.startsWith(u"morvane-cli: 文章伪原创已停止"_qs), qPrintable(grown.err));
}

void TestCli::rewriteRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withDictionary");
    // Rows cover an unknown shuffle mode, a seed that is not a number, an unknown option, and a
    // missing dictionary. Each is a usage error, exit 2.
    QTest::newRow("bad shuffle") << QStringList{u"--shuffle"_qs, u"words"_qs} << true;
    QTest::newRow("bad seed") << QStringList{u"--seed"_qs, u"x"_qs} << true;
    QTest::newRow("unknown option") << QStringList{u"--fast"_qs} << true;
    QTest::newRow("missing dictionary") << QStringList{} << false;
}

void TestCli::rewriteRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withDictionary);
    TempProgramDir dir;
    // A default TempProgramDir holds data/dict.dict. Removing it must succeed, or the row would
    // not test a missing dictionary.
    if (!withDictionary)
        QVERIFY(dir.remove(QStringLiteral("data/dict.dict")));
    const CliRun r = runCli(QStringList{u"--home"_qs, dir.path(), u"rewrite"_qs} + args, "一二三四五六七八九十");
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
}

void TestCli::harvestWithLinksAndRewriting()
{
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("data/dict.dict"), Codec::encodeAnsi(u"正文|内容"_qs)));
    QVERIFY(dir.write(QStringLiteral("site.Rule"), FixtureSite::ruleBytes(m_server)));
    // The keyword is stored before the run so --seo can turn "第一段" into a link.
    KeywordStore(dir.path()).add(QStringLiteral("第一段"), QStringLiteral("http://k.test"));
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"site.Rule"_qs),
                             u"--interval-ms"_qs, u"1"_qs, u"--strip-html"_qs, u"--seo"_qs, u"--wyc"_qs,
                             u"--shuffle"_qs, u"sentence"_qs});
    QCOMPARE(r.exitCode, 0);
    // There are three fixture pages, so each processing step is logged three times.
    QCOMPARE(r.out.count(QStringLiteral("关键词优化处理中....关键词优化完成！")), 3);
    QCOMPARE(r.out.count(QStringLiteral("文章伪原创处理完成！")), 3);
    ArticleStore store(dir.path());
    const auto rows = store.list();
    QCOMPARE(rows.size(), 3);
    // The dictionary's 正文 → 内容 replacement shows at the start of the first stored body.
    QVERIFY(store.read(rows.at(0).first)->content.startsWith(QStringLiteral("内容一")));
    // The keyword link is checked in the third stored body.
    QVERIFY(store.read(rows.at(2).first)->content.contains(
        QStringLiteral("<a href=\"http://k.test\" target=\"_blank\">第一段</a>")));
}

void TestCli::exportArticles()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    // The same title is saved twice, first with body 旧 and later with body " 新 ".
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral("旧")));
    // A "/" in the title would leave the target folder if kept as is.
    QVERIFY(store.SaveArticle(QStringLiteral("../出界"), QStringLiteral("x")));
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral(" 新 ")));
    QVERIFY(store.SaveArticle(QStringLiteral("引号"), QStringLiteral("他说\"好\"")));
    QTemporaryDir target;
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"export"_qs, target.path()});
    QCOMPARE(r.exitCode, 0);
    // "/" is replaced, not a reason to leave the article out; the same title is numbered.
    QCOMPARE(r.out, QStringLiteral("written 4, overwritten 0, skipped 0, failed 0\n"));
    QCOMPARE(r.err, QString());
    QDir folder(target.path());
    // The "/" becomes "_", giving ".._出界.txt". That name starts with a dot, so Hidden is needed
    // for it to be listed.
    QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QStringList expected{u".._出界.txt"_qs, u"同题.txt"_qs, u"同题(2).txt"_qs, u"引号.txt"_qs};
    expected.sort();
    QCOMPARE(files, expected);
    QFile same(folder.filePath(QStringLiteral("同题(2).txt")));
    QVERIFY(same.open(QIODevice::ReadOnly));
    // The numbered file holds the body 旧 wrapped in double quotes, ANSI-encoded, and ended with
    // CRLF.
    QCOMPARE(same.readAll(), Codec::encodeAnsi(u"\"旧\"\r\n"_qs));

    // A missing folder is created; a file in the folder's place is refused.
    const CliRun missing = runCli({u"--home"_qs, dir.path(), u"export"_qs, target.filePath(u"none"_qs)});
    QCOMPARE(missing.exitCode, 0);
    QVERIFY(QFileInfo(target.filePath(u"none"_qs)).isDir());
    // The target given here is an existing file, not a folder.
    const CliRun notFolder = runCli({u"--home"_qs, dir.path(), u"export"_qs, folder.filePath(u"引号.txt"_qs)});
    QCOMPARE(notFolder.exitCode, 2);
    QVERIFY(notFolder.out.isEmpty());
}

// Rows come from running --help at data time, so any command added to the usage text is checked
// automatically.
void TestCli::everyCommandHasHelp_data()
{
    QTest::addColumn<QString>("command");
    // Every command the tool lists in its usage text.
    const CliRun usage = runCli({u"--help"_qs});
    // A command row in the usage text is two spaces followed by a lowercase name that may contain
    // hyphens.
    static const QRegularExpression row(QStringLiteral("^  ([a-z-]+)"));
    for (const QString &line : usage.out.split(u'\n')) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            QTest::newRow(qPrintable(m.captured(1))) << m.captured(1);
    }
}

void TestCli::everyCommandHasHelp()
{
    QFETCH(QString, command);
    const CliRun r = runCli({command, u"--help"_qs});
    QCOMPARE(r.exitCode, 0);
    // The usage line starts with the program name, the optional "[--home DIR]" and the command's
    // own name.
    QVERIFY2(r.out.startsWith(u"用法：morvane-cli [--home DIR] "_qs + command), qPrintable(r.out));
    QVERIFY(r.out.contains(u"--help"_qs));
    // Qt's own headings are replaced; the command's one-line help below the usage line and its
    // options' descriptions are Chinese.
    QVERIFY2(r.out.contains(u"\n选项：\n"_qs) && !r.out.contains(u"Options:"_qs)
                 && !r.out.contains(u"Arguments:"_qs),
             qPrintable(r.out));
    // \p{Han} matches any Han character. This is how "says it in Chinese" is tested.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    // section(u'\n', 1, 1) is the line right below the usage line, which holds the command's
    // one-line help.
    QVERIFY2(r.out.section(u'\n', 1, 1).contains(han), qPrintable(r.out));
    // Each entry under the headings (its first line and the lines it wraps onto, a long argument
    // name's tail included) says in Chinese what the option or argument is.
    const QStringList lines = r.out.split(u'\n');
    QString entry;
    // checkEntry passes when the gathered entry is empty or holds a Han character. It logs the
    // entry when it fails and always clears it.
    const auto checkEntry = [&entry] {
        const bool ok = entry.isEmpty() || entry.contains(han);
        if (!ok)
            qWarning("%s", qPrintable(entry));
        entry.clear();
        return ok;
    };
    // The loop starts just after the options heading. If the heading were absent, indexOf would
    // give -1, i would start at 0, and the i > 0 condition would skip the loop.
    for (qsizetype i = lines.indexOf(u"选项："_qs) + 1; i > 0 && i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // A continuation line has a deeper indent, or is a two-space-indented single word, such as
        // the tail of a long argument name that wrapped.
        const bool continued = line.startsWith(u"   "_qs)
                || (line.startsWith(u"  "_qs) && !line.trimmed().contains(u' '));
        if (line.startsWith(u"  "_qs) && !continued) {
            QVERIFY(checkEntry());
            entry = line;
        } else if (continued) {
            entry += line;
        } else {
            // A line that is neither indented entry nor continuation, such as a blank line or a
            // heading, closes the current entry.
            QVERIFY(checkEntry());
        }
    }
    // The last entry has no following line to close it, so it is checked here.
    QVERIFY(checkEntry());
    // Every command refuses an unknown option with exit 2 and the program-name prefix.
    const CliRun bad = runCli({command, u"--no-such-option"_qs});
    QCOMPARE(bad.exitCode, 2);
    QVERIFY(bad.err.startsWith(u"morvane-cli: "_qs));
}

void TestCli::readmeTableListsEveryCommand()
{
    // The README's command table is one table (a blank line would end it and leave the rows
    // below as plain text), and every command the tool lists has its row in it.
    QFile readme(QFileInfo(QStringLiteral(MORVANE_SOURCE_DATA_DIR)).absolutePath()
                 + QStringLiteral("/README.md"));
    QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.fileName()));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    const qsizetype header = lines.indexOf(u"| Command | What it does |"_qs);
    QVERIFY(header >= 0);
    // Directly below the header there must be the separator row.
    QVERIFY(lines.value(header + 1).startsWith(u"|---|"_qs));
    // A command row starts with "| `", then the command name, then a space or a closing backtick.
    // This allows entries like "`harvest FILE`".
    static const QRegularExpression commandRow(QStringLiteral("^\\| `([a-z-]+)[ `]"));
    QStringList inTable;
    qsizetype end = header + 2;
    // The table ends at the first line that does not start with "|". Every row before that must be
    // a command row.
    for (; end < lines.size() && lines.at(end).startsWith(u'|'); ++end) {
        const QRegularExpressionMatch m = commandRow.match(lines.at(end));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(end)));
        inTable << m.captured(1);
    }
    const CliRun usage = runCli({u"--help"_qs});
    static const QRegularExpression usageRow(QStringLiteral("^  ([a-z-]+)"));
    QStringList commands;
    for (const QString &line : usage.out.split(u'\n')) {
        const QRegularExpressionMatch m = usageRow.match(line);
        if (m.hasMatch())
            commands << m.captured(1);
    }
    // Requiring more than 20 commands keeps the check from passing when the usage pattern matches
    // nothing.
    QVERIFY(commands.size() > 20);
    for (const QString &command : std::as_const(commands))
        QVERIFY2(inTable.contains(command), qPrintable(u"no row for "_qs + command));
    // No command's row stands apart from the table, after a blank line.
    for (qsizetype i = end; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = commandRow.match(lines.at(i));
        QVERIFY2(!m.hasMatch() || !commands.contains(m.captured(1)),
                 qPrintable(u"outside the command table: "_qs + lines.at(i)));
    }
    // The spider log's failure is spelt one way.
    QVERIFY(!lines.join(u'\n').contains(u"获取失败！ ("_qs));
}

void TestCli::articleById()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    // The body holds a CRLF line break, a tab and an emoji.
    QVERIFY(store.SaveArticle(QStringLiteral("标题一"), QStringLiteral("第一行\r\n第二行\t 😀")));
    const qint64 id = store.list().first().first;
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"article"_qs, QString::number(id)});
    QCOMPARE(r.exitCode, 0);
    // The title comes first, then the body with CRLF turned into LF and the tab kept, then a final
    // line break.
    QCOMPARE(r.out, QStringLiteral("标题一\n第一行\n第二行\t 😀\n"));
    // A well-formed id with no article behind it exits 1. A non-numeric id or no id at all exits
    // 2.
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"article"_qs, u"999"_qs}).exitCode, 1);
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"article"_qs, u"x"_qs}).exitCode, 2);
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"article"_qs}).exitCode, 2);
}

void TestCli::bareRuleName()
{
    TempProgramDir dir;
    // The rule sits in the Rule/ subfolder of the home folder. It is then found by its bare name,
    // with or without the .Rule suffix.
    QVERIFY(dir.write(QStringLiteral("Rule/本站.Rule"), FixtureSite::ruleBytes(m_server)));
    for (const QString &name : {u"本站"_qs, u"本站.Rule"_qs}) {
        const CliRun r = runCli({u"--home"_qs, dir.path(), u"test-rule"_qs, name});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("第一篇：GBK 页面\n")));
    }
    const CliRun h = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, u"本站"_qs, u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(h.exitCode, 0);
    // Harvesting by bare name stores the three fixture articles.
    QCOMPARE(ArticleStore(dir.path()).count(), 3);
    // A path that does not exist is not looked up in Rule/.
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"test-rule"_qs, u"x/本站"_qs}).exitCode, 2);
}

void TestCli::controlCharactersEscaped()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    // The title mixes a line break, a tab, ESC, U+202E, U+0085, DEL, U+2028, U+2029, U+200B and
    // U+FEFF.
    const QString forged =
        QStringLiteral("真\n999\t假\x1b[31m\u202e反\u0085\x7f行\u2028段\u2029零\u200b标\ufeff");
    QVERIFY(store.SaveArticle(forged, QStringLiteral("正文\n第二行")));
    const qint64 id = store.list().first().first;
    const CliRun list = runCli({u"--home"_qs, dir.path(), u"articles"_qs});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QString::number(id)
                           + QStringLiteral("\t真\\n999\\t假\\x1b[31m\\u202e反\\x85\\x7f"
                                            "行\\u2028段\\u2029零\\u200b标\\ufeff\n"));
    // A body printed whole stays as stored.
    const CliRun one = runCli({u"--home"_qs, dir.path(), u"article"_qs, QString::number(id)});
    QVERIFY(one.out.endsWith(QStringLiteral("\n正文\n第二行\n")));
}

void TestCli::failedOutputIsAFailure_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    // Each row makes a command write to standard output. "article 1" relies on the article saved
    // in the test function being found under that id.
    QTest::newRow("articles") << QStringList{u"articles"_qs} << QByteArray();
    QTest::newRow("article") << QStringList{u"article"_qs, u"1"_qs} << QByteArray();
    QTest::newRow("rewrite") << QStringList{u"rewrite"_qs, u"--no-synonyms"_qs}
                             << QByteArray("一二三四五六七八九十");
    QTest::newRow("home") << QStringList{u"home"_qs} << QByteArray();
    QTest::newRow("help") << QStringList{u"--help"_qs} << QByteArray();
}

void TestCli::failedOutputIsAFailure()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    // /dev/full can be opened, but every write to it fails because the device reports no space
    // left.
    if (!QFileInfo::exists(u"/dev/full"_qs))
        QSKIP("no /dev/full on this system");
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("标题"), QStringLiteral("正文")));
    // The third argument of runCli names /dev/full as the place the child's standard output goes.
    const CliRun r = runCli(QStringList{u"--home"_qs, dir.path()} + args, input, u"/dev/full"_qs);
    QCOMPARE(r.exitCode, 1);
    // A failed write to standard output exits 1 and is reported on standard error, instead of the
    // program ending as if it had succeeded.
    QVERIFY2(r.err.contains(u"无法写入标准输出"_qs), qPrintable(r.err));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
