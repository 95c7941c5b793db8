// The Update window headless against a fixture list: up to date, update offered, the download with
// its captions, Ver written, the file started through the process seam with the exact program and
// arguments, refused downloads (missing folder, outside the program directory, redirect,
// checksum), signed lists and the link to the vendor's site.
#include "common/http.h"
#include "controls/link_label.h"
#include "fake_seams.h"
#include "fixture_server.h"
#include "gui_test_main.h"
#include "temp_program_dir.h"
#include "updater/caption_progress_bar.h"
#include "updater/update_window.h"
#include "updates/download_control.h"
#include "updates/update_signature.h"
#include "updates/updater_settings.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <sodium.h>
#include <sys/stat.h>

namespace {

const QByteArray releaseBytes = "#!/bin/sh\necho started \"$@\"\n";

QByteArray gb(const QString &s)
{
    QStringEncoder enc("GB18030");
    return enc.encode(s);
}

QString sha256Hex(const QByteArray &data)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(data.constData()),
                       data.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 32).toHex());
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

struct Harness
{
    // allowUnsigned: setting.ini holds "UnsignedUpdates = 1" (the lists here are unsigned).
    explicit Harness(bool allowUnsigned = true)
    {
        QVERIFY(server.start());
        if (allowUnsigned)
            QVERIFY(dir.write(QStringLiteral("setting.ini"), "UnsignedUpdates = 1\r\n"));
        server.route(QStringLiteral("/rel/setup.sh"),
                     FixtureRoute::page(releaseBytes, "application/octet-stream"));
        FixtureRoute moved;
        moved.redirectTo = QStringLiteral("/rel/setup.sh");
        server.route(QStringLiteral("/rel/moved.sh"), moved);
        QVERIFY(dir.write(QStringLiteral("services.ini"),
                          "vendor = " + server.url(u"/"_qs).toUtf8() + "\n"));
        QVERIFY(QDir().mkpath(dir.file(QStringLiteral("update"))));
    }
    void list(const QString &text)
    {
        listBytes = gb(text);
        server.route(QStringLiteral("/software/collector/update.txt"),
                     FixtureRoute::page(listBytes, "text/plain"));
    }
    // The six usual lines with a chosen URL path, folder, run flag and seventh line.
    void release(const QString &path, const QString &folder, const QString &run,
                 const QString &seventh = QString(),
                 const QString &line3 = u"\\setup.sh --quiet \"two words\""_qs)
    {
        QString text = server.url(path) + u"\r\n"_qs + folder + u"\r\n"_qs + line3 +
                       u"\r\n新版本说明\r\n2012.6\r\n"_qs + run + u"\r\n"_qs;
        if (!seventh.isEmpty())
            text += seventh + u"\r\n"_qs;
        list(text);
    }
    std::unique_ptr<Updater::FrmMain> open()
    {
        Updater::Context context;
        context.programDir = dir.path();
        context.seams = fakes.seams();
        context.hosts = ServiceHosts(dir.path());
        context.http = &http;
        auto window = std::make_unique<Updater::FrmMain>(context);
        window->load();
        return window;
    }
    QString ver() const { return UpdaterSettings(dir.path()).ReadSetting(u"Ver"_qs, u"<none>"_qs); }

    FixtureServer server;
    TempProgramDir dir{TempProgramDir::Empty};
    FakeSeams fakes;
    HttpClient http;
    QByteArray listBytes;
};

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void startsUpToDate_data();
    void unreachableListIsSaid();
    void startsUpToDate();
    void downloadsRecordsAndStarts_data();
    void downloadsRecordsAndStarts();
    void replacedFilesKeepTheirMode_data();
    void replacedFilesKeepTheirMode();
    void failedStartLeavesVer();
    void unsignedListRefusedWithoutKey();
    void refusedBeforeOffer_data();
    void refusedBeforeOffer();
    void refusedDownloads_data();
    void refusedDownloads();
    void offeredWithoutUrlDoesNothing();
    void signedLists_data();
    void signedLists();
    void linkOpensVendorSite();
    void cancelClosesWindow();
};

void TestUpdateWindow::startsUpToDate_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("listText");
    QTest::newRow("same version") << "2012.6"
                                  << "u\r\n\r\n\\s\r\nd\r\n2012.6\r\nTrue\r\n";
    QTest::newRow("newer installed") << "2012.7"
                                     << "u\r\n\r\n\\s\r\nd\r\n2012.6\r\nTrue\r\n";
    QTest::newRow("four-line list") << ""
                                    << "u\r\n\r\n\\s\r\nd\r\n";
}

