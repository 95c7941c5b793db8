// Loading the synonym dictionary: line rules, lenient entries, missing and unreadable files.
#include "common/codec.h"
#include "common/fso.h"
#include "fake_seams.h"
#include "rewriting/dict_check.h"
#include "rewriting/synonym_dict.h"
#include "temp_program_dir.h"

#include <QtTest>

Q_DECLARE_METATYPE(SynonymTable)

namespace {

// A finding written compactly for data tables: kind, line, other line.
QString brief(const DictCheck::Finding &f)
{
    static const char *const kinds[] = {"chain", "undo", "empty", "duplicate"};
    return QString::fromLatin1(kinds[f.kind]) + u' ' + QString::number(f.line) + u' '
           + QString::number(f.otherLine);
}

QStringList briefs(const QList<DictCheck::Finding> &findings)
{
    QStringList out;
    for (const DictCheck::Finding &f : findings)
        out << brief(f);
    return out;
}

} // namespace

class TestSynonymDict : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void loadsFileAsGb18030();
    void missingFileTellsTheUser();
    void folderOrBadBytes();
    void shippedDictionaryLoads();
    void largeDictionary();
    void check_data();
    void check();
    void checkDescribesFindings();
    void shippedDictionaryPassesCheck();
    void checkLargeDictionary();
};

void TestSynonymDict::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SynonymTable>("table");
    QTest::newRow("one entry") << "原词|替换词" << SynonymTable{{u"原词"_qs, u"替换词"_qs}};
    QTest::newRow("extra bar dropped") << "a|b|c" << SynonymTable{{u"a"_qs, u"b"_qs}};
    QTest::newRow("spaces belong to words") << " a|b " << SynonymTable{{u" a"_qs, u"b "_qs}};
    QTest::newRow("crlf at both ends ignored")
        << "\r\na|b\r\nc|d\r\n\r\n" << SynonymTable{{u"a"_qs, u"b"_qs}, {u"c"_qs, u"d"_qs}};
    QTest::newRow("blank line between is an empty word")
        << "a|b\r\n\r\nc|d"
        << SynonymTable{{u"a"_qs, u"b"_qs}, {QString(), QString()}, {u"c"_qs, u"d"_qs}};
    QTest::newRow("no bar deletes the word") << "abc\r\nx|y"
                                             << SynonymTable{{u"abc"_qs, QString()}, {u"x"_qs, u"y"_qs}};
    QTest::newRow("LF-only is one line")
        << "a|b\nc|d\n" << SynonymTable{{u"a"_qs, u"b\nc"_qs}};
    QTest::newRow("empty replacement") << "删|" << SynonymTable{{u"删"_qs, QString()}};
    QTest::newRow("empty file") << "" << SynonymTable{};
    QTest::newRow("only line breaks") << "\r\n\r\n\r\n" << SynonymTable{};
    QTest::newRow("lone CR stays in the word") << "a\r|b" << SynonymTable{{u"a\r"_qs, u"b"_qs}};
}

void TestSynonymDict::parse()
{
    QFETCH(QString, text);
    QFETCH(SynonymTable, table);
    QCOMPARE(SynonymDict::parse(text), table);
}

void TestSynonymDict::loadsFileAsGb18030()
{
    TempProgramDir dir(TempProgramDir::Empty);
    QVERIFY(dir.write(QStringLiteral("data/dict.dict"),
                      Codec::encodeAnsi(QStringLiteral("我们|咱们\r\n非常|十分\r\n"))));
    FakeMessages messages;
    const auto table = LoadSynonymDict(dir.path(), messages);
    QVERIFY(table.has_value());
    QCOMPARE(*table, (SynonymTable{{u"我们"_qs, u"咱们"_qs}, {u"非常"_qs, u"十分"_qs}}));
    QVERIFY(messages.shown.isEmpty());
}

void TestSynonymDict::missingFileTellsTheUser()
{
    TempProgramDir dir(TempProgramDir::Empty);
    FakeMessages messages;
    QVERIFY(!LoadSynonymDict(dir.path(), messages).has_value());
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().icon, MessageIcon::Information);
    QCOMPARE(messages.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(messages.shown.first().text,
             QStringLiteral("词典文件损坏或丢失，请到官网下载完整安装包！"));
}

void TestSynonymDict::folderOrBadBytes()
{
    // A folder where the file should be exists but cannot be read as a file: that is "missing".
    TempProgramDir dir(TempProgramDir::Empty);
    QVERIFY(QDir().mkpath(dir.file(QStringLiteral("data/dict.dict"))));
    FakeMessages messages;
    QVERIFY(!LoadSynonymDict(dir.path(), messages).has_value());
    // An invalid byte sequence still loads.
    TempProgramDir dir2(TempProgramDir::Empty);
    QVERIFY(dir2.write(QStringLiteral("data/dict.dict"), QByteArray("a|\xFF\xFE\r\nb|c")));
    const auto table = LoadSynonymDict(dir2.path(), messages);
    QVERIFY(table.has_value());
    QCOMPARE(table->size(), 2);
    QCOMPARE(table->at(1), (SynonymPair{u"b"_qs, u"c"_qs}));
}

