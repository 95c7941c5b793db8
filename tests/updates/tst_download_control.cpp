// The download control against the fixture server: the order of its events, every error code,
// redirects with both settings, the checksum, confinement to a folder, cancelling, and that a
// failed or cancelled download never leaves a file under the target's name.
#include "fake_seams.h"
#include "fixture_server.h"
#include "updates/download_control.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

namespace {

QByteArray sampleBody(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + 7) & 0xFF);
    return b;
}

QString sha256Hex(const QByteArray &data)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(data.constData()),
                       data.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 32).toHex());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Records the control's events in order; progress notices are collapsed into one entry.
struct EventLog
{
    explicit EventLog(bkDLControl &dl)
    {
        QObject::connect(&dl, &bkDLControl::DLConnected, &dl,
                         [this](const QString &) { add(QStringLiteral("Connected")); });
        QObject::connect(&dl, &bkDLControl::DLRedirect, &dl, [this](const QString &a) {
            add(QStringLiteral("Redirect"));
            redirects << a;
        });
        QObject::connect(&dl, &bkDLControl::DLMIMEType, &dl,
                         [this](const QString &t) { add(QStringLiteral("MIME:") + t); });
        QObject::connect(&dl, &bkDLControl::DLCacheFile, &dl, [this](const QString &f) {
            add(QStringLiteral("CacheFile"));
            cacheFile = f;
        });
        QObject::connect(&dl, &bkDLControl::DLFileSize, &dl, [this](qint64 n) {
            add(QStringLiteral("FileSize:") + QString::number(n));
        });
        QObject::connect(&dl, &bkDLControl::DLBeginDownload, &dl,
                         [this] { add(QStringLiteral("Begin")); });
        QObject::connect(&dl, &bkDLControl::DLProgress, &dl,
                         [this](float p, qint64 read, qint64 total) {
                             if (events.isEmpty() || events.last() != u"Progress")
                                 add(QStringLiteral("Progress"));
                             percents << p;
                             totals << total;
                             lastRead = read;
                         });
        QObject::connect(&dl, &bkDLControl::DLError, &dl, [this](int code, const QString &text) {
            add(QStringLiteral("Error:") + QString::number(code));
            errorText = text;
        });
        QObject::connect(&dl, &bkDLControl::DLComplete, &dl, [this](qint64 n) {
            add(QStringLiteral("Complete:") + QString::number(n));
            ++completions;
        });
        QObject::connect(&dl, &bkDLControl::DLCanceled, &dl,
                         [this] { add(QStringLiteral("Canceled")); });
    }
    void add(const QString &e) { events << e; }
    bool ended() const
    {
        return !events.isEmpty() &&
               (events.last().startsWith(u"Complete") || events.last() == u"Canceled");
    }

    QStringList events;
    QStringList redirects;
    QList<float> percents;
    QList<qint64> totals;
    qint64 lastRead = 0;
    QString cacheFile;
    QString errorText;
    int completions = 0;
};

} // namespace

class TestDownloadControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void saveFileName_data();
    void saveFileName();
    void storesFileWithEventsInOrder();
    void queryBecomesPartOfName();
    void failures_data();
    void failures();
    void redirectFollowed_data();
    void redirectFollowed();
    void checksum_data();
    void checksum();
    void confinement_data();
    void confinement();
    void trickleEndsAtProgressFloor();
    void protectedPathsRefused_data();
    void protectedPathsRefused();
    void refusedStarts();
    void unsupportedAddressShowsInternalError();
    void cancel();
    void secondBeginWhileRunningIsRefused();
    void noSizeAnnounced();
    void destroyedWhileDownloadingLeavesNothing();

