// The update list and the updater's rules around it: parsing odd lists, the textual version test,
// FormatSize and the progress caption, the install plan (where the file goes, what is started),
// the updater's settings points, Ed25519 keys and signatures, the verdict on signed lists, and the
// checker against the fixture server.
#include "common/http.h"
#include "common/services.h"
#include "fake_seams.h"
#include "fixture_server.h"
#include "temp_program_dir.h"
#include "updates/confinement.h"
#include "updates/update_check.h"
#include "updates/update_list.h"
#include "updates/update_signature.h"
#include "updates/updater_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Encodes text as GB18030, the byte form the list and setting.ini fixtures are compared in; every
// Chinese fixture goes through here, and UTF-8 is used only where a row wants a BOM.
QByteArray gb(const QString &s)
{
    QStringEncoder enc("GB18030");
    return enc.encode(s);
}

// Returns an empty array when the file cannot be opened, so a missing .sig or key file reaches the
// code under test as empty input and does not fail here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sixty-four lowercase hex digits, used wherever a well-formed line-7 checksum is needed; parse is
// expected to give it back in this lowercase form.
const QString hash64 =
    QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

} // namespace

// Each slot with a _data partner is run by QtTest once per row of that table, and the row's
// columns are read with QFETCH.
class TestUpdateList : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void versionTest_data();
    void versionTest();
    void runAfterDownload_data();
    void runAfterDownload();
    void formatSize_data();
    void formatSize();
    void progressCaption_data();
    void progressCaption();
    void errorTexts();
    void installPlan_data();
    void installPlan();
    void planConfinement_data();
    void planConfinement();
    void launchToken_data();
    void launchToken();
    void settingsPoints();
    void keysAndSignatures();
    void keygenRefusesToReplaceKeys();
    void startProgram_data();
    void startProgram();
    void judgeSignedLists_data();
    void judgeSignedLists();
    void checkerAgainstServer_data();
    void checkerAgainstServer();
};

void TestUpdateList::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("sha256");
    const QStringList six{u"http://h/s.exe"_qs, u"\\update"_qs, u"\\s.exe /S"_qs,
                          u"新版说明"_qs,       u"2012.6"_qs,   u"True"_qs};
    // Empty input still gives six empty fields, not a shorter list.
    QTest::newRow("empty") << QByteArray() << QStringList(6, QString()) << "";
    QTest::newRow("four lines") << gb(u"a\r\nb\r\nc\r\nd"_qs)
                                << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, {}, {}} << "";
    QTest::newRow("six lines CR LF") << gb(six.join(u"\r\n"_qs) + u"\r\n"_qs) << six << "";
    QTest::newRow("six lines LF") << gb(six.join(u'\n')) << six << "";
    // With a UTF-8 BOM the bytes are read as UTF-8 rather than GB18030, and the BOM does not end
    // up in the first field.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + six.join(u"\r\n"_qs).toUtf8() << six
                               << "";
    // An upper-case checksum with trailing spaces is accepted, trimmed and lowered to hash64; the
    // eighth line is ignored.
    QTest::newRow("eight lines, checksum")
        << gb(six.join(u"\r\n"_qs) + u"\r\n"_qs + hash64.toUpper() + u"  \r\nextra"_qs) << six
        << hash64;
    // Sixty-three digits are not a checksum, so sha256 stays empty while the six fields still
    // parse.
    QTest::newRow("seventh line not a checksum")
        << gb(six.join(u"\r\n"_qs) + u"\r\n"_qs + hash64.left(63) + u"\r\nextra"_qs) << six << "";
}

void TestUpdateList::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    QFETCH(QString, sha256);
    const UpdateList list = UpdateList::parse(bytes);
    QCOMPARE(list.bytes, bytes);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(list.TxtInfo[i], fields.at(i));
    QCOMPARE(list.sha256, sha256);
}

