// morvane-cli on a new, empty program directory: what each command says, init filling it from the
// program's own template (and never replacing a file), and a harvest that makes data/ itself.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "fixture_site.h"
#include "temp_program_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

namespace {

// The template as the source tree holds it: relative path → bytes.
QMap<QString, QByteArray> templateFiles()
{
    QMap<QString, QByteArray> out;
    const QDir root(TempProgramDir::templateDir());
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(root.relativeFilePath(path), f.readAll());
    }
    return out;
}

QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestNewProgramDir : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commandsOnEmptyHome_data();
    void commandsOnEmptyHome();
    void initFillsAndNeverReplaces();
    void initReportsFolderItCannotMake();
    void harvestMakesDataFolder();

private:
    FixtureServer m_server;
};

void TestNewProgramDir::initTestCase()
{
    QVERIFY(m_server.start());
    FixtureSite::install(m_server);
}

void TestNewProgramDir::commandsOnEmptyHome_data()
{
    // The commands that reach outside services (site, pr, alexa, whois, source, spider-log,
    // keywords, longtail, update, infer-rule) are left out: on an empty home they would go to
    // the real services.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // standard output, whole; "*" for "not checked"
    QTest::addColumn<QString>("err");  // the first line of standard error; empty: nothing
    QTest::addColumn<QString>("hint"); // the template file the init hint names; empty: no hint

    const QString dictMissing = u"morvane-cli: 词典文件损坏或丢失，请到官网下载完整安装包！ ("_qs;
    QTest::newRow("home") << QStringList{u"home"_qs} << QByteArray() << 0 << u"$HOME\n"_qs
                          << QString() << QString();
    QTest::newRow("articles") << QStringList{u"articles"_qs} << QByteArray() << 0 << QString()
                              << QString() << QString();
    QTest::newRow("article") << QStringList{u"article"_qs, u"1"_qs} << QByteArray() << 1
                             << QString() << u"morvane-cli: 没有 ID 为 1 的文章"_qs << QString();
    QTest::newRow("rewrite") << QStringList{u"rewrite"_qs} << QByteArray("文字") << 2 << QString()
                             << dictMissing << u"data/dict.dict"_qs;
    QTest::newRow("rewrite without synonyms")
        << QStringList{u"rewrite"_qs, u"--no-synonyms"_qs} << QByteArray("文字") << 0 << u"文字"_qs
        << QString() << QString();
    QTest::newRow("dict-check") << QStringList{u"dict-check"_qs} << QByteArray() << 2 << QString()
                                << u"morvane-cli: 词典文件不存在："_qs
                                << u"data/dict.dict"_qs;
    QTest::newRow("harvest sample rule")
        << QStringList{u"harvest"_qs, u"示例规则"_qs} << QByteArray() << 2 << QString()
        << u"morvane-cli: 无法读取规则文件：示例规则"_qs << u"Rule/示例规则.Rule"_qs;
    QTest::newRow("harvest rewriting")
        << QStringList{u"harvest"_qs, u"x"_qs, u"--wyc"_qs} << QByteArray() << 2 << QString()
        << dictMissing << u"data/dict.dict"_qs;
    QTest::newRow("harvest unknown rule")
        << QStringList{u"harvest"_qs, u"没有这个规则"_qs} << QByteArray() << 2 << QString()
        << u"morvane-cli: 无法读取规则文件：没有这个规则"_qs << QString();
    QTest::newRow("test-rule sample rule")
        << QStringList{u"test-rule"_qs, u"示例规则.Rule"_qs} << QByteArray() << 2 << QString()
        << u"morvane-cli: 无法读取规则文件：示例规则.Rule"_qs << u"Rule/示例规则.Rule"_qs;
    QTest::newRow("keywords rewriting")
        << QStringList{u"keywords"_qs, u"减肥"_qs, u"--wyc"_qs} << QByteArray() << 2 << QString()
        << dictMissing << u"data/dict.dict"_qs;
    QTest::newRow("traffic") << QStringList{u"traffic"_qs} << QByteArray() << 2 << QString()
                             << u"morvane-cli: 您还未添加任何站点！"_qs << QString();
    QTest::newRow("init") << QStringList{u"init"_qs} << QByteArray() << 0 << u"*"_qs
                          << u"已在 $HOME 创建 "_qs << QString();
}

