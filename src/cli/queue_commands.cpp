// The queue command group of morvane-cli: enqueue, work, queue, dequeue.
#include "cli/cli_support.h"
#include "cli/command_groups.h"
#include "collector/collection_engine.h"
#include "collector/collection_rule.h"
#include "common/chinese_reason.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/store_database.h"
#include "queue/page_queue.h"
#include "queue/queue_worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <csignal>

namespace Cli {

namespace {

// Set to 1 by the signal handler and polled by the timer in work; volatile std::sig_atomic_t is
// the type a handler may write and the main loop may read without tearing.
volatile std::sig_atomic_t stopSignal = 0;

// Does nothing but set the flag, since a signal handler may only touch such a flag; the timer in
// work turns it into worker.stop() on the event loop.
extern "C" void onStopSignal(int)
{
    stopSignal = 1;
}

// A store URL that cannot be used is bad input (exit 2), said once before any store work.
std::optional<int> checkStoreUrl(CliContext &ctx)
{
    // The resolved location is thrown away here; only the reason for failure matters. The
    // std::nullopt result lets callers write "if (const auto code = checkStoreUrl(ctx)) return
    // *code;".
    QString why;
    if (!StoreLocation::resolve(ctx.programDir, &why))
        return usageError(ctx.io, escapeControls(why));
    return std::nullopt;
}

// A rule named as enqueue names it: a path or NAME.Rule stands for NAME.
QString ruleNameOf(const QString &given)
{
    // Only the last suffix is dropped: "Rule/News.Rule" and "News.rule" both give "News",
    // "a.b.Rule" gives "a.b", and a bare "News" or an empty string comes back unchanged.
    if (given.contains(u'/') || given.endsWith(QStringLiteral(".Rule"), Qt::CaseInsensitive))
        return QFileInfo(given).completeBaseName();
    return given;
}

// Exit codes follow the pattern used throughout: 2 for bad input or a rule that fails to load,
// failure() for a queue that cannot be written, 0 when every rule is queued.
int enqueue(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"),
                                 QStringLiteral("规则文件，或 Rule/ 中的规则名"),
                                 QStringLiteral("RULE..."));
    // The same collecting options as harvest and plan add.
    const ArticleStepOptions steps;
    const QCommandLineOption again(QStringLiteral("again"),
                                   QStringLiteral("重新采集规则的每个页面，已完成的也采集（其文章会再存一份）"));
    const QCommandLineOption retryFailed(QStringLiteral("retry-failed"),
                                         QStringLiteral("把规则失败和跳过的页面重新加入队列"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("用改变后的开始、结束字符串或选项替换队列中尚未完成页面的原有设置"));
    const QCommandLineOption images(QStringLiteral("images"),
                                    QStringLiteral("下载图片：把规则所采文章的图片保存到文章库，无论由哪个采集进程存入"));
    parser.addOptions({steps.strip, steps.seo, steps.wyc, steps.shuffle, images, again, retryFailed, replace});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList rules = parser.positionalArguments();
    if (rules.isEmpty())
        return usageError(io, QStringLiteral("enqueue 需要至少一个规则文件"));
    // readShuffle reports its own reason, so only the exit code is returned here.
    if (!readShuffle(parser.value(steps.shuffle), parser.isSet(steps.wyc), io))
        return 2;
    QueueRuleOptions options;
    options.stripHtml = parser.isSet(steps.strip);
    options.seo = parser.isSet(steps.seo);
    options.wyc = parser.isSet(steps.wyc);
    options.shuffle = parser.value(steps.shuffle);
    options.images = parser.isSet(images);

    // Every rule is read and checked before anything is queued.
    struct Prepared
    {
        QString name;
        QString text;
        QStringList pages;
        int intervalMs = 0;
    };
    QList<Prepared> prepared;
    for (const QString &nameOrPath : rules) {
        // loadRule prints its own error. The file is then found again so that the stored text is
        // the file's lines rather than the parsed rule.
        const std::optional<CollectionRule> rule = loadRule(ctx.programDir, nameOrPath, io);
        if (!rule)
            return 2;
        const QString file = findRuleFile(ctx.programDir, nameOrPath);
        QStringList lines;
        if (!Codec::readTextLines(file, lines))
            return usageError(io, QStringLiteral("无法读取规则文件：") + nameOrPath);
        const std::optional<RuleRun> run = prepareRuleRun(*rule, std::nullopt, io);
        if (!run)
            return 2;
        // The name comes from the resolved file, not from the argument, matching the base name
        // that ruleNameOf gives queue and dequeue.
        prepared.append({QFileInfo(file).completeBaseName(), lines.join(QStringLiteral("\r\n")),
                         run->pages, run->periodMs});
    }
    // The store is checked only after every rule has loaded, so a bad rule is reported before a
    // bad store URL.
    if (const auto code = checkStoreUrl(ctx))
        return *code;
    PageQueue queue(ctx.programDir);
    EnqueueMode mode;
    mode.again = parser.isSet(again);
    mode.retryFailed = parser.isSet(retryFailed);
    mode.replace = parser.isSet(replace);
    // A rule whose open pages would be cut with other markers or options is refused before
    // anything is queued.
    if (!mode.replace) {
        EnqueueMode check = mode;
        check.checkOnly = true;
        for (const Prepared &p : std::as_const(prepared)) {
            const std::optional<EnqueueResult> r =
                queue.enqueue(p.name, p.text, p.pages, p.intervalMs, options, check);
            if (!r)
                return failure(io, QStringLiteral("无法加入队列：") + p.name + QStringLiteral("：")
                                       + queue.errorText());
            if (!r->change.isEmpty())
                return usageError(io, escapeControls(p.name)
                                          + QStringLiteral(" 还有未完成的页面，重新加入会改变：")
                                          + escapeControls(r->change)
                                          + QStringLiteral("。确实要让未完成的页面按新的规则采集，请加 --replace"));
        }
    }
    // The real pass is not undone on failure: rules queued earlier in this loop stay queued when a
    // later one fails.
    for (const Prepared &p : std::as_const(prepared)) {
        const std::optional<EnqueueResult> r =
            queue.enqueue(p.name, p.text, p.pages, p.intervalMs, options, mode);
        // A list rule queued again visits its list pages again.
        const bool listRule = Rules::isListRule(Rules::parseText(p.text));
        if (!r || (listRule && !queue.requeue(p.name, p.pages)))
            return failure(io, QStringLiteral("无法加入队列：") + p.name + QStringLiteral("：")
                                   + queue.errorText());
        // Put-back pages are counted inside existing but reported as added. For example, added 3,
        // existing 5, putBack 2 prints "5 页已加入，3 页已在队列中".
        io.out << escapeControls(p.name) << QStringLiteral("：")
               << QStringLiteral("%1 页已加入，%2 页已在队列中")
                      .arg(r->added + r->putBack)
                      .arg(r->existing - r->putBack)
               << '\n';
    }
    return 0;
}

// A whole number option within bounds, or nothing with the reason said.
std::optional<int> intOption(const QCommandLineParser &parser, const QCommandLineOption &option,
                             int low, int high, int fallback, CliIo &io)
{
    // An unset option returns the fallback without a range check, so each fallback must already
    // lie within low..high.
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    // toInt fails on non-numbers and on values beyond int. A value in range but below low, such as
    // "--concurrency 0" with low 1, is also refused.
    const int n = parser.value(option).toInt(&ok);
    if (!ok || n < low || n > high) {
        // The reason is printed here and nullopt is returned, so the caller only returns 2.
        // Callers read several options before testing any of them, so each bad one gets its own
        // message.
        usageError(io, ChineseReason::numberRange(QStringLiteral("--") + option.names().first(), low, high));
        return std::nullopt;
    }
    return n;
}

// Runs one queue worker on the Qt event loop until it finishes or is stopped. It returns failure
// when the worker reports an error or fetched nothing while some fetches failed.
int work(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    const QCommandLineOption concurrency(QStringLiteral("concurrency"),
                                         QStringLiteral("同时采集的页面数（默认 4）"), QStringLiteral("N"));
    const QCommandLineOption perHost(QStringLiteral("per-host"),
                                     QStringLiteral("每个主机同时进行的请求数，所有采集进程合计（默认 1）"),
                                     QStringLiteral("N"));
    const QCommandLineOption interval(QStringLiteral("interval-ms"),
                                      QStringLiteral("同一主机上两次请求开始之间的毫秒数（默认：规则的间隔）"),
                                      QStringLiteral("N"));
    const QCommandLineOption lease(QStringLiteral("lease-s"),
                                   QStringLiteral("领取的页面在没有心跳时仍归本采集进程所有的秒数（默认 60；至少为请求时限 + 5）"),
                                   QStringLiteral("N"));
    const QCommandLineOption timeout(QStringLiteral("timeout-s"),
                                     QStringLiteral("单个请求的时限，单位秒（默认 30）"),
                                     QStringLiteral("N"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("采集进程的名称（默认 主机:进程号）"),
                                  QStringLiteral("NAME"));
    const QCommandLineOption untilEmpty(QStringLiteral("until-empty"),
                                        QStringLiteral("队列中没有待采集或已领取的页面时停止"));
    const QCommandLineOption ignoreRobots(QStringLiteral("ignore-robots"),
                                          QStringLiteral("不读取、不遵守 robots.txt"));
    const QCommandLineOption fallback(QStringLiteral("fallback"),
                                      QStringLiteral("规则的开始、结束字符串截取不到时，自动识别网页正文"));
    const QCommandLineOption images(QStringLiteral("images"),
                                    QStringLiteral("下载图片：把存入的每篇文章的图片保存到文章库"));
    parser.addOptions({concurrency, perHost, interval, lease, timeout, name, untilEmpty, ignoreRobots,
                       fallback, images});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, ChineseReason::unexpectedArgument(parser.positionalArguments().first()));
    // All four are read before any is tested, so every out-of-range option is reported in one run.
    const std::optional<int> n = intOption(parser, concurrency, 1, 256, 4, io);
    const std::optional<int> hostSlots = intOption(parser, perHost, 1, 256, 1, io);
    const std::optional<int> leaseSeconds = intOption(parser, lease, 1, 86400, 60, io);
    const std::optional<int> timeoutSeconds = intOption(parser, timeout, 1, 3600, 30, io);
    if (!n || !hostSlots || !leaseSeconds || !timeoutSeconds)
        return 2;
    // The minimum lease in milliseconds is rounded up to whole seconds. If minimumLeaseMs gave
    // 35000 for a 30000 ms timeout, (35000 + 999) / 1000 is 35 seconds, and --lease-s 34 would be
    // refused.
    const int minimumLease = (QueueWorker::minimumLeaseMs(*timeoutSeconds * 1000) + 999) / 1000;
    if (*leaseSeconds < minimumLease)
        return usageError(io, QStringLiteral("--lease-s 至少为 %1：请求时限（%2 秒）加 5 秒，租约才能撑过一次完整的抓取")
                                  .arg(minimumLease)
                                  .arg(*timeoutSeconds));
    if (const auto code = checkStoreUrl(ctx))
        return *code;
    {
        // A rule this machine cannot run as asked is refused here, not stored without its steps.
        PageQueue queue(ctx.programDir);
        // If the open rules cannot be read, the check is skipped and work goes on.
        if (const std::optional<QList<OpenRule>> rules = queue.openRules()) {
            QStringList lacks;
            bool dictionary = false;
            for (const OpenRule &rule : *rules) {
                const QString lack = QueueWorker::lacking(ctx.programDir, rule);
                if (!lack.isEmpty())
                    lacks << lack;
                // The dictionary hint is shown only when a rule with wyc set lacks dict.dict;
                // other lacks get just the joined list.
                dictionary = dictionary || (rule.wyc && lack.contains(QStringLiteral("dict.dict")));
            }
            if (!lacks.isEmpty()) {
                usageError(io, escapeControls(lacks.join(QStringLiteral("；")))
                                   + QStringLiteral("；这台机器不能采集这些规则"));
                if (dictionary)
                    printMissingFileHint(ctx.programDir, QStringLiteral("data/dict.dict"), io);
                return 2;
            }
        }
    }
    WorkerOptions options;
    // intervalMs is set only when the option is given, so otherwise the default in options.claim
    // stays. Here 0 is accepted, unlike the other numeric options.
    if (parser.isSet(interval)) {
        const std::optional<int> ms = intOption(parser, interval, 0, 3600000, 0, io);
        if (!ms)
            return 2;
        options.claim.intervalMs = *ms;
    }
    options.concurrency = *n;
    options.claim.perHost = *hostSlots;
    // Without --name this passes an empty string.
    options.claim.worker = parser.value(name);
    options.claim.ignoreRobots = parser.isSet(ignoreRobots);
    options.untilEmpty = parser.isSet(untilEmpty);
    options.fallback = parser.isSet(fallback);
    options.images = parser.isSet(images);

    // 86400 s at most, so 86,400,000 ms, which still fits an int.
    options.claim.leaseMs = *leaseSeconds * 1000;

    HttpClient http;
    http.setDefaultTimeout(*timeoutSeconds * 1000);
    QueueWorker worker(ctx.programDir, http, options);
    bool outputFailed = false;
    // The first flush that fails stops the worker. outputFailed keeps later failed flushes from
    // calling stop again. With &worker as context, the connection ends with the worker.
    QObject::connect(&worker, &QueueWorker::log, &worker, [&](const QString &m) {
        io.out << logLine(m) << '\n';
        if (!io.flushOut() && !outputFailed) {
            outputFailed = true;
            worker.stop();
        }
    });
    // Finishing only leaves the event loop; the exit code is decided after exec returns.
    QObject::connect(&worker, &QueueWorker::finished, &worker, [] { QCoreApplication::exit(0); });
    // SIGINT and SIGTERM stop the claiming; what is in flight is finished first.
    stopSignal = 0;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    QTimer signalCheck;
    QObject::connect(&signalCheck, &QTimer::timeout, &worker, [&worker] {
        if (stopSignal)
            worker.stop();
    });
    // Polling every 100 ms means a signal stops claiming within about a tenth of a second.
    signalCheck.start(100);
    worker.start();
    // Blocks until the finished handler calls QCoreApplication::exit. The default handlers are
    // then restored, so a later signal ends the process as usual.
    QCoreApplication::exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // A worker failure takes precedence over the summary check below.
    if (!worker.failureText().isEmpty())
        return failure(io, worker.failureText());
    const RunSummary &s = worker.summary();
    // Zero fetched with zero fetch failures, such as an empty queue, still exits 0.
    if (s.fetched == 0 && worker.fetchFailures() > 0)
        return failure(io, QStringLiteral("一个页面也没有抓取成功"));
    return 0;
}

int queueStatus(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"), QStringLiteral("只看这个规则（规则名、NAME.Rule 或路径）"),
                                 QStringLiteral("[RULE]"));
    const QCommandLineOption failed(QStringLiteral("failed"),
                                    QStringLiteral("列出失败的页面：规则、地址、尝试次数、原因"));
    const QCommandLineOption skipped(QStringLiteral("skipped"),
                                     QStringLiteral("列出跳过的页面：规则、地址、尝试次数、原因"));
    const QCommandLineOption hosts(QStringLiteral("hosts"),
                                   QStringLiteral("列出有待采集页面或 robots.txt 有问题的主机"));
    parser.addOptions({failed, skipped, hosts});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    // Counts the flags as integers; more than one of the three is bad input.
    if (int(parser.isSet(failed)) + int(parser.isSet(skipped)) + int(parser.isSet(hosts)) > 1)
        return usageError(io, QStringLiteral("--failed、--skipped 与 --hosts 只能给出一个"));
    if (const auto code = checkStoreUrl(ctx))
        return *code;
    // With no argument, value(0) gives an empty name. The rule.isEmpty() test below treats that as
    // no rule named.
    const QString rule = ruleNameOf(positional.value(0));
    const auto header = [&](const QStringList &columns) { io.out << columns.join(u'\t') << '\n'; };
    const QStringList pageColumns = {QStringLiteral("规则"), QStringLiteral("地址"), QStringLiteral("次数"),
                                     QStringLiteral("原因")};
    const QStringList hostColumns = {QStringLiteral("主机"), QStringLiteral("robots.txt"),
                                     QStringLiteral("未完成"), QStringLiteral("说明")};
    const QStringList ruleColumns = {QStringLiteral("规则"), QStringLiteral("排队"), QStringLiteral("等待重试"),
                                     QStringLiteral("进行中"), QStringLiteral("完成"), QStringLiteral("失败"),
                                     QStringLiteral("跳过"), QStringLiteral("共计")};
    // The columns are chosen before the store is read, so the no-store path prints the same header
    // as a full listing.
    const QStringList &columns = parser.isSet(hosts) ? hostColumns
                                 : parser.isSet(failed) || parser.isSet(skipped) ? pageColumns
                                                                                  : ruleColumns;
    // Reading the queue creates no store: a folder without one has an empty queue.
    QString why;
    const std::optional<StoreLocation> location = StoreLocation::resolve(ctx.programDir, &why);
    // Only an SQLite store is tested by file existence, so reading the queue does not create the
    // file. Other engines go straight to PageQueue.
    if (location && location->engine == StoreEngine::SQLite && !QFileInfo::exists(location->sqlitePath)) {
        header(columns);
        // The note goes to err, so stdout stays a header-only table that scripts can parse.
        io.err << QStringLiteral("这里还没有文章库（") << escapeControls(location->sqlitePath)
               << QStringLiteral("），任务队列是空的") << '\n';
        return 0;
    }
    PageQueue queue(ctx.programDir);
    if (parser.isSet(failed) || parser.isSet(skipped)) {
        const std::optional<QList<FailedPage>> pages =
            parser.isSet(failed) ? queue.failures(rule) : queue.skippedPages(rule);
        if (!pages)
            return failure(io, QStringLiteral("无法读取队列：") + queue.errorText());
        header(columns);
        for (const FailedPage &p : *pages)
            io.out << escapeControls(p.rule) << '\t' << escapeControls(p.address) << '\t' << p.attempts
                   << '\t' << escapeControls(p.reason) << '\n';
        return 0;
    }
    if (parser.isSet(hosts)) {
        const std::optional<QList<HostState>> list = queue.hosts();
        if (!list)
            return failure(io, QStringLiteral("无法读取队列：") + queue.errorText());
        header(columns);
        for (const HostState &h : *list) {
            // Order of the note: the stored reason first, then a robots.txt fetch in progress,
            // then the wait rounded up to seconds. For example, nextInMs 1500 shows 2 seconds and
            // 1 shows 1 second.
            QString note = h.reason;
            if (note.isEmpty() && h.robots == u"fetching")
                note = QStringLiteral("正在获取 robots.txt");
            if (note.isEmpty() && h.nextInMs > 0)
                note = QStringLiteral("%1 秒后可以再访问").arg((h.nextInMs + 999) / 1000);
            io.out << escapeControls(h.host) << '\t' << (h.robots.isEmpty() ? QStringLiteral("-") : h.robots)
                   << '\t' << h.open << '\t' << escapeControls(note) << '\n';
        }
        return 0;
    }
    const std::optional<QList<RuleCounts>> counts = queue.counts(rule);
    if (!counts)
        return failure(io, QStringLiteral("无法读取队列：") + queue.errorText());
    // A named rule with no rows is bad input, unlike a queue that is simply empty.
    if (!rule.isEmpty() && counts->isEmpty())
        return usageError(io, QStringLiteral("队列中没有这个规则：") + escapeControls(rule));
    header(columns);
    // queued includes pages waiting to retry, so these are split apart. For example, queued 10 and
    // retrying 3 print 7 and 3.
    for (const RuleCounts &c : *counts)
        io.out << escapeControls(c.rule) << '\t' << c.queued - c.retrying << '\t' << c.retrying << '\t'
               << c.leased << '\t' << c.done << '\t' << c.failed << '\t' << c.skipped << '\t' << c.total()
               << '\n';
    // A negative count signals a read error. The rate goes to err, keeping stdout a table.
    const int perMinute = queue.pagesLastMinute();
    if (perMinute < 0)
        return failure(io, QStringLiteral("无法读取队列：") + queue.errorText());
    io.err << QStringLiteral("最近一分钟 %1 页/分钟").arg(perMinute) << '\n';
    return 0;
}

int dequeue(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"), QStringLiteral("规则名"));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("已完成的页面也删除（文章保留）"));
    parser.addOption(all);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("dequeue 需要一个规则名"));
    // A rule file's path names the rule by its file name, as enqueue does.
    const QString rule = ruleNameOf(positional.first());
    if (const auto code = checkStoreUrl(ctx))
        return *code;
    PageQueue queue(ctx.programDir);
    // With --all, completed pages are removed too.
    const std::optional<int> removed = queue.dequeue(rule, parser.isSet(all));
    if (!removed) {
        // On failure the counts tell an unknown rule, which is bad input, from a store error. If
        // the counts also cannot be read, the queue's error is reported.
        const std::optional<QList<RuleCounts>> known = queue.counts(rule);
        if (known && known->isEmpty())
            return usageError(io, QStringLiteral("队列中没有这个规则：") + escapeControls(rule));
        return failure(io, QStringLiteral("无法修改队列：") + queue.errorText());
    }
    io.out << QStringLiteral("已移除 %1 页").arg(*removed) << '\n';
    return 0;
}

} // namespace

// The usage strings are help text only; each handler's own parser decides which options exist, so
// the two must be kept matching by hand.
QList<CliCommand> queueCommands()
{
    return {
        {QStringLiteral("enqueue"),
         QStringLiteral("RULE... [--strip-html] [--seo] [--wyc] [--shuffle none|paragraph|sentence] [--images] "
                        "[--retry-failed] [--replace] [--again]"),
         QStringLiteral("把规则及其页面加入文章库中的任务队列"), enqueue},
        {QStringLiteral("work"),
         QStringLiteral("[--concurrency N] [--per-host N] [--interval-ms N] [--lease-s N] [--timeout-s N] "
                        "[--name NAME] [--until-empty] [--ignore-robots] [--fallback] [--images]"),
         QStringLiteral("运行任务队列的一个采集进程"), work},
        {QStringLiteral("queue"), QStringLiteral("[RULE] [--failed | --skipped | --hosts]"),
         QStringLiteral("任务队列中每个规则的页面数（以制表符分隔），或失败、跳过的页面，或主机"), queueStatus},
        {QStringLiteral("dequeue"), QStringLiteral("RULE [--all]"),
         QStringLiteral("从队列中删除规则尚未完成的页面"), dequeue},
    };
}

} // namespace Cli
