// Traditional characters: the OpenCC converter in core, and `morvane-cli traditional`.
#include "cli_runner.h"
#include "rewriting/traditional.h"
#include "temp_program_dir.h"

#include <QtTest>

namespace {

// `morvane-cli traditional` with arguments, in a fresh program directory.
CliRun runTraditional(const QStringList &arguments, const QByteArray &input)
{
    // Each call gets its own program directory, passed with --home before the subcommand name, and
    // the directory lives until runCli returns, so no run sees files or settings left behind by
    // another.
    TempProgramDir dir;
    return runCli(QStringList{QStringLiteral("--home"), dir.path(), QStringLiteral("traditional")} +
                      arguments,
                  input);
}

} // namespace

// Tests TraditionalConverter directly and through the command line: conversion results, very long
// input, a configuration file that cannot be used, exit codes, and what each case writes to
// standard output and standard error.
class TestTraditional : public QObject
{
    Q_OBJECT
private slots:
    void converts_data();
    void converts();
    void longTextIsConvertedInPiecesWithoutSplittingPhrases();
    void unusableConfiguration_data();
    void unusableConfiguration();
    void cliConverts_data();
    void cliConverts();
    void cliRefusesInvalidUtf8_data();
    void cliRefusesInvalidUtf8();
    void cliReportsUnusableConfiguration();
};

// Each row pairs a simplified input with the exact traditional output; the first row can only pass
// if conversion works by phrase, since the same simplified character has different traditional
// forms depending on its neighbours.
void TestTraditional::converts_data()
{
    QTest::addColumn<QString>("simplified");
    QTest::addColumn<QString>("traditional");
    QTest::newRow("phrases decide the character")
        << QStringLiteral("头发和发展，皇后后来说，干净的干部，台湾的台风")
        << QStringLiteral("頭髮和發展，皇后後來說，乾淨的幹部，臺灣的颱風");
    QTest::newRow("characters without a mapping are kept")
        << QStringLiteral("😀 𠀀 é café かな 한국 Ω — 里程碑")
        << QStringLiteral("😀 𠀀 é café かな 한국 Ω — 里程碑");
    QTest::newRow("markup and line breaks are kept")
        << QStringLiteral("<p class=\"说明\">这里\r\n那里</p>\n")
        << QStringLiteral("<p class=\"說明\">這裏\r\n那裏</p>\n");
    // The NUL goes in through QChar so the string really continues after it; conversion must carry
    // on past the zero instead of stopping there.
    QTest::newRow("a NUL does not end the text")
        << QStringLiteral("头发") + QChar(u'\0') + QStringLiteral("发展")
        << QStringLiteral("頭髮") + QChar(u'\0') + QStringLiteral("發展");
    // A null QString must come back empty from both convert and convertUtf8.
    QTest::newRow("empty") << QString() << QString();
}

void TestTraditional::converts()
{
    QFETCH(QString, simplified);
    QFETCH(QString, traditional);
    TraditionalConverter converter;
    // Built with no path, the converter has to load its default configuration; if it fails,
    // errorText is printed with the failure.
    QVERIFY2(converter.isValid(), qPrintable(converter.errorText()));
    QCOMPARE(converter.convert(simplified), traditional);
    // The UTF-8 entry point must agree byte for byte with the QString one on the same text.
    QCOMPARE(converter.convertUtf8(simplified.toUtf8()), traditional.toUtf8());
}

