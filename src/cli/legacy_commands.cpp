// The legacy command group of morvane-cli: import-mdb, bringing the tables of an old Access
// database into the article store or the keyword-link table.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "legacy/legacy_import.h"

#include <QCommandLineParser>

namespace Cli {

namespace {

int importMdb(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the Access file (.mdb)"));
    const QCommandLineOption tableOption(
        QStringLiteral("table"),
        QStringLiteral("the table to import (default 文章列表, or 关键词替换 "
                       "with --keywords)"),
        QStringLiteral("NAME"));
    const QCommandLineOption titleOption(
        QStringLiteral("title-column"),
        QStringLiteral("the column that holds the title (default 标题, or 关键词 with --keywords)"),
        QStringLiteral("NAME"));
    const QCommandLineOption bodyOption(
        QStringLiteral("body-column"),
        QStringLiteral("the column that holds the body (default 内容, or 链接 with --keywords)"),
        QStringLiteral("NAME"));
    const QCommandLineOption keywordsOption(QStringLiteral("keywords"),
                                            QStringLiteral("import into the keyword-link table"));
    const QCommandLineOption dryRunOption(
        QStringLiteral("dry-run"),
        QStringLiteral("read the whole table and say what would be imported; write nothing"));
    const QCommandLineOption skipOption(
        QStringLiteral("skip-existing"),
        QStringLiteral("leave out rows whose two values are already stored (to resume an "
                       "interrupted import)"));
    parser.addOptions(
        {tableOption, titleOption, bodyOption, keywordsOption, dryRunOption, skipOption});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(io, QStringLiteral("import-mdb 需要一个文件"));
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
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
    if (!import.prepare(positional.first(), options)) {
        io.err << import.errorText() << '\n' << QStringLiteral("没有导入任何内容。") << '\n';
        return 2;
    }
    const QString unit = options.keywords ? QStringLiteral("条") : QStringLiteral("篇");
    if (parser.isSet(dryRunOption)) {
        io.out << QStringLiteral(
                      "试运行：表“%1”共 %2 行（列 %3、%4），可导入 %2 %5；没有写入任何内容")
                      .arg(options.tableName())
                      .arg(import.rowCount())
                      .arg(options.firstColumn(), options.secondColumn(), unit)
               << '\n';
        return io.flushOut() ? 0 : 1;
    }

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
         QStringLiteral("import a table of an old Access database into the article store (or, "
                        "with --keywords, the keyword-link table); prints the rows imported, "
                        "skipped and failed"),
         importMdb},
    };
}

} // namespace Cli
