// Rule files: private-profile reading and writing, the save checks, number values and page lists.
#include "collector/collection_rule.h"
#include "collector/profile_file.h"
#include "common/codec.h"
#include "temp_program_dir.h"

#include <QtTest>

namespace {

// Section name used by every rule file in these tests; it is the section argument to each
// ReadRuleValue and WriteRuleValue call.
const QString S = QStringLiteral("规则列表");

} // namespace

// Qt Test case class: each private slot runs as a test, and a slot ending in _data supplies the
// rows that the slot of the same name without the suffix reads with QFETCH.
class TestRuleFile : public QObject
{
    Q_OBJECT
private slots:
    void readValue_data();
    void readValue();
    void overLongValueCutAtCharacter();
    void missingFileAndKeys();
    void newFileHasNineLines();
    void writeUpdatesInPlace();
    void writeAddsKeyAndSection();
    void ruleRoundTrip();
    void checkForSave_data();
    void checkForSave();
    void numberValue_data();
    void numberValue();
    void pageList_data();
    void pageList();
    void hugeRangeIsRefused();
    void testAddress();
    void safeNames_data();
    void safeNames();
    void unpairedSurrogateCut_data();
    void unpairedSurrogateCut();
    void ruleFileReadOnceAndBounded();
    void importTakesNameFromFile();
    void inexactNumbersRefused_data();
    void inexactNumbersRefused();
};

void TestRuleFile::readValue_data()
{
    // Each row gives the raw file bytes, the key asked for and the value expected back; the
    // default passed in readValue never appears as an expected value, so every row must find its
    // key.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Most rows start with the same ANSI-encoded section header, so only the key lines differ
    // between rows.
    const QByteArray head = Codec::encodeAnsi(QStringLiteral("[规则列表]\r\n"));
    QTest::newRow("plain") << head + Codec::encodeAnsi(u"标题结束=</h1>\r\n"_qs) << "标题结束" << "</h1>";
    // Blanks and tabs around both key and value are trimmed, so the line reads back as the bare
    // end tag.
    QTest::newRow("blanks dropped") << head + Codec::encodeAnsi(u"  标题结束 =  </h1> \t\r\n"_qs)
                                    << "标题结束" << "</h1>";
    // A matching pair of quotes is stripped, but the blanks inside survive, so quoting is how a
    // value keeps blanks at its edges.
    QTest::newRow("double quotes") << head + Codec::encodeAnsi(u"k=\" a \"\r\n"_qs) << "k" << " a ";
    QTest::newRow("single quotes") << head + Codec::encodeAnsi(u"k='a'\r\n"_qs) << "k" << "a";
    // A lone opening quote is not a pair, so it stays part of the value.
    QTest::newRow("one quote kept") << head + Codec::encodeAnsi(u"k=\"a\r\n"_qs) << "k" << "\"a";
    QTest::newRow("key case-insensitive") << head + "Interval=3\r\n" << "INTERVAL" << "3";
    // Only the first occurrence of a repeated key counts.
    QTest::newRow("first of two keys") << head + "k=1\r\nk=2\r\n" << "k" << "1";
    // The same key in an earlier section must not be picked up; the lookup stays inside the named
    // section.
    QTest::newRow("other section ignored")
        << QByteArray("[x]\r\nk=other\r\n") + head + "k=mine\r\n" << "k" << "mine";
    QTest::newRow("junk lines") << head + "junk\r\n;comment\r\n\r\nk=v\r\n" << "k" << "v";
    // With the UTF-8 byte-order mark the file is decoded as UTF-8 instead of the ANSI encoding.
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("[规则列表]\r\nk=中\r\n").toUtf8()
                                << "k" << "中";
    QTest::newRow("LF only") << Codec::encodeAnsi(u"[规则列表]\nk=v\n"_qs) << "k" << "v";
    // Only the first = splits key from value; later ones belong to the value.
    QTest::newRow("value with =") << head + "k=a=b\r\n" << "k" << "a=b";
    // A key that is present but empty gives an empty string, not the default.
    QTest::newRow("empty value") << head + "k=\r\n" << "k" << "";
}

