// morvane-cli's article commands as a user runs them: the export's summary and its lists on
// standard error, failures told apart from skips, and read-only commands that leave the store
// exactly as they found it.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "common/codec.h"
#include "temp_program_dir.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestArticleCli : public QObject
{
    Q_OBJECT
private slots:
    void exportSummary();
    void exportFailuresApartFromSkips();
    void readOnlyCommandsChangeNothing_data();
    void readOnlyCommandsChangeNothing();
};

void TestArticleCli::exportSummary()
{
    // Every article gets a file of its own (same titles and titles cut to the same length take
    // numbers), "/" is replaced, and "overwritten" counts the user's files replaced, exactly.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral("旧")));
    QVERIFY(store.SaveArticle(QStringLiteral("坏\x1b[31m标题"), QStringLiteral("x")));
    for (int i = 0; i < 5; ++i)
        QVERIFY(store.SaveArticle(QString(91 + i, u'长'), QString::number(i)));
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral("新")));
    QVERIFY(store.SaveArticle(QStringLiteral("2012/04 股市"), QStringLiteral("x")));
    QTemporaryDir base;
    const QString target = base.filePath(QStringLiteral("导出/今天"));
    QVERIFY(QDir().mkpath(target));
    // What a killed export left behind goes; a file the user put there under an article's name
    // is replaced and counted.
    QFile leftover(QDir(target).filePath(QStringLiteral(".morvane-k3j2.tmp")));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QFile mine(QDir(target).filePath(QStringLiteral("同题.txt")));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    CliRun r = runCli({u"--home"_qs, dir.path(), u"export"_qs, target});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("written 8, overwritten 1, skipped 1, failed 0\n"));
    QCOMPARE(r.err, QStringLiteral("跳过：坏\\x1b[31m标题\n"));
    QDir folder(target);
    QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QStringList expected{QString(83, u'长') + u".txt"_qs, u"同题.txt"_qs, u"同题(2).txt"_qs,
                         u"2012_04 股市.txt"_qs};
    for (int n = 2; n <= 5; ++n)
        expected << QString(82, u'长') + u"(%1).txt"_qs.arg(n);
    expected.sort();
    QCOMPARE(files, expected);
    QFile same(folder.filePath(QStringLiteral("同题.txt")));
    QVERIFY(same.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll(), Codec::encodeAnsi(u"\"新\"\r\n"_qs));
    QFile older(folder.filePath(QStringLiteral("同题(2).txt")));
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), Codec::encodeAnsi(u"\"旧\"\r\n"_qs));

    // The same export again replaces its own earlier files: all of them counted.
    r = runCli({u"--home"_qs, dir.path(), u"export"_qs, target});
    QCOMPARE(r.out, QStringLiteral("written 8, overwritten 8, skipped 1, failed 0\n"));

    // A folder that does not exist yet is created.
    const QString fresh = base.filePath(QStringLiteral("新建/子目录"));
    r = runCli({u"--home"_qs, dir.path(), u"export"_qs, fresh});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("written 8, overwritten 0, skipped 1, failed 0\n"));
    QCOMPARE(QDir(fresh).entryList(QDir::Files).size(), 8);
}

void TestArticleCli::exportFailuresApartFromSkips()
{
    // A file that cannot be written (a folder in its place) is a failure with its reason in
    // Chinese, and the command ends with 1 after exporting the rest.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("占位"), QStringLiteral("x")));
    QVERIFY(store.SaveArticle(QStringLiteral("好的"), QStringLiteral("y")));
    QVERIFY(store.SaveArticle(QStringLiteral("控\x01制"), QStringLiteral("z")));
    QTemporaryDir target;
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("占位.txt")));
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"export"_qs, target.path()});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("written 1, overwritten 0, skipped 1, failed 1\n"));
    QCOMPARE(r.err, QStringLiteral("跳过：控\\x01制\n失败：占位 (已有同名文件夹)\n"));
    QVERIFY(QFileInfo::exists(target.filePath(QStringLiteral("好的.txt"))));
}

void TestArticleCli::readOnlyCommandsChangeNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::newRow("articles") << QStringList{u"articles"_qs} << "1\t一\n2\t二\n";
    QTest::newRow("article") << QStringList{u"article"_qs, u"2"_qs} << "二\n二的内容\n";
    QTest::newRow("export") << QStringList{u"export"_qs} << "written 2, overwritten 0, skipped 0, failed 0\n";
}

void TestArticleCli::readOnlyCommandsChangeNothing()
{
    // A store in rollback-journal mode, as another tool or an older copy leaves it: reading it
    // sets up no write-ahead log, builds no index and leaves every byte as it was.
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    TempProgramDir dir;
    const QString path = dir.file(QStringLiteral("data/Article.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE 文章列表 (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "标题 TEXT, 内容 TEXT)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO 文章列表 (标题, 内容) VALUES ('一', '一的内容'), "
                                      "('二', '二的内容')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    const QByteArray before = dir.read(QStringLiteral("data/Article.db"));
    QTemporaryDir target;
    if (args.first() == u"export")
        args << target.path();
    const CliRun r = runCli(QStringList{u"--home"_qs, dir.path()} + args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(dir.read(QStringLiteral("data/Article.db")), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));

    // A program directory without a store: nothing to read, and no store is made.
    TempProgramDir empty;
    QCOMPARE(runCli({u"--home"_qs, empty.path(), u"articles"_qs}).exitCode, 0);
    QVERIFY(!QFile::exists(empty.file(QStringLiteral("data/Article.db"))));
}

QTEST_GUILESS_MAIN(TestArticleCli)
#include "tst_article_cli.moc"