// The test is plain string ordering: listed is newer exactly when it sorts above installed.
// "2012.10" loses to "2012.9" because '1' sorts below '9' at the sixth character; "V1" sorts below
// "v1"; a trailing space makes the longer string larger.
void TestUpdateList::versionTest_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("newer");
    QTest::newRow("equal") << "2012.5"
                           << "2012.5" << false;
    QTest::newRow("lower installed") << "2012.4"
                                     << "2012.5" << true;
    QTest::newRow("higher installed") << "2012.6"
                                      << "2012.5" << false;
    // Any non-empty listed version is above an empty one, so a missing installed version always
    // offers the update.
    QTest::newRow("nothing installed") << ""
                                       << "2012.5" << true;
    QTest::newRow("empty list version") << ""
                                        << "" << false;
    QTest::newRow("textual, not numeric") << "2012.9"
                                          << "2012.10" << false;
    QTest::newRow("case matters") << "v1"
                                  << "V1" << false;
    QTest::newRow("untrimmed") << "2012.5"
                               << "2012.5 " << true;
}

void TestUpdateList::versionTest()
{
    QFETCH(QString, installed);
    QFETCH(QString, listed);
    QFETCH(bool, newer);
    QCOMPARE(IsNewerVersion(installed, listed), newer);
}

void TestUpdateList::runAfterDownload_data()
{
    QTest::addColumn<QString>("line6");
    QTest::addColumn<bool>("run");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("spaces") << " True " << true;
    QTest::newRow("lower case") << "true" << false;
    QTest::newRow("upper case") << "TRUE" << false;
    QTest::newRow("tab") << "True\t" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateList::runAfterDownload()
{
    QFETCH(QString, line6);
    QFETCH(bool, run);
    UpdateList list;
    list.TxtInfo[5] = line6;
    QCOMPARE(list.runAfterDownload(), run);
}

// Sizes step by 1024. Below 1024 the count is shown with b. Kilobytes are truncated to whole
// numbers, so 1048575 gives 1023k. Megabytes and gigabytes get one rounded decimal, with ".0"
// dropped.
void TestUpdateList::formatSize_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-5) << "-5b";
    QTest::newRow("0") << qint64(0) << "0b";
    QTest::newRow("1023") << qint64(1023) << "1023b";
    QTest::newRow("1024") << qint64(1024) << "1k";
    QTest::newRow("1048575") << qint64(1048575) << "1023k";
    QTest::newRow("1048576") << qint64(1048576) << "1M";
    QTest::newRow("1.5M") << qint64(1572864) << "1.5M";
    QTest::newRow("2M") << qint64(2097152) << "2M";
    QTest::newRow("10M") << qint64(10485760) << "10M";
    // 1048576 + 53760 bytes is about 1.051M, which rounds up to 1.1M.
    QTest::newRow("one decimal, rounded") << qint64(1048576 + 52 * 1024 + 512) << "1.1M";
    // 536870911 bytes is 511.999…M; it rounds to 512 and still stays in megabytes.
    QTest::newRow("just under 512M") << qint64(536870911) << "512M";
    // From half a gigabyte on, the unit is G. 629145600 bytes is 0.586G, which shows as 0.6G.
    QTest::newRow("512M") << qint64(536870912) << "0.5G";
    QTest::newRow("600M") << qint64(629145600) << "0.6G";
    QTest::newRow("2G") << qint64(2147483648LL) << "2G";
    // 1536G keeps gigabytes as its top unit, with a thousands separator.
    QTest::newRow("thousands") << qint64(1536LL * 1024 * 1024 * 1024) << "1,536G";
}

void TestUpdateList::formatSize()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(FormatSize(n), text);
}