void TestUpdateWindow::unreachableListIsSaid()
{
    // No list on the server: the window says the server could not be reached, offers nothing.
    Harness h;
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QVERIFY2(w->TxtUP->toPlainText().startsWith(u"无法连接升级服务器"_qs),
             qPrintable(w->TxtUP->toPlainText()));
    QVERIFY(!w->CmdUpdate->isEnabled());
}

void TestUpdateWindow::startsUpToDate()
{
    QFETCH(QString, installed);
    QFETCH(QString, listText);
    Harness h;
    if (!listText.isEmpty())
        h.list(listText);
    if (!installed.isEmpty())
        UpdaterSettings(h.dir.path()).WriteSetting(u"Ver"_qs, installed);
    auto w = h.open();
    QCOMPARE(w->windowTitle(), u"在线升级程序"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QCOMPARE(w->TxtUP->toPlainText(), u"您使用的已经是最新版本无需更新"_qs);
    QVERIFY(!w->CmdUpdate->isEnabled());
    QCOMPARE(w->ProgressBar1->caption(), u"升级程序等待中..."_qs);
    QCOMPARE(w->ProgressBar1->value(), 0);
    QVERIFY(h.fakes.messages.shown.isEmpty());
}

void TestUpdateWindow::downloadsRecordsAndStarts_data()
{
    QTest::addColumn<QString>("line6");
    QTest::addColumn<bool>("withChecksum");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("folder");
    QTest::newRow("True") << "True" << false << true << "update";
    QTest::newRow("True with spaces, checksum") << " True " << true << true << "update";
    QTest::newRow("lower case true") << "true" << false << false << "update";
    // The README's example on a fresh program directory: the save folder is made.
    QTest::newRow("missing save folder") << "True" << false << true << "new/deeper";
}

void TestUpdateWindow::downloadsRecordsAndStarts()
{
    QFETCH(QString, line6);
    QFETCH(bool, withChecksum);
    QFETCH(bool, started);
    QFETCH(QString, folder);
    Harness h;
    h.release(u"/rel/setup.sh"_qs, u"\\"_qs + QString(folder).replace(u'/', u'\\'), line6,
              withChecksum ? sha256Hex(releaseBytes) : QString());
    UpdaterSettings(h.dir.path()).WriteSetting(u"Ver"_qs, u"2012.5"_qs);
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QCOMPARE(w->TxtUP->toPlainText(), u"新版本说明"_qs);
    QVERIFY(w->CmdUpdate->isEnabled());

    QStringList captions;
    connect(w->DL, &bkDLControl::DLProgress, w.get(),
            [&] { captions << w->ProgressBar1->caption(); });
    QTest::mouseClick(w->CmdUpdate, Qt::LeftButton);
    QVERIFY(!w->CmdUpdate->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w->ProgressBar1->caption(), u"需要更新的文件已经下载完成！"_qs,
                              20000);
    QVERIFY(!captions.isEmpty());
    QCOMPARE(captions.last(), u"已下载100%  文件总大小："_qs + FormatSize(releaseBytes.size()));
    QCOMPARE(w->ProgressBar1->value(), 100);
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().title, u"提示"_qs);
    QCOMPARE(h.fakes.messages.shown.first().text, u"恭喜升级完成"_qs);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Information);
    QCOMPARE(h.ver(), u"2012.6"_qs);
    QVERIFY(w->CmdUpdate->isEnabled());
    const QString saved = h.dir.file(folder + u"/setup.sh"_qs);
    QCOMPARE(h.dir.read(folder + u"/setup.sh"_qs), releaseBytes);
    // A new file gets the ordinary mode, with execute permission when it is the program started.
    const mode_t plain = 0666 & ~currentUmask();
    QCOMPARE(modeOf(saved), started ? (plain | (0111 & ~currentUmask())) : plain);
    if (started) {
        QCOMPARE(h.fakes.launcher.started.size(), 1);
        const StartedProgram &p = h.fakes.launcher.started.first();
        QCOMPARE(p.program, QDir(h.dir.path()).absolutePath() + u"/"_qs + folder + u"/setup.sh"_qs);
        QCOMPARE(p.arguments, (QStringList{u"--quiet"_qs, u"two words"_qs}));
        QCOMPARE(p.mode, WindowMode::MinimizedFocus);
        QVERIFY(QFileInfo(saved).isExecutable());
    } else {
        QVERIFY(h.fakes.launcher.started.isEmpty());
    }
}

void TestUpdateWindow::replacedFilesKeepTheirMode_data()
{
    QTest::addColumn<QString>("line6");
    QTest::addColumn<int>("mode");
    QTest::newRow("program, group may run it") << "True" << 0750;
    QTest::newRow("data file, owner and group read") << "False" << 0640;
}