void TestNewProgramDir::commandsOnEmptyHome()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, hint);
    TempProgramDir dir(TempProgramDir::Empty);
    const QString home = dir.path();
    const CliRun r = runCli(QStringList{u"--home"_qs, home} + args, input);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    if (out != u"*")
        QCOMPARE(r.out, QString(out).replace(u"$HOME"_qs, home));
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    if (err.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(r.err));
        return;
    }
    QVERIFY2(lines.first().startsWith(QString(err).replace(u"$HOME"_qs, home)), qPrintable(r.err));
    // The init hint follows the message when the template would supply what is missing.
    const QString said = u"提示：程序目录缺少模板文件 "_qs + hint + u"，运行 morvane-cli init "_qs +
                         home + u" 可以补上。"_qs;
    QCOMPARE(lines.size(), hint.isEmpty() ? 1 : 2);
    if (!hint.isEmpty())
        QCOMPARE(lines.at(1), said);
}

void TestNewProgramDir::initFillsAndNeverReplaces()
{
    const QMap<QString, QByteArray> expected = templateFiles();
    QVERIFY(expected.contains(u"data/dict.dict"_qs));
    QVERIFY(expected.contains(u"Rule/示例规则.Rule"_qs));
    QTemporaryDir parent;
    const QString home = parent.filePath(u"新站/home"_qs); // made, with the folder above it

    const CliRun first = runCli({u"init"_qs, home});
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.out, expected.keys().join(u'\n') + u'\n');
    QCOMPARE(filesUnder(home), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QFile f(QDir(home).filePath(it.key()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), it.value());
        QVERIFY(f.permissions() & QFile::WriteOwner);
    }

    // The second run creates nothing.
    const CliRun second = runCli({u"--home"_qs, home, u"init"_qs});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, QString());
    QCOMPARE(second.err, u"模板文件都已存在于 "_qs + home + u"，没有创建任何文件。\n"_qs);

    // The user's own dictionary stays; only what is missing comes back.
    QFile dict(QDir(home).filePath(u"data/dict.dict"_qs));
    QVERIFY(dict.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dict.write("我的|自己的\r\n");
    dict.close();
    QVERIFY(QFile::remove(QDir(home).filePath(u"skinh.she"_qs)));
    const CliRun third = runCli({u"init"_qs, home});
    QCOMPARE(third.exitCode, 0);
    QCOMPARE(third.out, u"skinh.she\n"_qs);
    QVERIFY(dict.open(QIODevice::ReadOnly));
    QCOMPARE(dict.readAll(), QByteArray("我的|自己的\r\n"));

    // With the template there, the commands that needed it work.
    const CliRun rewrite = runCli({u"--home"_qs, home, u"rewrite"_qs}, QByteArray("文字"));
    QCOMPARE(rewrite.exitCode, 0);
    QVERIFY(rewrite.err.isEmpty());
}

void TestNewProgramDir::initReportsFolderItCannotMake()
{
    TempProgramDir dir(TempProgramDir::Empty);
    QVERIFY(dir.write(u"taken"_qs, "a file"));
    const CliRun r = runCli({u"init"_qs, dir.file(u"taken/home"_qs)});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, u"morvane-cli: 无法创建文件夹“"_qs + dir.file(u"taken/home"_qs) +
                        u"”：路径中有一段是文件而不是文件夹\n"_qs);
    QCOMPARE(runCli({u"init"_qs, u""_qs}).exitCode, 2);
    QCOMPARE(runCli({u"init"_qs, u"a"_qs, u"b"_qs}).exitCode, 2);
}

void TestNewProgramDir::harvestMakesDataFolder()
{
    // The new user's first run: a rule kept elsewhere, a program directory with nothing in it.
    TempProgramDir rules(TempProgramDir::Empty);
    QVERIFY(rules.write(u"site.Rule"_qs, FixtureSite::ruleBytes(m_server)));
    TempProgramDir dir(TempProgramDir::Empty);
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, rules.file(u"site.Rule"_qs),
                             u"--interval-ms"_qs, u"1"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.out.count(u"成功采集到文章"_qs), 3);
    QVERIFY(!r.out.contains(u"文章保存失败"_qs));
    QVERIFY(r.out.contains(u"成功 3 篇，跳过 1 页，失败 0 页"_qs));
    QVERIFY(QFileInfo(dir.file(u"data"_qs)).isDir());
    QCOMPARE(ArticleStore(dir.path()).count(), 3);
}

QTEST_GUILESS_MAIN(TestNewProgramDir)
#include "tst_new_program_dir.moc"