void TestRuleFile::readValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Each row gets a fresh empty directory, so files from earlier rows cannot leak in.
    TempProgramDir dir(TempProgramDir::Empty);
    QVERIFY(dir.write(QStringLiteral("r.Rule"), file));
    QCOMPARE(ProfileFile::ReadRuleValue(dir.file(QStringLiteral("r.Rule")), S, key,
                                        QStringLiteral("<default>")),
             value);
}

void TestRuleFile::overLongValueCutAtCharacter()
{
    // Values are capped at 253 bytes of the ANSI encoding, and the cut must land on a character
    // boundary rather than split a multi-byte character.
    TempProgramDir dir(TempProgramDir::Empty);
    const QString longMarker = QString(300, u'正');
    QVERIFY(dir.write(QStringLiteral("r.Rule"),
                      Codec::encodeAnsi(u"[规则列表]\r\n正文开始="_qs + longMarker + u"\r\nk=a"_qs
                                        + QString(300, u'b') + u"\r\n"_qs)));
    const QString file = dir.file(QStringLiteral("r.Rule"));
    // A 127th character would make 254 bytes, one over the cap, so the cut stops at 126.
    QCOMPARE(ProfileFile::ReadRuleValue(file, S, QStringLiteral("正文开始"), QString()),
             QString(126, u'正')); // 253 bytes hold 126 two-byte characters
    // Here the cap is filled exactly: one byte for a plus 252 one-byte b's makes 253.
    QCOMPARE(ProfileFile::ReadRuleValue(file, S, QStringLiteral("k"), QString()),
             u"a"_qs + QString(252, u'b'));
    // The emoji needs four bytes after the one-byte a, so a limit of 4 drops it whole and a limit
    // of 5 keeps it.
    QCOMPARE(ProfileFile::cutToAnsiBytes(QStringLiteral("a😀"), 4), QStringLiteral("a"));
    QCOMPARE(ProfileFile::cutToAnsiBytes(QStringLiteral("a😀"), 5), QStringLiteral("a😀"));
    // Text after an embedded NUL is discarded.
    QCOMPARE(ProfileFile::CutAtNul(u"ab\0cd"_qs), QStringLiteral("ab"));
}

void TestRuleFile::missingFileAndKeys()
{
    TempProgramDir dir(TempProgramDir::Empty);
    // A file that does not exist yields an empty string, not the default passed in.
    QCOMPARE(ProfileFile::ReadRuleValue(dir.file(QStringLiteral("none.Rule")), S, QStringLiteral("k"),
                                        QStringLiteral("d")),
             QString());
    QVERIFY(dir.write(QStringLiteral("partial.Rule"),
                      Codec::encodeAnsi(u"[规则列表]\r\n批量形式=http://x/{N}\r\n"_qs)));
    // Rules::read fills only the keys present in the file; every absent field stays an empty
    // string.
    const CollectionRule rule = Rules::read(dir.file(QStringLiteral("partial.Rule")));
    QCOMPARE(rule.UrlPattern, QStringLiteral("http://x/{N}"));
    QCOMPARE(rule.NumStart, QString());
    QCOMPARE(rule.TitleEnd, QString());
    QCOMPARE(rule.Interval, QString());

    // Section names match regardless of case; a missing key gives the default.
    QVERIFY(dir.write(QStringLiteral("latin.Rule"), "[Rules]\r\nk=v\r\n"));
    QCOMPARE(ProfileFile::ReadRuleValue(dir.file(QStringLiteral("latin.Rule")), QStringLiteral("RULES"),
                                        QStringLiteral("K"), QString()),
             QStringLiteral("v"));
    // Once the file and section exist, an absent key returns the caller's default.
    QCOMPARE(ProfileFile::ReadRuleValue(dir.file(QStringLiteral("latin.Rule")), QStringLiteral("rules"),
                                        QStringLiteral("missing"), QStringLiteral("d")),
             QStringLiteral("d"));
}

