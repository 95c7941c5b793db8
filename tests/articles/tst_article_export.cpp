// Export file names and bytes, writing files, what one export counts, and the lazily read,
// searchable article list.
#include "articles/article_export.h"
#include "articles/article_list_model.h"
#include "articles/article_store.h"
#include "common/codec.h"
#include "temp_program_dir.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

class TestArticleExport : public QObject
{
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void fileBytes();
    void writeReplacesAndFails();
    void sessionCounts();
    void fullDiskGivesTheReason();
    void staleTemporariesRemoved();
    void visibleTitle();
    void listModelReadsLazily();
    void listModelSurvivesStoreChanges();
    void listModelFiltersAndFollows();
};

void TestArticleExport::fileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name"); // empty: no file
    QTest::newRow("plain") << "  新闻标题 " << "新闻标题.txt";
    QTest::newRow("empty") << "" << ".txt";
    QTest::newRow("null") << QString() << ".txt";
    QTest::newRow("emoji and quotes'") << "标题😀'x'" << "标题😀'x'.txt";
    // 83 characters of three bytes and ".txt" are 253 bytes; an 84th would pass 255.
    QTest::newRow("300 chinese characters") << QString(300, u'长') << QString(QString(83, u'长') + u".txt"_qs);
    QTest::newRow("83 chinese characters") << QString(83, u'长') << QString(QString(83, u'长') + u".txt"_qs);
    QTest::newRow("300 latin letters") << QString(300, u'a') << QString(QString(251, u'a') + u".txt"_qs);
    // An emoji (four bytes) that would not fit whole is left out, not cut.
    QTest::newRow("emoji at the edge") << QString(QString(82, u'长') + u"😀😀"_qs)
                                       << QString(QString(82, u'长') + u"😀.txt"_qs);
    QTest::newRow("accent kept with its letter")
        << QString(QString(250, u'a') + u"e\u0301e\u0301"_qs) << QString(QString(250, u'a') + u".txt"_qs);
    QTest::newRow("C1 control") << "a\u0085b" << "";
    QTest::newRow("escape") << "a\x1b[31mb" << "";
    QTest::newRow("bidi override") << "txt.\u202Eexe" << "";
    QTest::newRow("bidi isolate") << "a\u2066b" << "";
    QTest::newRow("lone surrogate") << QString(u"a"_qs + QChar(0xD800) + u"b"_qs) << "";
    // Characters a file name cannot hold are replaced; the article is still exported.
    QTest::newRow("slash") << "2012/04 股市" << "2012_04 股市.txt";
    QTest::newRow("backslash") << "a\\b" << "a_b.txt";
    QTest::newRow("question") << "为什么?" << "为什么_.txt";
    QTest::newRow("double quote") << "say \"hi\"" << "say _hi_.txt";
    QTest::newRow("colon star pipe") << "a:b*c|d<e>" << "a_b_c_d_e_.txt";
    QTest::newRow("newline") << "two\nlines" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("dot dot") << " .. " << "";
    QTest::newRow("three dots") << "..." << "....txt";
}

void TestArticleExport::fileName()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(ArticleExport::fileName(title).value_or(QString()), name);
}

void TestArticleExport::fileBytes()
{
    QCOMPARE(ArticleExport::fileBytes(QStringLiteral("  <p>他说\"好\"</p>\r\n ")),
             Codec::encodeAnsi(u"\"<p>他说\"好\"</p>\r\n\"\r\n"_qs));
    QCOMPARE(ArticleExport::fileBytes(QString()), QByteArray("\"\"\r\n"));
}

void TestArticleExport::writeReplacesAndFails()
{
    TempProgramDir dir(TempProgramDir::Empty);
    using R = ArticleExport::Result;
    QCOMPARE(ArticleExport::write(dir.path(), QStringLiteral("同名"), QStringLiteral("新")), R::Written);
    QCOMPARE(ArticleExport::write(dir.path(), QStringLiteral("同名"), QStringLiteral("旧")), R::Written);
    QCOMPARE(dir.read(QStringLiteral("同名.txt")), Codec::encodeAnsi(u"\"旧\"\r\n"_qs));
    QCOMPARE(ArticleExport::write(dir.path(), QStringLiteral("../逃出"), QStringLiteral("x")), R::Written);
    QVERIFY(!QFile::exists(dir.file(QStringLiteral("../逃出.txt"))));
    QVERIFY(QFile::exists(dir.file(QStringLiteral(".._逃出.txt"))));
    QString error;
    QCOMPARE(ArticleExport::write(dir.file(QStringLiteral("missing")), QStringLiteral("t"),
                                  QStringLiteral("x"), &error),
             R::Failed);
    QVERIFY(!error.isEmpty());
    // A name longer than a file name may be is shortened.
    QString name;
    QCOMPARE(ArticleExport::write(dir.path(), QString(300, u'长'), QStringLiteral("x"), &error, &name),
             R::Written);
    QCOMPARE(name, QString(QString(83, u'长') + u".txt"_qs));
    QCOMPARE(dir.read(name), Codec::encodeAnsi(u"\"x\"\r\n"_qs));
    QCOMPARE(ArticleExport::write(dir.path(), QStringLiteral("大"), QString(3 * 1024 * 1024, u'文')),
             R::Written);
    QCOMPARE(QFileInfo(dir.file(QStringLiteral("大.txt"))).size(), 3 * 2 * 1024 * 1024 + 4);
}

