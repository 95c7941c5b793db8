// morvane-cli enqueue, work, queue and dequeue on both engines (the store chosen with --store),
// a worker stopped by SIGTERM, a worker killed with SIGKILL whose pages another takes over,
// enqueueing a changed rule, a worker refusing rules it cannot run, and reading the queue of a
// folder without a store.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "common/codec.h"
#include "fixture_server.h"
#include "fixture_site.h"
#include "pg_test_database.h"

#include <QtTest>

#include <csignal>

namespace {

QStringList titlesIn(const QString &programDir)
{
    QStringList titles;
    for (const auto &row : ArticleStore(programDir).list())
        titles << row.second;
    return titles;
}

} // namespace

class TestQueueCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); FixtureSite::install(m_server); }
    void enqueueWorkQueueDequeue_data() { addEngineRows(); }
    void enqueueWorkQueueDequeue();
    void badArguments_data();
    void badArguments();
    void nothingFetchedExitsOne();
    void workFallsBackToMainText();
    void stoppedBySigterm();
    void killedWorkersPagesTakenOver_data() { addEngineRows(); }
    void killedWorkersPagesTakenOver();
    void changedRuleNeedsReplace();
    void workRefusesWithoutDictionary();
    void queueWithoutStore();

private:
    // The global options that put the CLI on the test's store.
    static QStringList on(const TestStore &t)
    {
        QStringList args{QStringLiteral("--home"), t.dir.path()};
        if (t.isPostgres())
            args << QStringLiteral("--store") << t.pg->url();
        return args;
    }
    FixtureServer m_server;
};

void TestQueueCli::enqueueWorkQueueDequeue()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    // --store, not setting.ini, chooses the store here.
    if (t.isPostgres())
        QVERIFY(t.dir.remove(QStringLiteral("setting.ini")));
    QVERIFY(t.dir.write(QStringLiteral("Rule/站点.Rule"), FixtureSite::ruleBytes(m_server)));
    CliRun r = runCli(on(t) << QStringLiteral("enqueue") << QStringLiteral("站点") << QStringLiteral("--strip-html"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("站点：4 页已加入，0 页已在队列中\n"));
    r = runCli(on(t) << QStringLiteral("enqueue") << t.dir.file(QStringLiteral("Rule/站点.Rule"))
                     << QStringLiteral("--strip-html"));
    QCOMPARE(r.out, QStringLiteral("站点：0 页已加入，4 页已在队列中\n"));
    const QString header = QStringLiteral("规则\t排队\t等待重试\t进行中\t完成\t失败\t跳过\t共计\n");
    r = runCli(on(t) << QStringLiteral("queue"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, header + QStringLiteral("站点\t4\t0\t0\t0\t0\t0\t4\n"));
    QVERIFY(r.err.contains(QStringLiteral("最近一分钟 0 页/分钟")));
    r = runCli(on(t) << QStringLiteral("work") << QStringLiteral("--until-empty")
                     << QStringLiteral("--concurrency") << QStringLiteral("1")
                     << QStringLiteral("--name") << QStringLiteral("甲机") << QStringLiteral("--interval-ms")
                     << QStringLiteral("0"));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(QStringLiteral(" - [甲机] 成功采集到文章     第一篇：GBK 页面\n")), qPrintable(r.out));
    QVERIFY(r.out.trimmed().endsWith(QStringLiteral("[甲机] ★★★★★以上采集程序的工作日志到此结束★★★★★")));
    QVERIFY(r.out.contains(QStringLiteral("[甲机] 成功 3 篇，跳过 1 页，失败 0 页\n")));
    // With --store the articles went to PostgreSQL: the directory's own SQLite store has none.
    QCOMPARE(titlesIn(t.dir.path()).size(), t.isPostgres() ? 0 : 3);
    r = runCli(on(t) << QStringLiteral("articles"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("第二篇 UTF-8 😀")), qPrintable(r.out));
    // A rule named by its file, as enqueue and dequeue take it.
    r = runCli(on(t) << QStringLiteral("queue") << t.dir.file(QStringLiteral("Rule/站点.Rule")));
    QCOMPARE(r.out, header + QStringLiteral("站点\t0\t0\t0\t3\t0\t1\t4\n"));
    QVERIFY(r.err.contains(QStringLiteral("最近一分钟 3 页/分钟")));
    QCOMPARE(runCli(on(t) << QStringLiteral("queue") << QStringLiteral("站点.Rule")).out, r.out);
    const QString pageHeader = QStringLiteral("规则\t地址\t次数\t原因\n");
    r = runCli(on(t) << QStringLiteral("queue") << QStringLiteral("--failed"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, pageHeader);
    r = runCli(on(t) << QStringLiteral("queue") << QStringLiteral("--skipped"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(pageHeader + QStringLiteral("站点\t") + m_server.url(QStringLiteral("/site/p3.html"))
                              + QStringLiteral("\t1\t")),
             qPrintable(r.out));
    QCOMPARE(r.out.count(u'\n'), 2);
    r = runCli(on(t) << QStringLiteral("dequeue") << QStringLiteral("站点"));
    QCOMPARE(r.out, QStringLiteral("已移除 1 页\n")); // the skipped page
    r = runCli(on(t) << QStringLiteral("dequeue") << QStringLiteral("站点") << QStringLiteral("--all"));
    QCOMPARE(r.out, QStringLiteral("已移除 3 页\n"));
    r = runCli(on(t) << QStringLiteral("dequeue") << QStringLiteral("站点"));
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("队列中没有这个规则：站点")));
    // The articles stay.
    r = runCli(on(t) << QStringLiteral("articles"));
    QCOMPARE(r.out.count(u'\n'), 3);
}

