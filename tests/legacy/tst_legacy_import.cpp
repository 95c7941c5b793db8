// Import from old Access files: reading the fixture database against mdb-export, refusing broken
// and protected copies of it, appending its rows to the article store and the keyword-link
// table, and morvane-cli import-mdb.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "legacy/access_file.h"
#include "legacy/legacy_import.h"
#include "pg_test_database.h"
#include "rewriting/keyword_store.h"
#include "temp_program_dir.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Texts from UTF-8 literals.
QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

// Built by string-literal concatenation at compile time, so MORVANE_FIXTURES_DIR must expand to a
// string literal.
QString fixture()
{
    return QStringLiteral(MORVANE_FIXTURES_DIR "/node-adodb.mdb");
}

// Gives an empty array when the fixture cannot be read, so every copy derived from it is then
// empty too.
QByteArray fixtureBytes()
{
    QFile f(fixture());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opens and every byte is written; an empty array counts as fully written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The fixture with its header changed: the header is stored masked, so flipping bits of the
// stored bytes flips the same bits of the unmasked values. The fixture has no password and no
// encoding key, so these give it a password ("abc") or a key.
QByteArray withPassword()
{
    QByteArray bytes = fixtureBytes();
    // The three UTF-16 code units of "abc" without the terminator, as 6 raw bytes in the
    // platform's byte order.
    const QByteArray password = QByteArray::fromRawData(reinterpret_cast<const char *>(u"abc"), 6);
    // Each byte is XORed rather than overwritten: as the comment above says, flipping stored bits
    // flips the same unmasked bits, so the absent password becomes "abc".
    for (int i = 0; i < password.size(); ++i)
        bytes[0x42 + i] = char(bytes.at(0x42 + i) ^ password.at(i));
    return bytes;
}

QByteArray withEncodingKey()
{
    QByteArray bytes = fixtureBytes();
    // Changes a single stored header byte; every other byte stays as in the fixture.
    bytes[0x3e] = char(bytes.at(0x3e) ^ 0x5a);
    return bytes;
}

// What Office encryption leaves: a compound file whose stream EncryptedPackage holds the database.
QByteArray officeEncrypted()
{
    // Eight signature bytes, then zero padding up to offset 0x400, where the stream name is
    // placed.
    QByteArray bytes = QByteArray::fromHex("d0cf11e0a1b11ae1");
    bytes.append(QByteArray(0x400 - bytes.size(), '\0'));
    // 32 bytes are the 16 UTF-16 code units of the name, without a terminator.
    bytes.append(reinterpret_cast<const char *>(u"EncryptedPackage"), 32);
    bytes.append(QByteArray(4096 - bytes.size(), '\0'));
    return bytes;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // A fixed seed gives the same bytes on every run, so a failing case can be reproduced.
    QRandomGenerator generator(22);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    bytes[0] = 0; // past the first test libmdb makes itself
    return bytes;
}

QStringList articleTitles(const QString &programDir)
{
    // Opened read-only so listing cannot change the store; each list() row pairs an id with a
    // title, and only the title is kept.
    ArticleStore store(programDir, ArticleStore::Mode::ReadOnly);
    QStringList out;
    for (const auto &row : store.list())
        out << row.second;
    return out;
}

// The rows of a table as mdb-export prints them: tab-separated, no quotes.
QList<QStringList> exported(const QString &path, const QString &table)
{
    QProcess p;
    // -Q drops quotes and -d sets a tab delimiter, so each line splits into fields on tabs; the
    // first line is the header.
    p.start(QStringLiteral("mdb-export"),
            {QStringLiteral("-Q"), QStringLiteral("-d"), QStringLiteral("\t"), path, table});
    // A 30-second timeout, a nonzero exit or a program that never started all give an empty list,
    // which the caller reports as mdb-export having given nothing.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QList<QStringList> rows;
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        rows << line.split(QLatin1Char('\t'));
    return rows;
}

} // namespace

