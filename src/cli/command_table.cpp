// The command table of morvane-cli and what every command shares: parsing, errors, escaping.
#include "cli/command_table.h"
#include "cli/command_groups.h"
#include "common/chinese_reason.h"

#include <QCommandLineParser>

namespace Cli {

namespace {

QList<CliCommand> buildTable()
{
    QList<CliCommand> table;
    table << CliCommand{QStringLiteral("home"), QString(),
                        QStringLiteral("显示程序目录"),
                        [](CliContext &ctx, const QStringList &args) {
                            QCommandLineParser parser;
                            if (const auto code = parseArguments(parser, ctx, args))
                                return *code;
                            if (!parser.positionalArguments().isEmpty())
                                return usageError(ctx.io, QStringLiteral("home 不接受参数"));
                            ctx.io.out << ctx.programDir << '\n';
                            return 0;
                        }};
    const QList<QList<CliCommand>> groups{harvestCommands(), articleCommands(),
                                          rewritingCommands(), textCommands(),
                                          updateCommands(), queryCommands(), inferCommands(),
                                          keywordCommands(), queueCommands(),
                                          extractCommands(), publishCommands(),
                                          legacyCommands(), initCommands(), discoveryCommands(),
                                          planCommands()};
    for (const QList<CliCommand> &group : groups)
        table << group;
    return table;
}

} // namespace

const QList<CliCommand> &commandTable()
{
    static const QList<CliCommand> table = buildTable();
    return table;
}

const CliCommand *findCommand(const QString &name)
{
    for (const CliCommand &c : commandTable()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QString usageText()
{
    QString text = QStringLiteral("用法：morvane-cli [--home DIR] [--store URL] COMMAND ...\n"
                                  "      morvane-cli COMMAND --help\n"
                                  "命令：\n");
    for (const CliCommand &c : commandTable()) {
        QString head = QStringLiteral("  ") + c.name;
        if (!c.synopsis.isEmpty())
            head += u' ' + c.synopsis;
        text += head + u'\n' + QStringLiteral("      ") + c.help + u'\n';
    }
    return text;
}

std::optional<int> parseArguments(QCommandLineParser &parser, CliContext &ctx,
                                  const QStringList &args)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助"));
    parser.addOption(help);
    parser.setApplicationDescription(ctx.command.help);
    QStringList argv = args;
    argv.prepend(QStringLiteral("morvane-cli ") + ctx.command.name);
    if (!parser.parse(argv))
        return usageError(ctx.io, ctx.command.name + QStringLiteral("：")
                                          + ChineseReason::commandLine(parser.errorText()));
    if (parser.isSet(help)) {
        // Qt's first line names the executable's path; ours names the command. Qt's own headings
        // are English; the tool speaks Chinese.
        QString text = parser.helpText();
        text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\n选项：\n"));
        text.replace(QStringLiteral("\nArguments:\n"), QStringLiteral("\n参数：\n"));
        const qsizetype firstBreak = text.indexOf(u'\n');
        QString usage = QStringLiteral("用法：morvane-cli [--home DIR] ") + ctx.command.name;
        if (!ctx.command.synopsis.isEmpty())
            usage += u' ' + ctx.command.synopsis;
        text = usage + (firstBreak < 0 ? QString() : text.mid(firstBreak));
        ctx.io.out << text;
        return 0;
    }
    return std::nullopt;
}

int usageError(CliIo &io, const QString &reason)
{
    io.err << "morvane-cli: " << reason << '\n';
    io.err.flush();
    return 2;
}

int failure(CliIo &io, const QString &reason)
{
    io.err << "morvane-cli: " << reason << '\n';
    io.err.flush();
    return 1;
}

QString escapeControls(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            result += QStringLiteral("\\\\");
        } else if (u == u'\n') {
            result += QStringLiteral("\\n");
        } else if (u == u'\r') {
            result += QStringLiteral("\\r");
        } else if (u == u'\t') {
            result += QStringLiteral("\\t");
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            result += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, u'0');
        } else if ((u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0x2028
                   || u == 0x2029 || u == 0x200b || u == 0xfeff) {
            // Also the line and paragraph separators (a line break to many viewers) and the
            // invisible zero-width blank and byte order mark (a title that looks like another).
            result += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, u'0');
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace Cli