void TestUpdateWindow::replacedFilesKeepTheirMode()
{
    QFETCH(QString, line6);
    QFETCH(int, mode);
    Harness h;
    const QString target = h.dir.file(u"update/setup.sh"_qs);
    QVERIFY(h.dir.write(u"update/setup.sh"_qs, "old release"));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
    h.release(u"/rel/setup.sh"_qs, u"\\update"_qs, line6);
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QTest::mouseClick(w->CmdUpdate, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w->ProgressBar1->caption(), u"需要更新的文件已经下载完成！"_qs,
                              20000);
    QCOMPARE(h.dir.read(u"update/setup.sh"_qs), releaseBytes);
    QCOMPARE(int(modeOf(target)), mode);
}

void TestUpdateWindow::failedStartLeavesVer()
{
    // A release that cannot be started is not recorded as installed.
    Harness h;
    h.fakes.launcher.fail = true;
    h.release(u"/rel/setup.sh"_qs, u"\\update"_qs, u"True"_qs);
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QTest::mouseClick(w->CmdUpdate, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(h.fakes.messages.shown.size(), 1, 20000);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Error);
    QVERIFY2(h.fakes.messages.shown.first().text.startsWith(u"升级文件已下载，但无法启动："_qs),
             qPrintable(h.fakes.messages.shown.first().text));
    QVERIFY(h.fakes.messages.shown.first().text.contains(u"update/setup.sh"_qs));
    QCOMPARE(h.ver(), u"<none>"_qs);
    QVERIFY(w->CmdUpdate->isEnabled());
}

void TestUpdateWindow::unsignedListRefusedWithoutKey()
{
    Harness h(/*allowUnsigned=*/false);
    h.release(u"/rel/setup.sh"_qs, u"\\update"_qs, u"True"_qs);
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QVERIFY(!w->CmdUpdate->isEnabled());
    QVERIFY2(w->TxtUP->toPlainText().startsWith(
                 u"未配置升级公钥（update.pub），无法验证升级列表，已停止升级"_qs),
             qPrintable(w->TxtUP->toPlainText()));
    // What the list offers is still shown, marked as unverified.
    QVERIFY(w->TxtUP->toPlainText().endsWith(u"（未验证的升级列表）新版本说明"_qs));
    QCOMPARE(h.server.requestCount(u"/rel/setup.sh"_qs), 0);
}

void TestUpdateWindow::refusedBeforeOffer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("line3");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder outside") << "/rel/setup.sh"
                                    << "\\..\\..\\tmp"
                                    << "\\setup.sh" << "保存位置不在程序目录内";
    QTest::newRow("absolute folder") << "/rel/setup.sh"
                                     << "C:\\Windows"
                                     << "\\setup.sh" << "保存位置不在程序目录内";
    QTest::newRow("started program outside") << "/rel/setup.sh"
                                             << "\\update"
                                             << "\\..\\..\\setup.sh"
                                             << "要运行的文件不在程序目录内";
    QTest::newRow("into data") << "/rel/setup.sh"
                               << "\\data"
                               << "\\setup.sh" << "升级不能替换用户的数据：data";
    QTest::newRow("into Rule") << "/rel/setup.sh"
                               << "\\Rule\\sub"
                               << "\\setup.sh" << "升级不能替换用户的数据：Rule";
    QTest::newRow("over setting.ini") << "/rel/setting.ini"
                                      << ""
                                      << "\\setting.ini" << "升级不能替换用户的数据：setting.ini";
    QTest::newRow("over services.ini") << "/rel/services.ini"
                                       << ""
                                       << "\\x" << "升级不能替换用户的数据：services.ini";
    QTest::newRow("over update.pub") << "/rel/update.pub"
                                     << "\\update\\.."
                                     << "\\x" << "升级不能替换用户的数据：update.pub";
}

// A list whose folder, file or program may not be used is refused when it is read: 确定升级
// is never offered for it.
void TestUpdateWindow::refusedBeforeOffer()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, line3);
    QFETCH(QString, reason);
    Harness h;
    h.release(path, folder, u"True"_qs, QString(), line3);
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QVERIFY(!w->CmdUpdate->isEnabled());
    const QString shown = w->TxtUP->toPlainText();
    QVERIFY2(shown.startsWith(u"升级列表不可用，已停止升级："_qs + reason), qPrintable(shown));
    QCOMPARE(int(w->check().state), int(UpdateCheckResult::Refused));
}

