// The article store: saving, the unique save, the batch save, listing, reading, rewriting,
// deleting, failures that must leave the store usable, the title search, the backup before
// clearing, and the read-only mode that changes nothing on disk. The cases with an "engine"
// column run on SQLite and on PostgreSQL; store URLs that cannot be used and the schema
// versions are checked too.
#include "articles/article_store.h"
#include "common/settings.h"
#include "common/store_database.h"
#include "pg_test_database.h"
#include "temp_program_dir.h"

#include <QSqlDatabase>
#include <QSqlError>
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
    void saveTwiceStoresTwoRows_data() { addEngineRows(); }
    void saveTwiceStoresTwoRows();
    void valuesStoredUnchanged_data();
    void valuesStoredUnchanged();
    void uniqueSaveIgnoresLatinCase_data() { addEngineRows(); }
    void uniqueSaveIgnoresLatinCase();
    void batchSave_data() { addEngineRows(); }
    void batchSave();
    void readRewriteDelete_data() { addEngineRows(); }
    void readRewriteDelete();
    void newestFirstAndCount_data() { addEngineRows(); }
    void newestFirstAndCount();
    void idText();
    void missingFolderFails();
    void junkFileFails();
    void failureLeavesNothingBehind();
    void replacedFileIsFollowed();
    void titleSearch_data();
    void titleSearch();
    void titleSearchFollowsChanges_data() { addEngineRows(); }
    void titleSearchFollowsChanges();
    void titleIndexBuiltForOlderStore();
    void clearAllWritesBackupFirst_data() { addEngineRows(); }
    void clearAllWritesBackupFirst();
    void failedBackupDeletesNothing_data() { addEngineRows(); }
    void failedBackupDeletesNothing();
    void readOnlyChangesNothing();
    void readOnlyMissingStoreIsEmpty_data() { addEngineRows(); }
    void readOnlyMissingStoreIsEmpty();
    void dataVersionSeesOtherWriters_data() { addEngineRows(); }
    void dataVersionSeesOtherWriters();
    void storeChoice();
    void unusableStore_data();
    void unusableStore();
    void schemaVersions_data() { addEngineRows(); }
    void schemaVersions();
};

void TestArticleStore::saveTwiceStoresTwoRows()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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
    QCOMPARE(QFile::exists(dir.file(QStringLiteral("data/Article.db"))), !t.isPostgres());
}

void TestArticleStore::valuesStoredUnchanged_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    for (const QString &engine : {u"sqlite"_qs, u"postgresql"_qs}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine;
        };
        row("quotes") << "It's \"quoted\"" << "'; DROP TABLE 文章列表; --";
        row("nul characters") << QString(u"a\0b"_qs) << QString(u"x\0\0y"_qs);
        row("empty content") << "title" << "";
        row("emoji and crlf") << "😀 标题" << "第一段\r\n第二段";
        row("backslashes and dollars") << "C:\\a\\" << "$$ $1 \\x00 ?";
        row("1 MB") << QString(1000, u'题') << QString(1024 * 1024, u'文');
    }
}

void TestArticleStore::valuesStoredUnchanged()
{
    QFETCH(QString, engine);
    QFETCH(QString, title);
    QFETCH(QString, content);
    MORVANE_TEST_STORE(t, engine);
    ArticleStore store(t.dir.path());
    QVERIFY2(store.SaveArticle(title, content), qPrintable(store.errorText()));
    const auto rows = store.list();
    QCOMPARE(rows.size(), 1);
    const std::optional<Article> a = store.read(rows.first().first);
    QVERIFY(a);
    // PostgreSQL's text cannot hold U+0000: it is stored as U+FFFD.
    if (t.isPostgres()) {
        title.replace(QChar(0), QChar(0xFFFD));
        content.replace(QChar(0), QChar(0xFFFD));
    }
    QCOMPARE(a->title, title);
    QCOMPARE(a->content, content);
    QVERIFY(!a->content.isNull());
}

void TestArticleStore::uniqueSaveIgnoresLatinCase()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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

