// morvane-cli init: fills a program directory with the program's own template.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "common/program_template.h"

#include <QCommandLineParser>
#include <QDir>

namespace Cli {

namespace {

// Fills the given folder, or ctx.programDir when none is given, with the template files, leaving
// existing files in place. The path of each created file goes to standard output and the summary
// goes to standard error.
int init(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DIR"),
                                 QStringLiteral("要补全的程序目录（默认：--home、MORVANE_HOME 或程序所在文件夹给出的目录）"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    // An explicit empty DIR is refused, so it can never quietly fall back to the program
    // directory.
    if (!positional.isEmpty() && positional.first().isEmpty())
        return usageError(io, QStringLiteral("init 需要一个文件夹，不能是空文本"));
    const QString dir = positional.isEmpty() ? ctx.programDir : positional.first();

    const ProgramTemplate::FillResult result = ProgramTemplate::fill(dir);
    // What was created, one relative path a line, so that a script sees exactly what is new.
    for (const QString &relative : result.created)
        io.out << escapeControls(relative) << '\n';
    // The created paths are flushed before result.ok is checked, so a fill that failed partway
    // still reports the files it did create.
    if (!io.flushOut())
        return 1;
    if (!result.ok)
        return failure(io, escapeControls(result.error));
    const QString where = escapeControls(QDir::toNativeSeparators(dir));
    // Example: 3 new files and 5 kept ones give the message that 3 files were created and 5 were
    // left unchanged.
    if (result.created.isEmpty())
        io.err << QStringLiteral("模板文件都已存在于 %1，没有创建任何文件。").arg(where) << '\n';
    else
        io.err << QStringLiteral("已在 %1 创建 %2 个模板文件，原有的 %3 个文件保持不变。")
                      .arg(where)
                      .arg(result.created.size())
                      .arg(result.kept.size())
               << '\n';
    io.err.flush();
    return 0;
}

} // namespace

QList<CliCommand> initCommands()
{
    return {
        {QStringLiteral("init"), QStringLiteral("[DIR]"),
         QStringLiteral("用程序自带的模板文件补全程序目录，不替换已有的文件；显示创建的每个文件"),
         init},
    };
}

} // namespace Cli
