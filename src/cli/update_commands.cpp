// morvane-cli update, update-keygen and update-sign: the updater without its window, and the
// publisher's side of signed update lists.
#include "cli/command_groups.h"
#include "common/http.h"
#include "common/process_launcher.h"
#include "common/services.h"
#include "common/termination_signals.h"
#include "updates/download_control.h"
#include "updates/update_check.h"
#include "updates/update_signature.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>

namespace Cli {

namespace {

// Runs the update check in its own event loop, then stops on refusal, unreachability or, without
// --check, an unverified list. It prints what the updater would show, and for an offered release
// without --check it downloads it, starts what the plan asks for and records the new version. It
// returns 0 on success and 1 when output cannot be flushed.
int update(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("只显示升级程序会显示的内容"));
    parser.addOption(checkOption);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, QStringLiteral("update 不接受参数"));

    // SIGTERM or SIGINT ends the loop in order, so no temporary file of the download is left.
    TerminationSignals termination;
    // Both event loops can end through a signal; this builds the failure that reports the signal's
    // number.
    const auto interrupted = [&io] {
        return failure(io, QStringLiteral("升级被中断（信号 ") +
                               QString::number(TerminationSignals::received()) +
                               QStringLiteral("），没有保存任何文件"));
    };
    HttpClient http;
    UpdateChecker checker(ctx.programDir, http, ServiceHosts(ctx.programDir));
    std::optional<UpdateCheckResult> checked;
    // The callback keeps the result and leaves the loop entered on the next line; if the loop ends
    // another way, checked stays empty.
    checker.check([&checked](const UpdateCheckResult &r) {
        checked = r;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    // The signal is tested before the result, so an interrupted check is reported as interrupted
    // even if a result arrived.
    if (TerminationSignals::received())
        return interrupted();
    if (!checked)
        return failure(io, QStringLiteral("升级检查没有结束"));
    // Text from the update list goes through escapeControls before it is printed.
    if (checked->state == UpdateCheckResult::Refused
        || checked->state == UpdateCheckResult::Unreachable)
        return failure(io, escapeControls(checked->TxtUP));
    const bool checkOnly = parser.isSet(checkOption);
    if (checked->state == UpdateCheckResult::Unverified && !checkOnly)
        return failure(io, UpdateTexts::noPublicKey());
    // --check shows what an unverified list offers, marked as such.
    QString shown = checked->TxtUP;
    if (checked->state == UpdateCheckResult::Unverified)
        shown = checked->list.description();
    if (!checked->verified)
        shown = UpdateTexts::unverifiedMark() + shown;
    io.out << escapeControls(shown) << '\n';
    if (!io.flushOut())
        return 1;
    // Only an Offered list without --check goes on to download; every other state ends here with
    // 0.
    if (checkOnly || checked->state != UpdateCheckResult::Offered)
        return 0;

    bkDLControl dl(http.manager());
    QString problem;
    // prepare reports trouble through problem; a non-empty text ends the command before any
    // download.
    const InstallPlan plan = UpdateInstall::prepare(dl, ctx.programDir, checked->list, &problem);
    if (!problem.isEmpty())
        return failure(io, escapeControls(DownloadFailureCaption(bkDLControl::SaveFailed, problem)));
    qint64 lastWhole = -1;
    QObject::connect(&dl, &bkDLControl::DLProgress, &dl,
                     [&io, &lastWhole](float percent, qint64, qint64 total) {
                         // The percentage is rounded to a whole number and printed only when that
                         // number changes. For example, 0.121 and 0.124 both give 12, so only the
                         // first prints a line.
                         const qint64 whole = std::llround(double(percent) * 100.0);
                         if (whole == lastWhole)
                             return;
                         lastWhole = whole;
                         io.err << ProgressCaption(percent, total) << '\n';
                         io.err.flush();
                     });
    QString failureText;
    // The last error text is kept; without one, the generic message further down is used.
    QObject::connect(&dl, &bkDLControl::DLError, &dl,
                     [&failureText](int code, const QString &description) {
                         failureText = DownloadFailureCaption(code, description);
                     });
    std::optional<bool> stored;
    // If BeginDownload does not start, the loop is skipped and stored stays empty, which the check
    // below treats as a failure.
    const bool started = dl.BeginDownload([&stored](bool ok) {
        stored = ok;
        QCoreApplication::exit(0);
    });
    if (started)
        QCoreApplication::exec();
    // The download is cancelled before returning, so it does not go on after the command has
    // failed.
    if (TerminationSignals::received()) {
        dl.CancelDownload();
        return interrupted();
    }
    // value_or(false) treats a download that never finished like one that failed.
    if (!stored.value_or(false)) {
        if (failureText.isEmpty())
            failureText = QStringLiteral("升级列表没有给出可下载的地址");
        return failure(io, escapeControls(failureText));
    }
    // Ver only after the release is stored and, where asked, started.
    QtProcessLauncher launcher;
    QString error;
    if (!UpdateInstall::startProgram(plan, ctx.programDir, launcher, &error))
        return failure(io, escapeControls(QStringLiteral("升级文件已下载，但无法启动：") + error));
    // storeVersion is reached only after startProgram succeeds, so a failed start leaves the
    // recorded version untouched.
    if (!UpdateInstall::storeVersion(ctx.programDir, checked->list))
        return failure(io, QStringLiteral("无法记录新版本号：setting.ini 写入失败"));
    io.out << UpdateTexts::downloaded() << '\n';
    return io.flushOut() ? 0 : 1;
}

// Takes exactly one folder and writes the key pair there through UpdateSignature, printing both
// file names on success.
int updateKeygen(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(
        QStringLiteral("DIR"),
        QStringLiteral("存放 update.pub 和 update.key 的文件夹"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("update-keygen 需要一个文件夹"));
    QString error;
    if (!UpdateSignature::generateKeyPair(positional.first(), &error))
        return failure(io, error);
    io.out << "已写入 " << UpdateSignature::publicKeyFileName() << " 和 "
           << UpdateSignature::secretKeyFileName() << "（仅所有者可读写）：" << positional.first()
           << '\n';
    return io.flushOut() ? 0 : 1;
}

// Takes the secret key file and then the list file, in that order, and writes the signature next
// to the list under the list's name plus signatureSuffix().
int updateSign(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SECRET_KEY_FILE"),
                                 QStringLiteral("update-keygen 写出的私钥"));
    parser.addPositionalArgument(QStringLiteral("LIST_FILE"),
                                 QStringLiteral("要签名的升级列表"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError(io,
                          QStringLiteral("update-sign 需要私钥文件和升级列表文件"));
    QString error;
    if (!UpdateSignature::signFile(positional.at(0), positional.at(1), &error))
        return failure(io, error);
    io.out << "已写入 " << positional.at(1) << UpdateSignature::signatureSuffix() << '\n';
    return io.flushOut() ? 0 : 1;
}

} // namespace

// Each entry gives the command's name, its usage text, its description and the function that runs
// it.
QList<CliCommand> updateCommands()
{
    return {
        {QStringLiteral("update"), QStringLiteral("[--check]"),
         QStringLiteral("检查官网的升级列表；不给 --check 时下载新版本，列表要求时启动它，并记录 Ver"),
         update},
        {QStringLiteral("update-keygen"), QStringLiteral("DIR"),
         QStringLiteral("为升级列表签名生成 Ed25519 密钥对：DIR/update.pub 和 DIR/update.key"),
         updateKeygen},
        {QStringLiteral("update-sign"), QStringLiteral("SECRET_KEY_FILE LIST_FILE"),
         QStringLiteral("写出 LIST_FILE.sig，即升级列表的签名"), updateSign},
    };
}

} // namespace Cli
