// morvane-cli publish, publish-sites and publish-test: posting stored articles to the user's sites
// (publish.ini) without windows, through the same plan, run and ledger as relaypub's window.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "common/http.h"
#include "common/random.h"
#include "publishing/publish_ledger.h"
#include "publishing/publish_plan.h"
#include "publishing/publish_run.h"
#include "publishing/publish_sites.h"
#include "articles/article_store.h"

#include <QCommandLineParser>
#include <QEventLoop>

namespace Cli {

namespace {

// The site named on the command line, or nothing with the reason said.
std::optional<PublishSite> loadSite(CliContext &ctx, const QString &name, int &code)
{
    // PublishSites::load fills both the usable sites and the names of sections it set aside, so
    // the lookup below can tell a section that exists but cannot be used from one that is absent.
    QList<PublishSite> sites;
    QString error;
    QStringList skipped;
    if (!PublishSites::load(ctx.programDir, sites, &error, &skipped)) {
        code = failure(ctx.io, QStringLiteral("无法读取 publish.ini：") + error);
        return std::nullopt;
    }
    // Only an empty result is checked against the skipped names; a found site goes on to the
    // loadProblem check instead.
    std::optional<PublishSite> site = PublishSites::find(sites, name);
    // A set-aside section is reported with the shared skipped reason rather than as a missing
    // name, and the name is escaped because it comes straight from the command line.
    if (!site && skipped.contains(name)) {
        code = usageError(ctx.io, QStringLiteral("publish.ini 中的网站“") + escapeControls(name)
                                      + QStringLiteral("”无法使用：")
                                      + PublishSites::skippedReason());
    } else if (!site) {
        code = usageError(ctx.io, QStringLiteral("publish.ini 中没有网站“") + escapeControls(name)
                                      + QStringLiteral("”"));
    } else if (const QString why = PublishSites::loadProblem(*site); !why.isEmpty()) {
        code = usageError(ctx.io, why);
        return std::nullopt;
    }
    // On the two not-found branches site is already empty, so this returns nothing with code set;
    // on success code is left as the caller gave it.
    return site;
}

int publishSites(CliContext &ctx, const QStringList &args)
{
    QCommandLineParser parser;
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(ctx.io, QStringLiteral("publish-sites 不需要参数"));
    QList<PublishSite> sites;
    QString error;
    QStringList skipped;
    if (!PublishSites::load(ctx.programDir, sites, &error, &skipped))
        return failure(ctx.io, QStringLiteral("无法读取 publish.ini：") + error);
    // Set-aside sections go to standard error with their reason, and the listing of usable sites
    // still follows with exit code 0.
    for (const QString &name : std::as_const(skipped))
        ctx.io.err << "skipped " << escapeControls(name) << ": " << PublishSites::skippedReason()
                   << '\n';
    // Never the secrets.
    for (const PublishSite &s : std::as_const(sites)) {
        // One tab-separated line per site (name, kind text, address, user); each field is escaped
        // so a tab or line break inside a value cannot shift the columns.
        ctx.io.out << escapeControls(s.name) << '\t' << PublishSites::kindText(s.kind) << '\t'
                   << escapeControls(s.address) << '\t' << escapeControls(s.user) << '\n';
        // Each line is flushed as it is written; a failed flush stops the listing at once with
        // exit code 1.
        if (!ctx.io.flushOut())
            return 1;
    }
    return 0;
}

int publishTest(CliContext &ctx, const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SITE"), QStringLiteral("publish.ini 中的一节（网站名）"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (parser.positionalArguments().size() != 1)
        return usageError(ctx.io, QStringLiteral("publish-test 需要一个网站名"));
    int code = 0;
    const std::optional<PublishSite> site = loadSite(ctx, parser.positionalArguments().first(), code);
    if (!site)
        return code;
    HttpClient http;
    std::unique_ptr<SiteClient> client(SiteClient::create(http, *site, nullptr));
    QEventLoop loop;
    SiteError result;
    // The test may report before client->test returns; done records that, so loop.exec is skipped
    // when quit has already been called and nothing would ever end the loop.
    bool done = false;
    client->test([&](const SiteError &e) {
        result = e;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    // Only the SiteError from the callback decides the outcome; its message becomes the failure
    // text.
    if (!result.ok())
        return failure(ctx.io, result.message);
    ctx.io.out << "连接成功\n";
    return 0;
}

int publish(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SITE"), QStringLiteral("publish.ini 中的一节（网站名）"));
    const QCommandLineOption ids(QStringLiteral("ids"), QStringLiteral("ID 从 A 到 B 的文章"),
                                 QStringLiteral("A-B"));
    const QCommandLineOption all(QStringLiteral("all-unpublished"),
                                 QStringLiteral("所有尚未发布到该网站的文章"));
    const QCommandLineOption search(QStringLiteral("search"),
                                    QStringLiteral("只发布标题包含 TEXT 的文章"),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption status(QStringLiteral("status"),
                                    QStringLiteral("publish（立即发布）、draft（草稿）或 future（定时发布）"),
                                    QStringLiteral("STATUS"), QStringLiteral("publish"));
    const QCommandLineOption perDay(QStringLiteral("per-day"),
                                    QStringLiteral("每天定时发布的篇数（future）"),
                                    QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption hours(QStringLiteral("hours"),
                                   QStringLiteral("发布时间所在的时段（future）"),
                                   QStringLiteral("H1-H2"), QStringLiteral("8-22"));
    const QCommandLineOption start(QStringLiteral("start"),
                                   QStringLiteral("第一天，YYYY-MM-DD（future；默认今天）"),
                                   QStringLiteral("DATE"));
    const QCommandLineOption category(QStringLiteral("category"),
                                      QStringLiteral("分类，不存在时自动创建"),
                                      QStringLiteral("NAME"));
    const QCommandLineOption tag(QStringLiteral("tag"),
                                 QStringLiteral("标签，不存在时自动创建（可重复给出）"),
                                 QStringLiteral("NAME"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("显示发布安排（ID、时间、标题）；不发布"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("对网站的每个请求的时限，单位秒（30）"),
                                     QStringLiteral("SECONDS"), QStringLiteral("30"));
    parser.addOptions({ids, all, search, status, perDay, hours, start, category, tag, dryRun,
                       timeout});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (parser.positionalArguments().size() != 1)
        return usageError(io, QStringLiteral("publish 需要一个网站名"));

    // With --ids the range alone bounds the choice, e.g. --ids 3-7 gives first 3 and last 7;
    // without it, --all-unpublished or --search must be given, and the search text is applied in
    // either case (empty when unset).
    PublishPlan::Selection selection;
    if (parser.isSet(ids)) {
        selection.hasRange = true;
        if (!PublishPlan::parseRange(parser.value(ids), selection.first, selection.last))
            return usageError(io, QStringLiteral("--ids 需要 A-B，且 1 <= A <= B"));
    } else if (!parser.isSet(all) && !parser.isSet(search)) {
        return usageError(io, QStringLiteral("请选择文章：--ids A-B、--all-unpublished 或 --search 文字"));
    }
    selection.search = parser.value(search);

    // The default "publish" is checked against the same three words as any value given, so an
    // unknown status is a usage error before the site is opened.
    PostStatus postStatus = PostStatus::Publish;
    const QString statusText = parser.value(status);
    if (statusText == u"draft")
        postStatus = PostStatus::Draft;
    else if (statusText == u"future")
        postStatus = PostStatus::Future;
    else if (statusText != u"publish")
        return usageError(io, QStringLiteral("--status 只能是 publish、draft 或 future"));

    Schedule schedule;
    bool isNumber = false;
    // The per-day, hours and start values are parsed and checked even when the status is not
    // future, so a malformed value fails here regardless; defaults are 5, 8-22 and today.
    schedule.perDay = parser.value(perDay).toInt(&isNumber);
    if (!isNumber)
        return usageError(io, QStringLiteral("--per-day 需要一个整数"));
    if (!PublishPlan::parseHours(parser.value(hours), schedule.fromHour, schedule.toHour))
        return usageError(io, QStringLiteral("--hours 需要 H1-H2，且 0 <= H1 < H2 <= 24"));
    schedule.start = parser.isSet(start)
                         ? QDate::fromString(parser.value(start), Qt::ISODate)
                         : QDate::currentDate();
    if (!schedule.start.isValid())
        return usageError(io, QStringLiteral("--start 需要日期 YYYY-MM-DD"));
    // Only future posts get the schedule checked as a whole, and a start date before today gets a
    // warning rather than an error.
    if (postStatus == PostStatus::Future) {
        if (const QString why = PublishPlan::problem(schedule); !why.isEmpty())
            return usageError(io, why);
        // Slots already past are skipped: a past first day means the rest of today.
        if (schedule.start < QDate::currentDate())
            io.err << "morvane-cli: --start " << schedule.start.toString(Qt::ISODate)
                   << " 已经过去，从今天尚未过去的时段开始排期\n";
    } else {
        // For publish or draft, each of the three schedule options the user set explicitly gets a
        // note that it is ignored; unset defaults stay silent.
        for (const QCommandLineOption *o : {&perDay, &hours, &start}) {
            if (parser.isSet(*o))
                io.err << "morvane-cli: --" << o->names().first()
                       << " 只对 --status future 起作用，本次不用\n";
        }
    }
    // The request timeout must be a whole number from 1 to 3600 seconds; the default 30 becomes
    // 30000 ms when handed to the run.
    const int timeoutSecs = parser.value(timeout).toInt(&isNumber);
    if (!isNumber || timeoutSecs < 1 || timeoutSecs > 3600)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--timeout"), 1, 3600));

    int code = 0;
    const std::optional<PublishSite> site = loadSite(ctx, parser.positionalArguments().first(), code);
    if (!site)
        return code;

    // The braces end the article store and ledger before times are assigned and the run starts;
    // taken is only filled for future posts, from the times the ledger already holds for this
    // site.
    QList<PlannedPost> posts;
    QString error;
    QList<QDateTime> taken;
    {
        ArticleStore store(ctx.programDir);
        PublishLedger ledger(ctx.programDir);
        if (!PublishPlan::select(store, ledger, site->name, selection, posts, &error))
            return failure(io, error);
        if (postStatus == PostStatus::Future
            && !PublishPlan::scheduledOnSite(ledger, site->name, taken, &error))
            return failure(io, error);
    }
    SeededRandom random;
    // Times are assigned from the current moment, with the times already taken on the site passed
    // in alongside the schedule and the random source.
    PublishPlan::assignTimes(posts, postStatus, schedule, random, QDateTime::currentDateTime(),
                             taken);
    // The note about times already taken on the site is printed only when the ledger held any.
    if (!taken.isEmpty())
        io.err << PublishPlan::takenNote(taken) << '\n';

    // A dry run prints the plan (ID, time or "-" when the post has no valid time, escaped title)
    // and returns before any HTTP client or run is created.
    if (parser.isSet(dryRun)) {
        for (const PlannedPost &p : std::as_const(posts)) {
            io.out << p.articleId << '\t'
                   << (p.time.isValid() ? p.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                        : QStringLiteral("-"))
                   << '\t' << escapeControls(p.title) << '\n';
            if (!io.flushOut())
                return 1;
        }
        return 0;
    }

    PublishOptions options;
    options.status = postStatus;
    options.category = parser.value(category);
    options.tags = parser.values(tag);

    HttpClient http;
    PublishRun run(http, ctx.programDir, *site);
    run.setRequestTimeoutMs(timeoutSecs * 1000);
    QEventLoop loop;
    bool writeFailed = false;
    // Each published article prints its ID and URL at once; a failed write is remembered but does
    // not stop the run, so the remaining articles are still sent.
    QObject::connect(&run, &PublishRun::posted, &run, [&](qint64 id, const QString &url) {
        io.out << id << '\t' << escapeControls(url) << '\n';
        if (!io.flushOut())
            writeFailed = true;
    });
    QObject::connect(&run, &PublishRun::postFailed, &run, [&](qint64 id, const QString &why) {
        io.err << id << ": " << escapeControls(why) << '\n';
        io.err.flush();
    });
    QObject::connect(&run, &PublishRun::message, &run, [&](const QString &text) {
        io.err << escapeControls(text) << '\n';
        io.err.flush();
    });
    // Only finished quits the loop; the failure and message signals write to standard error and
    // leave the run going.
    QObject::connect(&run, &PublishRun::finished, &loop, &QEventLoop::quit);
    run.start(posts, options);
    // start may finish before returning, in which case finished has already fired and exec would
    // never be quit, so the loop runs only while the run reports itself running.
    if (run.isRunning())
        loop.exec();
    const PublishSummary &summary = run.summary();
    // The summary is printed in every case, after any fatal reason.
    if (!summary.fatal.isEmpty())
        io.err << "morvane-cli: " << escapeControls(summary.fatal) << '\n';
    io.err << "已发布 " << summary.posted << " / 共 " << summary.total << "，失败 "
           << summary.failed << '\n';
    // A failed write to standard output decides the exit code first; otherwise any failed article
    // or a fatal stop gives 1.
    if (writeFailed)
        return 1;
    return summary.failed > 0 || !summary.fatal.isEmpty() ? 1 : 0;
}

} // namespace

// Each entry is a command name, its usage text, its description and the function that runs it.
QList<CliCommand> publishCommands()
{
    return {
        {QStringLiteral("publish"),
         QStringLiteral("SITE [--ids A-B] [--all-unpublished] [--search TEXT] "
                        "[--status publish|draft|future] [--per-day N] [--hours H1-H2] "
                        "[--start DATE] [--category NAME] [--tag NAME]... [--timeout SECONDS] "
                        "[--dry-run]"),
         QStringLiteral("把尚未发布到 SITE（publish.ini 中的一节）的文章发布上去：每篇一行，ID、制表符、文章地址；失败原因写到标准错误；有任何一篇失败时退出码为 1"),
         publish},
        {QStringLiteral("publish-sites"), QString(),
         QStringLiteral("列出 publish.ini 中的网站：名称、类型、地址、用户名（不显示密码）"),
         publishSites},
        {QStringLiteral("publish-test"), QStringLiteral("SITE"),
         QStringLiteral("检查 SITE 的地址、用户名、密码和发布权限"),
         publishTest},
    };
}

} // namespace Cli