private:
    FixtureServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDownloadControl::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(sodium_init() >= 0);
    m_server.route(QStringLiteral("/files/setup.exe"),
                   FixtureRoute::page(sampleBody(300 * 1024), "application/octet-stream"));
    m_server.route(QStringLiteral("/files/empty.bin"), FixtureRoute::page(QByteArray()));
    FixtureRoute moved;
    moved.redirectTo = QStringLiteral("/mirror/real.bin");
    m_server.route(QStringLiteral("/files/moved.bin"), moved);
    m_server.route(QStringLiteral("/mirror/real.bin"),
                   FixtureRoute::page(sampleBody(5000), "application/octet-stream"));
    FixtureRoute dropped = FixtureRoute::page(sampleBody(200 * 1024));
    dropped.dropMidBody = true;
    m_server.route(QStringLiteral("/files/dropped.bin"), dropped);
    FixtureRoute stalled = FixtureRoute::page(sampleBody(200 * 1024));
    stalled.stallMidBody = true;
    m_server.route(QStringLiteral("/files/stalled.bin"), stalled);
    FixtureRoute missing;
    missing.status = 404;
    missing.body = "not here";
    m_server.route(QStringLiteral("/files/missing.bin"), missing);
    FixtureRoute endless;
    endless.endless = true;
    endless.endlessIntervalMs = 5;
    m_server.route(QStringLiteral("/files/endless.bin"), endless);
    FixtureRoute silent;
    silent.neverAnswer = true;
    m_server.route(QStringLiteral("/files/silent.bin"), silent);
    m_server.route(QStringLiteral("/files/query.bin"), FixtureRoute::page("query body"));
}

void TestDownloadControl::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server.clearRequests();
}

void TestDownloadControl::saveFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path") << "http://h/a/b/setup.exe"
                          << "/app"
                          << "/app/setup.exe";
    QTest::newRow("trailing separator") << "http://h/a/b/setup.exe"
                                        << "/app/"
                                        << "/app/setup.exe";
    QTest::newRow("backslash folder") << "http://h/a/b/setup.exe"
                                      << "C:\\App\\"
                                      << "C:\\App\\setup.exe";
    QTest::newRow("url ends in slash") << "http://h/a/"
                                       << "/app"
                                       << "/app/";
    QTest::newRow("query") << "http://h/a/setup.exe?v=2"
                           << "/app"
                           << "/app/setup.exe?v=2";
    QTest::newRow("backslash in url") << "http://h/a\\b.exe"
                                      << "/app"
                                      << "/app/b.exe";
    QTest::newRow("no url") << ""
                            << "/app"
                            << "";
    QTest::newRow("no folder") << "http://h/a/setup.exe"
                               << ""
                               << "";
}

void TestDownloadControl::saveFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    bkDLControl dl;
    dl.setSaveFilePath(folder);
    dl.setFileURL(url);
    QCOMPARE(dl.SaveFileName(), expected);
    bkDLControl reversed;
    reversed.setFileURL(url);
    reversed.setSaveFilePath(folder);
    QCOMPARE(reversed.SaveFileName(), expected);
}

void TestDownloadControl::storesFileWithEventsInOrder()
{
    bkDLControl dl;
    EventLog log(dl);
    dl.setFileURL(m_server.url(QStringLiteral("/files/setup.exe")));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(dl.FailOnRedirect() && dl.RenameOnRedirect() && dl.ShowProgress());
    std::optional<bool> waited;
    QVERIFY(dl.BeginDownload([&](bool ok) { waited = ok; }));
    QVERIFY(dl.Downloading());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);

    const qint64 size = 300 * 1024;
    QCOMPARE(log.events,
             (QStringList{u"Connected"_qs, u"MIME:application/octet-stream"_qs, u"CacheFile"_qs,
                          u"FileSize:"_qs + QString::number(size), u"Begin"_qs, u"Progress"_qs,
                          u"Complete:"_qs + QString::number(size)}));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("setup.exe"))), sampleBody(size));
    QCOMPARE(entries(m_dir->path()), QStringList{u"setup.exe"_qs});
    // The data went to a file beside the target, not into a cache elsewhere.
    QCOMPARE(QFileInfo(log.cacheFile).absolutePath(), QFileInfo(m_dir->path()).absoluteFilePath());
    QCOMPARE(log.percents.last(), 1.0f);
    QCOMPARE(log.lastRead, size);
    QCOMPARE(dl.BytesRead(), size);
    QCOMPARE(dl.FileSize(), size);
    QCOMPARE(dl.MIMEType(), u"application/octet-stream"_qs);
    QCOMPARE(dl.ConnectionAddress(), u"127.0.0.1"_qs);
    QVERIFY(dl.Succeeded());
    QVERIFY(!dl.Downloading());
    QCOMPARE(waited, std::optional<bool>(true));
    // A fresh copy is asked for.
    const RecordedRequest request = m_server.requests().last();
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
}

