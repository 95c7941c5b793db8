// The legacy command group of morvane-cli: import-mdb, bringing the tables of an old Access
// database into the article store or the keyword-link table.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "legacy/legacy_import.h"

#include <QCommandLineParser>

namespace Cli {

namespace {

// Reads one table of an Access file into the article store or, with --keywords, into the
// keyword-link table. --dry-run only reports the row count and writes nothing. The summary of
// imported, skipped and failed rows goes to standard output, and the reason for an interruption
// goes to standard error.
int importMdb(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Access 文件（.mdb）"));
    const QCommandLineOption tableOption(
        QStringLiteral("table"),
        QStringLiteral("要导入的表（默认 文章列表，给出 --keywords 时为 关键词替换）"),
        QStringLiteral("NAME"));
    const QCommandLineOption titleOption(
        QStringLiteral("title-column"),
        QStringLiteral("存放标题的列（默认 标题，给出 --keywords 时为 关键词）"),
        QStringLiteral("NAME"));
    const QCommandLineOption bodyOption(
        QStringLiteral("body-column"),
        QStringLiteral("存放正文的列（默认 内容，给出 --keywords 时为 链接）"),
        QStringLiteral("NAME"));
    const QCommandLineOption keywordsOption(QStringLiteral("keywords"),
                                            QStringLiteral("导入到关键词链接表"));
    const QCommandLineOption dryRunOption(
        QStringLiteral("dry-run"),
        QStringLiteral("读取整个表，说明将导入什么；不写入任何内容"));
    const QCommandLineOption skipOption(
        QStringLiteral("skip-existing"),
        QStringLiteral("跳过两个值都已存入的行（用于继续被中断的导入）"));
    parser.addOptions(
        {tableOption, titleOption, bodyOption, keywordsOption, dryRunOption, skipOption});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(io, QStringLiteral("import-mdb 需要一个文件"));
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    // A name option given with an empty value is refused; an option that is not set reaches
    // options as an empty value.
    for (const QCommandLineOption *option : {&tableOption, &titleOption, &bodyOption}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return usageError(io, QStringLiteral("--%1 需要一个名称").arg(option->names().first()));
    }

    LegacyImportOptions options;
    options.table = parser.value(tableOption);
    options.titleColumn = parser.value(titleOption);
    options.bodyColumn = parser.value(bodyOption);
    options.keywords = parser.isSet(keywordsOption);
    options.skipExisting = parser.isSet(skipOption);

    LegacyImport import;
    // prepare runs before anything is written, so a file or table it cannot use ends with 2 and
    // leaves both stores untouched.
    if (!import.prepare(positional.first(), options)) {
        io.err << import.errorText() << '\n' << QStringLiteral("没有导入任何内容。") << '\n';
        return 2;
    }
    // The counting word used in the messages: 条 for keyword links, 篇 for articles.
    const QString unit = options.keywords ? QStringLiteral("条") : QStringLiteral("篇");
    if (parser.isSet(dryRunOption)) {
        // %2 appears twice, so the row total and the importable count both show rowCount; the
        // three-string arg call then fills %3, %4 and %5 in one go.
        io.out << QStringLiteral(
                      "试运行：表“%1”共 %2 行（列 %3、%4），可导入 %2 %5；没有写入任何内容")
                      .arg(options.tableName())
                      .arg(import.rowCount())
                      .arg(options.firstColumn(), options.secondColumn(), unit)
               << '\n';
        return io.flushOut() ? 0 : 1;
    }

    // run gets both sinks. The summary is printed whether run succeeds or fails, so an interrupted
    // import still shows its counts.
    const bool ok = import.run(articleStoreSink(ctx.programDir), keywordStoreSink(ctx.programDir));
    io.out << LegacyImport::summaryText(import.summary(), options.keywords) << '\n';
    if (!ok) {
        // Each row is counted once: rows whose store failed are in the summary's 失败; the
        // interruption names only the rows never reached, when there are any.
        const qint64 left = import.rowCount() - import.summary().imported -
                            import.summary().skipped - import.summary().failed;
        const QString notReached =
            left > 0 ? QStringLiteral("，还有 %1 %2 没有读到").arg(left).arg(unit) : QString();
        io.err << QStringLiteral("导入中断：%1。已导入的内容保留%2；"
                                 "加 --skip-existing 重新运行可以接着导入。")
                      .arg(import.errorText(), notReached)
               << '\n';
        // The exit code is already 1 here, so the result of flushOut does not change it.
        io.flushOut();
        return 1;
    }
    return io.flushOut() ? 0 : 1;
}

} // namespace

QList<CliCommand> legacyCommands()
{
    return {
        {QStringLiteral("import-mdb"),
         QStringLiteral("FILE [--table NAME] [--title-column NAME] [--body-column NAME] "
                        "[--keywords] [--dry-run] [--skip-existing]"),
         QStringLiteral("把旧版 Access 数据库中的一个表导入文章库（给出 --keywords 时导入关键词链接表）；显示导入、跳过和失败的行数"),
         importMdb},
    };
}

} // namespace Cli