void TestRuleFile::newFileHasNineLines()
{
    TempProgramDir dir(TempProgramDir::Empty);
    CollectionRule rule;
    rule.UrlPattern = QStringLiteral("http://a/list_{N}.html");
    rule.NumStart = QStringLiteral("1");
    rule.NumEnd = QStringLiteral("3");
    rule.TitleStart = QStringLiteral("<h1>");
    rule.TitleEnd = QStringLiteral("</h1>");
    rule.ContentStart = QStringLiteral("<div>");
    rule.ContentEnd = QStringLiteral("</div>");
    rule.Interval = QStringLiteral("2");
    // Writing to a new file emits the section header, then all eight keys in a fixed order, each
    // CRLF-terminated and ANSI-encoded, so the comparison below is byte-exact.
    QVERIFY(Rules::write(dir.file(QStringLiteral("n.Rule")), rule));
    QCOMPARE(dir.read(QStringLiteral("n.Rule")),
             Codec::encodeAnsi(u"[规则列表]\r\n批量形式=http://a/list_{N}.html\r\n数字开始=1\r\n"
                               "数字结束=3\r\n标题开始=<h1>\r\n标题结束=</h1>\r\n正文开始=<div>\r\n"
                               "正文结束=</div>\r\n时间间隔=2\r\n"_qs));
}

void TestRuleFile::writeUpdatesInPlace()
{
    TempProgramDir dir(TempProgramDir::Empty);
    // The starting file has a comment before the section, an extra key, a blank line and a second
    // section, and all of them must survive the writes.
    QVERIFY(dir.write(QStringLiteral("r.Rule"),
                      Codec::encodeAnsi(u"; my notes\r\n[规则列表]\r\n标题结束=old\r\n自定义=keep\r\n"
                                        "\r\n[其它]\r\nx=1\r\n"_qs)));
    const QString file = dir.file(QStringLiteral("r.Rule"));
    // WriteRuleValue reports success as the string 1; an existing key is rewritten on its own line
    // with the value exactly as given, trailing blank included.
    QCOMPARE(ProfileFile::WriteRuleValue(file, S, QStringLiteral("标题结束"), QStringLiteral("</h2> ")),
             QStringLiteral("1"));
    // A new key becomes the last line of its section, placed before the blank line that comes
    // ahead of the next section, not at the end of the file.
    QCOMPARE(ProfileFile::WriteRuleValue(file, S, QStringLiteral("时间间隔"), QStringLiteral("5")),
             QStringLiteral("1"));
    QCOMPARE(dir.read(QStringLiteral("r.Rule")),
             Codec::encodeAnsi(u"; my notes\r\n[规则列表]\r\n标题结束=</h2> \r\n自定义=keep\r\n"
                               "时间间隔=5\r\n\r\n[其它]\r\nx=1\r\n"_qs));
    // A value saved with a trailing blank reads back without it.
    QCOMPARE(ProfileFile::ReadRuleValue(file, S, QStringLiteral("标题结束"), QString()),
             QStringLiteral("</h2>"));
}

void TestRuleFile::writeAddsKeyAndSection()
{
    TempProgramDir dir(TempProgramDir::Empty);
    // The file holds only another section, so the write must create the rule section.
    QVERIFY(dir.write(QStringLiteral("r.Rule"), "[other]\r\na=1\r\n"));
    const QString file = dir.file(QStringLiteral("r.Rule"));
    QCOMPARE(ProfileFile::WriteRuleValue(file, S, QStringLiteral("k"), QStringLiteral("v")),
             QStringLiteral("1"));
    // The missing section is appended after the existing content, followed by the new key.
    QCOMPARE(dir.read(QStringLiteral("r.Rule")),
             Codec::encodeAnsi(u"[other]\r\na=1\r\n[规则列表]\r\nk=v\r\n"_qs));
    // A file that cannot be written reports "0".
    QCOMPARE(ProfileFile::WriteRuleValue(dir.file(QStringLiteral("r.Rule/x.Rule")), S,
                                         QStringLiteral("k"), QStringLiteral("v")),
             QStringLiteral("0"));
}