void TestDownloadControl::queryBecomesPartOfName()
{
    bkDLControl dl;
    EventLog log(dl);
    dl.setFileURL(m_server.url(QStringLiteral("/files/query.bin?x=1")));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(dl.BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events.last(), u"Complete:10"_qs);
    QCOMPARE(entries(m_dir->path()), QStringList{u"query.bin?x=1"_qs});
}

void TestDownloadControl::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("textStart");
    QTest::newRow("404") << "/files/missing.bin" << 0 << 99 << "HTTP 404 未找到";
    QTest::newRow("zero bytes") << "/files/empty.bin" << 0 << 3 << "Zero bytes retrieved";
    QTest::newRow("redirect refused")
        << "/files/moved.bin" << 0 << 2
        << QString(u"Redirected to "_qs + m_server.url(u"/mirror/real.bin"_qs));
    QTest::newRow("dropped connection") << "/files/dropped.bin" << 0 << 99 << "";
    QTest::newRow("stalled body") << "/files/stalled.bin" << 300 << 99 << "下载超时";
    QTest::newRow("never answered") << "/files/silent.bin" << 300 << 99 << "下载超时";
    QTest::newRow("url ends in slash") << "/files/" << 0 << 4 << "下载地址没有可用的文件名";
    QTest::newRow("url ends in dot-dot") << "/files/.." << 0 << 4 << "下载地址没有可用的文件名";
    QTest::newRow("too large") << "/files/setup.exe" << -1 << 99 << "文件大小超过上限";
}

void TestDownloadControl::failures()
{
    QFETCH(QString, path);
    QFETCH(int, timeoutMs);
    QFETCH(int, code);
    QFETCH(QString, textStart);
    // An older file under the target's name must survive every failure untouched.
    const QString name = bkDLControl::lastSegment(path);
    const bool hasName = !name.isEmpty() && name != u"..";
    if (hasName) {
        QFile old(m_dir->filePath(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old release");
    }
    const QStringList before = entries(m_dir->path());

    bkDLControl dl;
    EventLog log(dl);
    if (timeoutMs > 0)
        dl.setTimeout(timeoutMs);
    if (timeoutMs < 0)
        dl.setMaxBytes(1000);
    dl.setFileURL(m_server.url(path));
    dl.setSaveFilePath(m_dir->path());
    dl.BeginDownload();
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);

    QVERIFY2(log.events.size() >= 2, qPrintable(log.events.join(u',')));
    QCOMPARE(log.events.at(log.events.size() - 2), u"Error:"_qs + QString::number(code));
    QCOMPARE(log.events.last(), u"Complete:0"_qs);
    QCOMPARE(log.completions, 1);
    QVERIFY2(log.errorText.startsWith(textStart), qPrintable(log.errorText));
    QVERIFY(!log.events.contains(u"Redirect"_qs));
    QVERIFY(!dl.Downloading());
    QVERIFY(!dl.Succeeded());
    QCOMPARE(dl.Percent(), 0.0f);
    QCOMPARE(entries(m_dir->path()), before);
    if (hasName)
        QCOMPARE(readFile(m_dir->filePath(name)), QByteArray("old release"));
    // No late event after the end.
    QTest::qWait(50);
    QCOMPARE(log.completions, 1);
}

void TestDownloadControl::redirectFollowed_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("savedAs");
    QTest::newRow("renamed after the redirect") << true << "real.bin";
    QTest::newRow("original name kept") << false << "moved.bin";
}

