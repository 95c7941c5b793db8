// The article store: saving, the unique save, listing, reading, rewriting, deleting, failures
// that must leave the store usable, the title search, the backup before clearing, and the
// read-only mode that changes nothing on disk.
#include "articles/article_store.h"
#include "temp_program_dir.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// A store written without this program's set-up: rollback journal, no title index.
void writePlainStore(const QString &path, const QStringList &titles)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE 文章列表 (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "标题 TEXT, 内容 TEXT)")));
        for (const QString &title : titles) {
            q.prepare(QStringLiteral("INSERT INTO 文章列表 (标题, 内容) VALUES (?, ?)"));
            q.addBindValue(title);
            q.addBindValue(QString(title + QStringLiteral("的内容")));
            QVERIFY(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
}

QStringList titlesIn(const QString &path)
{
    QStringList titles;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT 标题, 内容 FROM 文章列表 ORDER BY ID"), db);
            while (q.next())
                titles << q.value(0).toString() + u'|' + q.value(1).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    return titles;
}

} // namespace

class TestArticleStore : public QObject
{
    Q_OBJECT
private slots:
    void saveTwiceStoresTwoRows();
    void valuesStoredUnchanged_data();
    void valuesStoredUnchanged();
    void uniqueSaveIgnoresLatinCase();
    void readRewriteDelete();
    void newestFirstAndCount();
    void idText();
    void folderMadeOnFirstUseOrReported();
    void junkFileFails();
    void failureLeavesNothingBehind();
    void replacedFileIsFollowed();
    void titleSearch_data();
    void titleSearch();
    void titleSearchFollowsChanges();
    void titleIndexBuiltForOlderStore();
    void clearAllWritesBackupFirst();
    void failedBackupDeletesNothing();
    void readOnlyChangesNothing();
    void readOnlyMissingStoreIsEmpty();
    void dataVersionSeesOtherWriters();
};

void TestArticleStore::saveTwiceStoresTwoRows()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral("一")));
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral("二")));
    bool ok = false;
    const auto rows = store.list(&ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.at(0).first != rows.at(1).first);
    QVERIFY(rows.at(0).first < rows.at(1).first); // insertion order
    QCOMPARE(rows.at(1).second, QStringLiteral("同题"));
    QVERIFY(QFile::exists(dir.file(QStringLiteral("data/Article.db"))));
}

void TestArticleStore::valuesStoredUnchanged_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::newRow("quotes") << "It's \"quoted\"" << "'; DROP TABLE 文章列表; --";
    QTest::newRow("nul characters") << QString(u"a\0b"_qs) << QString(u"x\0\0y"_qs);
    QTest::newRow("empty content") << "title" << "";
    QTest::newRow("emoji and crlf") << "😀 标题" << "第一段\r\n第二段";
    QTest::newRow("1 MB") << QString(1000, u'题') << QString(1024 * 1024, u'文');
}

void TestArticleStore::valuesStoredUnchanged()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(title, content));
    const auto rows = store.list();
    QCOMPARE(rows.size(), 1);
    const std::optional<Article> a = store.read(rows.first().first);
    QVERIFY(a);
    QCOMPARE(a->title, title);
    QCOMPARE(a->content, content);
    QVERIFY(!a->content.isNull());
}

void TestArticleStore::uniqueSaveIgnoresLatinCase()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    using R = ArticleStore::UniqueResult;
    QCOMPARE(store.SaveUniqueArticle(QStringLiteral("Hello 'World'"), QStringLiteral("a")), R::Stored);
    QCOMPARE(store.SaveUniqueArticle(QStringLiteral("HELLO 'world'"), QStringLiteral("b")),
             R::Duplicate);
    QCOMPARE(store.SaveUniqueArticle(QStringLiteral("Hello 'World' 2"), QStringLiteral("c")),
             R::Stored);
    QCOMPARE(store.SaveUniqueArticle(QStringLiteral("中文标题"), QStringLiteral("d")), R::Stored);
    QCOMPARE(store.SaveUniqueArticle(QStringLiteral("中文标题"), QStringLiteral("e")), R::Duplicate);
    QCOMPARE(store.count(), 3);
}