class TestLegacyImport : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFixtureAsMdbExportDoes();
    void decodesJetText_data();
    void decodesJetText();
    void refusesFiles_data();
    void refusesFiles();
    void missingTableOrColumnNamesWhatIsThere();
    // These _data functions fill the engine column that each of the three tests fetches, so each
    // runs once per data row.
    void importsIntoTheArticleStore_data() { addEngineRows(); }
    void importsIntoTheArticleStore();
    void skipExistingLeavesOutStoredRows_data() { addEngineRows(); }
    void skipExistingLeavesOutStoredRows();
    void failedBatchIsReported();
    void importsKeywordLinksVerbatim();
    void cliImportsAndSummarises_data() { addEngineRows(); }
    void cliImportsAndSummarises();
    void cliRefusesAndImportsNothing_data();
    void cliRefusesAndImportsNothing();
    void cliDryRunWritesNothing();
    void cliBlockedStoreCountsOnce();

private:
    QTemporaryDir m_tmp;
};

void TestLegacyImport::readsTheFixtureAsMdbExportDoes()
{
    AccessFile file;
    // errorText goes into the failure message, so a refusal of the fixture shows its reason.
    QVERIFY2(file.open(fixture()), qPrintable(file.errorText()));
    QCOMPARE(file.tables().size(), 1);
    const AccessTable &users = file.tables().first();
    QCOMPARE(users.name, QStringLiteral("Users"));
    QCOMPARE(users.rowCount, 3);
    QCOMPARE(users.columns,
             texts({"UserId", "UserName", "UserSex", "UserBirthday", "UserMarried"}));
    // Table lookup ignores case and returns the stored table itself, hence the pointer comparison.
    QCOMPARE(file.findTable(QStringLiteral("users")), &users);
    // Column lookup ignores case too, but answers with the column name as stored.
    QCOMPARE(AccessFile::findColumn(users, QStringLiteral("USERNAME")), QStringLiteral("UserName"));

    QList<QStringList> rows;
    // Returning true keeps rows coming.
    QVERIFY(file.readRows(QStringLiteral("Users"), users.columns, [&](const QStringList &r) {
        rows << r;
        return true;
    }));
    QList<QStringList> reference = exported(fixture(), QStringLiteral("Users"));
    QVERIFY2(!reference.isEmpty(), "mdb-export (package mdbtools) gave nothing");
    QCOMPARE(reference.takeFirst(), users.columns); // its header line
    // Dates are written in one form whatever the locale; mdb-export follows the locale.
    QCOMPARE(rows.at(0).at(3), QStringLiteral("1989-01-25 00:00:00"));
    // Column 3 is UserBirthday; removing it from both sides leaves a comparison that does not
    // depend on the locale.
    for (QStringList &row : rows)
        row.removeAt(3);
    for (QStringList &row : reference)
        row.removeAt(3);
    QCOMPARE(rows, reference);
    // The Chinese row, exact.
    QCOMPARE(rows.at(2).at(1), QStringLiteral("张三"));
    QCOMPARE(rows.at(2).at(2), QStringLiteral("男"));

    // Stopping early hands out no more rows and is not a failure.
    int seen = 0;
    // The callback returns true for the first row and false for the second, so reading stops after
    // two rows and readRows still succeeds.
    QVERIFY(file.readRows(QStringLiteral("Users"), {QStringLiteral("UserName")},
                          [&](const QStringList &) { return ++seen < 2; }));
    QCOMPARE(seen, 2);
}

void TestLegacyImport::decodesJetText_data()
{
    // Each row pairs raw column bytes with the text decodeText must give; jet3 chooses the older
    // format's decoding instead of the Jet 4 one.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("jet3");
    QTest::addColumn<QString>("text");
    QTest::newRow("Jet 4 UTF-16") << QByteArray::fromHex("07689898") << false
                                  << QStringLiteral("标题");
    QTest::newRow("Jet 4 compressed")
        << QByteArray::fromHex("fffe4142") << false << QStringLiteral("AB");
    // A zero byte switches to two bytes a character and back.
    QTest::newRow("Jet 4 compressed, mixed")
        << QByteArray::fromHex("fffe41003775004300") << false << QStringLiteral("A男C");
    QTest::newRow("Jet 4 beyond the BMP")
        << QByteArray::fromHex("3dd800de4100") << false << QStringLiteral("😀A");
    QTest::newRow("Jet 3 GBK") << QByteArray::fromHex("c4e3bac3") << true << QStringLiteral("你好");
    QTest::newRow("Jet 3 GB18030 four bytes")
        << QByteArray::fromHex("9439fc36") << true << QStringLiteral("😀");
    // Empty input decodes to an empty string.
    QTest::newRow("empty") << QByteArray() << false << QStringLiteral("");
}