void TestRuleFile::ruleRoundTrip()
{
    TempProgramDir dir(TempProgramDir::Empty);
    CollectionRule rule;
    // The non-ASCII host, the leading zero, the trailing junk and the fractional interval must all
    // come back unchanged, because the rule stores text, not parsed numbers.
    rule.UrlPattern = QStringLiteral("http://新闻.cn/{N}.html");
    rule.NumStart = QStringLiteral("01");
    rule.NumEnd = QStringLiteral("12abc");
    rule.TitleStart = QStringLiteral("<title>");
    rule.TitleEnd = QStringLiteral("_新闻</title>");
    rule.ContentStart = QStringLiteral("<div id='c'>");
    rule.ContentEnd = QStringLiteral("</div>");
    rule.Interval = QStringLiteral("0.5");
    const QString file = dir.file(QStringLiteral("x.Rule"));
    QVERIFY(Rules::write(file, rule));
    QCOMPARE(Rules::read(file), rule);
}

void TestRuleFile::checkForSave_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("titleEnd");
    QTest::addColumn<int>("check");
    // The enum values are cast to int so the rows can carry them in a plain int column.
    const int ok = int(Rules::SaveCheck::Ok);
    const int missing = int(Rules::SaveCheck::MissingField);
    const int invalid = int(Rules::SaveCheck::InvalidRange);
    const QString p = QStringLiteral("http://a/{N}.html");
    QTest::newRow("valid") << "1" << "5" << p << "</h1>" << ok;
    // Start must be strictly below end, so a one-page range is refused.
    QTest::newRow("range of one page") << "1" << "1" << p << "</h1>" << invalid;
    // A start of zero is refused, while the negative start in the next row passes.
    QTest::newRow("start 0") << "0" << "5" << p << "</h1>" << invalid;
    QTest::newRow("negative start") << "-2" << "2" << p << "</h1>" << ok;
    // Junk after the start number is refused, yet the row below accepts 12abc as an end.
    QTest::newRow("start 5abc") << "5abc" << "9" << p << "</h1>" << invalid;
    QTest::newRow("end 12abc") << "1" << "12abc" << p << "</h1>" << ok;
    QTest::newRow("no {N}") << "1" << "5" << "http://a/1.html" << "</h1>" << invalid;
    // The placeholder match is case-sensitive, so {n} counts as no placeholder.
    QTest::newRow("lower-case {n}") << "1" << "5" << "http://a/{n}.html" << "</h1>" << invalid;
    // An empty required field reports MissingField, a separate result from an invalid range.
    QTest::newRow("missing title end") << "1" << "5" << p << "" << missing;
    QTest::newRow("missing start") << "" << "5" << p << "</h1>" << missing;
    QTest::newRow("end below start") << "5" << "1" << p << "</h1>" << invalid;
}

void TestRuleFile::checkForSave()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, pattern);
    QFETCH(QString, titleEnd);
    QFETCH(int, check);
    CollectionRule rule;
    rule.NumStart = start;
    rule.NumEnd = end;
    rule.UrlPattern = pattern;
    rule.TitleEnd = titleEnd;
    // Interval is given a fixed valid value so that it never decides a row's outcome.
    rule.Interval = QStringLiteral("3");
    QCOMPARE(int(Rules::checkForSave(rule)), check);
}

