// Runs morvane-cli for a test while the event loop keeps running, so a fixture server in the same
// process goes on answering. The including test target defines MORVANE_CLI as the tool's path.
#pragma once

#ifndef MORVANE_CLI
#error "cli_runner.h needs MORVANE_CLI, the path of the morvane-cli executable"
#endif

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

struct CliRun
{
    // -1 when the tool did not start, crashed, or was still running after the wait.
    int exitCode = -1;
    // Standard output and error as the tool wrote them, and decoded as UTF-8.
    QByteArray rawOut;
    QByteArray rawErr;
    QString out;
    QString err;
};

// Runs the tool with args, writes input to its standard input and closes it. With stdoutFile the
// tool's standard output goes to that file (rawOut and out stay empty). A tool still running after
// two minutes is killed.
inline CliRun runCli(const QStringList &args, const QByteArray &input = QByteArray(),
                     const QString &stdoutFile = QString(),
                     const QProcessEnvironment &environment =
                         QProcessEnvironment(QProcessEnvironment::InheritFromParent))
{
    CliRun r;
    QProcess p;
    p.setProcessEnvironment(environment);
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(QStringLiteral(MORVANE_CLI), args);
    if (!p.waitForStarted(30000)) {
        r.err = QStringLiteral("morvane-cli did not start: ") + p.errorString();
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    const bool finished =
        QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 120000);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.rawOut = p.readAllStandardOutput();
    r.rawErr = p.readAllStandardError();
    r.out = QString::fromUtf8(r.rawOut);
    r.err = QString::fromUtf8(r.rawErr);
    if (!finished)
        r.err += QStringLiteral("\n(morvane-cli killed: still running after the wait)");
    return r;
}