void TestLegacyImport::decodesJetText()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, jet3);
    QFETCH(QString, text);
    QCOMPARE(AccessFile::decodeText(raw, jet3), text);
}

void TestLegacyImport::refusesFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lockFile");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("says");
    // Whether opening refuses the file already (else the rows cannot be read).
    QTest::addColumn<bool>("atOpen");
    const QByteArray whole = fixtureBytes();
    // 100000 is not a multiple of 4096, so the copy ends inside a page and open reports Truncated
    // rather than Damaged.
    QTest::newRow("cut inside a page")
        << whole.left(100000) << QString() << int(AccessFile::Problem::Truncated)
        << QStringLiteral("文件不完整") << true;
    // Copies cut at a page boundary: the header is whole, but pages of the catalog, or of the
    // table's rows, are not there.
    QTest::newRow("cut before the catalog ends")
        << whole.left(10 * 4096) << QString() << int(AccessFile::Problem::Damaged)
        << QStringLiteral("文件不完整或已损坏") << true;
    QTest::newRow("cut before the table definition")
        << whole.left(4 * 4096) << QString() << int(AccessFile::Problem::Damaged)
        << QStringLiteral("文件不完整或已损坏") << true;
    // Header, catalog and table definition are whole here, so open succeeds and only readRows
    // fails.
    QTest::newRow("cut before the rows")
        << whole.left(26 * 4096) << QString() << int(AccessFile::Problem::Damaged)
        << QStringLiteral("无法完整读取表“Users”") << false;
    QTest::newRow("random bytes") << randomBytes(8192) << QString()
                                  << int(AccessFile::Problem::NotAccess)
                                  << QStringLiteral("不是 Access 数据库文件") << true;
    // A text file with Chinese characters is refused as NotAccess, like random bytes.
    QTest::newRow("text file") << QByteArray("标题,内容\r\n你好,世界\r\n") << QString()
                               << int(AccessFile::Problem::NotAccess)
                               << QStringLiteral("不是 Access 数据库文件") << true;
    QTest::newRow("empty file") << QByteArray() << QString() << int(AccessFile::Problem::NotAccess)
                                << QStringLiteral("不是 Access 数据库文件") << true;
    QTest::newRow("password") << withPassword() << QString() << int(AccessFile::Problem::Password)
                              << QStringLiteral("数据库设有密码") << true;
    QTest::newRow("encoded") << withEncodingKey() << QString()
                             << int(AccessFile::Problem::Encrypted) << QStringLiteral("已加密")
                             << true;
    QTest::newRow("office encryption")
        << officeEncrypted() << QString() << int(AccessFile::Problem::Encrypted)
        << QStringLiteral("已加密") << true;
    // A lock file beside the database, with the same base name, makes open report Locked.
    QTest::newRow("open in Access")
        << whole << QStringLiteral("old.ldb") << int(AccessFile::Problem::Locked)
        << QStringLiteral("正被其他程序使用") << true;
    // The lock file is found when its name is in capitals too, and the message then mentions the
    // lock file.
    QTest::newRow("lock file in capitals")
        << whole << QStringLiteral("OLD.LDB") << int(AccessFile::Problem::Locked)
        << QStringLiteral("锁定文件") << true;
}

