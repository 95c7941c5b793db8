// The queue command group of morvane-cli: enqueue, work, queue, dequeue.
#include "cli/cli_support.h"
#include "cli/command_groups.h"
#include "collector/collection_engine.h"
#include "collector/collection_rule.h"
#include "common/codec.h"
#include "common/http.h"
#include "queue/page_queue.h"
#include "queue/queue_worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <csignal>

namespace Cli {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int)
{
    stopSignal = 1;
}

int enqueue(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"),
                                 QStringLiteral("rule files, or rule names in Rule/"),
                                 QStringLiteral("RULE..."));
    const QCommandLineOption strip(QStringLiteral("strip-html"), QStringLiteral("remove HTML tags"));
    const QCommandLineOption seo(QStringLiteral("seo"), QStringLiteral("turn the stored keywords into links"));
    const QCommandLineOption wyc(QStringLiteral("wyc"), QStringLiteral("rewrite with the dictionary"));
    const QCommandLineOption shuffle(QStringLiteral("shuffle"), QStringLiteral("none, paragraph or sentence"),
                                     QStringLiteral("MODE"), QStringLiteral("none"));
    const QCommandLineOption again(QStringLiteral("again"),
                                   QStringLiteral("queue the rules' done and failed pages again"));
    parser.addOptions({strip, seo, wyc, shuffle, again});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList rules = parser.positionalArguments();
    if (rules.isEmpty())
        return usageError(io, QStringLiteral("enqueue needs at least one rule file"));
    if (!parseShuffle(parser.value(shuffle)))
        return usageError(io, QStringLiteral("--shuffle must be none, paragraph or sentence"));
    QueueRuleOptions options;
    options.stripHtml = parser.isSet(strip);
    options.seo = parser.isSet(seo);
    options.wyc = parser.isSet(wyc);
    options.shuffle = parser.value(shuffle);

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
        const std::optional<CollectionRule> rule = loadRule(ctx.programDir, nameOrPath, io);
        if (!rule)
            return 2;
        const QString file = findRuleFile(ctx.programDir, nameOrPath);
        QStringList lines;
        if (!Codec::readTextLines(file, lines))
            return usageError(io, QStringLiteral("cannot read rule file: ") + nameOrPath);
        const std::optional<RuleRun> run = prepareRuleRun(*rule, std::nullopt, io);
        if (!run)
            return 2;
        prepared.append({QFileInfo(file).completeBaseName(), lines.join(QStringLiteral("\r\n")),
                         run->pages, run->periodMs});
    }
    PageQueue queue(ctx.programDir);
    for (const Prepared &p : std::as_const(prepared)) {
        const std::optional<EnqueueResult> r =
            queue.enqueue(p.name, p.text, p.pages, p.intervalMs, options, parser.isSet(again));
        // A list rule queued again visits its list pages again.
        const bool listRule = Rules::isListRule(Rules::parseText(p.text));
        if (!r || (listRule && !queue.requeue(p.name, p.pages)))
            return failure(io, QStringLiteral("cannot queue ") + p.name + QStringLiteral(": ")
                                   + queue.errorText());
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
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int n = parser.value(option).toInt(&ok);
    if (!ok || n < low || n > high) {
        usageError(io, QStringLiteral("--%1 needs a number from %2 to %3")
                           .arg(option.names().first())
                           .arg(low)
                           .arg(high));
        return std::nullopt;
    }
    return n;
}

int work(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    const QCommandLineOption concurrency(QStringLiteral("concurrency"),
                                         QStringLiteral("pages in flight (default 4)"), QStringLiteral("N"));
    const QCommandLineOption perHost(QStringLiteral("per-host"),
                                     QStringLiteral("requests in flight per host, all workers together (default 1)"),
                                     QStringLiteral("N"));
    const QCommandLineOption interval(QStringLiteral("interval-ms"),
                                      QStringLiteral("milliseconds between request starts on one host "
                                                     "(default: the rule's interval)"),
                                      QStringLiteral("N"));
    const QCommandLineOption lease(QStringLiteral("lease-s"),
                                   QStringLiteral("seconds a claimed page stays this worker's (default 60)"),
                                   QStringLiteral("N"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("the worker's name (default host:pid)"),
                                  QStringLiteral("NAME"));
    const QCommandLineOption untilEmpty(QStringLiteral("until-empty"),
                                        QStringLiteral("stop when no page is queued or leased"));
    const QCommandLineOption ignoreRobots(QStringLiteral("ignore-robots"),
                                          QStringLiteral("do not read or obey robots.txt"));
    const QCommandLineOption fallback(QStringLiteral("fallback"),
                                      QStringLiteral("where a rule's markers miss, take the page's main text"));
    parser.addOptions({concurrency, perHost, interval, lease, name, untilEmpty, ignoreRobots, fallback});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
    const std::optional<int> n = intOption(parser, concurrency, 1, 256, 4, io);
    const std::optional<int> hostSlots = intOption(parser, perHost, 1, 256, 1, io);
    const std::optional<int> leaseSeconds = intOption(parser, lease, 1, 86400, 60, io);
    if (!n || !hostSlots || !leaseSeconds)
        return 2;
    WorkerOptions options;
    if (parser.isSet(interval)) {
        const std::optional<int> ms = intOption(parser, interval, 0, 3600000, 0, io);
        if (!ms)
            return 2;
        options.claim.intervalMs = *ms;
    }
    options.concurrency = *n;
    options.claim.perHost = *hostSlots;
    options.claim.leaseMs = *leaseSeconds * 1000;
    options.claim.worker = parser.value(name);
    options.claim.ignoreRobots = parser.isSet(ignoreRobots);
    options.untilEmpty = parser.isSet(untilEmpty);
    options.fallback = parser.isSet(fallback);

    HttpClient http;
    QueueWorker worker(ctx.programDir, http, options);
    bool outputFailed = false;
    QObject::connect(&worker, &QueueWorker::log, &worker, [&](const QString &m) {
        io.out << logLine(m) << '\n';
        if (!io.flushOut() && !outputFailed) {
            outputFailed = true;
            worker.stop();
        }
    });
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
    signalCheck.start(100);
    worker.start();
    QCoreApplication::exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!worker.failureText().isEmpty())
        return failure(io, worker.failureText());
    const RunSummary &s = worker.summary();
    if (s.fetched == 0 && worker.fetchFailures() > 0)
        return failure(io, QStringLiteral("not a single page could be fetched"));
    return 0;
}