void TestQueueCli::workFallsBackToMainText()
{
    // Page 2 is of another template: the rule's body marker misses there, and with --fallback the
    // worker takes the page's main text and says so.
    const auto page = [](const QString &title, const QString &body) {
        return (QStringLiteral("<html><head><title>") + title
                + QStringLiteral("_站点</title></head><body><div class=\"nav\"><a href=\"/\">首页</a></div><h1>")
                + title + QStringLiteral("</h1>") + body + QStringLiteral("</body></html>"))
            .toUtf8();
    };
    QString paragraphs;
    for (int i = 1; i <= 4; ++i)
        paragraphs += QStringLiteral("<p>这是第%1段正文，讲述了新开公交线路的站点、运营时间和票价，市民出行更加方便。</p>").arg(i);
    m_server.page(QStringLiteral("/fb/p1.html"),
                  page(QStringLiteral("按标记"), QStringLiteral("<div class=\"content\">") + paragraphs
                                                   + QStringLiteral("</div>")));
    m_server.page(QStringLiteral("/fb/p2.html"),
                  page(QStringLiteral("换了模板"), QStringLiteral("<article>") + paragraphs
                                                     + QStringLiteral("</article>")));
    TestStore t(QStringLiteral("sqlite"));
    const QString rule = QStringLiteral("[规则列表]\r\n批量形式=") + m_server.url(QStringLiteral("/fb/p{N}.html"))
                         + QStringLiteral("\r\n数字开始=1\r\n数字结束=2\r\n标题开始=<h1>\r\n标题结束=</h1>\r\n"
                                          "正文开始=<div class=\"content\">\r\n正文结束=</div>\r\n时间间隔=0.01\r\n");
    QVERIFY(t.dir.write(QStringLiteral("Rule/换模板.Rule"), Codec::encodeAnsi(rule)));
    QCOMPARE(runCli(on(t) << QStringLiteral("enqueue") << QStringLiteral("换模板")).exitCode, 0);
    CliRun r = runCli(on(t) << QStringLiteral("work") << QStringLiteral("--until-empty")
                            << QStringLiteral("--concurrency") << QStringLiteral("1")
                            << QStringLiteral("--name") << QStringLiteral("乙") << QStringLiteral("--fallback"));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(QStringLiteral("[乙] 成功采集到文章     按标记\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("[乙] 按正文识别采集到文章     换了模板\n")), qPrintable(r.out));
    QCOMPARE(titlesIn(t.dir.path()), (QStringList{QStringLiteral("按标记"), QStringLiteral("换了模板")}));
}

void TestQueueCli::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no rule") << QStringList{u"enqueue"_qs} << "enqueue 需要至少一个规则文件";
    QTest::newRow("missing rule") << QStringList{u"enqueue"_qs, u"没有"_qs} << "无法读取规则文件";
    QTest::newRow("bad shuffle") << QStringList{u"enqueue"_qs, u"x"_qs, u"--shuffle"_qs, u"word"_qs}
                                 << "--shuffle 只能是";
    QTest::newRow("zero concurrency") << QStringList{u"work"_qs, u"--concurrency"_qs, u"0"_qs}
                                      << "--concurrency 需要 1 到 256 之间的整数";
    QTest::newRow("bad lease") << QStringList{u"work"_qs, u"--lease-s"_qs, u"x"_qs} << "--lease-s 需要 1 到 86400";
    QTest::newRow("dequeue without rule") << QStringList{u"dequeue"_qs} << "dequeue 需要一个规则名";
    QTest::newRow("store without url") << QStringList{u"--store"_qs} << "--store 需要一个网址";
    QTest::newRow("lease below time limit")
        << QStringList{u"work"_qs, u"--lease-s"_qs, u"20"_qs} << "--lease-s 至少为 35";
    QTest::newRow("lease below own time limit")
        << QStringList{u"work"_qs, u"--timeout-s"_qs, u"2"_qs, u"--lease-s"_qs, u"6"_qs}
        << "--lease-s 至少为 7";
    QTest::newRow("store url naming another database")
        << QStringList{u"--store"_qs, u"postgresql://u@127.0.0.1:1/a?dbname=b"_qs, u"queue"_qs}
        << "参数 dbname 不能写在参数里";
    QTest::newRow("store url with a password")
        << QStringList{u"--store"_qs, u"postgresql://postgres:secret@127.0.0.1:1/a"_qs, u"queue"_qs}
        << "postgresql://postgres:***@127.0.0.1:1/a";
    QTest::newRow("malformed store url")
        << QStringList{u"--store"_qs, u"postgresql://[x/a"_qs, u"queue"_qs} << "格式不对";
    QTest::newRow("two lists") << QStringList{u"queue"_qs, u"--failed"_qs, u"--skipped"_qs}
                               << "--failed、--skipped 与 --hosts 只能给出一个";
}

void TestQueueCli::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    TempProgramDir dir;
    const CliRun r = runCli(QStringList{u"--home"_qs, dir.path()} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("secret")));
}