void TestSynonymDict::shippedDictionaryLoads()
{
    TempProgramDir dir;
    FakeMessages messages;
    const auto table = LoadSynonymDict(dir.path(), messages);
    QVERIFY(table.has_value());
    QVERIFY(table->size() >= 300);
    for (const SynonymPair &pair : *table) {
        QVERIFY(!pair.Word.isEmpty());
        QVERIFY(!pair.Replacement.isEmpty());
        QVERIFY(pair.Word != pair.Replacement);
    }
}

void TestSynonymDict::largeDictionary()
{
    // 200,000 entries, one of them with a 10,000-character word.
    QStringList lines;
    for (int i = 0; i < 200000; ++i)
        lines << QStringLiteral("词%1|替%1").arg(i);
    lines[123] = QString(10000, u'长') + QStringLiteral("|短");
    TempProgramDir dir(TempProgramDir::Empty);
    QVERIFY(dir.write(QStringLiteral("data/dict.dict"), Codec::encodeAnsi(lines.join(u"\r\n"_qs))));
    FakeMessages messages;
    const auto table = LoadSynonymDict(dir.path(), messages);
    QVERIFY(table.has_value());
    QCOMPARE(table->size(), 200000);
    QCOMPARE(table->at(123).Word.size(), 10000);
    QCOMPARE(table->at(199999), (SynonymPair{u"词199999"_qs, u"替199999"_qs}));
}

void TestSynonymDict::check_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("findings");
    QTest::newRow("clean") << "我们|咱们\r\n非常|十分" << QStringList{};
    QTest::newRow("chain of three")
        << "影响|作用\r\n作用|功能\r\n功能|性能"
        << QStringList{u"chain 1 2"_qs, u"chain 2 3"_qs};
    QTest::newRow("later word inside the replacement")
        << "用户|使用者\r\n使用|运用" << QStringList{u"chain 1 2"_qs};
    QTest::newRow("earlier entries do not chain") << "作用|功能\r\n影响|作用" << QStringList{};
    QTest::newRow("pair undoes itself") << "非常|十分\r\n我们|咱们\r\n十分|非常"
                                        << QStringList{u"undo 1 3"_qs};
    QTest::newRow("reverse pair undoes too") << "十分|非常\r\n非常|十分"
                                             << QStringList{u"undo 1 2"_qs};
    QTest::newRow("empty word between") << "a|b\r\n\r\nc|d" << QStringList{u"empty 2 0"_qs};
    QTest::newRow("bar without word") << "|x\r\nc|d" << QStringList{u"empty 1 0"_qs};
    QTest::newRow("duplicate word") << "a|b\r\nc|d\r\na|e" << QStringList{u"duplicate 3 1"_qs};
    QTest::newRow("lines counted after leading breaks")
        << "\r\n\r\na|b\r\nb|c" << QStringList{u"chain 3 4"_qs};
    QTest::newRow("a replacement meeting a word twice is one finding")
        << "a|bb\r\nb|c" << QStringList{u"chain 1 2"_qs};
    QTest::newRow("a word without bar deletes, nothing to chain") << "abc\r\nx|y" << QStringList{};
    QTest::newRow("empty file") << "" << QStringList{};
}

void TestSynonymDict::check()
{
    QFETCH(QString, text);
    QFETCH(QStringList, findings);
    QCOMPARE(briefs(DictCheck::check(text)), findings);
}

void TestSynonymDict::checkDescribesFindings()
{
    const QStringList lines = DictCheck::describe(
        DictCheck::check(u"影响|作用\r\n作用|功能\r\n非常|十分\r\n十分|非常\r\n\r\n作用|效用"_qs));
    QCOMPARE(lines, (QStringList{u"第 1 行“影响|作用”的替换词又被第 2 行“作用|功能”替换"_qs,
                                 u"第 3 行“非常|十分”被第 4 行“十分|非常”撤销"_qs,
                                 u"第 5 行的原词为空"_qs,
                                 u"第 6 行的原词“作用”与第 2 行重复"_qs}));
}

void TestSynonymDict::shippedDictionaryPassesCheck()
{
    TempProgramDir dir;
    FSO fso;
    QVERIFY(fso.OpenFile(SynonymDict::path(dir.path())));
    const QList<DictCheck::Finding> findings = DictCheck::check(fso.GetFileText());
    QVERIFY2(findings.isEmpty(), qPrintable(DictCheck::describe(findings).join(u'\n')));
    // Verbs stay verbs: the shipped entries that turned "影响很大" into "性能很大" or a verb
    // into a noun are gone.
    const SynonymTable table = SynonymDict::parse(fso.GetFileText());
    for (const SynonymPair &p : table) {
        QVERIFY2(p.Word != u"需要" || p.Replacement != u"需求", "需要|需求");
        QVERIFY2(p.Word != u"影响", qPrintable(p.Word + u'|' + p.Replacement));
    }
}

void TestSynonymDict::checkLargeDictionary()
{
    // Many entries and one long replacement: every word found in it, once per word.
    QString text;
    for (int i = 0; i < 50000; ++i)
        text += QStringLiteral("w%1|r%1\r\n").arg(i);
    text += QStringLiteral("long|") + QString(10000, u'x') + QStringLiteral("w7\r\nx|y\r\n");
    const QList<DictCheck::Finding> findings = DictCheck::check(text);
    QCOMPARE(briefs(findings), (QStringList{u"chain 50001 50002"_qs}));
}

QTEST_GUILESS_MAIN(TestSynonymDict)
#include "tst_synonym_dict.moc"