void TestRuleFile::numberValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "12" << 12.0;
    QTest::newRow("trailing junk") << "12abc" << 12.0;
    // Blanks are skipped anywhere, even between digits, so " 1 2 " parses as 12.
    QTest::newRow("blanks skipped") << " 1 2 " << 12.0;
    QTest::newRow("fraction") << "1.5" << 1.5;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("leading zeros") << "007" << 7.0;
    // Exponents are not recognised: reading stops at the e, so 1e3 gives 1 and 2.5E2 gives 2.5.
    QTest::newRow("no exponent") << "1e3" << 1.0;
    QTest::newRow("no exponent after point") << "2.5E2" << 2.5;
    // A second decimal point ends the number.
    QTest::newRow("one decimal point") << "1.5.3" << 1.5;
    QTest::newRow("plus sign") << "+4" << 4.0;
    QTest::newRow("blanks after sign") << " - 3 " << -3.0;
    // Text with no digits, an empty string and a lone sign all give 0.
    QTest::newRow("none") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("lone sign") << "-" << 0.0;
}

void TestRuleFile::numberValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(Rules::numberValue(text), value);
}

void TestRuleFile::pageList_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("three") << "http://a/list_{N}.html" << "1" << "3"
                           << QStringList{u"http://a/list_1.html"_qs, u"http://a/list_2.html"_qs,
                                          u"http://a/list_3.html"_qs};
    // Numbers step by one from the start, so a fractional start keeps its fraction: 1.5, 2.5, 3.5,
    // and the next step, 4.5, passes the end of 4.
    QTest::newRow("fractions") << "p{N}" << "1.5" << "4"
                               << QStringList{u"p1.5"_qs, u"p2.5"_qs, u"p3.5"_qs};
    // Only the first placeholder is replaced; testAddress, by contrast, replaces every one.
    QTest::newRow("first {N} only") << "{N}/{N}" << "1" << "2"
                                    << QStringList{u"1/{N}"_qs, u"2/{N}"_qs};
    // Without a placeholder, each number in the range still yields one page, each with the
    // unchanged pattern.
    QTest::newRow("no {N}") << "same" << "1" << "3" << QStringList{u"same"_qs, u"same"_qs, u"same"_qs};
    // A start above the end gives an empty list, not a refusal.
    QTest::newRow("start above end") << "p{N}" << "5" << "1" << QStringList{};
    QTest::newRow("negative") << "p{N}" << "-2" << "0" << QStringList{u"p-2"_qs, u"p-1"_qs, u"p0"_qs};
    // Page numbers are written from their parsed value, so leading zeros disappear, while
    // testAddress keeps them.
    QTest::newRow("leading zeros written plainly") << "p{N}" << "01" << "02"
                                                   << QStringList{u"p1"_qs, u"p2"_qs};
    // Large numbers must appear as plain digits, without exponent notation.
    QTest::newRow("large numbers plain") << "p{N}" << "1000000" << "1000001"
                                         << QStringList{u"p1000000"_qs, u"p1000001"_qs};
}

void TestRuleFile::pageList()
{
    QFETCH(QString, pattern);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, pages);
    // value() would throw if a row were refused; none of these rows is.
    QCOMPARE(Rules::pageList(pattern, start, end).value(), pages);
}

void TestRuleFile::hugeRangeIsRefused()
{
    // pageList reports the page count through this pointer even when it refuses the range.
    qint64 count = 0;
    // 100000 pages exceed the limit, so no list is returned.
    QVERIFY(!Rules::pageList(QStringLiteral("p{N}"), QStringLiteral("1"), QStringLiteral("100000"),
                             &count));
    QCOMPARE(count, 100000);
    QVERIFY(Rules::tooManyPagesMessage(count).contains(QStringLiteral("100000")));
    // 32767 pages, from 1 to 32767, are still accepted.
    QCOMPARE(Rules::pageList(QStringLiteral("p{N}"), QStringLiteral("1"), QStringLiteral("32767"))
                 ->size(),
             32767);
    QString error;
    // An end of 1 followed by 300 zeros cannot be held exactly, so the refusal carries the
    // inexact-numbers message rather than the page-count one.
    QVERIFY(!Rules::pageList(QStringLiteral("p{N}"), QStringLiteral("1"),
                             QStringLiteral("1") + QString(300, u'0'), nullptr, &error));
    QCOMPARE(error, Rules::inexactNumbersMessage());
}