void TestQueueCli::nothingFetchedExitsOne()
{
    TempProgramDir dir;
    QByteArray rule = FixtureSite::ruleBytes(m_server);
    const QByteArray live = "127.0.0.1:" + QByteArray::number(m_server.port());
    rule.replace(live, QByteArray("127.0.0.1:1"));
    QVERIFY(dir.write(QStringLiteral("Rule/死站.Rule"), rule));
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"enqueue"_qs, u"死站"_qs}).exitCode, 0);
    // Retries wait 5 s, 30 s and 2 min: the worker is stopped after its first round of failures
    // by putting the pages out of the queue from here.
    QProcess worker;
    worker.start(QStringLiteral(MORVANE_CLI),
                 {u"--home"_qs, dir.path(), u"work"_qs, u"--until-empty"_qs, u"--ignore-robots"_qs,
                  u"--interval-ms"_qs, u"0"_qs, u"--concurrency"_qs, u"4"_qs});
    QVERIFY(worker.waitForStarted());
    QByteArray seen;
    const bool retried = QTest::qWaitFor([&] {
        seen += worker.readAllStandardOutput();
        return seen.contains("稍后重试");
    }, 10000);
    QVERIFY2(retried, seen.constData());
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"dequeue"_qs, u"死站"_qs}).exitCode, 0);
    QVERIFY(worker.waitForFinished(10000));
    QCOMPARE(worker.exitCode(), 1);
    QVERIFY(worker.readAllStandardError().contains("一个页面也没有抓取成功"));
}

void TestQueueCli::stoppedBySigterm()
{
    TempProgramDir dir;
    FixtureServer slow;
    QVERIFY(slow.start());
    for (int i = 1; i <= 4; ++i) {
        FixtureRoute r = FixtureRoute::page(
            FixtureSite::pageBytes(QStringLiteral("慢%1").arg(i), QStringLiteral("正文"), true));
        r.delayMs = 300;
        slow.route(QStringLiteral("/site/p%1.html").arg(i), r);
    }
    QVERIFY(dir.write(QStringLiteral("Rule/慢.Rule"), FixtureSite::ruleBytes(slow)));
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"enqueue"_qs, u"慢"_qs}).exitCode, 0);
    QProcess worker;
    worker.start(QStringLiteral(MORVANE_CLI), {u"--home"_qs, dir.path(), u"work"_qs,
                                                u"--ignore-robots"_qs, u"--concurrency"_qs, u"1"_qs});
    QVERIFY(worker.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(slow.requests().size(), 1, 10000);
    ::kill(pid_t(worker.processId()), SIGTERM);
    // The page in flight is finished, nothing more is claimed, and the exit is clean.
    QTRY_VERIFY_WITH_TIMEOUT(worker.state() == QProcess::NotRunning, 10000);
    QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(worker.exitCode(), 0);
    const QString out = QString::fromUtf8(worker.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("成功 1 篇，跳过 0 页，失败 0 页")), qPrintable(out));
    QCOMPARE(slow.requests().size(), 1);
    QCOMPARE(titlesIn(dir.path()), QStringList{u"慢1"_qs});
}

