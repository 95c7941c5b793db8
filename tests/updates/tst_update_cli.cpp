// morvane-cli update end to end against the fixture server, unsigned and signed: --check, a whole
// update (captions on standard error, Ver written, the release started with its arguments), a
// failed download, a refused signature; update-keygen and update-sign.
#include "cli_runner.h"
#include "fixture_server.h"
#include "temp_program_dir.h"
#include "updates/updater_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QByteArray gb(const QString &s)
{
    QStringEncoder enc("GB18030");
    return enc.encode(s);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestUpdateCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void checkOnly_data();
    void checkOnly();
    void unreachableListIsAFailure_data();
    void unreachableListIsAFailure();
    void wholeUpdate();
    void failedDownload();
    void failedStartLeavesVer();
    void unsignedRefusedWithoutSetting();
    void terminatedDownloadLeavesNothing_data();
    void terminatedDownloadLeavesNothing();
    void signedUpdate_data();
    void signedUpdate();
    void keygenAndSignArguments_data();
    void keygenAndSignArguments();

private:
    QStringList home() const { return {u"--home"_qs, m_dir->path()}; }
    void serveList(const QString &line6 = u"True"_qs, const QString &path = u"/rel/run.sh"_qs);

    FixtureServer m_server;
    QByteArray m_release;
    QByteArray m_list;
    std::unique_ptr<TempProgramDir> m_dir;
};

void TestUpdateCli::initTestCase()
{
    QVERIFY(m_server.start());
    // The release writes its arguments next to itself, so the test sees that it ran and how.
    m_release = "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n";
    m_release += QByteArray(200 * 1024, '#') + "\n";
    m_server.route(u"/rel/run.sh"_qs, FixtureRoute::page(m_release, "application/octet-stream"));
}

void TestUpdateCli::init()
{
    m_server.clearRequests();
    m_dir = std::make_unique<TempProgramDir>(TempProgramDir::Empty);
    QVERIFY(m_dir->write(u"services.ini"_qs, "vendor = " + m_server.url(u"/"_qs).toUtf8() + "\n"));
    QVERIFY(QDir().mkpath(m_dir->file(u"update"_qs)));
    // The lists served here are unsigned: allowed by the user's (unsafe) setting.
    QVERIFY(m_dir->write(u"setting.ini"_qs, "UnsignedUpdates = 1\r\n"));
    FixtureRoute none;
    none.status = 404;
    m_server.route(u"/software/collector/update.txt.sig"_qs, none);
}

void TestUpdateCli::serveList(const QString &line6, const QString &path)
{
    m_list = gb(m_server.url(path) +
                u"\r\n\\update\r\n\\run.sh -a \"b c\"\r\n新版：更快\r\n2012.6\r\n"_qs + line6 +
                u"\r\n"_qs);
    m_server.route(u"/software/collector/update.txt"_qs, FixtureRoute::page(m_list, "text/plain"));
}

void TestUpdateCli::checkOnly_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("printed");
    QTest::newRow("offered") << "2012.5"
                             << "（未验证的升级列表）新版：更快\n";
    QTest::newRow("up to date") << "2012.6"
                                << "（未验证的升级列表）您使用的已经是最新版本无需更新\n";
}

void TestUpdateCli::checkOnly()
{
    QFETCH(QString, installed);
    QFETCH(QString, printed);
    serveList();
    UpdaterSettings(m_dir->path()).WriteSetting(u"Ver"_qs, installed);
    const CliRun r = runCli(home() + QStringList{u"update"_qs, u"--check"_qs});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, printed);
    QCOMPARE(m_server.requestCount(u"/rel/run.sh"_qs), 0);
    QCOMPARE(UpdaterSettings(m_dir->path()).ReadSetting(u"Ver"_qs, QString()), installed);
}

void TestUpdateCli::unreachableListIsAFailure_data()
{
    QTest::addColumn<QByteArray>("vendor");
    QTest::newRow("no server") << QByteArray("http://127.0.0.1:1/");
    QTest::newRow("error page") << QByteArray(); // the fixture server answers 404
}

