// A large download from the fixture server: the download control's rate against the HTTP client
// alone on the same run, and how much resident memory the control's download adds.
//   bench_update [MEGABYTES]   (default 200)
#include "common/http.h"
#include "fixture_server.h"
#include "updates/download_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sodium.h>

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void spin(const bool &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct ControlRun
{
    double seconds = 0;
    qint64 bytes = 0;
    qint64 peakGrowthKb = 0;
};

ControlRun runControl(const QString &url, const QString &folder, const QString &sha256 = {})
{
    ControlRun r;
    const qint64 before = residentKb();
    bkDLControl dl;
    dl.setExpectedSha256(sha256);
    dl.setFileURL(url);
    dl.setSaveFilePath(folder);
    qint64 peak = before;
    int notices = 0;
    QObject::connect(&dl, &bkDLControl::DLProgress, &dl, [&](float, qint64, qint64) {
        if (++notices % 64 == 0)
            peak = qMax(peak, residentKb());
    });
    bool done = false;
    QObject::connect(&dl, &bkDLControl::DLComplete, &dl, [&](qint64 n) {
        r.bytes = n;
        peak = qMax(peak, residentKb());
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    dl.BeginDownload();
    spin(done);
    r.seconds = timer.nsecsElapsed() / 1e9;
    r.peakGrowthKb = peak - before;
    QFile::remove(dl.SaveFileName());
    return r;
}

double runClient(HttpClient &http, const QString &url, qint64 size, qint64 *bytes)
{
    HttpRequest request(url);
    request.setMaxBodyBytes(size + 1);
    request.setTimeout(600000);
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    HttpHandler *handler = http.start(request);
    QObject::connect(handler, &HttpHandler::finished, [&](const HttpResult &result) {
        *bytes = result.data.size();
        done = true;
    });
    spin(done);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const qint64 size = megabytes * 1000 * 1000;

    FixtureServer server;
    server.start();
    FixtureRoute big;
    big.generatedBytes = size;
    big.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    server.route(QStringLiteral("/big.bin"), big);
    const QString url = server.url(QStringLiteral("/big.bin"));
    QTemporaryDir dir;

    // The control first, so that its memory figure is not blurred by the client's buffer.
    const ControlRun first = runControl(url, dir.path());
    HttpClient http;
    qint64 clientBytes = 0;
    const double clientSeconds = runClient(http, url, size, &clientBytes);
    const ControlRun second = runControl(url, dir.path());

    // With a checksum line the control hashes every byte as it arrives.
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    const QByteArray piece(256 * 1024, 'x');
    for (qint64 left = size; left > 0; left -= piece.size()) {
        crypto_hash_sha256_update(&state,
                                  reinterpret_cast<const unsigned char *>(piece.constData()),
                                  qMin<qint64>(left, piece.size()));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    const ControlRun hashed = runControl(
        url, dir.path(),
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 32).toHex()));

    const double mb = 1e6;
    const double clientRate = clientBytes / clientSeconds / mb;
    const double controlRate =
        qMax(first.bytes / first.seconds, second.bytes / second.seconds) / mb;
    out << "download of " << megabytes << " MB from the fixture server\n";
    out << "  HTTP client alone (in memory): " << QString::number(clientRate, 'f', 1) << " MB/s ("
        << clientBytes << " bytes)\n";
    out << "  download control (to disk):    "
        << QString::number(first.bytes / first.seconds / mb, 'f', 1) << " and "
        << QString::number(second.bytes / second.seconds / mb, 'f', 1) << " MB/s (" << first.bytes
        << " bytes)\n";
    out << "  download control with checksum: "
        << QString::number(hashed.bytes / hashed.seconds / mb, 'f', 1) << " MB/s (" << hashed.bytes
        << " bytes, "
        << QString::number(100.0 * hashed.bytes / hashed.seconds / mb / clientRate, 'f', 0)
        << " % of the client)\n";
    out << "  control / client: " << QString::number(100.0 * controlRate / clientRate, 'f', 0)
        << " % (goal: at least 80 %)\n";
    out << "  resident memory growth during the control's download: "
        << QString::number(first.peakGrowthKb / 1024.0, 'f', 1) << " MB (goal: under 20 MB)\n";
    return 0;
}