void TestDownloadControl::redirectFollowed()
{
    QFETCH(bool, rename);
    QFETCH(QString, savedAs);
    bkDLControl dl;
    EventLog log(dl);
    dl.setFailOnRedirect(false);
    dl.setRenameOnRedirect(rename);
    dl.setFileURL(m_server.url(QStringLiteral("/files/moved.bin")));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(dl.BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events.last(), u"Complete:5000"_qs);
    const qsizetype redirect = log.events.indexOf(u"Redirect"_qs);
    QVERIFY(redirect >= 0);
    QVERIFY(redirect < log.events.indexOf(u"FileSize:5000"_qs));
    QCOMPARE(log.redirects, QStringList{m_server.url(u"/mirror/real.bin"_qs)});
    QCOMPARE(dl.RedirectFile(), m_server.url(u"/mirror/real.bin"_qs));
    QCOMPARE(entries(m_dir->path()), QStringList{savedAs});
    QCOMPARE(readFile(m_dir->filePath(savedAs)), sampleBody(5000));
    QCOMPARE(dl.SaveFileName(), QDir(m_dir->path()).filePath(savedAs));
}

void TestDownloadControl::checksum_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("right") << true;
    QTest::newRow("wrong") << false;
}

void TestDownloadControl::checksum()
{
    QFETCH(bool, right);
    QByteArray other = sampleBody(300 * 1024);
    other[1000] = char(other[1000] ^ 1);
    bkDLControl dl;
    EventLog log(dl);
    // Upper case digits are as good as lower case ones.
    dl.setExpectedSha256(sha256Hex(right ? sampleBody(300 * 1024) : other).toUpper());
    dl.setFileURL(m_server.url(QStringLiteral("/files/setup.exe")));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(dl.BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    if (right) {
        QCOMPARE(log.events.last(), u"Complete:307200"_qs);
        QCOMPARE(entries(m_dir->path()), QStringList{u"setup.exe"_qs});
    } else {
        QCOMPARE(log.events.mid(log.events.size() - 2),
                 (QStringList{u"Error:5"_qs, u"Complete:0"_qs}));
        QVERIFY(log.errorText.startsWith(u"文件校验失败"_qs));
        QVERIFY(entries(m_dir->path()).isEmpty());
    }
}

void TestDownloadControl::confinement_data()
{
    QTest::addColumn<QString>("folder");     // relative to the root, "@" for the outside dir
    QTest::addColumn<QString>("alsoInside"); // relative to the root
    QTest::addColumn<bool>("allowed");
    QTest::newRow("root itself") << ""
                                 << "" << true;
    QTest::newRow("sub folder") << "/update"
                                << "/update/setup.exe" << true;
    QTest::newRow("dot-dot out") << "/update/../../x"
                                 << "" << false;
    QTest::newRow("dot-dot back in") << "/update/../update"
                                     << "" << true;
    QTest::newRow("link to outside") << "/outlink"
                                     << "" << false;
    QTest::newRow("sibling with common prefix") << "x"
                                                << "" << false;
    QTest::newRow("started program outside") << "/update"
                                             << "/../run.sh" << false;
}

void TestDownloadControl::confinement()
{
    QFETCH(QString, folder);
    QFETCH(QString, alsoInside);
    QFETCH(bool, allowed);
    const QString root = m_dir->filePath(QStringLiteral("prog"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/update")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("x")));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("x"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("x")), root + QStringLiteral("/outlink")));

    bkDLControl dl;
    EventLog log(dl);
    dl.setConfinement(root, alsoInside.isEmpty() ? QStringList{} : QStringList{root + alsoInside});
    dl.setFileURL(m_server.url(QStringLiteral("/files/setup.exe")));
    dl.setSaveFilePath(root + folder);
    const bool started = dl.BeginDownload();
    QCOMPARE(started, allowed);
    if (!allowed) {
        QCOMPARE(log.events, (QStringList{u"Error:4"_qs, u"Complete:0"_qs}));
        QVERIFY2(log.errorText.contains(u"不在程序目录内"_qs), qPrintable(log.errorText));
        QCOMPARE(m_server.requestCount(u"/files/setup.exe"_qs), 0);
        QVERIFY(entries(m_dir->filePath(QStringLiteral("x"))).isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events.last(), u"Complete:307200"_qs);
}

void TestDownloadControl::trickleEndsAtProgressFloor()
{
    // One byte every 20 ms never lets the idle timer fire; the floor on progress ends it.
    FixtureRoute trickle;
    trickle.endless = true;
    trickle.endlessChunk = "x";
    trickle.endlessIntervalMs = 20;
    m_server.route(QStringLiteral("/files/trickle.bin"), trickle);
    bkDLControl dl;
    EventLog log(dl);
    dl.setProgressFloor(1024, 400);
    dl.setFileURL(m_server.url(QStringLiteral("/files/trickle.bin")));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(dl.BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{u"Error:99"_qs, u"Complete:0"_qs}));
    QVERIFY2(log.errorText.startsWith(u"下载过慢：最近 0.4 秒只收到 "_qs), qPrintable(log.errorText));
    QVERIFY(log.events.contains(u"Progress"_qs));
    QVERIFY(entries(m_dir->path()).isEmpty());
}

void TestDownloadControl::protectedPathsRefused_data()
{
    QTest::addColumn<QString>("folder"); // relative to the temporary directory
    QTest::addColumn<QString>("url");
    QTest::newRow("file itself") << "" << "/files/setting.ini";
    QTest::newRow("folder below") << "data/sub" << "/files/setup.exe";
    QTest::newRow("through a link") << "alias" << "/files/setup.exe";
}

void TestDownloadControl::protectedPathsRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, url);
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("data/sub"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("data")), m_dir->filePath(u"alias"_qs)));
    bkDLControl dl;
    EventLog log(dl);
    dl.setConfinement(m_dir->path());
    dl.setProtectedPaths({m_dir->filePath(QStringLiteral("data")),
                          m_dir->filePath(QStringLiteral("setting.ini"))});
    dl.setFileURL(m_server.url(url));
    dl.setSaveFilePath(folder.isEmpty() ? m_dir->path() : m_dir->filePath(folder));
    QVERIFY(!dl.BeginDownload());
    QCOMPARE(log.events, (QStringList{u"Error:4"_qs, u"Complete:0"_qs}));
    QVERIFY2(log.errorText.startsWith(u"升级不能替换用户的数据"_qs), qPrintable(log.errorText));
    QCOMPARE(m_server.requests().size(), 0);
}