void TestUpdateCli::unreachableListIsAFailure()
{
    // Not reaching the list is never "up to date".
    QFETCH(QByteArray, vendor);
    FixtureRoute missing;
    missing.status = 404;
    missing.body = "<html>not here</html>";
    m_server.route(u"/software/collector/update.txt"_qs, missing);
    if (!vendor.isEmpty())
        QVERIFY(m_dir->write(u"services.ini"_qs, "vendor = " + vendor + "\n"));
    for (const QStringList &args : {QStringList{u"update"_qs, u"--check"_qs},
                                    QStringList{u"update"_qs}}) {
        const CliRun r = runCli(home() + args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(u"无法连接升级服务器"_qs), qPrintable(r.err));
    }
}

void TestUpdateCli::wholeUpdate()
{
    serveList();
    const CliRun r = runCli(home() + QStringList{u"update"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, u"（未验证的升级列表）新版：更快\n需要更新的文件已经下载完成！\n"_qs);
    QStringList captions = r.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!captions.isEmpty());
    QCOMPARE(captions.last(), u"已下载100%  文件总大小：200k"_qs);
    QCOMPARE(captions.removeDuplicates(), 0);
    QCOMPARE(readAll(m_dir->file(u"update/run.sh"_qs)), m_release);
    QCOMPARE(UpdaterSettings(m_dir->path()).ReadSetting(u"Ver"_qs, QString()), u"2012.6"_qs);
    // Started without waiting: the file appears when the release has run.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(m_dir->file(u"update/ran.txt"_qs)), QByteArray("-a|b c|"),
                              20000);

    // Now up to date.
    const CliRun again = runCli(home() + QStringList{u"update"_qs});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, u"（未验证的升级列表）您使用的已经是最新版本无需更新\n"_qs);
}

void TestUpdateCli::failedDownload()
{
    serveList(u"True"_qs, u"/rel/missing.sh"_qs);
    const CliRun r = runCli(home() + QStringList{u"update"_qs});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"HTTP 404 未找到"_qs), qPrintable(r.err));
    QCOMPARE(UpdaterSettings(m_dir->path()).ReadSetting(u"Ver"_qs, u"<none>"_qs), u"<none>"_qs);
    QVERIFY(QDir(m_dir->file(u"update"_qs)).isEmpty(QDir::Files | QDir::Hidden));
}

void TestUpdateCli::failedStartLeavesVer()
{
    // Bytes no system can run: stored, but not started, so not recorded as installed.
    m_server.route(u"/rel/junk.sh"_qs,
                   FixtureRoute::page(QByteArray(4096, '\x01'), "application/octet-stream"));
    m_list = gb(m_server.url(u"/rel/junk.sh"_qs) +
                u"\r\n\\update\r\n\\junk.sh\r\n新版\r\n2012.6\r\nTrue\r\n"_qs);
    m_server.route(u"/software/collector/update.txt"_qs, FixtureRoute::page(m_list, "text/plain"));
    const CliRun r = runCli(home() + QStringList{u"update"_qs});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"升级文件已下载，但无法启动："_qs), qPrintable(r.err));
    QVERIFY2(r.err.contains(u"junk.sh（"_qs), qPrintable(r.err));
    QCOMPARE(UpdaterSettings(m_dir->path()).ReadSetting(u"Ver"_qs, u"<none>"_qs), u"<none>"_qs);
    // The new file is the program the list starts: it got execute permission.
    QVERIFY(QFileInfo(m_dir->file(u"update/junk.sh"_qs)).isExecutable());
}

void TestUpdateCli::unsignedRefusedWithoutSetting()
{
    QVERIFY(m_dir->remove(u"setting.ini"_qs));
    serveList();
    CliRun r = runCli(home() + QStringList{u"update"_qs});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"未配置升级公钥（update.pub），无法验证升级列表，已停止升级"_qs),
             qPrintable(r.err));
    QCOMPARE(m_server.requestCount(u"/rel/run.sh"_qs), 0);
    // --check still shows what the list offers, marked as unverified.
    r = runCli(home() + QStringList{u"update"_qs, u"--check"_qs});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"（未验证的升级列表）新版：更快\n"_qs);
}

void TestUpdateCli::terminatedDownloadLeavesNothing_data()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("SIGINT") << true;
}

