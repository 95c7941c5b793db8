// morvane-cli keywords and longtail: the keyword collector and the long-tail miner without
// windows.
#include "articles/article_store.h"
#include "cli/cli_support.h"
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "common/http.h"
#include "common/process_sound.h"
#include "common/program_dir.h"
#include "common/random.h"
#include "common/services.h"
#include "common/settings.h"
#include "keywords/keyword_collector.h"
#include "keywords/long_tail_miner.h"
#include "pictures/picture_keeper.h"
#include "rewriting/rewrite_steps.h"
#include "rewriting/synonym_pass.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

namespace Cli {

namespace {

// setting.ini keys of the command line's resume point: the keyword and its result page.
constexpr char resumeKeywordKey[] = "KeywordResumeKeyword";
constexpr char resumePageKey[] = "KeywordResumePage";

// Collects blog articles for one keyword and prints one line per stored article to standard
// output: its number, a tab and its title. The event loop runs until the collector ends and every
// picture has been kept, or until the collector refuses the run. After that, the keyword and its
// result page are saved as the resume point for the next run.
int keywords(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("KEYWORD"), QStringLiteral("要搜索的关键词"));
    const QCommandLineOption limitOption(QStringLiteral("limit"),
                                         QStringLiteral("采集到这么多篇文章后停止"),
                                         QStringLiteral("N"));
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"),
                                            QStringLiteral("文章之间的间隔毫秒数（1-65535，默认 3000）"),
                                            QStringLiteral("N"), QStringLiteral("3000"));
    parser.addOptions({limitOption, intervalOption});
    // The shared article step options are added to the parser before parsing, and readArticleSteps
    // reads them back afterwards.
    const ArticleStepOptions stepOptions;
    stepOptions.addTo(parser);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(io, QStringLiteral("keywords 需要一个关键词"));
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    const QString keyword = positional.first();
    if (keyword.isEmpty())
        return usageError(io, KeywordCollector::emptyKeywordMessage());
    // limit stays empty when --limit is absent and is handed to the collector as text, not as a
    // number.
    QString limit;
    if (parser.isSet(limitOption)) {
        limit = parser.value(limitOption);
        // A whole number, or a signed one ("-1"), which is no limit, as in the window.
        static const QRegularExpression signedNumber(QStringLiteral("^\\s*[+-]\\d+\\s*$"));
        const bool isSigned = signedNumber.match(limit).hasMatch();
        if (!KeywordCollector::parseLimit(limit) && !isSigned)
            return usageError(io, QStringLiteral("--limit 需要文章篇数（整数）"));
        if (isSigned) {
            io.err << "--limit " << escapeControls(limit.trimmed())
                   << "：带符号的篇数表示不限篇数\n";
            io.err.flush();
        }
    }
    bool ok = false;
    const int intervalMs = parser.value(intervalOption).toInt(&ok);
    // Only 1 to 65535 ms is accepted. The value becomes seconds with three decimals: 3000 gives
    // "3.000" and 1 gives "0.001".
    if (!ok || intervalMs < 1 || intervalMs > 65535)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--interval-ms"), 1, 65535));
    const std::optional<ArticleSteps> steps =
        readArticleSteps(parser, stepOptions, ctx.programDir, io);
    // readArticleSteps reports its own message, so only the bad-input code 2 is returned here.
    if (!steps)
        return 2;
    const SynonymPass pass(steps->dictionary);
    SeededRandom random;