void TestArticleExport::sessionCounts()
{
    TempProgramDir dir(TempProgramDir::Empty);
    using R = ArticleExport::Result;
    QVERIFY(dir.write(QStringLiteral("别的.txt"), "the user's own file"));
    ArticleExport::Session session(dir.path());
    QCOMPARE(session.add(QStringLiteral("同题"), QStringLiteral("新")), R::Written);
    QCOMPARE(session.add(QStringLiteral("a/b"), QStringLiteral("x")), R::Written);
    QCOMPARE(session.add(QStringLiteral(" 同题 "), QStringLiteral("旧")), R::Written);
    QCOMPARE(session.lastName(), QStringLiteral("同题(2).txt"));
    QCOMPARE(session.add(QStringLiteral("同题(2)"), QStringLiteral("巧")), R::Written);
    QCOMPARE(session.lastName(), QStringLiteral("同题(2)(2).txt"));
    QCOMPARE(session.add(QStringLiteral("别的"), QStringLiteral("x")), R::Written);
    // Titles cut to the same length still get files of their own, numbered within the limit.
    QCOMPARE(session.add(QString(300, u'长'), QStringLiteral("一")), R::Written);
    QCOMPARE(session.add(QString(299, u'长'), QStringLiteral("二")), R::Written);
    QCOMPARE(session.lastName(), QString(QString(82, u'长') + u"(2).txt"_qs));
    QCOMPARE(session.add(QStringLiteral("x\u202Ey"), QStringLiteral("x")), R::Skipped);
    QCOMPARE(session.written(), 7);
    QCOMPARE(session.overwritten(), 1); // 别的.txt, which was there before
    QCOMPARE(session.skipped(), (QStringList{u"x\u202Ey"_qs}));
    QVERIFY(session.failed().isEmpty());
    QCOMPARE(dir.read(QStringLiteral("同题.txt")), Codec::encodeAnsi(u"\"新\"\r\n"_qs));
    QCOMPARE(dir.read(QStringLiteral("同题(2).txt")), Codec::encodeAnsi(u"\"旧\"\r\n"_qs));
    QCOMPARE(dir.read(QString(QString(83, u'长') + u".txt"_qs)), Codec::encodeAnsi(u"\"一\"\r\n"_qs));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 7);

    // A folder that cannot be written: failures, counted apart from skips, with the reason.
    ArticleExport::Session missing(dir.file(QStringLiteral("missing")));
    QCOMPARE(missing.add(QStringLiteral("t"), QStringLiteral("x")), R::Failed);
    QCOMPARE(missing.add(QStringLiteral("a\x01b"), QStringLiteral("x")), R::Skipped);
    QCOMPARE(missing.failed().size(), 1);
    QCOMPARE(missing.failed().first().title, QStringLiteral("t"));
    QCOMPARE(missing.failed().first().reason, QStringLiteral("目录不存在"));
    QCOMPARE(missing.skipped().size(), 1);
    QCOMPARE(missing.written(), 0);

    // createFolder makes the missing levels, and says why when it cannot.
    QString error;
    QVERIFY(ArticleExport::createFolder(dir.file(QStringLiteral("missing/a/b")), &error));
    QVERIFY(QFileInfo(dir.file(QStringLiteral("missing/a/b"))).isDir());
    QVERIFY(!ArticleExport::createFolder(dir.file(QStringLiteral("同题.txt/sub")), &error));
    QCOMPARE(error, QStringLiteral("路径中有一段是文件而不是文件夹"));
}