void TestArticleStore::missingFolderFails()
{
    TempProgramDir dir(TempProgramDir::Empty); // no data folder
    ArticleStore store(dir.path());
    QVERIFY(!store.SaveArticle(QStringLiteral("t"), QStringLiteral("c")));
    QVERIFY(!store.errorText().isEmpty());
    bool ok = true;
    QVERIFY(store.list(&ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(store.count(), -1);
    QCOMPARE(store.SaveUniqueArticle(QStringLiteral("t"), QStringLiteral("c")),
             ArticleStore::UniqueResult::Failed);
    QVERIFY(!QFile::exists(dir.file(QStringLiteral("data"))));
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
    QVERIFY(!store.SaveArticle(QStringLiteral("lost"), QStringLiteral("c")));
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList()); // given up after the failure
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
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    for (const QString &engine : {u"sqlite"_qs, u"postgresql"_qs}) {
    const auto newRow = [&](const char *name) -> QTestData & {
        return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine;
    };
    newRow("empty: all") << "" << QStringList{u"第一篇新闻报道"_qs, u"体育新闻"_qs, u"Hello World"_qs,
                                                    u"天气预报"_qs, u"say \"hi\" OR not"_qs};
    newRow("two characters") << "新闻" << QStringList{u"第一篇新闻报道"_qs, u"体育新闻"_qs};
    newRow("one character") << "报" << QStringList{u"第一篇新闻报道"_qs, u"天气预报"_qs};
    newRow("three characters") << "新闻报" << QStringList{u"第一篇新闻报道"_qs};
    newRow("whole title") << "天气预报" << QStringList{u"天气预报"_qs};
    newRow("latin case") << "hello WORLD" << QStringList{u"Hello World"_qs};
    newRow("short latin case") << "HE" << QStringList{u"Hello World"_qs};
    newRow("quotes and operators are text") << "\"hi\" OR" << QStringList{u"say \"hi\" OR not"_qs};
    newRow("no match") << "不存在的" << QStringList{};
    newRow("percent is no wildcard") << "%" << QStringList{};
    newRow("underscore is no wildcard") << "_" << QStringList{};
    newRow("backslash is text") << "\\" << QStringList{};
    }
}

void TestArticleStore::titleSearch()
{
    QFETCH(QString, engine);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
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
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    ArticleStore store(t.dir.path(), ArticleStore::Mode::ReadOnly);
    bool ok = false;
    QVERIFY(store.list(&ok).isEmpty());
    QVERIFY2(ok, qPrintable(store.errorText()));
    QCOMPARE(store.count(), 0);
    QVERIFY(!store.SaveArticle(QStringLiteral("t"), QStringLiteral("c")));
    QVERIFY(!QFile::exists(t.dir.file(QStringLiteral("data/Article.db"))));
    if (t.isPostgres()) {
        // Nothing was created in the database either.
        QVERIFY(t.pg->exec(QStringLiteral("DO $$ BEGIN IF to_regclass('文章列表') IS NOT NULL "
                                          "OR to_regclass('schema_version') IS NOT NULL THEN "
                                          "RAISE 'created'; END IF; END $$")));
        // Once written, a read-only store reads the articles.
        QVERIFY(ArticleStore(t.dir.path()).SaveArticle(QStringLiteral("写入"), QStringLiteral("c")));
        ArticleStore reader(t.dir.path(), ArticleStore::Mode::ReadOnly);
        QCOMPARE(reader.count(), 1);
        QVERIFY(!reader.SaveArticle(QStringLiteral("t"), QStringLiteral("c")));
        QVERIFY(!reader.rewrite(reader.list().first().first, QStringLiteral("x"), QString()));
        QCOMPARE(reader.list().first().second, QStringLiteral("写入"));
    }
}

void TestArticleStore::dataVersionSeesOtherWriters()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
    ArticleStore watcher(dir.path());
    ArticleStore writer(dir.path());
    const std::optional<qint64> first = watcher.dataVersion();
    QVERIFY(first);
    QCOMPARE(watcher.dataVersion(), first);
    QVERIFY(writer.SaveArticle(QStringLiteral("新"), QStringLiteral("c")));
    const std::optional<qint64> second = watcher.dataVersion();
    QVERIFY(second && *second != *first);
    QCOMPARE(watcher.dataVersion(), second);
    QVERIFY(writer.rewrite(writer.list().first().first, QStringLiteral("改"), QStringLiteral("c")));
    const std::optional<qint64> third = watcher.dataVersion();
    QVERIFY(third && *third != *second);
}