    HttpClient http;
    ArticleStore store(ctx.programDir);
    ProcessSoundPlayer player;
    KeywordCollector engine(http, store, player, ServiceHosts(ctx.programDir),
                            ProgramDir::file(ctx.programDir, QStringLiteral("data/complete.wav")));
    KeywordRunOptions options;
    options.keyword = keyword;
    options.limit = limit;
    options.interval = QString::number(intervalMs / 1000.0, 'f', 3);
    options.stripHtml = steps->strip;
    options.seo = steps->seo;
    options.wyc = steps->wyc;
    options.fallback = steps->fallback;
    options.sound = steps->sound;
    // The lambda captures a copy of options, so changes made to options after this line never
    // reach the engine.
    engine.setOptionsSource([options] { return options; });
    // Each run goes on from the result page where the last run for this keyword stopped, and
    // counts only what it stores: a daily run collects new articles, not the same ones again.
    const SettingsFile settings(ctx.programDir);
    // A missing or non-numeric page fails toInt, and page 1 is the same as no resume point; in
    // both cases the run starts from the first result page.
    bool resumeOk = false;
    const int resumePage =
        settings.ReadSetting(QString::fromLatin1(resumePageKey), QString()).toInt(&resumeOk);
    if (resumeOk && resumePage > 1)
        engine.setResumePoint(settings.ReadSetting(QString::fromLatin1(resumeKeywordKey), QString()),
                              resumePage);
    engine.setCountStoredOnly(true);

    // Each line is flushed at once, so the progress on standard error shows up while the run is
    // still going.
    const auto status = [&io](const QString &text) {
        io.err << escapeControls(text) << '\n';
        io.err.flush();
    };
    const LogSink log = [status](const QString &m) {
        // The rewriting's note reads as the window's status line reads it.
        status(m == wycDoneLine() ? QStringLiteral("文章伪原创处理中....伪原创处理完成！") : m);
    };
    const SplitMode splitMode = steps->mode;
    engine.setSeoStep(makeSeoStep(ctx.programDir, log));
    engine.setWycStep(makeWycStep(pass, random, [splitMode] { return splitMode; }, log));

    int code = 0;
    bool outputFailed = false;
    // Using &engine as the context object disconnects these handlers when engine is destroyed at
    // the end of this function.
    QObject::connect(&engine, &KeywordCollector::statusChanged, &engine, status);
    QObject::connect(&engine, &KeywordCollector::articleCollected, &engine,
                     [&](qint64 number, const QString &title) {
                         io.out << number << '\t' << escapeControls(title) << '\n';
                         // The engine is stopped only on the first failed flush, and later
                         // articles do not call stop again.
                         if (!io.flushOut() && !outputFailed) {
                             outputFailed = true;
                             engine.stop();
                         }
                     });
    // A failed save only marks the exit code as 1; the run goes on.
    QObject::connect(&engine, &KeywordCollector::saveFailed, &engine, [&code] { code = 1; });
    // A refusal ends the event loop at once with the bad-input code; it does not wait for runEnded
    // or for pictures.
    QObject::connect(&engine, &KeywordCollector::refused, &engine, [&](const QString &message) {
        code = usageError(io, message);
        QCoreApplication::exit(0);
    });
    // The stored articles' pictures, kept one article after another while the run goes on; the
    // command ends once they are kept.
    PictureKeeper keeper(http, ctx.programDir);
    QObject::connect(&keeper, &PictureKeeper::log, &engine, status);
    // Pictures are kept only with --images; each saved article's id, title, content and address go
    // to the keeper in the order they are saved.
    if (steps->images) {
        QObject::connect(&engine, &KeywordCollector::articleSaved, &keeper,
                         [&keeper](qint64 id, const QString &title, const QString &content,
                                   const QString &address) {
                             keeper.keep(id, title, content, QUrl(address));
                         });
    }
    // The loop ends on whichever event comes last. If runEnded comes while pictures are still
    // pending, the keeper's later idle ends the loop; an idle that comes before runEnded does
    // nothing, because ended is still false.
    bool ended = false;
    QObject::connect(&keeper, &PictureKeeper::idle, &engine, [&ended] {
        if (ended)
            QCoreApplication::exit(0);
    });
    QObject::connect(&engine, &KeywordCollector::runEnded, &engine,
                     [&code, &ended, &keeper](KeywordCollector::EndReason reason) {
                         // Of the end reasons, only ResultPageFailed fails the run here; any other
                         // reason leaves code as it was.
                         if (reason == KeywordCollector::EndReason::ResultPageFailed)
                             code = 1;
                         ended = true;
                         if (keeper.pending() == 0)
                             QCoreApplication::exit(0);
                     });
    engine.start();
    // After the loop, the resume point is saved only if the engine's page keyword is still this
    // keyword. The page is written only after the keyword write succeeds, and a failure of either
    // write prints the message.
    QCoreApplication::exec();
    // Kept for the next run, unless the keyword cannot stand on a line of setting.ini.
    if (engine.pageKeyword() == keyword && !keyword.contains(u'\n') && !keyword.contains(u'\r')
        && !(settings.WriteSetting(QString::fromLatin1(resumeKeywordKey), keyword)
             && settings.WriteSetting(QString::fromLatin1(resumePageKey),
                                      QString::number(engine.pageNumber())))) {
        io.err << "morvane-cli: 无法记下续采位置：" << escapeControls(settings.path()) << '\n';
        io.err.flush();
    }
    return code;
}