// percent is a fraction from 0 to 1. 0.456 becomes 46 in both the caption and the bar value, so it
// is rounded rather than truncated. The total goes through FormatSize: 1572864 gives 1.5M.
void TestUpdateList::progressCaption_data()
{
    QTest::addColumn<float>("percent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("value");
    QTest::newRow("46%") << 0.456f << qint64(1572864) << "已下载46%  文件总大小：1.5M" << 46;
    QTest::newRow("nothing announced") << 0.0f << qint64(0) << "已下载0%  文件总大小：0b" << 0;
    QTest::newRow("done") << 1.0f << qint64(2048) << "已下载100%  文件总大小：2k" << 100;
}

void TestUpdateList::progressCaption()
{
    QFETCH(float, percent);
    QFETCH(qint64, total);
    QFETCH(QString, caption);
    QFETCH(int, value);
    QCOMPARE(ProgressCaption(percent, total), caption);
    QCOMPARE(ProgressValue(percent), value);
}

// Codes 1 to 5 each have a fixed text, and an unknown code gives an empty one. The caption joins
// the code's text and the detail with a full-width colon, and falls back to a general
// download-failure prefix for unknown codes.
void TestUpdateList::errorTexts()
{
    QCOMPARE(DownloadErrorText(1), u"不可下载文件"_qs);
    QCOMPARE(DownloadErrorText(2), u"重定向"_qs);
    QCOMPARE(DownloadErrorText(3), u"没有字节返回"_qs);
    QCOMPARE(DownloadErrorText(4), u"文件保存错误"_qs);
    QCOMPARE(DownloadErrorText(5), u"文件校验失败"_qs);
    QCOMPARE(DownloadErrorText(99), QString());
    QCOMPARE(DownloadFailureCaption(2, u"Redirected to x"_qs), u"重定向：Redirected to x"_qs);
    QCOMPARE(DownloadFailureCaption(99, u"HTTP 404"_qs), u"下载失败：HTTP 404"_qs);
}

void TestUpdateList::installPlan_data()
{
    QTest::addColumn<QString>("line2");
    QTest::addColumn<QString>("line3");
    QTest::addColumn<QString>("saveFolder");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("sub folder") << "\\update"
                                << "\\setup.exe"
                                << "/p/update"
                                << "/p/update/setup.exe" << QStringList{};
    QTest::newRow("no folder") << ""
                               << "\\setup.exe"
                               << "/p"
                               << "/p/setup.exe" << QStringList{};
    // Double quotes keep "two words" together. The quoted parts 'it' and 's' sit side by side and
    // join into its, as a shell would join them.
    QTest::newRow("arguments split as a shell does")
        << "\\update"
        << "\\run.sh /S \"two words\" 'it''s' -x"
        << "/p/update"
        << "/p/update/run.sh" << QStringList{u"/S"_qs, u"two words"_qs, u"its"_qs, u"-x"_qs};
    QTest::newRow("quoted program with a space") << "\\a b"
                                                 << "\"\\my setup\" --now"
                                                 << "/p/a b"
                                                 << "/p/a b/my setup" << QStringList{u"--now"_qs};
    // Nothing is run through a shell: ;, $ and backticks stay literal text inside the arguments.
    QTest::newRow("shell characters are plain words")
        << ""
        << "\\s.sh ;rm -rf $HOME `x`"
        << "/p"
        << "/p/s.sh" << QStringList{u";rm"_qs, u"-rf"_qs, u"$HOME"_qs, u"`x`"_qs};
    // ".." segments are kept, not resolved, so the confinement check later sees where the folder
    // really leads.
    QTest::newRow("dot-dot kept for the confinement check") << "\\..\\..\\tmp"
                                                            << "\\x"
                                                            << "/p/../../tmp"
                                                            << "/p/../../tmp/x" << QStringList{};
}

void TestUpdateList::installPlan()
{
    QFETCH(QString, line2);
    QFETCH(QString, line3);
    QFETCH(QString, saveFolder);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    UpdateList list;
    list.TxtInfo[0] = u"http://h/setup.exe"_qs;
    list.TxtInfo[1] = line2;
    list.TxtInfo[2] = line3;
    list.TxtInfo[5] = u"True"_qs;
    list.sha256 = hash64;
    // The program directory is given with a trailing slash, to show it does not produce doubled
    // separators.
    const InstallPlan plan = InstallPlan::make(u"/p/"_qs, list);
    QCOMPARE(plan.fileUrl, u"http://h/setup.exe"_qs);
    QCOMPARE(plan.saveFilePath, saveFolder);
    QCOMPARE(plan.program, program);
    QCOMPARE(plan.arguments, arguments);
    QVERIFY(plan.run);
    QCOMPARE(plan.sha256, hash64);
}

// The layout built in planConfinement: prog/sub and outside/deep exist, and prog/out is a link to
// ../outside. A ".." after out climbs from outside's location, not from prog.
void TestUpdateList::planConfinement_data()
{
    QTest::addColumn<QString>("line2");
    QTest::addColumn<bool>("inside");
    QTest::newRow("sub folder") << "\\sub" << true;
    QTest::newRow("missing folder") << "\\new\\deeper" << true;
    QTest::newRow("dot-dot out") << "\\..\\outside" << false;
    // Without a leading separator the text is appended directly, giving progx, a sibling of prog.
    QTest::newRow("no leading separator names a sibling") << "x" << false;
    QTest::newRow("link out") << "\\out" << false;
    // out leads to root/outside, ".." climbs to root, and prog/sub lands back inside.
    QTest::newRow("link out and back in") << "\\out\\..\\prog\\sub" << true;
    QTest::newRow("link out, then up beside the program") << "\\out\\..\\x" << false;
    // After ".." below a missing folder the walk is back among existing folders, where a link
    // leads wherever it points.
    QTest::newRow("missing folder, back, link out, up") << "\\new\\..\\out\\..\\x" << false;
    QTest::newRow("missing folder, back, link out") << "\\new\\..\\out\\deep" << false;
    QTest::newRow("missing folder, back, sub folder") << "\\new\\..\\sub\\x" << true;
}

// The plan's save folder passes the confinement check exactly when the system, once the missing
// folders are made, puts it inside the program directory.
void TestUpdateList::planConfinement()
{
    QFETCH(QString, line2);
    QFETCH(bool, inside);
    QTemporaryDir dir;
    // The temp root is made canonical so that links above it cannot make the program path and the
    // resolved save path differ.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString program = root + QStringLiteral("/prog");
    QVERIFY(QDir().mkpath(program + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/outside/deep")));
    // The relative target is resolved from prog, so out points at root/outside.
    QVERIFY(QFile::link(QStringLiteral("../outside"), program + QStringLiteral("/out")));
    UpdateList list;
    list.TxtInfo[0] = u"http://h/setup.exe"_qs;
    list.TxtInfo[1] = line2;
    const InstallPlan plan = InstallPlan::make(program, list);
    QCOMPARE(Confinement::isInside(program, plan.saveFilePath), inside);
}

// Accepted only when the argument list is exactly this one token, with the same case and no
// padding.
void TestUpdateList::launchToken_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("token") << QStringList{u"pixelmorrowtide"_qs} << true;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("capitals") << QStringList{u"PIXELMORROWTIDE"_qs} << false;
    QTest::newRow("more text") << QStringList{u"pixelmorrowtide"_qs, u"x"_qs} << false;
    QTest::newRow("padded") << QStringList{u" pixelmorrowtide"_qs} << false;
}

void TestUpdateList::launchToken()
{
    QFETCH(QStringList, args);
    QFETCH(bool, accepted);
    QCOMPARE(IsUpdaterLaunchToken(args), accepted);
}

void TestUpdateList::settingsPoints()
{
    // The directory starts with no setting.ini.
    TempProgramDir dir(TempProgramDir::Empty);
    UpdaterSettings settings(dir.path());
    // A missing file or key yields the given default.
    QCOMPARE(settings.ReadSetting(u"Ver"_qs, u"none"_qs), u"none"_qs);
    // Writing an empty value when no file exists succeeds but creates no file.
    QVERIFY(settings.WriteSetting(u"Ver"_qs, QString()));
    QVERIFY(!QFileInfo::exists(dir.file(u"setting.ini"_qs)));
    // The first real write creates the file: a header line, then "key = value", in GB18030 with CR
    // LF.
    QVERIFY(settings.WriteSetting(u"Ver"_qs, u"2012.5"_qs));
    QCOMPARE(dir.read(u"setting.ini"_qs),
             gb(u"***软件配置文件，如果不懂请不要擅自修改***\r\nVer = 2012.5\r\n"_qs));
    // The next rewrite drops the header line: it is neither a setting nor a comment.
    QVERIFY(settings.WriteSetting(u"Ver"_qs, u"2012.6"_qs));
    QCOMPARE(dir.read(u"setting.ini"_qs), gb(u"Ver = 2012.6\r\n"_qs));
    // The first matching line wins.
    QVERIFY(dir.write(u"setting.ini"_qs, gb(u"#c\r\nVer=1\r\nVer = 2\r\n"_qs)));
    QCOMPARE(settings.ReadSetting(u"Ver"_qs, QString()), u"1"_qs);
}

// generateKeyPair writes update.pub and update.key into the folder, and signFile writes the
// signature next to the list as list + ".sig".
void TestUpdateList::keysAndSignatures()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY2(UpdateSignature::generateKeyPair(dir.path(), &error), qPrintable(error));
    const QString pub = dir.filePath(u"update.pub"_qs);
    const QString key = dir.filePath(u"update.key"_qs);
    // The secret key is the owner's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY(QFile::permissions(key) & QFileDevice::ReadOwner);
    QCOMPARE(QFile::permissions(key) & others, QFileDevice::Permissions());
    const QString list = dir.filePath(u"update.txt"_qs);
    QFile f(list);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("http://h/s.exe\r\n\r\n\\s.exe\r\nx\r\n2\r\nTrue\r\n" + hash64.toLatin1() + "\r\n");
    f.close();
    QVERIFY2(UpdateSignature::signFile(key, list, &error), qPrintable(error));
    const QByteArray sig = readAll(list + u".sig"_qs);
    QVERIFY(UpdateSignature::verify(readAll(pub), readAll(list), sig));
    // A single appended byte is enough to fail verification.
    QVERIFY(!UpdateSignature::verify(readAll(pub), readAll(list) + " ", sig));
    // An empty signature, malformed signature text and a malformed public key all give false
    // instead of an error.
    QVERIFY(!UpdateSignature::verify(readAll(pub), readAll(list), QByteArray()));
    QVERIFY(!UpdateSignature::verify(readAll(pub), readAll(list), "not base64!"));
    QVERIFY(!UpdateSignature::verify("short", readAll(list), sig));
    // A key from another pair does not verify.
    QTemporaryDir other;
    QVERIFY(UpdateSignature::generateKeyPair(other.path(), &error));
    QVERIFY(
        !UpdateSignature::verify(readAll(other.filePath(u"update.pub"_qs)), readAll(list), sig));
    // A public key is not a secret key.
    QVERIFY(!UpdateSignature::signFile(pub, list, &error));
}

// A second key pair into the same folder is refused before anything is written, so the existing
// secret key stays byte-for-byte the same.
void TestUpdateList::keygenRefusesToReplaceKeys()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(UpdateSignature::generateKeyPair(dir.path(), &error));
    const QByteArray before = readAll(dir.filePath(u"update.key"_qs));
    QVERIFY(!UpdateSignature::generateKeyPair(dir.path(), &error));
    // The refusal names update.pub, the first file it finds already there.
    QCOMPARE(error, dir.filePath(u"update.pub"_qs) + u"：文件已存在，不会替换"_qs);
    QCOMPARE(readAll(dir.filePath(u"update.key"_qs)), before);

    // A folder that is not there yet is made, owner-only (folders above it as well).
    const QString fresh = dir.filePath(u"new/keys"_qs);
    QVERIFY2(UpdateSignature::generateKeyPair(fresh, &error), qPrintable(error));
    // The mask 0x7077 takes the owner, group and other bits and leaves out Qt's separate
    // current-user bits, so only owner read, write and execute may remain.
    QCOMPARE(int(QFileInfo(fresh).permissions() & 0x7077), 0x7000); // rwx------
    QVERIFY(QFileInfo::exists(fresh + u"/update.key"_qs));
    // A file in the folder's place is refused, in Chinese.
    QVERIFY(QFile(dir.filePath(u"file"_qs)).open(QIODevice::WriteOnly));
    QVERIFY(!UpdateSignature::generateKeyPair(dir.filePath(u"file"_qs), &error));
    QCOMPARE(error, dir.filePath(u"file"_qs) + u"：不是文件夹"_qs);
}