namespace {

// Runs statements on the test's store outside the program: through the test database for
// PostgreSQL, through a connection of its own for SQLite.
bool runOnStore(TestStore &t, const QStringList &sqlite, const QStringList &postgres)
{
    if (t.isPostgres()) {
        for (const QString &sql : postgres) {
            if (!t.pg->exec(sql)) {
                qWarning("%s", qPrintable(t.pg->errorText()));
                return false;
            }
        }
        return true;
    }
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(t.dir.file(QStringLiteral("data/Article.db")));
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &sql : sqlite)
            ok = ok && q.exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

} // namespace

void TestArticleStore::batchSave()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    ArticleStore store(t.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("已有"), QStringLiteral("正文")));
    const QList<Article> rows = {{0, u"已有"_qs, u"正文"_qs},       // stored before
                                 {0, u"新的"_qs, u"一"_qs},
                                 {0, u"新的"_qs, u"一"_qs},         // earlier in this batch
                                 {0, u"新的"_qs, u"二"_qs},         // same title, other body
                                 {0, u"Latin"_qs, u"x"_qs},
                                 {0, u"LATIN"_qs, u"x"_qs}};        // title differs in case
    const ArticleBatchResult first = store.saveArticles(rows, true);
    QVERIFY2(first.errorText.isEmpty(), qPrintable(first.errorText));
    QCOMPARE(first.stored, 4);
    QCOMPARE(first.duplicates, 2);
    QCOMPARE(first.failed, 0);
    QCOMPARE(first.ids.size(), 4);
    QCOMPARE(first.rowIds.size(), rows.size());
    QCOMPARE(first.rowIds.at(0), store.list().first().first);
    QCOMPARE(first.rowIds.at(2), first.rowIds.at(1));
    QCOMPARE(first.ids, (QList<qint64>{first.rowIds.at(1), first.rowIds.at(3), first.rowIds.at(4),
                                       first.rowIds.at(5)}));
    QCOMPARE(store.read(first.ids.at(1))->content, QStringLiteral("二"));
    QCOMPARE(store.count(), 5);

    const ArticleBatchResult again = store.saveArticles(rows, true);
    QCOMPARE(again.stored, 0);
    QCOMPARE(again.duplicates, rows.size());
    QCOMPARE(store.saveArticles(rows, false).stored, rows.size());
    QCOMPARE(store.count(), 11);

    // One row that the database refuses: nothing of the batch is stored.
    QVERIFY(runOnStore(
        t,
        {u"CREATE TRIGGER refuse BEFORE INSERT ON 文章列表 WHEN new.标题 = '拒绝' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs},
        {u"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF new.标题 = '拒绝' THEN RAISE 'refused'; END IF; RETURN new; END $$"_qs,
         u"CREATE TRIGGER refuse BEFORE INSERT ON 文章列表 FOR EACH ROW EXECUTE FUNCTION refuse()"_qs}));
    const ArticleBatchResult refused =
        store.saveArticles({{0, u"甲"_qs, u"c"_qs}, {0, u"拒绝"_qs, u"c"_qs}}, true);
    QCOMPARE(refused.stored, 0);
    QCOMPARE(refused.failed, 2);
    QVERIFY(refused.ids.isEmpty());
    QVERIFY(!refused.errorText.isEmpty());
    QCOMPARE(store.count(), 11);
    QVERIFY(store.idsMatching(QStringLiteral("甲")).isEmpty());
    QCOMPARE(store.saveArticles({{0, u"甲"_qs, u"c"_qs}}, true).stored, 1);
    QVERIFY(store.saveArticles({}, true).errorText.isEmpty());
}