void TestArticleStore::readRewriteDelete()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("a"), QStringLiteral("1")));
    QVERIFY(store.SaveArticle(QStringLiteral("b"), QStringLiteral("2")));
    const auto rows = store.list();
    const qint64 first = rows.at(0).first;
    QVERIFY(store.rewrite(first, QStringLiteral("a2"), QStringLiteral("1b")));
    QCOMPARE(store.read(first)->title, QStringLiteral("a2"));
    QCOMPARE(store.read(first)->content, QStringLiteral("1b"));
    QVERIFY(store.remove(first));
    QVERIFY(!store.read(first));
    QVERIFY(store.remove(first)); // already gone: nothing to do, no failure
    QVERIFY(!store.rewrite(first, QStringLiteral("x"), QStringLiteral("y")));
    QCOMPARE(store.count(), 1);
    QVERIFY(store.removeAll());
    QCOMPARE(store.count(), 0);
    QVERIFY(store.list().isEmpty());
}

void TestArticleStore::newestFirstAndCount()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    for (int i = 0; i < 5; ++i)
        QVERIFY(store.SaveArticle(QString::number(i), QStringLiteral("c")));
    const QList<qint64> ids = store.idsNewestFirst();
    QCOMPARE(ids.size(), 5);
    QCOMPARE(store.read(ids.first())->title, QStringLiteral("4"));
    QCOMPARE(store.read(ids.last())->title, QStringLiteral("0"));
    QCOMPARE(store.count(), 5);
}

void TestArticleStore::idText()
{
    QCOMPARE(ArticleStore::idText(12), QStringLiteral(" 12"));
    QCOMPARE(ArticleStore::idText(0), QStringLiteral(" 0"));
    QCOMPARE(ArticleStore::idText(-3), QStringLiteral("-3"));
}

void TestArticleStore::folderMadeOnFirstUseOrReported()
{
    // A new program directory: data/ is made on first use, owner-writable.
    TempProgramDir fresh(TempProgramDir::Empty);
    ArticleStore made(fresh.path());
    QVERIFY2(made.SaveArticle(QStringLiteral("t"), QStringLiteral("c")),
             qPrintable(made.errorText()));
    QVERIFY(!made.unavailable());
    QCOMPARE(made.count(), 1);
    QVERIFY(QFileInfo(fresh.file(QStringLiteral("data"))).isDir());
    QVERIFY(QFile::permissions(fresh.file(QStringLiteral("data")))
            & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // A file where the folder should be: the folder cannot be made, and the store says so in
    // Chinese with the reason, as a failure of the store as a whole.
    TempProgramDir dir(TempProgramDir::Empty);
    QVERIFY(dir.write(QStringLiteral("data"), "not a folder"));
    ArticleStore store(dir.path());
    QVERIFY(!store.SaveArticle(QStringLiteral("t"), QStringLiteral("c")));
    QVERIFY(store.unavailable());
    QCOMPARE(store.errorText(), QStringLiteral("无法创建文件夹“") + dir.file(QStringLiteral("data"))
                                    + QStringLiteral("”：已有同名的文件"));
    bool ok = true;
    QVERIFY(store.list(&ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(store.count(), -1);
    QCOMPARE(store.SaveUniqueArticle(QStringLiteral("t"), QStringLiteral("c")),
             ArticleStore::UniqueResult::Failed);
    QVERIFY(QFileInfo(dir.file(QStringLiteral("data"))).isFile());
}

void TestArticleStore::junkFileFails()
{
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("data/Article.db"), QByteArray(4096, 'j')));
    ArticleStore store(dir.path());
    QVERIFY(!store.SaveArticle(QStringLiteral("t"), QStringLiteral("c")));
    QVERIFY(!store.errorText().isEmpty());
    QCOMPARE(dir.read(QStringLiteral("data/Article.db")), QByteArray(4096, 'j'));
}

void TestArticleStore::failureLeavesNothingBehind()
{
    // After a failed operation the next one works normally: no connection or transaction is left.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("kept"), QStringLiteral("c")));
    QVERIFY(QFile::rename(dir.file(QStringLiteral("data")), dir.file(QStringLiteral("moved"))));
    QVERIFY(dir.write(QStringLiteral("data"), "a file where the folder was"));
    QVERIFY(!store.SaveArticle(QStringLiteral("lost"), QStringLiteral("c")));
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList()); // given up after the failure
    QVERIFY(dir.remove(QStringLiteral("data")));
    QVERIFY(QFile::rename(dir.file(QStringLiteral("moved")), dir.file(QStringLiteral("data"))));
    QVERIFY(store.SaveArticle(QStringLiteral("after"), QStringLiteral("c")));
    const auto rows = store.list();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).second, QStringLiteral("kept"));
    QCOMPARE(rows.at(1).second, QStringLiteral("after"));
}

