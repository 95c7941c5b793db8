// The commands of morvane-cli: one table of name, synopsis, one-line help and handler. Each
// command group has its own file (harvest_commands.cpp, article_commands.cpp, ...) that returns
// its rows; command_table.cpp joins them. Handlers return the exit code: 0 success, 1 a failure
// while working, 2 bad arguments or input (with a one-line reason on standard error).
#pragma once

#include "cli/cli_io.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCommandLineParser;

struct CliCommand;

// What a handler is given: the program directory, the streams and its own table row.
struct CliContext
{
    QString programDir;
    CliIo &io;
    const CliCommand &command;
};

struct CliCommand
{
    QString name;
    // The arguments as the help shows them: "RULE [--strip-html] ...".
    QString synopsis;
    QString help;
    std::function<int(CliContext &ctx, const QStringList &args)> run;
};

namespace Cli {

// Every command, in the order the help lists them.
const QList<CliCommand> &commandTable();
const CliCommand *findCommand(const QString &name);
// The tool's usage text with every command's synopsis and help.
QString usageText();

// Parses a command's arguments (without the command name) with its parser. Adds --help. Returns
// the exit code when the command must end here: 0 after printing the help, 2 (reason said) for
// unknown options or missing option values; nothing when the handler goes on.
std::optional<int> parseArguments(QCommandLineParser &parser, CliContext &ctx,
                                  const QStringList &args);

// "morvane-cli: reason" on standard error; returns 2.
int usageError(CliIo &io, const QString &reason);
// "morvane-cli: reason" on standard error; returns 1.
int failure(CliIo &io, const QString &reason);

// A value printed inside a line (a title, a log message, an address) with every control
// character escaped — C0, DEL, C1, the bidirectional overrides, the line and paragraph separators,
// the zero-width blank and the byte order mark — so that it can neither forge another line, hide
// a character nor send escape sequences to the terminal: "\n", "\t", "\x1b", "\u202e", "\u2028".
QString escapeControls(const QString &value);

} // namespace Cli
