// The quiet start of the web engine: the environment a program with web views starts with, the
// runtime folder of our own, and which messages are dropped.
#include "common/web_engine_env.h"

#include <QTemporaryDir>
#include <QtTest>

class TestWebEngineEnv : public QObject
{
    Q_OBJECT
private slots:
    void quietedByDefault();
    void debugSwitchKeepsEverything();
    void unusableRuntimeDirIsReplaced_data();
    void unusableRuntimeDirIsReplaced();
    void noise_data();
    void noise();
};

void TestWebEngineEnv::quietedByDefault()
{
    QTemporaryDir tmp;
    const QString runtime = tmp.filePath(u"runtime"_qs);
    QProcessEnvironment env;
    env.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_qs, u"--disable-gpu"_qs);
    env.insert(u"QT_LOGGING_RULES"_qs, u"my.category=true"_qs);
    const QProcessEnvironment out = WebEngineEnv::quieted(env, runtime);
    // Flags and rules already given are kept, ours come after them.
    QCOMPARE(out.value(u"QTWEBENGINE_CHROMIUM_FLAGS"_qs),
             u"--disable-gpu --log-level=3 --disable-logging"_qs);
    QVERIFY(out.value(u"QT_LOGGING_RULES"_qs).startsWith(u"my.category=true;qt.webengine*=false"_qs));
    // No XDG_RUNTIME_DIR: a folder of our own, made owner-only.
    QCOMPARE(out.value(u"XDG_RUNTIME_DIR"_qs), runtime);
    QVERIFY(QFileInfo(runtime).isDir());
    QCOMPARE(int(QFileInfo(runtime).permissions() & 0x7077), 0x7000);
}

void TestWebEngineEnv::debugSwitchKeepsEverything()
{
    QTemporaryDir tmp;
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(WebEngineEnv::DebugSwitch), u"1"_qs);
    env.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_qs, u"--disable-gpu"_qs);
    const QProcessEnvironment out = WebEngineEnv::quieted(env, tmp.filePath(u"runtime"_qs));
    QCOMPARE(out.toStringList(), env.toStringList());
    QVERIFY(!QFileInfo::exists(tmp.filePath(u"runtime"_qs)));
}

void TestWebEngineEnv::unusableRuntimeDirIsReplaced_data()
{
    QTest::addColumn<QString>("given"); // relative to the temporary folder; "" for none
    QTest::addColumn<bool>("worldReadable");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("missing folder") << u"gone"_qs << false << true;
    QTest::newRow("readable by others") << u"open"_qs << true << true;
    QTest::newRow("owner-only folder kept") << u"mine"_qs << false << false;
}

void TestWebEngineEnv::unusableRuntimeDirIsReplaced()
{
    QFETCH(QString, given);
    QFETCH(bool, worldReadable);
    QFETCH(bool, replaced);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(given);
    if (given != u"gone") {
        QVERIFY(QDir().mkpath(path));
        QFile::setPermissions(path, worldReadable ? QFileDevice::Permissions(0x7755)
                                                  : QFileDevice::Permissions(0x7700));
    }
    QProcessEnvironment env;
    env.insert(u"XDG_RUNTIME_DIR"_qs, path);
    const QString ours = tmp.filePath(u"ours"_qs);
    const QProcessEnvironment out = WebEngineEnv::quieted(env, ours);
    QCOMPARE(out.value(u"XDG_RUNTIME_DIR"_qs), replaced ? ours : path);
}

void TestWebEngineEnv::noise_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("noise");
    QTest::newRow("context block") << QByteArray("qt.webenginecontext") << u"GL Type: egl"_qs << true;
    QTest::newRow("sandbox") << QByteArray("default") << u"Sandboxing disabled by user."_qs << true;
    QTest::newRow("runtime dir")
        << QByteArray("default")
        << u"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'"_qs << true;
    QTest::newRow("graphics backend") << QByteArray("default")
                                      << u"No suitable graphics backend found"_qs << true;
    QTest::newRow("page console") << QByteArray("js") << u"crbug/1173575, non-JS module files deprecated."_qs
                                  << true;
    QTest::newRow("our own hint") << QByteArray("default")
                                  << u"提示：程序目录缺少模板文件 data/dict.dict"_qs << false;
    QTest::newRow("other category") << QByteArray("qt.network.ssl") << u"x"_qs << false;
}

void TestWebEngineEnv::noise()
{
    QFETCH(QByteArray, category);
    QFETCH(QString, message);
    QFETCH(bool, noise);
    QCOMPARE(WebEngineEnv::isWebEngineNoise(category.constData(), message), noise);
}

QTEST_GUILESS_MAIN(TestWebEngineEnv)
#include "tst_web_engine_env.moc"