void TestDownloadControl::refusedStarts()
{
    bkDLControl dl;
    EventLog log(dl);
    QVERIFY(!dl.BeginDownload());
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(!dl.BeginDownload());
    dl.setFileURL(m_server.url(QStringLiteral("/files/setup.exe")));
    dl.setSaveFilePath(QString());
    QVERIFY(!dl.BeginDownload());
    QVERIFY(log.events.isEmpty());

    // A folder that does not exist is not created: code 4 before anything is fetched.
    dl.setSaveFilePath(m_dir->filePath(QStringLiteral("update")));
    QVERIFY(!dl.BeginDownload());
    QCOMPARE(log.events, (QStringList{u"Error:4"_qs, u"Complete:0"_qs}));
    QVERIFY(log.errorText.endsWith(u" ["_qs + dl.SaveFileName() + u']'));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("update"))));
    QCOMPARE(m_server.requestCount(u"/files/setup.exe"_qs), 0);
}

void TestDownloadControl::unsupportedAddressShowsInternalError()
{
    FakeMessages messages;
    bkDLControl dl;
    dl.setMessages(&messages);
    EventLog log(dl);
    dl.setFileURL(QStringLiteral("ftp://127.0.0.1/setup.exe"));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(!dl.BeginDownload());
    QCOMPARE(log.events, (QStringList{u"Error:1"_qs, u"Complete:0"_qs}));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().icon, MessageIcon::Error);
    QVERIFY(messages.shown.first().title.startsWith(u"bkDLControl Internal Error: "_qs));
    QVERIFY(messages.shown.first().text.startsWith(u"Error: "_qs));
    QVERIFY(messages.shown.first().text.contains(log.errorText));
}