void TestUpdateList::startProgram_data()
{
    QTest::addColumn<QString>("line3");
    QTest::addColumn<QStringList>("files"); // existing files below update/
    QTest::addColumn<QString>("program");   // relative to update/, empty: nothing started
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("name with a blank, unquoted")
        << "\\my tool.sh" << QStringList{u"my tool.sh"_qs} << "my tool.sh" << QStringList{};
    QTest::newRow("no such whole name: split into words")
        << "\\my tool.sh" << QStringList{u"my"_qs} << "my" << QStringList{u"tool.sh"_qs};
    QTest::newRow("arguments as before")
        << "\\run.sh -a \"b c\"" << QStringList{u"run.sh"_qs} << "run.sh"
        << QStringList{u"-a"_qs, u"b c"_qs};
    // Neither the whole name nor its first word exists, so nothing is started and the error says
    // the file does not exist.
    QTest::newRow("missing program")
        << "\\gone.sh" << QStringList{u"other.sh"_qs} << "" << QStringList{};
}

void TestUpdateList::startProgram()
{
    QFETCH(QString, line3);
    QFETCH(QStringList, files);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    TempProgramDir dir(TempProgramDir::Empty);
    for (const QString &f : files)
        QVERIFY(dir.write(u"update/"_qs + f, "#!/bin/sh\n"));
    UpdateList list;
    list.TxtInfo[0] = u"http://h/x"_qs;
    list.TxtInfo[1] = u"\\update"_qs;
    list.TxtInfo[2] = line3;
    list.TxtInfo[5] = u"True"_qs;
    const InstallPlan plan = InstallPlan::make(dir.path(), list);
    // FakeLauncher records each start instead of running it. Its fail flag makes the next start
    // report failure.
    FakeLauncher launcher;
    QString error;
    const bool ok = UpdateInstall::startProgram(plan, dir.path(), launcher, &error);
    QCOMPARE(ok, !program.isEmpty());
    if (program.isEmpty()) {
        QVERIFY(launcher.started.isEmpty());
        QVERIFY2(error.contains(u"文件不存在"_qs), qPrintable(error));
        return;
    }
    QCOMPARE(launcher.started.size(), 1);
    // The started path is the cleaned program directory plus update/ plus the chosen name.
    QCOMPARE(launcher.started.first().program,
             QDir::cleanPath(dir.path()) + u"/update/"_qs + program);
    QCOMPARE(launcher.started.first().arguments, arguments);
    // A start that fails is reported with its reason.
    launcher.fail = true;
    QVERIFY(!UpdateInstall::startProgram(plan, dir.path(), launcher, &error));
    QVERIFY2(error.startsWith(u"无法运行下载的文件："_qs), qPrintable(error));
}