void TestQueueCli::killedWorkersPagesTakenOver()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer slow;
    QVERIFY(slow.start());
    for (int i = 1; i <= 4; ++i) {
        FixtureRoute r = FixtureRoute::page(
            FixtureSite::pageBytes(QStringLiteral("页%1").arg(i), QStringLiteral("正文"), true));
        r.delayMs = 1500;
        slow.route(QStringLiteral("/site/p%1.html").arg(i), r);
    }
    QVERIFY(t.dir.write(QStringLiteral("Rule/慢.Rule"), FixtureSite::ruleBytes(slow)));
    QCOMPARE(runCli(on(t) << u"enqueue"_qs << u"慢"_qs).exitCode, 0);
    QProcess victim;
    victim.start(QStringLiteral(MORVANE_CLI),
                 on(t) << u"work"_qs << u"--ignore-robots"_qs << u"--per-host"_qs << u"2"_qs
                       << u"--concurrency"_qs << u"2"_qs << u"--lease-s"_qs << u"7"_qs
                       << u"--timeout-s"_qs << u"2"_qs
                       << u"--interval-ms"_qs << u"0"_qs);
    QVERIFY(victim.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(slow.requests().size(), 2, 10000);
    victim.kill(); // SIGKILL while it holds two leases
    QVERIFY(victim.waitForFinished());
    const CliRun heir = runCli(on(t) << u"work"_qs << u"--until-empty"_qs << u"--ignore-robots"_qs
                                     << u"--per-host"_qs << u"2"_qs << u"--concurrency"_qs << u"2"_qs
                                     << u"--interval-ms"_qs << u"0"_qs);
    QVERIFY2(heir.exitCode == 0, qPrintable(heir.err + heir.out));
    const CliRun list = runCli(on(t) << u"articles"_qs);
    QStringList titles = list.out.split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : titles)
        line = line.section(u'\t', 1);
    titles.sort();
    QCOMPARE(titles, (QStringList{u"页1"_qs, u"页2"_qs, u"页3"_qs, u"页4"_qs}));
}

void TestQueueCli::changedRuleNeedsReplace()
{
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("Rule/站点.Rule"), FixtureSite::ruleBytes(m_server)));
    // A shuffle without rewriting does nothing: said on standard error, the pages still queued.
    CliRun first = runCli({u"--home"_qs, dir.path(), u"enqueue"_qs, u"站点"_qs, u"--shuffle"_qs, u"sentence"_qs});
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.err.contains(QStringLiteral("--shuffle 只在同时给出 --wyc 时起作用")), qPrintable(first.err));
    // The same rule with rewriting: its open pages would change, so it is refused and says what.
    CliRun r = runCli({u"--home"_qs, dir.path(), u"enqueue"_qs, u"站点"_qs, u"--wyc"_qs});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("伪原创 否→是")) && r.err.contains(QStringLiteral("--replace")),
             qPrintable(r.err));
    r = runCli({u"--home"_qs, dir.path(), u"enqueue"_qs, u"站点"_qs, u"--wyc"_qs, u"--replace"_qs});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("站点：0 页已加入，4 页已在队列中\n"));
    // --retry-failed and --again are told apart in the help.
    r = runCli({u"enqueue"_qs, u"--help"_qs});
    QVERIFY2(r.out.contains(QStringLiteral("--retry-failed")) && r.out.contains(QStringLiteral("其文章会再存一份")),
             qPrintable(r.out));
}

void TestQueueCli::workRefusesWithoutDictionary()
{
    // A worker on a machine without the dictionary refuses rules that ask for rewriting,
    // rather than storing their articles unrewritten.
    TempProgramDir dir;
    QVERIFY(dir.remove(QStringLiteral("data/dict.dict")));
    QVERIFY(dir.write(QStringLiteral("Rule/站点.Rule"), FixtureSite::ruleBytes(m_server)));
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"enqueue"_qs, u"站点"_qs, u"--wyc"_qs}).exitCode, 0);
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"work"_qs, u"--until-empty"_qs});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("data/dict.dict")) && r.err.contains(QStringLiteral("init")),
             qPrintable(r.err));
    QCOMPARE(titlesIn(dir.path()).size(), 0);
}

void TestQueueCli::queueWithoutStore()
{
    TempProgramDir dir;
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"queue"_qs});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("规则\t排队\t等待重试\t进行中\t完成\t失败\t跳过\t共计\n"));
    QVERIFY2(r.err.contains(QStringLiteral("还没有文章库")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(dir.file(QStringLiteral("data/Article.db"))));
}

QTEST_GUILESS_MAIN(TestQueueCli)
#include "tst_queue_cli.moc"