void TestArticleExport::fullDiskGivesTheReason()
{
    // A file size limit fails the write part way, as a full disk does; the reason is the
    // system's, the earlier file of that name stays whole and no temporary file is left.
    TempProgramDir dir(TempProgramDir::Empty);
    using R = ArticleExport::Result;
    QCOMPARE(ArticleExport::write(dir.path(), QStringLiteral("大"), QStringLiteral("旧的")), R::Written);
    const QByteArray before = dir.read(QStringLiteral("大.txt"));
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    ArticleExport::Session session(dir.path());
    const R result = session.add(QStringLiteral("大"), QString(1024 * 1024, u'文'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(result, R::Failed);
    QCOMPARE(session.failed().size(), 1);
    QCOMPARE(session.failed().first().reason, QStringLiteral("文件太大"));
    QVERIFY(session.skipped().isEmpty());
    QCOMPARE(dir.read(QStringLiteral("大.txt")), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"大.txt"_qs});
}

void TestArticleExport::staleTemporariesRemoved()
{
    TempProgramDir dir(TempProgramDir::Empty);
    // A process that has ended: its temporary file is a leftover.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted());
    const QString deadPid = QString::number(ended.processId());
    QVERIFY(ended.waitForFinished());
    const QString ownPid = QString::number(::getpid());
    const QStringList leftovers = {u".morvane-k3j2.tmp"_qs, u".morvane-"_qs + deadPid + u"-x1.tmp"_qs};
    const QStringList kept = {u".morvane-"_qs + ownPid + u"-y2.tmp"_qs, u"notes.tmp"_qs,
                              u".morvane-not-ours.txt"_qs, u"文章.txt"_qs};
    for (const QString &name : leftovers + kept)
        QVERIFY(dir.write(name, "x"));
    ArticleExport::Session session(dir.path());
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected = kept;
    expected.sort();
    QCOMPARE(left, expected);
}

void TestArticleExport::visibleTitle()
{
    QCOMPARE(ArticleExport::visibleTitle(u"a\nb\tc\x1b[0m\u202E\u0085标题"_qs),
             QStringLiteral("a\\nb\\tc\\x1b[0m\\u202e\\x85标题"));
}

void TestArticleExport::listModelReadsLazily()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    const int n = ArticleListModel::PageSize * 2 + 10;
    for (int i = 0; i < n; ++i)
        QVERIFY(store.SaveArticle(QStringLiteral("标题%1").arg(i), QStringLiteral("c")));
    ArticleListModel model(dir.path());
    QVERIFY(model.reload());
    QCOMPARE(model.rowCount(), n);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ID"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("标题"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), ArticleStore::idText(store.list().first().first));
    QCOMPARE(model.data(model.index(n - 1, 1)).toString(), QStringLiteral("标题%1").arg(n - 1));
    QCOMPARE(model.data(model.index(ArticleListModel::PageSize, 1)).toString(),
             QStringLiteral("标题%1").arg(ArticleListModel::PageSize));
}

void TestArticleExport::listModelSurvivesStoreChanges()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("一"), QStringLiteral("c")));
    QVERIFY(store.SaveArticle(QStringLiteral("二"), QStringLiteral("c")));
    ArticleListModel model(dir.path());
    QVERIFY(model.reload());
    // Rows deleted by another window show no title until the next load; nothing breaks.
    QVERIFY(store.remove(model.idAt(0)));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString());
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("二"));
    // The store replaced by a file that is no database: the list ends empty and says why.
    QVERIFY(QFile::remove(store.path()));
    QFile::remove(store.path() + QStringLiteral("-wal"));
    QFile::remove(store.path() + QStringLiteral("-shm"));
    QVERIFY(dir.write(QStringLiteral("data/Article.db"), QByteArray(1024, 'x')));
    QVERIFY(!model.reload());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.errorText().isEmpty());
}

void TestArticleExport::listModelFiltersAndFollows()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    const int n = ArticleListModel::PageSize * 2 + 10;
    for (int i = 0; i < n; ++i)
        QVERIFY(store.SaveArticle(i % 2 ? QStringLiteral("体育%1").arg(i) : QStringLiteral("新闻稿%1").arg(i),
                                  QStringLiteral("c")));
    ArticleListModel model(dir.path());
    QVERIFY(model.reload());
    QCOMPARE(model.totalCount(), n);
    QVERIFY(!model.refresh()); // nothing changed

    // Matches far apart in the store read their titles by page like the whole list does.
    QVERIFY(model.setFilter(QStringLiteral("新闻稿")));
    QCOMPARE(model.rowCount(), (n + 1) / 2);
    QCOMPARE(model.totalCount(), n);
    QCOMPARE(model.data(model.index(model.rowCount() - 1, 1)).toString(),
             QStringLiteral("新闻稿%1").arg(n - 2));
    QCOMPARE(model.data(model.index(ArticleListModel::PageSize, 1)).toString(),
             QStringLiteral("新闻稿%1").arg(2 * ArticleListModel::PageSize));

    // Articles stored by another connection appear; only those the filter takes.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ArticleStore other(dir.path());
    QVERIFY(other.SaveArticle(QStringLiteral("新闻稿后来"), QStringLiteral("c")));
    QVERIFY(other.SaveArticle(QStringLiteral("体育后来"), QStringLiteral("c")));
    QVERIFY(model.refresh());
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(reset.size(), 0); // appended, not reloaded
    QCOMPARE(model.rowCount(), (n + 1) / 2 + 1);
    QCOMPARE(model.totalCount(), n + 2);
    QCOMPARE(model.titleAt(model.rowCount() - 1), QStringLiteral("新闻稿后来"));
    // A delete elsewhere reloads the list.
    QVERIFY(other.remove(model.idAt(0)));
    QVERIFY(model.refresh());
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), (n + 1) / 2);
    QVERIFY(model.setFilter(QString()));
    QCOMPARE(model.rowCount(), n + 1);
    QCOMPARE(model.rowOf(model.idAt(7)), 7);
    QCOMPARE(model.rowOf(-5), -1);
}

QTEST_GUILESS_MAIN(TestArticleExport)
#include "tst_article_export.moc"