void TestLegacyImport::refusesFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, lockFile);
    QFETCH(int, problem);
    QFETCH(QString, says);
    QFETCH(bool, atOpen);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.mdb"));
    QVERIFY(writeFile(path, bytes));
    if (!lockFile.isEmpty())
        QVERIFY(writeFile(dir.filePath(lockFile), QByteArray(64, '\0')));

    AccessFile file;
    if (atOpen) {
        // A refusal at open leaves no tables behind.
        QVERIFY(!file.open(path));
        QVERIFY(file.tables().isEmpty());
    } else {
        QVERIFY2(file.open(path), qPrintable(file.errorText()));
        int rows = 0;
        // Open succeeds here and only the read reports failure; how many rows arrived first is not
        // checked.
        QVERIFY(!file.readRows(QStringLiteral("Users"), {QStringLiteral("UserName")},
                               [&](const QStringList &) {
                                   ++rows;
                                   return true;
                               }));
    }
    // Problem is compared as int because the data columns hold it as int.
    QCOMPARE(int(file.problem()), problem);
    QVERIFY2(file.errorText().contains(says), qPrintable(file.errorText()));

    // The importer stops there: nothing reaches the store.
    LegacyImport import;
    LegacyImportOptions options;
    options.table = QStringLiteral("Users");
    options.titleColumn = QStringLiteral("UserName");
    options.bodyColumn = QStringLiteral("UserSex");
    QVERIFY(!import.prepare(path, options));
    // prepare refuses the same file and hands on the AccessFile's error text unchanged.
    QCOMPARE(import.errorText(), file.errorText());
}

void TestLegacyImport::missingTableOrColumnNamesWhatIsThere()
{
    LegacyImport import;
    LegacyImportOptions options; // 文章列表 with 标题 and 内容
    // The defaults name a table the fixture lacks: prepare fails while problem stays None, and the
    // error lists each table with its row count and columns.
    QVERIFY(!import.prepare(fixture(), options));
    QCOMPARE(import.problem(), AccessFile::Problem::None); // the file itself is fine
    QVERIFY2(import.errorText().contains(QStringLiteral("没有表“文章列表”")),
             qPrintable(import.errorText()));
    QVERIFY(import.errorText().contains(
        QStringLiteral("Users（3 行）：UserId, UserName, UserSex, UserBirthday, UserMarried")));

    // The lower-case table name still matches Users; the missing body column gives NoColumn, and
    // the message lists the columns that exist.
    options.table = QStringLiteral("users");
    options.titleColumn = QStringLiteral("UserName");
    options.bodyColumn = QStringLiteral("正文");
    QVERIFY(!import.prepare(fixture(), options));
    QCOMPARE(import.problem(), AccessFile::Problem::NoColumn);
    QVERIFY2(import.errorText().contains(QStringLiteral("没有列“正文”")),
             qPrintable(import.errorText()));
    QVERIFY(import.errorText().contains(QStringLiteral("UserId, UserName, UserSex")));

    options.keywords = true; // keyword links default to 关键词 and 链接
    options.table.clear();
    options.titleColumn.clear();
    options.bodyColumn.clear();
    // Cleared names fall back to the keyword-link defaults, so the missing table is 关键词替换.
    QVERIFY(!import.prepare(fixture(), options));
    QVERIFY(import.errorText().contains(QStringLiteral("没有表“关键词替换”")));
}

void TestLegacyImport::importsIntoTheArticleStore()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(home, engine);
    // One article stored first, so the test can see the imported rows appended after it.
    QVERIFY(
        ArticleStore(home.dir.path()).SaveArticle(QStringLiteral("已有"), QStringLiteral("正文")));
    LegacyImport import;
    LegacyImportOptions options;
    options.table = QStringLiteral("Users");
    options.titleColumn = QStringLiteral("UserName");
    options.bodyColumn = QStringLiteral("UserSex");
    QVERIFY2(import.prepare(fixture(), options), qPrintable(import.errorText()));
    // rowCount is known after prepare, before anything is written, and is the total that progress
    // reports.
    QCOMPARE(import.rowCount(), 3);
    QList<QPair<qint64, qint64>> progress;
    // Progress arrives as (done, total) pairs, starting at (0, 3) and ending at (3, 3).
    QVERIFY(import.run(articleStoreSink(home.dir.path()), keywordStoreSink(home.dir.path()),
                       [&](qint64 done, qint64 total) { progress << qMakePair(done, total); }));
    QCOMPARE(import.summary().imported, 3);
    QCOMPARE(import.summary().skipped, 0);
    QCOMPARE(import.summary().failed, 0);
    QCOMPARE(LegacyImport::summaryText(import.summary(), false),
             QStringLiteral("导入 3 篇，跳过 0 篇（重复），失败 0 篇"));
    QCOMPARE(progress.first(), qMakePair(qint64(0), qint64(3)));
    QCOMPARE(progress.last(), qMakePair(qint64(3), qint64(3)));

    // Appended in the file's order, with new ids after the articles already there.
    QCOMPARE(articleTitles(home.dir.path()), texts({"已有", "Nuintun", "Angela", "张三"}));
    ArticleStore store(home.dir.path(), ArticleStore::Mode::ReadOnly);
    const auto rows = store.list();
    // The last listed id is the last imported row, 张三, whose UserSex value became its body.
    const std::optional<Article> chinese = store.read(rows.last().first);
    QVERIFY(chinese);
    QCOMPARE(chinese->title, QStringLiteral("张三"));
    QCOMPARE(chinese->content, QStringLiteral("男"));
    // The imported titles are found by the manager's title search.
    QCOMPARE(store.idsMatching(QStringLiteral("Nuint")).size(), 1);

    // Without --skip-existing a second import appends the rows again.
    QVERIFY(import.run(articleStoreSink(home.dir.path()), keywordStoreSink(home.dir.path())));
    // 4 from before plus the same 3 rows again.
    QCOMPARE(articleTitles(home.dir.path()).size(), 7);
}