// With a key, a list is offered only when its signature matches these exact bytes and it has a
// line-7 checksum. Without a key the verdict is Unverified, whatever the signature.
void TestUpdateList::judgeSignedLists_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<bool>("withChecksum");
    QTest::addColumn<QString>("signature"); // "good", "other", "none"
    QTest::addColumn<int>("state");
    QTest::newRow("unsigned, no key")
        << false << false << "none" << int(UpdateCheckResult::Unverified);
    QTest::newRow("valid signature") << true << true << "good" << int(UpdateCheckResult::Offered);
    QTest::newRow("signature over other bytes")
        << true << true << "other" << int(UpdateCheckResult::Refused);
    QTest::newRow("missing signature") << true << true << "none" << int(UpdateCheckResult::Refused);
    QTest::newRow("signed list without line 7")
        << true << false << "good" << int(UpdateCheckResult::Refused);
}

void TestUpdateList::judgeSignedLists()
{
    QFETCH(bool, withKey);
    QFETCH(bool, withChecksum);
    QFETCH(QString, signature);
    QFETCH(int, state);
    QTemporaryDir dir;
    // A null error pointer is accepted where no message is wanted.
    QVERIFY(UpdateSignature::generateKeyPair(dir.path(), nullptr));
    const QByteArray secret = readAll(dir.filePath(u"update.key"_qs));
    QByteArray list = gb(u"http://h/s.exe\r\n\r\n\\s.exe\r\n新版\r\n2012.6\r\nTrue\r\n"_qs);
    if (withChecksum)
        list += hash64.toLatin1() + "\r\n";
    QByteArray sig;
    // sign works on bytes in memory and produces the same signature format that judge checks.
    if (signature == u"good")
        sig = UpdateSignature::sign(secret, list, nullptr);
    else if (signature == u"other")
        sig = UpdateSignature::sign(secret, list + "x", nullptr);
    const QByteArray key = withKey ? readAll(dir.filePath(u"update.pub"_qs)) : QByteArray();
    // The listed 2012.6 is textually above the installed 2012.5 in every row, so the verdict
    // depends only on key, signature and checksum.
    const UpdateCheckResult r = UpdateChecker::judge(u"2012.5"_qs, list, key, sig);
    QCOMPARE(int(r.state), state);
    // verified is true only for an Offered verdict; allowing unsigned lists offers the update but
    // still leaves it false.
    QCOMPARE(r.verified, state == UpdateCheckResult::Offered);
    if (state == UpdateCheckResult::Unverified) {
        // Refused without update.pub, saying why; offered only when the user allows it.
        QVERIFY(r.TxtUP.startsWith(
            u"未配置升级公钥（update.pub），无法验证升级列表，已停止升级"_qs));
        QVERIFY(r.TxtUP.endsWith(u"新版"_qs));
        const UpdateCheckResult allowed =
            UpdateChecker::judge(u"2012.5"_qs, list, key, sig, /*allowUnsigned=*/true);
        QCOMPARE(int(allowed.state), int(UpdateCheckResult::Offered));
        QVERIFY(!allowed.verified);
        QCOMPARE(allowed.TxtUP, u"新版"_qs);
        return;
    }
    QCOMPARE(r.TxtUP,
             state == UpdateCheckResult::Offered ? u"新版"_qs : u"升级列表签名无效，已停止升级"_qs);
}