void TestTraditional::longTextIsConvertedInPiecesWithoutSplittingPhrases()
{
    TraditionalConverter converter;
    QVERIFY(converter.isValid());
    // Well over one piece, with and without line breaks: every 头发 still becomes 頭髮.
    const QByteArray lines = QStringLiteral("他的头发很长。\n").toUtf8().repeated(150000);
    QCOMPARE(converter.convertUtf8(lines),
             QStringLiteral("他的頭髮很長。\n").toUtf8().repeated(150000));
    // With no line breaks at all, pieces must be cut elsewhere; each emoji is four UTF-8 bytes and
    // a surrogate pair in UTF-16, so a cut through one would show up in the size or count checks
    // below.
    const QByteArray oneLine = QStringLiteral("头发😀").toUtf8().repeated(200000);
    const QByteArray converted = converter.convertUtf8(oneLine);
    // Equal size is expected because 头, 发, 頭 and 髮 are each three bytes in UTF-8, so a correct
    // conversion neither adds nor drops bytes.
    QCOMPARE(converted.size(), oneLine.size());
    QVERIFY(QStringDecoder(QStringDecoder::Utf8).decode(converted).operator QString().size() > 0);
    QCOMPARE(converted.count(QStringLiteral("😀").toUtf8()), 200000);
    // No 头 may survive anywhere, including next to a piece boundary.
    QCOMPARE(converted.count(QStringLiteral("头").toUtf8()), 0);
}

void TestTraditional::unusableConfiguration_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << false;
    QTest::newRow("not a configuration") << true;
}

void TestTraditional::unusableConfiguration()
{
    QFETCH(bool, exists);
    // Empty leaves the directory without default files, so s2t.json is either absent or the broken
    // file written on the next line.
    TempProgramDir dir(TempProgramDir::Empty);
    if (exists)
        QVERIFY(dir.write(QStringLiteral("s2t.json"), "{ this is not json"));
    const QString path = dir.file(QStringLiteral("s2t.json"));
    TraditionalConverter converter(path);
    QVERIFY(!converter.isValid());
    // The message has to name the file so the user can tell which configuration was unusable.
    QVERIFY(converter.errorText().contains(path));
    // An invalid converter hands its input back unchanged instead of failing.
    QCOMPARE(converter.convert(QStringLiteral("头发")), QStringLiteral("头发"));
}

void TestTraditional::cliConverts_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("phrases, emoji and rare characters")
        << QStringLiteral("头发和发展😀𠀀é\n后来\n").toUtf8()
        << QStringLiteral("頭髮和發展😀𠀀é\n後來\n").toUtf8();
    // The command writes LF line ends even for CR LF input, while the library call keeps CR LF as
    // the converts rows show.
    QTest::newRow("CR LF becomes LF")
        << QStringLiteral("这里\r\n那里\r\n").toUtf8() << QStringLiteral("這裏\n那裏\n").toUtf8();
    QTest::newRow("no final line break")
        << QStringLiteral("头发").toUtf8() << QStringLiteral("頭髮").toUtf8();
    // Empty standard input must give empty output and exit code 0.
    QTest::newRow("empty input") << QByteArray() << QByteArray();
}

void TestTraditional::cliConverts()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    const CliRun run = runTraditional({}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.rawOut, output);
    // A successful run writes nothing at all to standard error.
    QVERIFY(run.rawErr.isEmpty());
}

void TestTraditional::cliRefusesInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("input");
    // Each row is input a strict UTF-8 decoder rejects: bytes in a legacy encoding, a sequence cut
    // off at the end, an encoded surrogate and an overlong form.
    QTest::newRow("GBK bytes") << QByteArray("\xcd\xb7\xb7\xa2\n");
    QTest::newRow("truncated sequence") << QByteArray("ok \xe5\xa4");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
}

void TestTraditional::cliRefusesInvalidUtf8()
{
    QFETCH(QByteArray, input);
    const CliRun run = runTraditional({}, input);
    // Bad input exits with 2, distinct from the 1 that cliReportsUnusableConfiguration expects for
    // a configuration that cannot be loaded.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.rawErr.contains("UTF-8"));
    // Exactly one line on standard error, so the command reports once instead of once per bad
    // sequence.
    QCOMPARE(run.rawErr.count('\n'), 1);
}

void TestTraditional::cliReportsUnusableConfiguration()
{
    TempProgramDir dir(TempProgramDir::Empty);
    const QString path = dir.file(QStringLiteral("missing.json"));
    // --config names a file that was never written inside an empty directory, so loading has to
    // fail.
    const CliRun run = runTraditional({QStringLiteral("--config"), path}, "头发\n");
    // Exit code 1, with the path in the message and nothing converted on standard output.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains(path));
}

QTEST_GUILESS_MAIN(TestTraditional)
#include "tst_traditional.moc"