void TestLegacyImport::skipExistingLeavesOutStoredRows()
{
    // A first import that stopped after "Nuintun"; "Angela" is there with another body.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(home, engine);
    ArticleStore store(home.dir.path());
    // Nuintun is stored with the same title and body as the fixture row, Angela with a different
    // body.
    QVERIFY(store.SaveArticle(QStringLiteral("Nuintun"), QStringLiteral("Male")));
    QVERIFY(store.SaveArticle(QStringLiteral("Angela"), QStringLiteral("另一篇")));
    LegacyImport import;
    LegacyImportOptions options;
    options.table = QStringLiteral("Users");
    options.titleColumn = QStringLiteral("UserName");
    options.bodyColumn = QStringLiteral("UserSex");
    options.skipExisting = true;
    QVERIFY(import.prepare(fixture(), options));
    QVERIFY(import.run(articleStoreSink(home.dir.path()), keywordStoreSink(home.dir.path())));
    // Only Nuintun is skipped: Angela's stored body differs, so it counts as new and is appended a
    // second time.
    QCOMPARE(import.summary().imported, 2);
    QCOMPARE(import.summary().skipped, 1);
    QCOMPARE(articleTitles(home.dir.path()), texts({"Nuintun", "Angela", "Angela", "张三"}));

    // Run again: everything is there now.
    QVERIFY(import.run(articleStoreSink(home.dir.path()), keywordStoreSink(home.dir.path())));
    // All three rows now match stored articles, so nothing is written and the count stays at 4.
    QCOMPARE(import.summary().imported, 0);
    QCOMPARE(import.summary().skipped, 3);
    QCOMPARE(articleTitles(home.dir.path()).size(), 4);
}

void TestLegacyImport::failedBatchIsReported()
{
    LegacyImport import;
    LegacyImportOptions options;
    options.table = QStringLiteral("Users");
    options.titleColumn = QStringLiteral("UserName");
    options.bodyColumn = QStringLiteral("UserSex");
    QVERIFY(import.prepare(fixture(), options));
    int calls = 0;
    // A sink that counts every row it gets as failed and reports an error text; its second
    // parameter is ignored.
    const ArticleBatchSink failing = [&](const QList<Article> &rows, bool) {
        ++calls;
        ImportBatchResult r;
        r.failed = rows.size();
        r.errorText = QStringLiteral("磁盘已满");
        return r;
    };
    // All three rows arrive in one call, so the 3 failures come from a single batch, and the
    // sink's error text becomes the import's.
    QVERIFY(!import.run(failing, keywordStoreSink(QString())));
    QCOMPARE(calls, 1);
    QCOMPARE(import.summary().failed, 3);
    QCOMPARE(import.summary().imported, 0);
    QCOMPARE(import.errorText(), QStringLiteral("磁盘已满"));
    QCOMPARE(LegacyImport::summaryText(import.summary(), false),
             QStringLiteral("导入 0 篇，跳过 0 篇（重复），失败 3 篇"));
}

