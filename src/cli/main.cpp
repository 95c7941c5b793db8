// morvane-cli: the core without windows, for servers, cron jobs and scripted checks.
//   morvane-cli [--home DIR] [--store URL] COMMAND ...
// Results go to standard output (UTF-8, LF), messages to standard error. Exit 0 on success, 2 for
// bad arguments or input, 1 for a failure while working — including results that could not be
// written to standard output.
#include "cli/command_table.h"
#include "common/program_dir.h"
#include "common/store_database.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt's own diagnostics (an SQL driver's warnings, ...) are English and not for the user, who
// reads what failed in our own Chinese message. MORVANE_DEBUG=1 keeps them.
void quietQtMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && qtHandler)
        qtHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // A closed pipe ends a write with an error we report, not with a silent signal.
    std::signal(SIGPIPE, SIG_IGN);
    if (!qEnvironmentVariableIsSet("MORVANE_DEBUG"))
        qtHandler = qInstallMessageHandler(quietQtMessages);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvane-cli"));
    CliIo io;

    QStringList args = QCoreApplication::arguments().mid(1);
    QString home;
    // Global options before the command: --home DIR and --store URL, in either order. The store
    // URL goes into MORVANE_STORE, which it outranks, so that every store the command opens
    // uses it.
    while (!args.isEmpty() && (args.first() == u"--home" || args.first() == u"--store")) {
        const QString option = args.first();
        if (args.size() < 2)
            return Cli::usageError(io, option == u"--home"
                                           ? QStringLiteral("--home 需要一个文件夹")
                                           : QStringLiteral("--store 需要一个网址"));
        // An empty value would fall back to another directory or store without a word.
        if (args.at(1).isEmpty())
            return Cli::usageError(io, option + QStringLiteral(" 不能是空文本"));
        if (option == u"--home") {
            home = args.at(1);
        } else {
            // A URL that cannot be used is bad input, said before any command runs.
            QString why;
            if (!StoreLocation::parseUrl(args.at(1).trimmed(), &why))
                return Cli::usageError(io, why);
            qputenv("MORVANE_STORE", args.at(1).toUtf8());
        }
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        Cli::usageError(io, QStringLiteral("没有给出命令"));
        io.err << Cli::usageText();
        return 2;
    }
    const QString name = args.takeFirst();
    int code = 0;
    if (name == u"--help" || name == u"-h" || name == u"help") {
        io.out << Cli::usageText();
    } else if (const CliCommand *command = Cli::findCommand(name)) {
        CliContext ctx{ProgramDir::resolve(home), io, *command};
        code = command->run(ctx, args);
    } else {
        return Cli::usageError(io, QStringLiteral("未知命令：") + name);
    }
    if (!io.finish()) {
        io.err << "morvane-cli: 无法写入标准输出：" << io.outErrorText() << '\n';
        io.err.flush();
        return 1;
    }
    return code;
}