void TestArticleStore::replacedFileIsFollowed()
{
    // A store object that keeps its connection notices that the file was replaced.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("old file"), QStringLiteral("c")));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(store.path() + QString::fromLatin1(suffix));
    QVERIFY(store.SaveArticle(QStringLiteral("new file"), QStringLiteral("c")));
    QCOMPARE(ArticleStore(dir.path()).list().size(), 1);
    QCOMPARE(ArticleStore(dir.path()).list().first().second, QStringLiteral("new file"));
}

void TestArticleStore::titleSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("empty: all") << "" << QStringList{u"第一篇新闻报道"_qs, u"体育新闻"_qs, u"Hello World"_qs,
                                                    u"天气预报"_qs, u"say \"hi\" OR not"_qs};
    QTest::newRow("two characters") << "新闻" << QStringList{u"第一篇新闻报道"_qs, u"体育新闻"_qs};
    QTest::newRow("one character") << "报" << QStringList{u"第一篇新闻报道"_qs, u"天气预报"_qs};
    QTest::newRow("three characters") << "新闻报" << QStringList{u"第一篇新闻报道"_qs};
    QTest::newRow("whole title") << "天气预报" << QStringList{u"天气预报"_qs};
    QTest::newRow("latin case") << "hello WORLD" << QStringList{u"Hello World"_qs};
    QTest::newRow("short latin case") << "HE" << QStringList{u"Hello World"_qs};
    QTest::newRow("quotes and operators are text") << "\"hi\" OR" << QStringList{u"say \"hi\" OR not"_qs};
    QTest::newRow("no match") << "不存在的" << QStringList{};
    QTest::newRow("percent is no wildcard") << "%" << QStringList{};
}

void TestArticleStore::titleSearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    TempProgramDir dir;
    ArticleStore store(dir.path());
    for (const QString &t : {u"第一篇新闻报道"_qs, u"体育新闻"_qs, u"Hello World"_qs, u"天气预报"_qs,
                             u"say \"hi\" OR not"_qs})
        QVERIFY(store.SaveArticle(t, QStringLiteral("c")));
    bool ok = false;
    const QList<qint64> ids = store.idsMatching(text, 0, &ok);
    QVERIFY2(ok, qPrintable(store.errorText()));
    QStringList titles;
    for (const qint64 id : ids)
        titles << store.read(id)->title;
    QCOMPARE(titles, found);
}

void TestArticleStore::titleSearchFollowsChanges()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("旧的标题文字"), QStringLiteral("c")));
    QVERIFY(store.SaveUniqueArticle(QStringLiteral("另一个标题文字"), QStringLiteral("c"))
            == ArticleStore::UniqueResult::Stored);
    const qint64 first = store.list().first().first;
    QCOMPARE(store.idsMatching(QStringLiteral("标题文字")).size(), 2);
    QVERIFY(store.rewrite(first, QStringLiteral("新的名称"), QStringLiteral("c")));
    QCOMPARE(store.idsMatching(QStringLiteral("旧的标题")), QList<qint64>{});
    QCOMPARE(store.idsMatching(QStringLiteral("新的名称")), QList<qint64>{first});
    // Only ids above the one given.
    QCOMPARE(store.idsMatching(QStringLiteral("标题文字"), first).size(), 1);
    QVERIFY(store.remove(first));
    QCOMPARE(store.idsMatching(QStringLiteral("新的名称")), QList<qint64>{});
    QVERIFY(store.removeAll());
    QCOMPARE(store.idsMatching(QStringLiteral("标题文字")), QList<qint64>{});
    QVERIFY(store.SaveArticle(QStringLiteral("清空后的标题文字"), QStringLiteral("c")));
    QCOMPARE(store.idsMatching(QStringLiteral("标题文字")).size(), 1);
}

void TestArticleStore::titleIndexBuiltForOlderStore()
{
    // A store written before the title index existed is searchable at its first use.
    TempProgramDir dir;
    writePlainStore(dir.file(QStringLiteral("data/Article.db")),
                    {u"旧库里的新闻标题"_qs, u"别的"_qs});
    ArticleStore store(dir.path());
    QCOMPARE(store.idsMatching(QStringLiteral("的新闻标")).size(), 1);
    QVERIFY(store.SaveArticle(QStringLiteral("后来的新闻标题"), QStringLiteral("c")));
    QCOMPARE(store.idsMatching(QStringLiteral("新闻标题")).size(), 2);
}

