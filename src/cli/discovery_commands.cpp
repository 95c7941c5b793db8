// morvane-cli links: the article addresses a list rule's list pages give.
#include "cli/cli_support.h"
#include "cli/command_groups.h"
#include "collector/collection_engine.h"
#include "common/http.h"
#include "discovery/harvested_store.h"
#include "discovery/list_fetcher.h"
#include "discovery/list_harvest.h"
#include "collector/list_rule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace Cli {

namespace {

int links(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"),
                                 QStringLiteral("规则文件，或 Rule/ 中的规则名"));
    const QCommandLineOption pagesOption(QStringLiteral("pages"),
                                         QStringLiteral("读取的列表页数（默认 1）"),
                                         QStringLiteral("N"), QStringLiteral("1"));
    parser.addOption(pagesOption);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("links 需要一个规则文件"));
    bool ok = false;
    const int count = parser.value(pagesOption).toInt(&ok);
    if (!ok || count < 1)
        return usageError(io, QStringLiteral("--pages 需要 1 或更大的整数"));
    const std::optional<CollectionRule> rule = loadRule(ctx.programDir, positional.first(), io);
    if (!rule)
        return 2;
    if (!ListPages::isListRule(*rule))
        return usageError(io, QStringLiteral("不是列表规则：规则中没有链接开始、链接结束或链接规则"));
    const std::optional<RuleRun> run = prepareRuleRun(*rule, std::nullopt, io);
    if (!run)
        return 2;

    HttpClient http;
    ListFetcher fetcher(http);
    ListFetchResult found;
    fetcher.run(ListPages::settingsOf(*rule), run->pages.mid(0, count), run->periodMs,
                [&found](const ListFetchResult &r) {
                    found = r;
                    QCoreApplication::exit(0);
                });
    QCoreApplication::exec();
    for (const QString &line : std::as_const(found.log))
        io.err << escapeControls(line) << '\n';

    // Addresses harvested before are marked, as a harvest would pass them over.
    const QString name =
        QFileInfo(findRuleFile(ctx.programDir, positional.first())).completeBaseName();
    HarvestedStore memory(ctx.programDir);
    const std::optional<QList<bool>> known = memory.known(name, found.links);
    if (!known)
        io.err << escapeControls(QStringLiteral("无法读取已采集的文章地址：") + memory.errorText())
               << '\n';
    else if (!found.links.isEmpty())
        io.err << ListHarvest::freshLine(int(known->count(false)), int(known->count(true))) << '\n';
    for (qsizetype i = 0; i < found.links.size(); ++i) {
        io.out << escapeControls(found.links.at(i));
        if (known && known->at(i))
            io.out << '\t' << QStringLiteral("已采集");
        io.out << '\n';
    }
    if (!io.flushOut())
        return 1;
    if (found.failed > 0 || found.empty > 0)
        return failure(io, found.failed > 0 ? escapeControls(found.firstError)
                                            : QStringLiteral("列表页没有找到文章链接"));
    return 0;
}

} // namespace

QList<CliCommand> discoveryCommands()
{
    return {
        {QStringLiteral("links"), QStringLiteral("RULE [--pages N]"),
         QStringLiteral("显示列表规则前 N 个列表页上的文章地址"), links},
    };
}

} // namespace Cli
