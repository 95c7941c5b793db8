// morvane-cli's collector and dictionary commands: harvest runs every rule the window's import
// runs and says what became of each page, refuses oversize rule files and inexact page numbers,
// and dict-check lists the dictionary's chains, undoing pairs, empty and duplicate words.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "common/codec.h"
#include "fixture_site.h"
#include "rewriting/dict_check.h"
#include "temp_program_dir.h"

#include <QtTest>

namespace {

// The log messages of a harvest's output, without their "HH:mm - " stamps.
QStringList messages(const QString &out)
{
    QStringList list;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        list << line.mid(8);
    return list;
}

QByteArray rule(const QString &pattern, const QString &start, const QString &end)
{
    return Codec::encodeAnsi(u"[规则列表]\r\n批量形式="_qs + pattern + u"\r\n数字开始="_qs + start
                             + u"\r\n数字结束="_qs + end
                             + u"\r\n标题开始=<h1>\r\n标题结束=</h1>\r\n正文开始=<div class=\"content\">"
                               "\r\n正文结束=</div>\r\n时间间隔=0.01\r\n"_qs);
}

const QString endLine = QStringLiteral("★★★★★以上采集程序的工作日志到此结束★★★★★");

} // namespace

class TestCliCollector : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void harvestRunsWhatTheWindowRuns_data();
    void harvestRunsWhatTheWindowRuns();
    void harvestSaysWhyPagesWereSkipped();
    void harvestWithoutAnyPageFails_data();
    void harvestWithoutAnyPageFails();
    void oversizeRuleFileRefused();
    void dictCheck();
    void dictCheckOnShippedDictionary();

private:
    FixtureServer m_server;
};

void TestCliCollector::initTestCase()
{
    QVERIFY(m_server.start());
    FixtureSite::install(m_server);
}

void TestCliCollector::harvestRunsWhatTheWindowRuns_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("titles");
    const QString first = QStringLiteral("第一篇：GBK 页面");
    const QString second = QStringLiteral("第二篇 UTF-8 😀");
    QTest::newRow("one page, 1 to 1") << "1" << "1" << QStringList{first};
    QTest::newRow("start 0") << "0" << "1" << QStringList{first};
    QTest::newRow("no exponent: 2e1 is 2") << "1" << "2e1" << QStringList{first, second};
    QTest::newRow("blanks skipped") << " 1" << "2 " << QStringList{first, second};
}

void TestCliCollector::harvestRunsWhatTheWindowRuns()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, titles);
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("r.Rule"),
                      rule(m_server.url(QStringLiteral("/site/p{N}.html")), start, end)));
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"r.Rule"_qs),
                             u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(messages(r.out).last(), endLine);
    QStringList stored;
    for (const auto &row : ArticleStore(dir.path()).list())
        stored << row.second;
    QCOMPARE(stored, titles);
}

void TestCliCollector::harvestSaysWhyPagesWereSkipped()
{
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("Rule/r.Rule"),
                      rule(m_server.url(QStringLiteral("/site/p{N}.html")), u"0"_qs, u"4"_qs)));
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, u"r"_qs,
                             u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 0);
    const QStringList m = messages(r.out);
    QCOMPARE(m.size(), 8);
    QCOMPARE(m.at(1), u"第 1/5 页获取失败（HTTP 404）："_qs + m_server.url(u"/site/p0.html"_qs));
    QCOMPARE(m.at(4), u"第 4/5 页跳过（未找到标题）："_qs + m_server.url(u"/site/p3.html"_qs));
    QCOMPARE(m.at(6), QStringLiteral("成功 3 篇，跳过 1 页，失败 1 页"));
    QCOMPARE(m.at(7), endLine);
}

void TestCliCollector::harvestWithoutAnyPageFails_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("nothing listens") << "http://127.0.0.1:1/{N}.html";
    QTest::newRow("every page missing") << "/gone/{N}.html";
}

void TestCliCollector::harvestWithoutAnyPageFails()
{
    QFETCH(QString, pattern);
    TempProgramDir dir;
    const QString address = pattern.startsWith(u'/') ? m_server.url(pattern) : pattern;
    QVERIFY(dir.write(QStringLiteral("r.Rule"), rule(address, u"1"_qs, u"2"_qs)));
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"r.Rule"_qs),
                             u"--interval-ms"_qs, u"1"_qs});
    QCOMPARE(r.exitCode, 1);
    const QStringList m = messages(r.out);
    QCOMPARE(m.filter(QStringLiteral("获取失败")).size(), 2);
    QCOMPARE(m.at(m.size() - 2), QStringLiteral("成功 0 篇，跳过 0 页，失败 2 页"));
    QCOMPARE(r.err, QStringLiteral("morvane-cli: 没有一个页面获取成功\n"));
}

void TestCliCollector::oversizeRuleFileRefused()
{
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("big.Rule"),
                      FixtureSite::ruleBytes(m_server) + QByteArray(1024 * 1024, ';')));
    for (const QString &command : {u"harvest"_qs, u"test-rule"_qs}) {
        m_server.clearRequests();
        const CliRun r = runCli({u"--home"_qs, dir.path(), command, dir.file(u"big.Rule"_qs)});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("1 MiB")), qPrintable(r.err));
        QCOMPARE(r.err.count(u'\n'), 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY(m_server.requests().isEmpty());
    }
}

void TestCliCollector::dictCheck()
{
    TempProgramDir dir;
    const QString text = QStringLiteral("影响|作用\r\n作用|功能\r\n功能|性能\r\n非常|十分\r\n十分|非常\r\n"
                                        "需要|需求\r\n\r\n我们|咱们\r\n我们|大家");
    QVERIFY(dir.write(QStringLiteral("bad.dict"), Codec::encodeAnsi(text)));
    const CliRun bad = runCli({u"--home"_qs, dir.path(), u"dict-check"_qs, dir.file(u"bad.dict"_qs)});
    QCOMPARE(bad.exitCode, 1);
    QCOMPARE(bad.out, DictCheck::describe(DictCheck::check(text)).join(u'\n') + u'\n');
    QCOMPARE(bad.out.count(u'\n'), 5);

    // Without FILE: the program directory's dictionary.
    QVERIFY(dir.write(QStringLiteral("data/dict.dict"), Codec::encodeAnsi(text)));
    const CliRun home = runCli({u"--home"_qs, dir.path(), u"dict-check"_qs});
    QCOMPARE(home.exitCode, 1);
    QCOMPARE(home.out, bad.out);

    QVERIFY(dir.write(QStringLiteral("good.dict"), Codec::encodeAnsi(u"我们|咱们\r\n非常|十分\r\n"_qs)));
    const CliRun good = runCli({u"--home"_qs, dir.path(), u"dict-check"_qs, dir.file(u"good.dict"_qs)});
    QCOMPARE(good.exitCode, 0);
    QVERIFY(good.out.isEmpty());

    const CliRun missing = runCli({u"--home"_qs, dir.path(), u"dict-check"_qs, dir.file(u"none.dict"_qs)});
    QCOMPARE(missing.exitCode, 2);
    const CliRun help = runCli({u"dict-check"_qs, u"--help"_qs});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("FILE")));
}

void TestCliCollector::dictCheckOnShippedDictionary()
{
    TempProgramDir dir; // filled from the shipped data
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"dict-check"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliCollector)
#include "tst_cli_collector.moc"
