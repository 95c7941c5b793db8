// morvane-cli harvest and test-rule: the collector without windows.
#include "articles/article_store.h"
#include "cli/cli_support.h"
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "collector/collection_engine.h"
#include "collector/collection_rule.h"
#include "collector/rule_test.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/process_sound.h"
#include "common/program_dir.h"
#include "common/random.h"
#include "discovery/harvested_store.h"
#include "collector/list_rule.h"
#include "rewriting/rewrite_steps.h"
#include "rewriting/rewriting.h"
#include "rewriting/synonym_pass.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace Cli {

namespace {

int harvest(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"),
                                 QStringLiteral("规则文件，或 Rule/ 中的规则名"));
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"),
                                            QStringLiteral("页面之间的间隔毫秒数（1-65535）"),
                                            QStringLiteral("N"));
    parser.addOption(intervalOption);
    const QCommandLineOption newOnlyOption(
        QStringLiteral("new-only"),
        QStringLiteral("列表规则：只采集以前没有采集过的文章（默认）"));
    const QCommandLineOption againOption(
        QStringLiteral("again"), QStringLiteral("列表规则：重新采集每篇文章"));
    parser.addOption(newOnlyOption);
    parser.addOption(againOption);
    const ArticleStepOptions stepOptions;
    stepOptions.addTo(parser);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(io, QStringLiteral("harvest 需要一个规则文件"));
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    std::optional<ArticleSteps> steps = readArticleSteps(parser, stepOptions, ctx.programDir, io);
    if (!steps)
        return 2;
    std::optional<int> periodMs;
    if (parser.isSet(intervalOption)) {
        bool ok = false;
        const int ms = parser.value(intervalOption).toInt(&ok);
        if (!ok || ms < 1 || ms > 65535)
            return usageError(io, ChineseReason::numberRange(QStringLiteral("--interval-ms"), 1, 65535));
        periodMs = ms;
    }
    if (parser.isSet(newOnlyOption) && parser.isSet(againOption))
        return usageError(io, QStringLiteral("--new-only 与 --again 不能同时使用"));

    const QString ruleName = positional.first();
    const std::optional<CollectionRule> rule = loadRule(ctx.programDir, ruleName, io);
    if (!rule)
        return 2;
    // The rule runs as the window's import leaves it: the rule page's save checks do not apply
    // (a range of one page, or a start of 0, runs in the window too).
    const std::optional<RuleRun> run = prepareRuleRun(*rule, periodMs, io);
    if (!run)
        return 2;

    const SynonymPass pass(steps->dictionary);
    SeededRandom random;

    HttpClient http;
    ArticleStore store(ctx.programDir);
    ProcessSoundPlayer player;
    CollectionEngine engine(http, store, player,
                            ProgramDir::file(ctx.programDir, QStringLiteral("data/complete.wav")));
    CollectOptions options;
    options.titleStart = rule->TitleStart;
    options.titleEnd = rule->TitleEnd;
    options.contentStart = rule->ContentStart;
    options.contentEnd = rule->ContentEnd;
    options.stripHtml = steps->strip;
    options.sound = steps->sound;
    options.seo = steps->seo;
    options.wyc = steps->wyc;
    options.fallback = steps->fallback;
    options.images = steps->images;
    options.pageStart = rule->PageStart;
    options.pageEnd = rule->PageEnd;
    options.newOnly = !parser.isSet(againOption);
    engine.setOptionsSource([options] { return options; });
    // A list rule remembers the addresses it harvested under the rule file's name, as the
    // queue names the rule.
    HarvestedStore memory(ctx.programDir);
    engine.setHarvestedStore(&memory);
    bool outputFailed = false;
    const LogSink log = [&io, &outputFailed](const QString &m) {
        io.out << logLine(m) << '\n';
        if (!io.flushOut() && !outputFailed) {
            outputFailed = true;
            QCoreApplication::exit(0);
        }
    };
    const SplitMode splitMode = steps->mode;
    engine.setSeoStep(makeSeoStep(ctx.programDir, log));
    engine.setWycStep(makeWycStep(pass, random, [splitMode] { return splitMode; }, log));
    bool saveFailed = false;
    QObject::connect(&engine, &CollectionEngine::log, &engine, log);
    QObject::connect(&engine, &CollectionEngine::saveFailed, &engine,
                     [&saveFailed] { saveFailed = true; });
    QObject::connect(&engine, &CollectionEngine::runEnded, &engine,
                     [] { QCoreApplication::exit(0); });
    if (ListPages::isListRule(*rule))
        engine.setListRun(QFileInfo(findRuleFile(ctx.programDir, ruleName)).completeBaseName(),
                          ListPages::settingsOf(*rule), run->pages);
    else
        engine.setPages(run->pages);
    engine.startWithPeriod(run->periodMs);
    QCoreApplication::exec();
    if (outputFailed)
        engine.stop();
    if (!run->pages.isEmpty() && engine.summary().fetched == 0)
        return failure(io, QStringLiteral("没有一个页面获取成功"));
    return saveFailed ? 1 : 0;
}

int testRule(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"),
                                 QStringLiteral("规则文件，或 Rule/ 中的规则名"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("test-rule 需要一个规则文件"));
    const std::optional<CollectionRule> rule = loadRule(ctx.programDir, positional.first(), io);
    if (!rule)
        return 2;
    if (!RuleTest::hasRequiredFields(*rule))
        return usageError(io, RuleTest::missingFieldsMessage());
    HttpClient http;
    RuleTest test(http);
    int code = 0;
    test.run(*rule, [&](const RuleTestResult &r) {
        // A list rule: the first list page's links (their count and the first ten) come first.
        if (r.listRule) {
            io.out << escapeControls(QStringLiteral("列表页文章链接 %1 个").arg(r.links.size()))
                   << '\n';
            for (const QString &link : r.links.mid(0, 10))
                io.out << escapeControls(link) << '\n';
        }
        if (!r.page.isEmpty())
            // The title is a value inside a line, escaped as `article` prints it; the body whole.
            io.out << escapeControls(r.title) << '\n' << Codec::toLf(r.body) << '\n';
        if (!r.error.isEmpty()) {
            io.err << escapeControls(RuleTest::nothingFetchedMessage()) << '\n'
                   << escapeControls(QStringLiteral("原因：") + r.error) << '\n';
            code = 1;
        }
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    return code;
}

} // namespace

QList<CliCommand> harvestCommands()
{
    return {
        {QStringLiteral("harvest"),
         QStringLiteral("RULE [--strip-html] [--interval-ms N] [--sound] [--seo] [--wyc] "
                        "[--shuffle none|paragraph|sentence] [--fallback] [--images] [--new-only|--again]"),
         QStringLiteral("按规则采集页面，存入 DIR/data/Article.db"), harvest},
        {QStringLiteral("test-rule"), QStringLiteral("RULE"),
         QStringLiteral("测试规则，显示采集到的标题和正文"), testRule},
    };
}

} // namespace Cli