QString countsLine(const QString &name, const RuleCounts &c)
{
    return QStringLiteral("%1  排队 %2  进行中 %3  完成 %4  失败 %5  跳过 %6  共 %7")
        .arg(name)
        .arg(c.queued)
        .arg(c.leased)
        .arg(c.done)
        .arg(c.failed)
        .arg(c.skipped)
        .arg(c.total());
}

int queueStatus(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"), QStringLiteral("only this rule"),
                                 QStringLiteral("[RULE]"));
    const QCommandLineOption failed(QStringLiteral("failed"),
                                    QStringLiteral("list the failed pages: address, attempts, reason"));
    parser.addOption(failed);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(io, QStringLiteral("unexpected argument: ") + positional.at(1));
    const QString rule = positional.value(0);
    PageQueue queue(ctx.programDir);
    if (parser.isSet(failed)) {
        const std::optional<QList<FailedPage>> pages = queue.failures(rule);
        if (!pages)
            return failure(io, QStringLiteral("cannot read the queue: ") + queue.errorText());
        for (const FailedPage &p : *pages)
            io.out << escapeControls(p.address) << '\t' << p.attempts << '\t'
                   << escapeControls(p.reason) << '\n';
        return 0;
    }
    const std::optional<QList<RuleCounts>> counts = queue.counts(rule);
    if (!counts)
        return failure(io, QStringLiteral("cannot read the queue: ") + queue.errorText());
    if (!rule.isEmpty() && counts->isEmpty())
        return usageError(io, QStringLiteral("队列中没有这个规则：") + escapeControls(rule));
    RuleCounts total;
    for (const RuleCounts &c : *counts) {
        io.out << countsLine(escapeControls(c.rule), c) << '\n';
        total.queued += c.queued;
        total.leased += c.leased;
        total.done += c.done;
        total.failed += c.failed;
        total.skipped += c.skipped;
    }
    io.out << countsLine(QStringLiteral("合计"), total) << '\n';
    const int perMinute = queue.pagesLastMinute();
    if (perMinute < 0)
        return failure(io, QStringLiteral("cannot read the queue: ") + queue.errorText());
    io.out << QStringLiteral("最近一分钟 %1 页/分钟").arg(perMinute) << '\n';
    return 0;
}

int dequeue(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("RULE"), QStringLiteral("the rule's name"));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("remove the done pages too (articles are kept)"));
    parser.addOption(all);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("dequeue needs exactly one rule name"));
    // A rule file's path names the rule by its file name, as enqueue does.
    QString rule = positional.first();
    if (rule.contains(u'/') || rule.endsWith(QStringLiteral(".Rule")))
        rule = QFileInfo(rule).completeBaseName();
    PageQueue queue(ctx.programDir);
    const std::optional<int> removed = queue.dequeue(rule, parser.isSet(all));
    if (!removed) {
        const std::optional<QList<RuleCounts>> known = queue.counts(rule);
        if (known && known->isEmpty())
            return usageError(io, QStringLiteral("队列中没有这个规则：") + escapeControls(rule));
        return failure(io, QStringLiteral("cannot change the queue: ") + queue.errorText());
    }
    io.out << QStringLiteral("已移除 %1 页").arg(*removed) << '\n';
    return 0;
}

} // namespace

QList<CliCommand> queueCommands()
{
    return {
        {QStringLiteral("enqueue"),
         QStringLiteral("RULE... [--strip-html] [--seo] [--wyc] [--shuffle none|paragraph|sentence] "
                        "[--again]"),
         QStringLiteral("put rules and their pages into the page queue in the store"), enqueue},
        {QStringLiteral("work"),
         QStringLiteral("[--concurrency N] [--per-host N] [--interval-ms N] [--lease-s N] [--name NAME] "
                        "[--until-empty] [--ignore-robots] [--fallback]"),
         QStringLiteral("run one worker of the page queue"), work},
        {QStringLiteral("queue"), QStringLiteral("[RULE] [--failed]"),
         QStringLiteral("the page queue's counts per rule, or its failed pages"), queueStatus},
        {QStringLiteral("dequeue"), QStringLiteral("RULE [--all]"),
         QStringLiteral("remove a rule's pages that are not done from the queue"), dequeue},
    };
}

} // namespace Cli
