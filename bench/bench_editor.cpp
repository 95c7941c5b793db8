// The editor program's figures: morvane-cli traditional on 10 MB of simplified Chinese (end to
// end, and the converter alone), and how long editor takes to show its window when the vendor's
// site answers, refuses the connection, or never answers (the ticker's time limit).
//   bench_editor [MEGABYTES]
#include "common/http.h"
#include "editor/frm_main.h"
#include "editor/startup.h"
#include "fake_seams.h"
#include "fixture_server.h"
#include "rewriting/traditional.h"
#include "temp_program_dir.h"
#include "ui/app_context.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Simplified Chinese prose with phrases OpenCC maps, punctuation, Latin and an emoji now and then.
QByteArray sampleText(qint64 bytes)
{
    const QByteArray paragraph =
        QStringLiteral(
            "随着互联网的发展，越来越多的站长开始关注网站内容的质量。后来他们发现，头发长短与发展速"
            "度无关，"
            "但是里程碑式的改变总是来自坚持。这里面有个简单的道理：干净的页面、准确的标题和丰富的内"
            "容，"
            "才能让搜索引擎与读者同时满意。台湾的台风季节里，我们依然每天更新 10 篇文章 😀。\n")
            .toUtf8();
    QByteArray text;
    text.reserve(bytes + paragraph.size());
    while (text.size() < bytes)
        text += paragraph;
    return text;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

void benchCli(qint64 megabytes)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.txt"));
    const QString output = dir.filePath(QStringLiteral("output.txt"));
    const QByteArray text = sampleText(megabytes * 1024 * 1024);
    QFile f(input);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        out() << "cannot write the input file\n";
        return;
    }
    f.close();
    const double mb = double(text.size()) / (1024.0 * 1024.0);

    QElapsedTimer timer;
    timer.start();
    TraditionalConverter converter;
    const qint64 setupMs = timer.elapsed();
    timer.restart();
    const QByteArray converted = converter.convertUtf8(text);
    const qint64 convertMs = timer.elapsed();
    out() << QStringLiteral("converter alone: set-up %1 ms, %2 MB in %3 ms = %4 MB/s\n")
                 .arg(setupMs)
                 .arg(mb, 0, 'f', 1)
                 .arg(convertMs)
                 .arg(mb / (double(convertMs) / 1000.0), 0, 'f', 1);

    QProcess p;
    p.setStandardInputFile(input);
    p.setStandardOutputFile(output);
    timer.restart();
    p.start(QStringLiteral(MORVANE_CLI),
            {QStringLiteral("--home"), dir.path(), QStringLiteral("traditional")});
    p.waitForFinished(600000);
    const qint64 ms = timer.elapsed();
    QFile result(output);
    const bool same = result.open(QIODevice::ReadOnly) && result.readAll() == converted;
    out() << QStringLiteral("morvane-cli traditional: %1 MB in %2 ms = %3 MB/s end to end "
                            "(exit %4, output %5; goal at least 20 MB/s)\n")
                 .arg(mb, 0, 'f', 1)
                 .arg(ms)
                 .arg(mb / (double(ms) / 1000.0), 0, 'f', 1)
                 .arg(p.exitCode())
                 .arg(same ? QStringLiteral("as converted in process")
                           : QStringLiteral("DIFFERENT"));
}

enum class Vendor { Answers, Refuses, Silent };

void benchStart(Vendor vendor, const QString &label)
{
    auto server = std::make_unique<FixtureServer>();
    server->start();
    if (vendor == Vendor::Silent) {
        FixtureRoute quiet;
        quiet.neverAnswer = true;
        server->route(QStringLiteral("/software/wyc/info.txt"), quiet);
        server->route(QStringLiteral("/software/wyc/wyc.html"), quiet);
    } else {
        server->page(QStringLiteral("/software/wyc/info.txt"),
                     QByteArray("news,http://news.test/1"));
        server->page(QStringLiteral("/software/wyc/wyc.html"), "<html><body>wyc</body></html>");
    }
    const QString base = server->url(QString());
    if (vendor == Vendor::Refuses)
        server.reset();

    TempProgramDir dir;
    FakeSeams fakes;
    HttpClient http;
    AppContext context; // the main program's ticker time limit, as editor's main.cpp leaves it
    context.programDir = dir.path();
    context.seams = fakes.seams();
    context.http = &http;
    context.hosts.set(QStringLiteral("vendor"), base);
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<Editor::FrmMain> w = Editor::startEditor(context, {Editor::launchToken()});
    const bool shown = w && waitFor([&] { return w->isVisible(); }, 60000);
    out() << QStringLiteral("editor window, vendor %1: %2 ms%3 (ticker time limit %4 ms)\n")
                 .arg(label)
                 .arg(timer.elapsed())
                 .arg(shown ? QString() : QStringLiteral(" NOT SHOWN"))
                 .arg(context.tickerTimeoutMs);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 10;
    benchCli(megabytes > 0 ? megabytes : 10);
    out().flush();
    // The first window pays for starting the web engine; it is measured, then measured again.
    benchStart(Vendor::Answers, QStringLiteral("answers (first window of the process)"));
    benchStart(Vendor::Answers, QStringLiteral("answers"));
    benchStart(Vendor::Refuses, QStringLiteral("refuses the connection"));
    benchStart(Vendor::Silent, QStringLiteral("never answers"));
    out().flush();
    return 0;
}