void TestUpdateWindow::refusedDownloads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("seventh");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("line3");
    QTest::newRow("redirected") << "/rel/moved.sh"
                                << "\\update"
                                << ""
                                << "重定向：Redirected to " << QString();
    QTest::newRow("wrong checksum")
        << "/rel/setup.sh"
        << "\\update" << QString(64, u'0') << "文件校验失败：" << QString();
    QTest::newRow("404") << "/rel/none.sh"
                         << "\\update"
                         << ""
                         << "下载失败：HTTP 404 未找到" << QString();
}

void TestUpdateWindow::refusedDownloads()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, seventh);
    QFETCH(QString, caption);
    QFETCH(QString, line3);
    Harness h;
    if (line3.isEmpty())
        h.release(path, folder, u"True"_qs, seventh);
    else
        h.release(path, folder, u"True"_qs, seventh, line3);
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QVERIFY(w->CmdUpdate->isEnabled());
    QTest::mouseClick(w->CmdUpdate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->ProgressBar1->caption().startsWith(caption), 20000);
    QVERIFY(!w->DL->Downloading());
    QVERIFY(!w->CmdUpdate->isEnabled());
    QCOMPARE(h.ver(), u"<none>"_qs);
    QVERIFY(h.fakes.launcher.started.isEmpty());
    // The whole text, however long, in a message box besides the one-line caption.
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Error);
    QCOMPARE(h.fakes.messages.shown.first().text, w->ProgressBar1->caption());
    QVERIFY(QDir(h.dir.file(u"update"_qs)).isEmpty(QDir::Files | QDir::Hidden));
}

void TestUpdateWindow::offeredWithoutUrlDoesNothing()
{
    Harness h;
    h.list(u"\r\n\\update\r\n\\s\r\n说明\r\n2012.6\r\nTrue\r\n"_qs);
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QVERIFY(w->CmdUpdate->isEnabled());
    QTest::mouseClick(w->CmdUpdate, Qt::LeftButton);
    QVERIFY(!w->CmdUpdate->isEnabled());
    QTest::qWait(50);
    QCOMPARE(w->ProgressBar1->caption(), u"升级程序等待中..."_qs);
    QVERIFY(h.fakes.messages.shown.isEmpty());
    QCOMPARE(h.ver(), u"<none>"_qs);
}

void TestUpdateWindow::signedLists_data()
{
    QTest::addColumn<QString>("signature"); // good, other, none
    QTest::addColumn<bool>("offered");
    QTest::newRow("valid") << "good" << true;
    QTest::newRow("over other bytes") << "other" << false;
    QTest::newRow("missing") << "none" << false;
}

void TestUpdateWindow::signedLists()
{
    QFETCH(QString, signature);
    QFETCH(bool, offered);
    Harness h(/*allowUnsigned=*/false);
    QVERIFY(UpdateSignature::generateKeyPair(h.dir.path(), nullptr));
    const QByteArray secret = h.dir.read(u"update.key"_qs);
    h.release(u"/rel/setup.sh"_qs, u"\\update"_qs, u"True"_qs, sha256Hex(releaseBytes));
    if (signature != u"none") {
        const QByteArray signedBytes = signature == u"good" ? h.listBytes : h.listBytes + "\r\n";
        h.server.route(u"/software/collector/update.txt.sig"_qs,
                       FixtureRoute::page(UpdateSignature::sign(secret, signedBytes, nullptr)));
    }
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QCOMPARE(w->CmdUpdate->isEnabled(), offered);
    QCOMPARE(w->TxtUP->toPlainText(),
             offered ? u"新版本说明"_qs : u"升级列表签名无效，已停止升级"_qs);
    if (!offered)
        return;
    QTest::mouseClick(w->CmdUpdate, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w->ProgressBar1->caption(), u"需要更新的文件已经下载完成！"_qs,
                              20000);
    QCOMPARE(h.fakes.launcher.started.size(), 1);
}

void TestUpdateWindow::linkOpensVendorSite()
{
    Harness h;
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    QTest::mouseClick(w->LabelLink, Qt::LeftButton);
    QCOMPARE(h.fakes.browser.urls, QStringList{h.server.url(u"/"_qs)});
}

void TestUpdateWindow::cancelClosesWindow()
{
    Harness h;
    auto w = h.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->isLoaded(), 20000);
    w->show();
    QVERIFY(w->isVisible());
    QTest::mouseClick(w->CmdCancel, Qt::LeftButton);
    QVERIFY(!w->isVisible());
}

MORVANE_GUI_TEST_MAIN(TestUpdateWindow)
#include "tst_update_window.moc"