void TestRuleFile::testAddress()
{
    // testAddress substitutes the raw start text with its leading zero kept, where pageList would
    // write 1.
    QCOMPARE(Rules::testAddress(QStringLiteral("http://a/list_{N}.html"), QStringLiteral("01")),
             QStringLiteral("http://a/list_01.html"));
    // Every placeholder is replaced, and the leading blank is kept as typed.
    QCOMPARE(Rules::testAddress(QStringLiteral("{N}-{N}"), QStringLiteral(" 7")),
             QStringLiteral(" 7- 7"));
}

void TestRuleFile::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("chinese") << "新浪新闻" << true;
    // Empty names, path separators, .., a question mark and a line break are all refused, while
    // Chinese text is accepted.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "../x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("question") << "a?" << false;
    QTest::newRow("newline") << "a\nb" << false;
}

void TestRuleFile::safeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(Rules::isSafeRuleName(name), safe);
}

void TestRuleFile::unpairedSurrogateCut_data()
{
    QTest::addColumn<QString>("value");
    const QChar high(0xD800);
    // 0xD800 is a high surrogate; each row places it without its low partner near the 253-byte
    // cap, for example after 250 a's and before two Chinese characters.
    QTest::newRow("high before a character") << QString(250, u'a') + high + u"中中"_qs;
    QTest::newRow("high at the end") << QString(252, u'a') + high;
    QTest::newRow("many highs") << QString(200, high) + u"中"_qs;
    QTest::newRow("high before ascii") << QString(251, u'a') + high + u"bcd"_qs;
}

void TestRuleFile::unpairedSurrogateCut()
{
    // A UTF-16 rule file can hold a surrogate without its pair; the cut still keeps the value
    // within 253 bytes.
    QFETCH(QString, value);
    TempProgramDir dir(TempProgramDir::Empty);
    const QString text = u"[规则列表]\r\nk="_qs + value + u"\r\n"_qs;
    // FF FE marks the file as UTF-16 little-endian; the code units are then appended raw, so the
    // unpaired surrogate reaches the file as it is.
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QVERIFY(dir.write(QStringLiteral("r.Rule"), bytes));
    const QString read =
        ProfileFile::ReadRuleValue(dir.file(QStringLiteral("r.Rule")), S, QStringLiteral("k"), QString());
    // The cut must still keep text rather than give up at the bad surrogate.
    QVERIFY(!read.isEmpty());
    // Measured as it is written: followed by more text (the encoder holds back a trailing
    // surrogate until it sees what comes next).
    const qsizetype written = Codec::encodeAnsi(read + u"\r\n"_qs).size() - 2;
    QVERIFY2(written <= 253, qPrintable(QString::number(written)));
    // The result must be a prefix of the stored value and equal to cutting the value directly, so
    // the reader and cutToAnsiBytes agree.
    QVERIFY(value.startsWith(read));
    QCOMPARE(ProfileFile::cutToAnsiBytes(value, 253), read);
}