// Reaching the server but getting an error status is Unreachable, with the status shown in the
// message, never UpToDate.
void TestUpdateList::checkerAgainstServer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("shown");
    QTest::newRow("offered") << 200 << "2012.5" << int(UpdateCheckResult::Offered) << "新版说明";
    QTest::newRow("up to date") << 200 << "2012.6" << int(UpdateCheckResult::UpToDate)
                                << "您使用的已经是最新版本无需更新";
    // An error page is not a list, and not reaching the list is never "up to date".
    QTest::newRow("list missing") << 404 << "" << int(UpdateCheckResult::Unreachable)
                                  << "无法连接升级服务器（HTTP 404 未找到），请检查网络连接后再试！";
}

void TestUpdateList::checkerAgainstServer()
{
    QFETCH(int, status);
    QFETCH(QString, installed);
    QFETCH(int, state);
    QFETCH(QString, shown);
    // FixtureServer answers HTTP locally. Each route serves fixed bytes with a chosen status, and
    // the server counts requests per path.
    FixtureServer server;
    QVERIFY(server.start());
    FixtureRoute route = FixtureRoute::page(
        gb(u"http://h/s.exe\r\n\r\n\\s.exe\r\n新版说明\r\n2012.6\r\nTrue\r\n"_qs), "text/plain");
    route.status = status;
    server.route(UpdateChecker::listPath(), route);
    TempProgramDir dir(TempProgramDir::Empty);
    // services.ini points the vendor host at the fixture server, which is where ServiceHosts makes
    // the checker look.
    dir.write(u"services.ini"_qs, "vendor = " + server.url(u"/"_qs).toUtf8() + "\n");
    // The directory holds no update.pub, so this setting is what lets the unsigned list be offered
    // rather than stop at Unverified.
    dir.write(u"setting.ini"_qs, "UnsignedUpdates = 1\r\n");
    // With no installed version, no Ver is written, and the result must report an empty installed
    // value.
    if (!installed.isEmpty())
        UpdaterSettings(dir.path()).WriteSetting(u"Ver"_qs, installed);
    HttpClient http;
    UpdateChecker checker(dir.path(), http, ServiceHosts(dir.path()));
    std::optional<UpdateCheckResult> result;
    checker.check([&](const UpdateCheckResult &r) { result = r; });
    // check answers through its callback. QTRY keeps the event loop running, so the HTTP reply can
    // arrive, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QCOMPARE(int(result->state), state);
    QCOMPARE(result->TxtUP, shown);
    QCOMPARE(result->installed, installed);
    // With no public key in the directory, the checker must not request the signature file at all,
    // in any row.
    QCOMPARE(server.requestCount(u"/software/collector/update.txt.sig"_qs), 0);
}

QTEST_GUILESS_MAIN(TestUpdateList)
#include "tst_update_list.moc"