void TestDownloadControl::cancel()
{
    bkDLControl dl;
    EventLog log(dl);
    dl.CancelDownload();
    QVERIFY(log.events.isEmpty());

    dl.setFileURL(m_server.url(QStringLiteral("/files/endless.bin")));
    dl.setSaveFilePath(m_dir->path());
    std::optional<bool> waited;
    QVERIFY(dl.BeginDownload([&](bool ok) { waited = ok; }));
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(u"Progress"_qs), 20000);
    dl.CancelDownload();
    QCOMPARE(log.events.last(), u"Canceled"_qs);
    QCOMPARE(waited, std::optional<bool>(false));
    QVERIFY(!dl.Downloading());
    QCOMPARE(dl.Percent(), 0.0f);
    QTest::qWait(100);
    QCOMPARE(log.events.last(), u"Canceled"_qs);
    QCOMPARE(log.completions, 0);
    QVERIFY(entries(m_dir->path()).isEmpty());

    // The control is usable again afterwards.
    dl.setFileURL(m_server.url(QStringLiteral("/files/setup.exe")));
    QVERIFY(dl.BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.events.last().startsWith(u"Complete"_qs), 20000);
    QCOMPARE(log.events.last(), u"Complete:307200"_qs);
}

void TestDownloadControl::secondBeginWhileRunningIsRefused()
{
    bkDLControl dl;
    EventLog log(dl);
    dl.setFileURL(m_server.url(QStringLiteral("/files/setup.exe")));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(dl.BeginDownload());
    dl.setFileURL(m_server.url(QStringLiteral("/mirror/real.bin")));
    QVERIFY(!dl.BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.completions, 1);
    QCOMPARE(log.events.last(), u"Complete:307200"_qs);
    QCOMPARE(m_server.requestCount(u"/mirror/real.bin"_qs), 0);
}

void TestDownloadControl::noSizeAnnounced()
{
    bkDLControl dl;
    EventLog log(dl);
    dl.setFileURL(m_server.url(QStringLiteral("/files/endless.bin")));
    dl.setSaveFilePath(m_dir->path());
    QVERIFY(dl.BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.percents.size() >= 3, 20000);
    dl.CancelDownload();
    QVERIFY(log.events.contains(u"FileSize:0"_qs));
    for (float p : std::as_const(log.percents))
        QCOMPARE(p, 0.0f);
    for (qint64 t : std::as_const(log.totals))
        QCOMPARE(t, qint64(0));
}

void TestDownloadControl::destroyedWhileDownloadingLeavesNothing()
{
    auto dl = std::make_unique<bkDLControl>();
    EventLog log(*dl);
    dl->setFileURL(m_server.url(QStringLiteral("/files/endless.bin")));
    dl->setSaveFilePath(m_dir->path());
    QVERIFY(dl->BeginDownload());
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(u"Progress"_qs), 20000);
    QVERIFY(!entries(m_dir->path()).isEmpty()); // the temporary file
    const int before = log.events.size();
    dl.reset();
    QCOMPARE(log.events.size(), before);
    QVERIFY(entries(m_dir->path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestDownloadControl)
#include "tst_download_control.moc"