void TestLegacyImport::importsKeywordLinksVerbatim()
{
    TempProgramDir home;
    KeywordStore keywords(home.path());
    // A keyword Angela is already there, with a link of its own.
    QVERIFY(keywords.add(QStringLiteral("Angela"), QStringLiteral("http://a/")));
    LegacyImport import;
    LegacyImportOptions options;
    options.keywords = true;
    options.table = QStringLiteral("Users");
    options.titleColumn = QStringLiteral("UserName");
    options.bodyColumn = QStringLiteral("UserSex");
    options.skipExisting = true;
    QVERIFY(import.prepare(fixture(), options));
    // In keyword mode the title column gives the keyword and the body column the link; the article
    // store stays empty.
    QVERIFY(import.run(articleStoreSink(home.path()), keywordStoreSink(home.path())));
    // summaryText with true counts in 条, the article form in 篇.
    QCOMPARE(LegacyImport::summaryText(import.summary(), true),
             QStringLiteral("导入 3 条，跳过 0 条（重复），失败 0 条"));
    const auto rows = keywords.rows();
    QVERIFY(rows);
    // Angela is added despite skipExisting and the stored Angela row, giving 1 + 3 = 4 rows.
    QCOMPARE(rows->size(), 4);
    // The link column is stored as it stands: the old table already holds the finished HTML.
    QCOMPARE(rows->at(3).keyword, QStringLiteral("张三"));
    QCOMPARE(rows->at(3).link, QStringLiteral("男"));
    QVERIFY(articleTitles(home.path()).isEmpty());

    // A second run finds all three imported rows and adds nothing.
    QVERIFY(import.run(articleStoreSink(home.path()), keywordStoreSink(home.path())));
    QCOMPARE(import.summary().skipped, 3);
    QCOMPARE(keywords.rows()->size(), 4);
}

void TestLegacyImport::cliImportsAndSummarises()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(home, engine);
    // base is reused with different options, and every run below shares the same home.
    const QStringList base = {QStringLiteral("--home"), home.dir.path(),
                              QStringLiteral("import-mdb"), fixture()};
    const QStringList users = {QStringLiteral("--table"),        QStringLiteral("Users"),
                               QStringLiteral("--title-column"), QStringLiteral("UserName"),
                               QStringLiteral("--body-column"),  QStringLiteral("UserSex")};
    CliRun r = runCli(base + users);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("导入 3 篇，跳过 0 篇（重复），失败 0 篇\n"));
    // The rows imported just before are all found, so nothing is added.
    r = runCli(base + users + QStringList{QStringLiteral("--skip-existing")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("导入 0 篇，跳过 3 篇（重复），失败 0 篇\n"));

    r = runCli({QStringLiteral("--home"), home.dir.path(), QStringLiteral("articles")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.endsWith(QStringLiteral("\t张三\n")), qPrintable(r.out));
    // The last line of articles is the newest article; its first tab-separated field is the id,
    // trimmed before it is passed on.
    const QString id =
        r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).last().section(QLatin1Char('\t'), 0, 0);
    r = runCli(
        {QStringLiteral("--home"), home.dir.path(), QStringLiteral("article"), id.trimmed()});
    // article prints the title and the body on separate lines.
    QCOMPARE(r.out, QStringLiteral("张三\n男\n"));

    r = runCli(base + users + QStringList{QStringLiteral("--keywords")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("导入 3 条，跳过 0 条（重复），失败 0 条\n"));
    // This home's keyword store held nothing before, so it now holds exactly the three rows.
    QCOMPARE(KeywordStore(home.dir.path()).rows()->size(), 3);
}

void TestLegacyImport::cliRefusesAndImportsNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("says");
    const QStringList users = {QStringLiteral("--table"),        QStringLiteral("Users"),
                               QStringLiteral("--title-column"), QStringLiteral("UserName"),
                               QStringLiteral("--body-column"),  QStringLiteral("UserSex")};
    // With no options the default table is looked for, and the message lists what the file holds
    // instead.
    QTest::newRow("default table missing")
        << fixtureBytes() << QStringList()
        << QStringList{QStringLiteral("没有表“文章列表”"),
                       QStringLiteral("Users（3 行）：UserId, UserName, UserSex, UserBirthday, "
                                      "UserMarried")};
    // Options come in another order; the message names the missing column and lists the existing
    // ones, down to UserMarried.
    QTest::newRow("column missing")
        << fixtureBytes()
        << QStringList{QStringLiteral("--table"),        QStringLiteral("Users"),
                       QStringLiteral("--body-column"),  QStringLiteral("Body"),
                       QStringLiteral("--title-column"), QStringLiteral("UserName")}
        << QStringList{QStringLiteral("没有列“Body”"), QStringLiteral("UserMarried")};
    // 150000 is not a multiple of 4096, so the copy ends inside a page.
    QTest::newRow("truncated") << fixtureBytes().left(150000) << users
                               << QStringList{QStringLiteral("文件不完整")};
    QTest::newRow("random bytes") << randomBytes(65536) << users
                                  << QStringList{QStringLiteral("不是 Access 数据库文件")};
    QTest::newRow("text renamed .mdb") << QByteArray("id,title\n1,hello\n") << users
                                       << QStringList{QStringLiteral("不是 Access 数据库文件")};
    QTest::newRow("password") << withPassword() << users
                              << QStringList{QStringLiteral("数据库设有密码")};
    // Copies cut at a page boundary make libmdb print hex dumps and English warnings of its own:
    // none of it reaches the user.
    QTest::newRow("catalog pages missing") << fixtureBytes().left(10 * 4096) << users
                                           << QStringList{QStringLiteral("文件不完整或已损坏")};
    QTest::newRow("row pages missing") << fixtureBytes().left(26 * 4096) << users
                                       << QStringList{QStringLiteral("无法完整读取表“Users”")};
}