void TestRuleFile::ruleFileReadOnceAndBounded()
{
    TempProgramDir dir(TempProgramDir::Empty);
    // Up to 1 MiB is read (padding lines a user might have added by hand) ...
    const QByteArray head = Codec::encodeAnsi(u"[规则列表]\r\n批量形式=http://a/{N}\r\n数字开始=1\r\n"_qs);
    // The padding makes the file exactly MaxFileBytes long: header bytes, then semicolons, then a
    // two-byte CRLF.
    QByteArray padding = QByteArray(Rules::MaxFileBytes - head.size() - 2, ';') + "\r\n";
    QVERIFY(dir.write(QStringLiteral("max.Rule"), head + padding));
    QString error;
    std::optional<CollectionRule> rule = Rules::load(dir.file(QStringLiteral("max.Rule")), &error);
    QVERIFY(rule);
    QCOMPARE(rule->UrlPattern, QStringLiteral("http://a/{N}"));
    QCOMPARE(rule->NumStart, QStringLiteral("1"));
    // ... one byte more is refused with a reason, and read() gives the empty rule.
    QVERIFY(dir.write(QStringLiteral("big.Rule"), head + padding + ";"));
    QVERIFY(!Rules::load(dir.file(QStringLiteral("big.Rule")), &error));
    QVERIFY(error.contains(QStringLiteral("1 MiB")));
    QVERIFY(error.contains(dir.file(QStringLiteral("big.Rule"))));
    // read() does not report the error and returns a default-constructed rule instead.
    QCOMPARE(Rules::read(dir.file(QStringLiteral("big.Rule"))), CollectionRule());
    QVERIFY(!Rules::importFile(dir.file(QStringLiteral("big.Rule")), &error));
    // A missing file is refused too, with its own message.
    QVERIFY(!Rules::load(dir.file(QStringLiteral("none.Rule")), &error));
    QVERIFY(error.contains(QStringLiteral("不存在")));
}

void TestRuleFile::importTakesNameFromFile()
{
    TempProgramDir dir(TempProgramDir::Empty);
    const QByteArray bytes = Codec::encodeAnsi(u"[规则列表]\r\n批量形式=http://a/{N}\r\n"_qs);
    QVERIFY(dir.write(QStringLiteral("news.Rule"), bytes));
    // Both spellings are written so the derived name can be compared for both suffix cases.
    QVERIFY(dir.write(QStringLiteral("news.rule"), bytes));
    const auto upper = Rules::importFile(dir.file(QStringLiteral("news.Rule")));
    // The .Rule suffix is removed from the rule name, while fileName keeps the full file name.
    QCOMPARE(upper->rule.RuleName, QStringLiteral("news"));
    QCOMPARE(upper->fileName, QStringLiteral("news.Rule"));
    QCOMPARE(upper->rule.UrlPattern, QStringLiteral("http://a/{N}"));
    const auto lower = Rules::importFile(dir.file(QStringLiteral("news.rule")));
    // The suffix match is case-sensitive, so a lower-case .rule stays part of the name.
    QCOMPARE(lower->rule.RuleName, QStringLiteral("news.rule"));
}

void TestRuleFile::inexactNumbersRefused_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("pages"); // -1: refused
    // 2^53 is 9007199254740992, the limit up to which a double holds every integer; this range
    // ends one below it and gives three pages.
    QTest::newRow("just below 2^53") << "9007199254740989" << "9007199254740991" << 3;
    // An end equal to 2^53 is already refused.
    QTest::newRow("end at 2^53") << "9007199254740990" << "9007199254740992" << -1;
    QTest::newRow("end beyond 2^53") << "9007199254740990" << "9007199254740993" << -1;
    // Ends far beyond the limit are refused even though the range spans only four pages.
    QTest::newRow("both far beyond") << "100000000000000000000" << "100000000000000000003" << -1;
    // The limit holds on the negative side as well.
    QTest::newRow("negative beyond") << "-9007199254740993" << "-9007199254740990" << -1;
}

void TestRuleFile::inexactNumbersRefused()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, pages);
    QString error;
    const std::optional<QStringList> list =
        Rules::pageList(QStringLiteral("p{N}"), start, end, nullptr, &error);
    if (pages < 0) {
        QVERIFY(!list);
        QCOMPARE(error, Rules::inexactNumbersMessage());
        return;
    }
    QVERIFY(list);
    QCOMPARE(list->size(), pages);
    // Converting to a set catches pages that rounding would collapse onto the same address.
    QCOMPARE(QSet<QString>(list->cbegin(), list->cend()).size(), pages); // no address repeats
    // The last address must spell the end exactly as given, showing that the top value was not
    // rounded.
    QCOMPARE(list->last(), u"p"_qs + end);
}

QTEST_GUILESS_MAIN(TestRuleFile)
#include "tst_rule_file.moc"