void TestArticleStore::storeChoice()
{
    // The environment over setting.ini over the default file.
    TempProgramDir dir;
    QString error;
    std::optional<StoreLocation> l = StoreLocation::resolve(dir.path(), &error);
    QVERIFY(l);
    QCOMPARE(l->engine, StoreEngine::SQLite);
    QCOMPARE(l->sqlitePath, dir.file(QStringLiteral("data/Article.db")));
    QVERIFY(SettingsFile(dir.path()).WriteSetting(
        QStringLiteral("Store"), QStringLiteral("postgresql://worker@db.example:6543/articles?sslmode=require")));
    l = StoreLocation::resolve(dir.path(), &error);
    QVERIFY(l);
    QCOMPARE(l->engine, StoreEngine::PostgreSQL);
    QCOMPARE(l->host, QStringLiteral("db.example"));
    QCOMPARE(l->port, 6543);
    QCOMPARE(l->user, QStringLiteral("worker"));
    QCOMPARE(l->database, QStringLiteral("articles"));
    QVERIFY(l->options.contains(QStringLiteral("sslmode=require")));
    qputenv("MORVANE_STORE", "postgresql://other@h/db2");
    l = StoreLocation::resolve(dir.path(), &error);
    qunsetenv("MORVANE_STORE");
    QVERIFY(l);
    QCOMPARE(l->user, QStringLiteral("other"));
    QCOMPARE(l->database, QStringLiteral("db2"));
    QCOMPARE(l->port, 5432);
}

void TestArticleStore::unusableStore_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("needsServer");
    QTest::newRow("password in the URL") << "postgresql://u:secret@127.0.0.1:5432/db" << QByteArray()
                                         << "不能写密码" << false;
    QTest::newRow("password parameter") << "postgresql://u@127.0.0.1:5432/db?password=x" << QByteArray()
                                        << "不能写密码" << false;
    QTest::newRow("other scheme") << "mysql://u@127.0.0.1/db" << QByteArray() << "只支持" << false;
    QTest::newRow("no database name") << "postgresql://u@127.0.0.1:5432/" << QByteArray()
                                      << "缺少数据库名" << false;
    QTest::newRow("wrong port") << "postgresql://u@127.0.0.1:1/db" << QByteArray() << "端口 1 拒绝连接"
                                << false;
    QTest::newRow("wrong host") << "postgresql://u@no-such-host.invalid/db" << QByteArray()
                                << "找不到主机 no-such-host.invalid" << false;
    QTest::newRow("missing database") << "{server}/morvane_no_such_database" << QByteArray()
                                      << "数据库 morvane_no_such_database 不存在" << true;
    QTest::newRow("wrong password") << "{password-user}" << QByteArray("wrong") << "密码不对" << true;
    QTest::newRow("no password") << "{password-user}" << QByteArray() << "要求密码" << true;
}

void TestArticleStore::unusableStore()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, password);
    QFETCH(QString, reason);
    QFETCH(bool, needsServer);
    if (needsServer && !PgTestDatabase::configured())
        QSKIP("PGHOST is not set: no PostgreSQL server for this test");
    std::unique_ptr<PgTestDatabase> pg;
    if (needsServer) {
        pg = std::make_unique<PgTestDatabase>();
        QVERIFY2(pg->isValid(), qPrintable(pg->errorText()));
        // A role that must give a password (the test server asks this one for it).
        QVERIFY2(pg->exec(QStringLiteral(
                     "DO $$ BEGIN CREATE ROLE morvane_password_test LOGIN PASSWORD 'right'; "
                     "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$")),
                 qPrintable(pg->errorText()));
        const QString server = PgTestDatabase::urlFor(QString());
        url.replace(QStringLiteral("{server}/"), server);
        url.replace(QStringLiteral("{password-user}"),
                    QStringLiteral("postgresql://morvane_password_test@%1:%2/%3")
                        .arg(qEnvironmentVariable("PGHOST"),
                             qEnvironmentVariable("PGPORT", QStringLiteral("5432")), pg->name()));
    }
    TempProgramDir dir;
    QVERIFY(SettingsFile(dir.path()).WriteSetting(QStringLiteral("Store"), url));
    const QByteArray oldPassword = qgetenv("PGPASSWORD");
    const QByteArray oldPassFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", dir.file(QStringLiteral("no-pgpass")).toLocal8Bit());
    if (password.isEmpty())
        qunsetenv("PGPASSWORD");
    else
        qputenv("PGPASSWORD", password);
    ArticleStore store(dir.path());
    const bool saved = store.SaveArticle(QStringLiteral("t"), QStringLiteral("c"));
    const QString error = store.errorText();
    const qint64 count = store.count();
    oldPassword.isNull() ? qunsetenv("PGPASSWORD") : qputenv("PGPASSWORD", oldPassword);
    oldPassFile.isNull() ? qunsetenv("PGPASSFILE") : qputenv("PGPASSFILE", oldPassFile);
    QVERIFY(!saved);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(count, -1);
    // Nothing was made in place of the store.
    QVERIFY(!QFile::exists(dir.file(QStringLiteral("data/Article.db"))));
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