void TestUpdateCli::terminatedDownloadLeavesNothing()
{
    QFETCH(bool, interrupt);
    FixtureRoute endless;
    endless.endless = true;
    endless.endlessIntervalMs = 20;
    m_server.route(u"/rel/endless.sh"_qs, endless);
    serveList(u"True"_qs, u"/rel/endless.sh"_qs);
    QProcess p;
    p.start(QStringLiteral(MORVANE_CLI), home() + QStringList{u"update"_qs});
    QVERIFY(p.waitForStarted(30000));
    const QDir update(m_dir->file(u"update"_qs));
    const auto files = [&] { return update.entryList(QDir::Files | QDir::Hidden); };
    QTRY_VERIFY_WITH_TIMEOUT(!files().isEmpty(), 20000); // the temporary file of the download
    if (interrupt)
        ::kill(pid_t(p.processId()), SIGINT);
    else
        p.terminate();
    QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(u"升级被中断"_qs));
    QCOMPARE(files(), QStringList());
    QCOMPARE(UpdaterSettings(m_dir->path()).ReadSetting(u"Ver"_qs, u"<none>"_qs), u"<none>"_qs);
}

void TestUpdateCli::signedUpdate_data()
{
    QTest::addColumn<bool>("withChecksum");
    QTest::addColumn<bool>("tampered");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("signed with checksum") << true << false << true;
    QTest::newRow("list changed after signing") << true << true << false;
    QTest::newRow("signed without checksum") << false << false << false;
}

void TestUpdateCli::signedUpdate()
{
    QFETCH(bool, withChecksum);
    QFETCH(bool, tampered);
    QFETCH(bool, accepted);
    QTemporaryDir parent;
    // The README's first step names a folder that is not there yet: it is made, owner-only.
    QDir keys(parent.filePath(u"keys"_qs));
    CliRun r = runCli({u"update-keygen"_qs, keys.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(int(QFileInfo(keys.path()).permissions() & 0x7077), 0x7000);
    QVERIFY(QFile::copy(keys.filePath(u"update.pub"_qs), m_dir->file(u"update.pub"_qs)));
    QVERIFY(m_dir->remove(u"setting.ini"_qs)); // signed lists need no unsafe setting

    serveList();
    QByteArray list = m_list;
    if (withChecksum) {
        list += QCryptographicHash::hash(m_release, QCryptographicHash::Sha256).toHex() + "\r\n";
    }
    const QString listFile = keys.filePath(u"update.txt"_qs);
    QFile f(listFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(list);
    f.close();
    r = runCli({u"update-sign"_qs, keys.filePath(u"update.key"_qs), listFile});
    QCOMPARE(r.exitCode, 0);
    if (tampered)
        list.replace("2012.6", "2012.7");
    m_server.route(u"/software/collector/update.txt"_qs, FixtureRoute::page(list, "text/plain"));
    m_server.route(u"/software/collector/update.txt.sig"_qs,
                   FixtureRoute::page(readAll(listFile + u".sig"_qs), "text/plain"));

    r = runCli(home() + QStringList{u"update"_qs});
    if (accepted) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.endsWith(u"需要更新的文件已经下载完成！\n"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir->file(u"update/ran.txt"_qs)), 20000);
    } else {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"升级列表签名无效，已停止升级"_qs), qPrintable(r.err));
        QCOMPARE(m_server.requestCount(u"/rel/run.sh"_qs), 0);
        QVERIFY(!QFileInfo::exists(m_dir->file(u"update/run.sh"_qs)));
    }
}

void TestUpdateCli::keygenAndSignArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("keygen without dir") << QStringList{u"update-keygen"_qs} << 2;
    QTest::newRow("keygen into a folder that cannot be made")
        << QStringList{u"update-keygen"_qs, u"/dev/null/keys"_qs} << 1;
    QTest::newRow("sign with one argument") << QStringList{u"update-sign"_qs, u"k"_qs} << 2;
    QTest::newRow("sign with missing key")
        << QStringList{u"update-sign"_qs, u"/nonexistent/k"_qs, u"/nonexistent/l"_qs} << 1;
    QTest::newRow("update with an argument") << QStringList{u"update"_qs, u"x"_qs} << 2;
    QTest::newRow("update help") << QStringList{u"update"_qs, u"--help"_qs} << 0;
}

void TestUpdateCli::keygenAndSignArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QCOMPARE(runCli(args).exitCode, exitCode);
}

QTEST_GUILESS_MAIN(TestUpdateCli)
#include "tst_update_cli.moc"
