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

int main(int argc, char *argv[])
{
    // A closed pipe ends a write with an error we report, not with a silent signal.
    std::signal(SIGPIPE, SIG_IGN);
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
                                           ? QStringLiteral("--home needs a directory")
                                           : QStringLiteral("--store needs a URL"));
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
        Cli::usageError(io, QStringLiteral("no command given"));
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
        return Cli::usageError(io, QStringLiteral("unknown command: ") + name);
    }
    if (!io.finish()) {
        io.err << "morvane-cli: cannot write to standard output: " << io.outErrorText() << '\n';
        io.err.flush();
        return 1;
    }
    return code;
}