void TestArticleStore::clearAllWritesBackupFirst()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    const QString folder = dir.file(QStringLiteral("data/backup"));
    QStringList expected;
    QStringList backups;
    for (int round = 0; round < 4; ++round) {
        const QString title = QStringLiteral("第%1轮").arg(round);
        QVERIFY(store.SaveArticle(title, QStringLiteral("正文\u00a0\r%1").arg(round)));
        QVERIFY(store.SaveArticle(title + u'b', QString()));
        const std::optional<QString> backup = store.removeAllWithBackup(folder, 3);
        QVERIFY2(backup, qPrintable(store.errorText()));
        QCOMPARE(QFileInfo(*backup).absolutePath(), QFileInfo(folder).absoluteFilePath());
        QCOMPARE(store.count(), 0);
        // The copy holds exactly what was deleted, byte for byte.
        QCOMPARE(titlesIn(*backup),
                 (QStringList{title + QStringLiteral("|正文\u00a0\r%1").arg(round), title + u"b|"_qs}));
        backups << *backup;
    }
    // Only the newest three copies are kept.
    QStringList kept = QDir(folder).entryList({u"Article-*.db"_qs}, QDir::Files, QDir::Name);
    QCOMPARE(kept.size(), 3);
    QVERIFY(!QFile::exists(backups.first()));
    QVERIFY(QFile::exists(backups.last()));
    QVERIFY(store.SaveArticle(QStringLiteral("之后"), QStringLiteral("c")));
    QCOMPARE(store.count(), 1);
}

void TestArticleStore::failedBackupDeletesNothing()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("留下"), QStringLiteral("c")));
    QVERIFY(dir.write(QStringLiteral("data/backup"), "a file, not a folder"));
    QVERIFY(!store.removeAllWithBackup(dir.file(QStringLiteral("data/backup")), 5));
    QVERIFY(!store.errorText().isEmpty());
    QCOMPARE(store.count(), 1);
    QVERIFY(store.SaveArticle(QStringLiteral("再存"), QStringLiteral("c")));
    QCOMPARE(store.count(), 2);
}

void TestArticleStore::readOnlyChangesNothing()
{
    TempProgramDir dir;
    const QString path = dir.file(QStringLiteral("data/Article.db"));
    writePlainStore(path, {u"一"_qs, u"二"_qs});
    const QByteArray before = dir.read(QStringLiteral("data/Article.db"));
    {
        ArticleStore store(dir.path(), ArticleStore::Mode::ReadOnly);
        bool ok = false;
        const auto rows = store.list(&ok);
        QVERIFY2(ok, qPrintable(store.errorText()));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(store.read(rows.at(1).first)->content, QStringLiteral("二的内容"));
        QCOMPARE(store.idsNewestFirst().size(), 2);
        QCOMPARE(store.count(), 2);
        QCOMPARE(store.idsMatching(QStringLiteral("二")).size(), 1);
        int seen = 0;
        QVERIFY(store.forEachNewestFirst([&](const Article &) { return ++seen < 5; }));
        QCOMPARE(seen, 2);
        // Writes are refused, not half done.
        QVERIFY(!store.SaveArticle(QStringLiteral("三"), QStringLiteral("c")));
        QVERIFY(!store.errorText().isEmpty());
    }
    // No journal mode set, no index built, no file beside it.
    QCOMPARE(dir.read(QStringLiteral("data/Article.db")), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));

    // A store another connection is writing in WAL mode is read with its latest articles.
    TempProgramDir live;
    ArticleStore writer(live.path());
    QVERIFY(writer.SaveArticle(QStringLiteral("甲"), QStringLiteral("c")));
    ArticleStore reader(live.path(), ArticleStore::Mode::ReadOnly);
    QCOMPARE(reader.count(), 1);
    QVERIFY(writer.SaveArticle(QStringLiteral("乙"), QStringLiteral("c")));
    QCOMPARE(reader.count(), 2);
}

void TestArticleStore::readOnlyMissingStoreIsEmpty()
{
    TempProgramDir dir;
    ArticleStore store(dir.path(), ArticleStore::Mode::ReadOnly);
    bool ok = false;
    QVERIFY(store.list(&ok).isEmpty());
    QVERIFY(ok);
    QCOMPARE(store.count(), 0);
    QVERIFY(!QFile::exists(store.path()));
}

void TestArticleStore::dataVersionSeesOtherWriters()
{
    TempProgramDir dir;
    ArticleStore watcher(dir.path());
    ArticleStore writer(dir.path());
    const std::optional<qint64> first = watcher.dataVersion();
    QVERIFY(first);
    QCOMPARE(watcher.dataVersion(), first);
    QVERIFY(writer.SaveArticle(QStringLiteral("新"), QStringLiteral("c")));
    const std::optional<qint64> second = watcher.dataVersion();
    QVERIFY(second && *second != *first);
    QCOMPARE(watcher.dataVersion(), second);
}

QTEST_GUILESS_MAIN(TestArticleStore)
#include "tst_article_store.moc"