// Mines long-tail entries starting from the seed and prints each one to standard output as it is
// found. The loop ends when the miner finishes. The exit code is 1 if any search failed or
// standard output could not be written, and 0 otherwise.
int longtail(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SEED"), QStringLiteral("种子关键词"));
    const QCommandLineOption containOption(QStringLiteral("must-contain"),
                                           QStringLiteral("只保留包含 SEED 的长尾词"));
    parser.addOption(containOption);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(io, QStringLiteral("longtail 需要一个源关键词"));
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    const QString seed = positional.first();
    if (seed.isEmpty())
        return usageError(io, LongTailMiner::emptySeedMessage());

    HttpClient http;
    LongTailMiner miner(http, ServiceHosts(ctx.programDir));
    // With --must-contain, the filter source gives the seed every time it is asked; without it, no
    // filter is set.
    if (parser.isSet(containOption))
        miner.setFilterSource([seed] { return std::optional<QString>(seed); });
    bool outputFailed = false;
    QObject::connect(&miner, &LongTailMiner::entryAdded, &miner,
                     [&](int, const QString &entry) {
                         io.out << escapeControls(entry) << '\n';
                         if (!io.flushOut() && !outputFailed) {
                             // Nobody reads the list any more: end at the next page.
                             outputFailed = true;
                             miner.stop();
                         }
                     });
    // A search that failed (an error status included) is said and fails the run.
    bool searchFailed = false;
    QObject::connect(&miner, &LongTailMiner::pageFailed, &miner,
                     [&](const QString &entry, const QString &reason) {
                         searchFailed = true;
                         io.err << "morvane-cli: 搜索“" << escapeControls(entry) << "”失败："
                                << escapeControls(reason) << '\n';
                         io.err.flush();
                     });
    // The final status goes to standard error, and the exit code is chosen afterwards from the
    // flags set during the run.
    QObject::connect(&miner, &LongTailMiner::finished, &miner, [&] {
        io.err << escapeControls(miner.statusText()) << '\n';
        io.err.flush();
        QCoreApplication::exit(0);
    });
    miner.start(seed);
    QCoreApplication::exec();
    // Example: one failed page search lets mining carry on, but the command still exits with 1.
    return searchFailed || outputFailed ? 1 : 0;
}

} // namespace

QList<CliCommand> keywordCommands()
{
    return {
        {QStringLiteral("keywords"),
         QStringLiteral("KEYWORD [--limit N] [--interval-ms N] [--strip-html] [--seo] [--wyc] "
                        "[--shuffle none|paragraph|sentence] [--sound] [--fallback] [--images]"),
         QStringLiteral("按关键词采集博客文章，存入 DIR/data/Article.db"), keywords},
        {QStringLiteral("longtail"), QStringLiteral("SEED [--must-contain]"),
         QStringLiteral("从种子关键词出发，通过相关搜索挖掘长尾词并列出"),
         longtail},
    };
}

} // namespace Cli