void TestLegacyImport::cliRefusesAndImportsNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(QStringList, says);
    TempProgramDir home;
    const QString path = home.file(QStringLiteral("old.mdb"));
    QVERIFY(writeFile(path, bytes));
    const CliRun r = runCli(
        QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("import-mdb"), path} +
        options);
    // Each refusal gives exit code 2, unlike the interrupted import's 1, and prints nothing on
    // standard output.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    for (const QString &text : says)
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("没有导入任何内容")));
    // Every line of standard error is ours, in Chinese.
    for (const QString &line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const bool chinese =
            std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x3000; });
        QVERIFY2(chinese, qPrintable(r.err));
    }
    // The refused file left no articles behind.
    QVERIFY(articleTitles(home.path()).isEmpty());
}

void TestLegacyImport::cliBlockedStoreCountsOnce()
{
    // With data/ blocked every row fails in the one batch: counted once, as failed, and the
    // interruption does not speak of rows left over.
    TempProgramDir home(TempProgramDir::Empty);
    // A regular file named data stands where the store's folder would go, so no article can be
    // written.
    QVERIFY(home.write(QStringLiteral("data"), "a file where the folder should be"));
    const CliRun r = runCli({QStringLiteral("--home"), home.path(), QStringLiteral("import-mdb"),
                             fixture(), QStringLiteral("--table"), QStringLiteral("Users"),
                             QStringLiteral("--title-column"), QStringLiteral("UserName"),
                             QStringLiteral("--body-column"), QStringLiteral("UserSex")});
    // Exit code 1, with the summary still printed on standard output.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("导入 0 篇，跳过 0 篇（重复），失败 3 篇\n"));
    QVERIFY2(r.err.startsWith(QStringLiteral("导入中断：")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("还有")), qPrintable(r.err));
    // Exactly one newline: standard error holds a single line.
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
}

void TestLegacyImport::cliDryRunWritesNothing()
{
    TempProgramDir home;
    const CliRun r =
        runCli({QStringLiteral("--home"), home.path(), QStringLiteral("import-mdb"), fixture(),
                QStringLiteral("--dry-run"), QStringLiteral("--table"), QStringLiteral("Users"),
                QStringLiteral("--title-column"), QStringLiteral("UserName"),
                QStringLiteral("--body-column"), QStringLiteral("UserSex")});
    QCOMPARE(r.exitCode, 0);
    // The dry run still reports how many rows the table holds.
    QVERIFY2(r.out.contains(QStringLiteral("共 3 行")), qPrintable(r.out));
    // No article database is created under data/.
    QVERIFY(!QFile::exists(home.file(QStringLiteral("data/Article.db"))));
}

QTEST_GUILESS_MAIN(TestLegacyImport)
#include "tst_legacy_import.moc"