void TestArticleStore::schemaVersions()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    ArticleStore articles(t.dir.path());
    QVERIFY(articles.SaveArticle(QStringLiteral("t"), QStringLiteral("c")));

    // Another part's tables: a migration that fails takes back everything done with it.
    const QString component = QStringLiteral("test_") + QString::fromUtf8(QTest::currentDataTag());
    const auto create = [](const char *table) {
        const QString sql = QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(QString::fromUtf8(table));
        return StoreMigration::statements(0, {sql}, {sql});
    };
    StoreMigration one = create("迁移一");
    one.version = 1;
    StoreMigration broken = create("迁移二");
    broken.version = 2;
    broken.apply = [](QSqlDatabase &db, StoreEngine e, QString *error) {
        StoreDatabase::exec(db, QStringLiteral("CREATE TABLE 迁移二 (n INTEGER)"), error);
        *error = QStringLiteral("refused");
        return false;
    };
    StoreDatabase::registerSchema(component, {one, broken});
    StoreDatabase store(t.dir.path());
    QVERIFY(!store.db());
    QCOMPARE(store.errorText(), QStringLiteral("refused"));
    const auto tableExists = [&](const QString &name) {
        QSqlDatabase *db = store.db();
        QSqlQuery q(*db);
        q.prepare(store.engine() == StoreEngine::SQLite
                      ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?")
                      : QStringLiteral("SELECT 1 WHERE to_regclass(?) IS NOT NULL"));
        q.addBindValue(name);
        const bool ok = q.exec();
        if (!ok)
            qWarning("%s", qPrintable(q.lastError().text()));
        return ok && q.next();
    };
    const auto version = [&](const QString &name) {
        QSqlQuery q(*store.db());
        q.prepare(QStringLiteral("SELECT version FROM schema_version WHERE component = ?"));
        q.addBindValue(name);
        return q.exec() && q.next() ? q.value(0).toInt() : 0;
    };
    StoreMigration two = create("迁移二");
    two.version = 2;
    StoreDatabase::registerSchema(component, {one});
    QVERIFY2(store.db(), qPrintable(store.errorText()));
    QCOMPARE(version(QStringLiteral("articles")), 1);
    QCOMPARE(version(component), 1);
    QVERIFY(tableExists(QStringLiteral("迁移一")));
    QVERIFY(!tableExists(QStringLiteral("迁移二")));
    // A newer program brings the store from version 1 to 2.
    StoreDatabase::registerSchema(component, {one, two});
    QVERIFY2(store.db(), qPrintable(store.errorText()));
    QCOMPARE(version(component), 2);
    QVERIFY(tableExists(QStringLiteral("迁移二")));
    QVERIFY(store.transaction([](QSqlDatabase &db, QString *error) {
        return StoreDatabase::exec(db, QStringLiteral("INSERT INTO 迁移二 (n) VALUES (7)"), error);
    }));
    QVERIFY(!store.transaction([](QSqlDatabase &db, QString *error) {
        StoreDatabase::exec(db, QStringLiteral("INSERT INTO 迁移二 (n) VALUES (8)"), error);
        return false;
    }));
    QSqlQuery q(*store.db());
    QVERIFY(q.exec(QStringLiteral("SELECT n FROM 迁移二")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 7);
    QVERIFY(!q.next());
    q.finish();
    StoreDatabase::unregisterSchema(component);
}

QTEST_GUILESS_MAIN(TestArticleStore)
#include "tst_article_store.moc"
