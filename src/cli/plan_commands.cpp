// The plan command group of morvane-cli: plan add/list/show/run/pause/resume/remove, and daemon,
// which runs due plans and works queued pages until SIGINT or SIGTERM.
#include "cli/cli_support.h"
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "common/http.h"
#include "plans/plan_daemon.h"
#include "plans/plan_log.h"
#include "plans/plan_runner.h"
#include "plans/plan_steps.h"
#include "plans/plan_store.h"
#include "publishing/publish_plan.h"
#include "publishing/publish_sites.h"
#include "queue/queue_worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <csignal>

namespace Cli {

namespace {

// Set by the signal handler and read by the timers that poll it; volatile sig_atomic_t is the type
// a handler may write.
volatile std::sig_atomic_t planStopSignal = 0;

// The handler only sets the flag. The actual stop happens in the event loop, when a timer sees the
// flag and calls stop.
extern "C" void onPlanStopSignal(int)
{
    planStopSignal = 1;
}

// Zero or a negative value means no time and prints "-"; any other value is shown in local time,
// for example "2024-01-02 08:00:00" style text.
QString timeText(qint64 ms)
{
    if (ms <= 0)
        return QStringLiteral("-");
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The range is inclusive at both ends: with low 1, "0" and "abc" both give nothing, while "1"
// gives 1.
std::optional<int> boundedInt(const QString &text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

// Builds a Plan from the name, the rule files, the schedule and the collect and publish options.
// Every part is checked before store.add, so bad input never leaves a half-made plan in the store.
int planAdd(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("计划名"));
    parser.addPositionalArgument(QStringLiteral("RULE"), QStringLiteral("规则文件，或 Rule/ 中的规则名"),
                                 QStringLiteral("RULE..."));
    const QCommandLineOption every(QStringLiteral("every"), QStringLiteral("每隔多久运行一次：30m、6h（单位 s、m、h）"),
                                   QStringLiteral("D"));
    const QCommandLineOption at(QStringLiteral("at"), QStringLiteral("每天在这些时刻运行：08:00,12:30"),
                                QStringLiteral("HH:MM,..."));
    ArticleStepOptions steps;
    const QCommandLineOption publish(QStringLiteral("publish"), QStringLiteral("发布到 publish.ini 中的这个网站"),
                                     QStringLiteral("SITE"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("publish（立即发布）、draft（草稿）或 future（定时发布）"),
                                    QStringLiteral("STATUS"), QStringLiteral("publish"));
    const QCommandLineOption category(QStringLiteral("category"), QStringLiteral("文章的分类"),
                                      QStringLiteral("NAME"));
    const QCommandLineOption tag(QStringLiteral("tag"), QStringLiteral("标签（可重复给出）"), QStringLiteral("NAME"));
    const QCommandLineOption perDay(QStringLiteral("per-day"), QStringLiteral("每天定时发布的篇数（future）"),
                                    QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption hours(QStringLiteral("hours"), QStringLiteral("发布时间所在的时段（future）"),
                                   QStringLiteral("H1-H2"), QStringLiteral("8-22"));
    // The article step options are registered one by one, so only the options listed here are
    // accepted by plan add.
    parser.addOptions({every, at, steps.strip, steps.seo, steps.wyc, steps.shuffle, steps.fallback, steps.images, publish,
                       status, category, tag, perDay, hours});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2)
        return usageError(io, QStringLiteral("plan add 需要计划名和至少一个规则"));
    Plan plan;
    // The name is trimmed, and tabs and line breaks are refused, because plan list prints each
    // plan as one tab-separated line.
    plan.name = positional.first().trimmed();
    if (plan.name.isEmpty() || plan.name.contains(u'\t') || plan.name.contains(u'\n') || plan.name.contains(u'\r'))
        return usageError(io, QStringLiteral("计划名不能为空，也不能含制表符或换行"));
    // Exactly one of --every and --at is required: giving both and giving neither are both
    // refused.
    if (parser.isSet(every) == parser.isSet(at))
        return usageError(io, QStringLiteral("请给出 --every D 或 --at HH:MM,...（二者选一）"));
    QString error, warning;
    // --every may also return a warning, which is printed and does not stop the command; --at
    // returns only errors.
    const std::optional<PlanSchedule> schedule =
        parser.isSet(every) ? PlanSchedule::parseEvery(parser.value(every), &error, &warning)
                            : PlanSchedule::parseAt(parser.value(at), &error);
    if (!schedule)
        return usageError(io, error);
    if (!warning.isEmpty()) {
        io.err << "morvane-cli: " << warning << '\n';
        io.err.flush();
    }
    plan.schedule = *schedule;
    // Each rule must read to non-empty text and yield its pages; the first rule that fails ends
    // the command with 2, and its name is put before the error.
    for (const QString &nameOrPath : positional.mid(1)) {
        PlanRule rule;
        rule.text = PlanSteps::readRuleFile(ctx.programDir, nameOrPath, &rule.name, &error);
        if (rule.text.isEmpty())
            return usageError(io, escapeControls(error));
        if (!PlanSteps::pagesOf(rule.text, &error))
            return usageError(io, escapeControls(rule.name + QStringLiteral("：") + error));
        plan.rules << rule;
    }
    if (!readShuffle(parser.value(steps.shuffle), parser.isSet(steps.wyc), io))
        return 2;
    plan.collect.stripHtml = parser.isSet(steps.strip);
    plan.collect.seo = parser.isSet(steps.seo);
    plan.collect.wyc = parser.isSet(steps.wyc);
    plan.collect.shuffle = parser.value(steps.shuffle);
    plan.collect.fallback = parser.isSet(steps.fallback);
    plan.collect.images = parser.isSet(steps.images);
    // The site is looked up in publish.ini when the plan is added. A publish.ini that cannot be
    // read exits with 1, and an unknown site exits with 2.
    if (parser.isSet(publish)) {
        QList<PublishSite> sites;
        if (!PublishSites::load(ctx.programDir, sites, &error))
            return failure(io, QStringLiteral("无法读取 publish.ini：") + error);
        if (!PublishSites::find(sites, parser.value(publish)))
            return usageError(io, QStringLiteral("publish.ini 中没有网站“") + escapeControls(parser.value(publish))
                                      + QStringLiteral("”"));
        plan.publish.site = parser.value(publish);
    }
    const QString statusText = parser.value(status);
    if (statusText != u"publish" && statusText != u"draft" && statusText != u"future")
        return usageError(io, QStringLiteral("--status 只能是 publish、draft 或 future"));
    plan.publish.status = statusText;
    plan.publish.category = parser.value(category);
    plan.publish.tags = parser.values(tag);
    const std::optional<int> n = boundedInt(parser.value(perDay), 1, 1440);
    if (!n)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--per-day"), 1, 1440));
    plan.publish.perDay = *n;
    // The default "8-22" goes through the same check, and parseHours writes both hours straight
    // into the plan.
    if (!PublishPlan::parseHours(parser.value(hours), plan.publish.fromHour, plan.publish.toHour))
        return usageError(io, QStringLiteral("--hours 需要 H1-H2，且 0 <= H1 < H2 <= 24"));

    PlanStore store(ctx.programDir);
    bool taken = false;
    // taken separates a name that is already in use (bad input, 2) from a store failure (1).
    if (!store.add(plan, &taken)) {
        if (taken)
            return usageError(io, escapeControls(store.errorText()));
        return failure(io, QStringLiteral("无法保存计划：") + store.errorText());
    }
    io.out << QStringLiteral("已添加计划 ") << escapeControls(plan.name) << '\n';
    return 0;
}

// Prints one tab-separated line per plan: its name, its schedule, its next run time or 已暂停 when
// paused, the start of its last run, and that run's result.
int planList(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, QStringLiteral("plan list 不需要参数"));
    PlanStore store(ctx.programDir);
    const auto plans = store.plans();
    // lastRuns is asked for only when the plans were read; if either read fails, the command fails
    // with the store's error.
    const auto last = plans ? store.lastRuns() : std::nullopt;
    if (!plans || !last)
        return failure(io, QStringLiteral("无法读取计划：") + store.errorText());
    for (const Plan &p : *plans) {
        // A plan that has never run gets a default PlanRun; its id is false, so "-" is printed in
        // place of its result.
        const PlanRun run = last->value(p.id);
        io.out << escapeControls(p.name) << '\t' << p.schedule.text() << '\t'
               << (p.active ? timeText(p.nextAt) : QStringLiteral("已暂停")) << '\t'
               << timeText(run.startedAt) << '\t'
               << (run.id ? escapeControls(run.resultWords()) : QStringLiteral("-")) << '\n';
    }
    return 0;
}

// The plan of that name; nothing with the exit code said (2: no such plan, 1: the store failed).
std::optional<Plan> planNamed(PlanStore &store, const QString &name, CliIo &io, int *code)
{
    // An empty errorText after a missing plan means the plan does not exist (2); any text means
    // the store failed (1).
    std::optional<Plan> plan = store.plan(name);
    if (!plan) {
        *code = store.errorText().isEmpty()
                    ? usageError(io, QStringLiteral("没有这个计划：") + escapeControls(name))
                    : failure(io, QStringLiteral("无法读取计划：") + store.errorText());
    }
    return plan;
}

// Prints at most --limit runs of the named plan, default 20, one tab-separated line each: start,
// end, the five counts and the reasons.
int planShow(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("计划名"));
    const QCommandLineOption limit(QStringLiteral("limit"), QStringLiteral("显示多少次运行（默认 20）"),
                                   QStringLiteral("N"), QStringLiteral("20"));
    parser.addOption(limit);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (parser.positionalArguments().size() != 1)
        return usageError(io, QStringLiteral("plan show 需要一个计划名"));
    const std::optional<int> n = boundedInt(parser.value(limit), 1, 10000);
    if (!n)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--limit"), 1, 10000));
    const QString name = parser.positionalArguments().first();
    PlanStore store(ctx.programDir);
    int code = 0;
    const std::optional<Plan> plan = planNamed(store, name, io, &code);
    if (!plan)
        return code;
    const auto runs = store.runs(name, *n);
    if (!runs)
        return failure(io, QStringLiteral("无法读取运行记录：") + store.errorText());
    for (const PlanRun &r : *runs) {
        QStringList reasons;
        // Each reason is escaped on its own before joining, so a control character in one reason
        // cannot break the line.
        for (const QString &why : r.reasons)
            reasons << escapeControls(why);
        io.out << timeText(r.startedAt) << '\t' << timeText(r.endedAt) << '\t' << r.added << '\t'
               << r.stored << '\t' << r.skipped << '\t' << r.failed << '\t' << r.posted << '\t'
               << reasons.join(QStringLiteral("；")) << '\n';
    }
    return 0;
}

// Installs the stop signals for the duration of an event loop; the timer polls them.
struct StopSignals
{
    // The flag is cleared first, so a signal left over from an earlier loop cannot stop the new
    // one.
    StopSignals()
    {
        planStopSignal = 0;
        std::signal(SIGINT, onPlanStopSignal);
        std::signal(SIGTERM, onPlanStopSignal);
    }
    // The default handlers are restored, so after the loop an interrupt ends the process as usual
    // again.
    ~StopSignals()
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
};

// Runs the named plan now in this process and claims the run for --lease-s seconds. Each log line
// goes to the plan log and to standard output. The command ends when the runner finishes or a stop
// signal is polled.
int planRun(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("计划名"));
    const QCommandLineOption lease(QStringLiteral("lease-s"), QStringLiteral("一次运行归本进程所有的秒数（默认 60）"),
                                   QStringLiteral("N"), QStringLiteral("60"));
    parser.addOption(lease);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (parser.positionalArguments().size() != 1)
        return usageError(io, QStringLiteral("plan run 需要一个计划名"));
    const std::optional<int> leaseSeconds = boundedInt(parser.value(lease), 1, 86400);
    if (!leaseSeconds)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--lease-s"), 1, 86400));
    const QString name = parser.positionalArguments().first();
    PlanStore store(ctx.programDir);
    int code = 0;
    const std::optional<Plan> plan = planNamed(store, name, io, &code);
    if (!plan)
        return code;
    PlanRunnerOptions options;
    options.owner = QueueWorker::defaultName();
    // The lease is given in seconds and stored in milliseconds: the default 60 becomes 60000.
    options.leaseMs = *leaseSeconds * 1000;
    // The run is claimed in the store before the runner exists; if the claim fails, the command
    // ends with 1 and nothing runs.
    const std::optional<PlanRun> run = store.startNow(name, options.owner, options.leaseMs);
    if (!run)
        return failure(io, store.errorText());
    HttpClient http;
    PlanRunner runner(ctx.programDir, http, *run, options);
    PlanLog log(ctx.programDir);
    QObject::connect(&runner, &PlanRunner::log, &runner, [&](const QString &m) {
        // Each message is written through the plan log, and the line log.write returns is what
        // gets echoed.
        io.out << escapeControls(log.write(m)) << '\n';
        io.flushOut();
    });
    // A queued connection, so the loop is ended from the event loop after finished has been
    // emitted, not from inside the runner's own emit.
    QObject::connect(&runner, &PlanRunner::finished, &runner, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    StopSignals signalsInstalled;
    QTimer signalCheck;
    // Polled every 100 ms. While the flag stays set, stop is called again on every tick.
    QObject::connect(&signalCheck, &QTimer::timeout, &runner, [&runner] {
        if (planStopSignal)
            runner.stop();
    });
    signalCheck.start(100);
    runner.start();
    QCoreApplication::exec();
    // A run that did not complete exits with 0 when a stop signal ended it, and with 1 otherwise.
    if (!runner.completed())
        return planStopSignal ? 0 : 1;
    io.out << escapeControls(runner.run().resultWords()) << '\n';
    return 0;
}

// pause and resume share this code. A store error that starts with 没有这个计划 is treated as bad input
// (2); any other error is a failure (1).
int planSetActive(CliContext &ctx, const QStringList &args, bool active)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("计划名"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (parser.positionalArguments().size() != 1)
        return usageError(io, QStringLiteral("需要一个计划名"));
    PlanStore store(ctx.programDir);
    const QString name = parser.positionalArguments().first();
    if (!store.setActive(name, active)) {
        if (store.errorText().startsWith(QStringLiteral("没有这个计划")))
            return usageError(io, escapeControls(store.errorText()));
        return failure(io, store.errorText());
    }
    io.out << (active ? QStringLiteral("已恢复计划 ") : QStringLiteral("已暂停计划 ")) << escapeControls(name) << '\n';
    return 0;
}

int planRemove(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("计划名"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (parser.positionalArguments().size() != 1)
        return usageError(io, QStringLiteral("plan remove 需要一个计划名"));
    PlanStore store(ctx.programDir);
    const QString name = parser.positionalArguments().first();
    if (!store.remove(name)) {
        if (store.errorText().startsWith(QStringLiteral("没有这个计划")))
            return usageError(io, escapeControls(store.errorText()));
        return failure(io, store.errorText());
    }
    io.out << QStringLiteral("已删除计划 ") << escapeControls(name) << '\n';
    return 0;
}

int plan(CliContext &ctx, const QStringList &args)
{
    // value(0) gives an empty string when no subcommand is given, which leads to the message
    // listing every subcommand.
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == u"add")
        return planAdd(ctx, rest);
    if (sub == u"list")
        return planList(ctx, rest);
    if (sub == u"show")
        return planShow(ctx, rest);
    if (sub == u"run")
        return planRun(ctx, rest);
    if (sub == u"pause")
        return planSetActive(ctx, rest, false);
    if (sub == u"resume")
        return planSetActive(ctx, rest, true);
    if (sub == u"remove")
        return planRemove(ctx, rest);
    // The parser has no options of its own, so parseArguments only handles the help request; if it
    // returns no code, the exit is 0.
    if (sub == u"--help" || sub == u"-h") {
        QCommandLineParser parser;
        return parseArguments(parser, ctx, {sub}).value_or(0);
    }
    return usageError(ctx.io, sub.isEmpty() ? QStringLiteral("plan 需要 add、list、show、run、pause、resume 或 remove")
                                            : QStringLiteral("没有这个计划命令：") + escapeControls(sub));
}

// An argument is left bare when it has no space, quote or backslash and is not empty. Otherwise it
// is escaped and wrapped: my dir becomes "my dir", and an empty argument becomes "".
QString unitQuote(const QString &arg)
{
    if (!arg.contains(u' ') && !arg.contains(u'"') && !arg.contains(u'\\') && !arg.isEmpty())
        return arg;
    QString quoted = arg;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // before each quote would be doubled as well.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + quoted + u'"';
}

// Builds a systemd unit that runs this executable's daemon against the absolute program folder. If
// MORVANE_STORE is set, for example by --store, it is carried into the unit as well.
QString systemdUnit(const QString &programDir)
{
    const QString exe = QCoreApplication::applicationFilePath();
    // systemd runs the service from elsewhere and needs an absolute WorkingDirectory, so the
    // folder is made absolute.
    const QString dir = QDir(programDir).absolutePath();
    // %1 puts the folder bare into the description, and %3 puts the quoted folder into both
    // ExecStart and WorkingDirectory.
    QString unit = QStringLiteral(
        "[Unit]\n"
        "Description=Morvane plans and page queue (%1)\n"
        "Wants=network-online.target\n"
        "After=network-online.target\n"
        "\n"
        "[Service]\n"
        "Type=simple\n"
        "ExecStart=%2 --home %3 daemon\n"
        "WorkingDirectory=%3\n").arg(dir, unitQuote(exe), unitQuote(dir));
    const QString store = qEnvironmentVariable("MORVANE_STORE");
    if (!store.isEmpty())
        unit += QStringLiteral("Environment=MORVANE_STORE=%1\n").arg(unitQuote(store));
    unit += QStringLiteral(
        "Restart=on-failure\n"
        "RestartSec=10\n"
        "KillSignal=SIGTERM\n"
        "TimeoutStopSec=120\n"
        "\n"
        "[Install]\n"
        "WantedBy=default.target\n");
    return unit;
}

// Runs due plans and works queued pages with up to --concurrency pages at once, until SIGINT or
// SIGTERM is polled and the daemon finishes. --systemd-unit only prints the unit text and exits.
int daemon(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    const QCommandLineOption concurrency(QStringLiteral("concurrency"), QStringLiteral("同时采集的页面数（默认 4）"),
                                         QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("守护进程的名称（默认 主机:进程号）"),
                                  QStringLiteral("NAME"));
    const QCommandLineOption lease(QStringLiteral("lease-s"),
                                   QStringLiteral("一次计划运行或一个页面归本守护进程所有的秒数（默认 60）"),
                                   QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption fallback(QStringLiteral("fallback"),
                                      QStringLiteral("规则的开始、结束字符串截取不到时，自动识别网页正文"));
    const QCommandLineOption unit(QStringLiteral("systemd-unit"),
                                  QStringLiteral("显示本程序目录的 systemd 服务单元后退出"));
    const QCommandLineOption images(QStringLiteral("images"),
                                    QStringLiteral("下载图片：把存入文章的图片保存到文章库"));
    parser.addOptions({concurrency, name, lease, fallback, images, unit});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, ChineseReason::unexpectedArgument(parser.positionalArguments().first()));
    const std::optional<int> n = boundedInt(parser.value(concurrency), 1, 256);
    if (!n)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--concurrency"), 1, 256));
    const std::optional<int> leaseSeconds = boundedInt(parser.value(lease), 1, 86400);
    if (!leaseSeconds)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--lease-s"), 1, 86400));
    // --systemd-unit is handled after the number checks, so a bad --concurrency or --lease-s is
    // refused even when only the unit would be printed.
    if (parser.isSet(unit)) {
        io.out << systemdUnit(ctx.programDir);
        return 0;
    }
    PlanDaemonOptions options;
    options.name = parser.value(name);
    options.concurrency = *n;
    options.leaseMs = *leaseSeconds * 1000;
    options.fallback = parser.isSet(fallback);
    options.images = parser.isSet(images);
    HttpClient http;
    // An empty --name is passed through as it is.
    PlanDaemon daemon(ctx.programDir, http, options);
    PlanLog log(ctx.programDir);
    QObject::connect(&daemon, &PlanDaemon::log, &daemon, [&](const QString &m) {
        io.out << escapeControls(log.write(m)) << '\n';
        io.flushOut();
    });
    QObject::connect(&daemon, &PlanDaemon::finished, &daemon, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    StopSignals signalsInstalled;
    QTimer signalCheck;
    QObject::connect(&signalCheck, &QTimer::timeout, &daemon, [&daemon] {
        if (planStopSignal)
            daemon.stop();
    });
    signalCheck.start(100);
    daemon.start();
    QCoreApplication::exec();
    // Once the daemon has finished, the command always exits with 0.
    return 0;
}

} // namespace

// The plan entry dispatches to its subcommands, and daemon has its own entry.
QList<CliCommand> planCommands()
{
    return {
        {QStringLiteral("plan"),
         QStringLiteral("add NAME RULE... (--every D | --at HH:MM,...) [采集选项] [--publish SITE] "
                        "[发布选项] | list | show NAME | run NAME | pause NAME | resume NAME | "
                        "remove NAME"),
         QStringLiteral("计划：按时重访规则，采集新文章并发布"), plan},
        {QStringLiteral("daemon"),
         QStringLiteral("[--concurrency N] [--name NAME] [--lease-s N] [--fallback] [--images] [--systemd-unit]"),
         QStringLiteral("运行到时的计划并采集队列中的页面，直到收到 SIGINT 或 SIGTERM；日志写到标准输出和 data/logs/"),
         daemon},
    };
}

} // namespace Cli
