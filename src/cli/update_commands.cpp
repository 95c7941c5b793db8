// morvane-cli update, update-keygen and update-sign: the updater without its window, and the
// publisher's side of signed update lists.
#include "cli/command_groups.h"
#include "common/http.h"
#include "common/process_launcher.h"
#include "common/services.h"
#include "updates/download_control.h"
#include "updates/update_check.h"
#include "updates/update_signature.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>

namespace Cli {

namespace {

int update(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("only print what the updater would show"));
    parser.addOption(checkOption);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, QStringLiteral("update takes no arguments"));

    HttpClient http;
    UpdateChecker checker(ctx.programDir, http, ServiceHosts(ctx.programDir));
    std::optional<UpdateCheckResult> checked;
    checker.check([&checked](const UpdateCheckResult &r) {
        checked = r;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    if (!checked)
        return failure(io, QStringLiteral("the update check did not end"));
    if (checked->state == UpdateCheckResult::Refused
        || checked->state == UpdateCheckResult::Unreachable)
        return failure(io, checked->TxtUP);
    io.out << escapeControls(checked->TxtUP) << '\n';
    if (!io.flushOut())
        return 1;
    if (parser.isSet(checkOption) || checked->state != UpdateCheckResult::Offered)
        return 0;

    bkDLControl dl(http.manager());
    const InstallPlan plan = UpdateInstall::prepare(dl, ctx.programDir, checked->list);
    qint64 lastWhole = -1;
    QObject::connect(&dl, &bkDLControl::DLProgress, &dl,
                     [&io, &lastWhole](float percent, qint64, qint64 total) {
                         const qint64 whole = std::llround(double(percent) * 100.0);
                         if (whole == lastWhole)
                             return;
                         lastWhole = whole;
                         io.err << ProgressCaption(percent, total) << '\n';
                         io.err.flush();
                     });
    QString failureText;
    QObject::connect(&dl, &bkDLControl::DLError, &dl,
                     [&failureText](int code, const QString &description) {
                         failureText = DownloadFailureCaption(code, description);
                     });
    std::optional<bool> stored;
    const bool started = dl.BeginDownload([&stored](bool ok) {
        stored = ok;
        QCoreApplication::exit(0);
    });
    if (started)
        QCoreApplication::exec();
    if (!stored.value_or(false)) {
        if (failureText.isEmpty())
            failureText = QStringLiteral("升级列表没有给出可下载的地址");
        return failure(io, escapeControls(failureText));
    }
    if (!UpdateInstall::storeVersion(ctx.programDir, checked->list))
        return failure(io, QStringLiteral("cannot write Ver to setting.ini"));
    QtProcessLauncher launcher;
    QString error;
    if (!UpdateInstall::startProgram(plan, launcher, &error))
        return failure(io, escapeControls(error));
    io.out << UpdateTexts::downloaded() << '\n';
    return io.flushOut() ? 0 : 1;
}

int updateKeygen(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(
        QStringLiteral("DIR"),
        QStringLiteral("the folder that receives update.pub and update.key"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("update-keygen needs exactly one folder"));
    QString error;
    if (!UpdateSignature::generateKeyPair(positional.first(), &error))
        return failure(io, error);
    io.out << "written " << UpdateSignature::publicKeyFileName() << " and "
           << UpdateSignature::secretKeyFileName() << " (owner-only) in " << positional.first()
           << '\n';
    return io.flushOut() ? 0 : 1;
}

int updateSign(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SECRET_KEY_FILE"),
                                 QStringLiteral("the secret key written by update-keygen"));
    parser.addPositionalArgument(QStringLiteral("LIST_FILE"),
                                 QStringLiteral("the update list to sign"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError(io,
                          QStringLiteral("update-sign needs a secret key file and a list file"));
    QString error;
    if (!UpdateSignature::signFile(positional.at(0), positional.at(1), &error))
        return failure(io, error);
    io.out << "written " << positional.at(1) << UpdateSignature::signatureSuffix() << '\n';
    return io.flushOut() ? 0 : 1;
}

} // namespace

QList<CliCommand> updateCommands()
{
    return {
        {QStringLiteral("update"), QStringLiteral("[--check]"),
         QStringLiteral("check the vendor's update list; without --check download the release, "
                        "record Ver and start it when the list asks for it"),
         update},
        {QStringLiteral("update-keygen"), QStringLiteral("DIR"),
         QStringLiteral("write an Ed25519 key pair for signed update lists: DIR/update.pub and "
                        "DIR/update.key"),
         updateKeygen},
        {QStringLiteral("update-sign"), QStringLiteral("SECRET_KEY_FILE LIST_FILE"),
         QStringLiteral("write LIST_FILE.sig, the signature of the update list"), updateSign},
    };
}

} // namespace Cli
