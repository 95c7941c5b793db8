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
    QList<PublishSite> sites;
    QString error;
    QStringList skipped;
    if (!PublishSites::load(ctx.programDir, sites, &error, &skipped)) {
        code = failure(ctx.io, QStringLiteral("无法读取 publish.ini：") + error);
        return std::nullopt;
    }
    std::optional<PublishSite> site = PublishSites::find(sites, name);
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
    for (const QString &name : std::as_const(skipped))
        ctx.io.err << "skipped " << escapeControls(name) << ": " << PublishSites::skippedReason()
                   << '\n';
    // Never the secrets.
    for (const PublishSite &s : std::as_const(sites)) {
        ctx.io.out << escapeControls(s.name) << '\t' << PublishSites::kindText(s.kind) << '\t'
                   << escapeControls(s.address) << '\t' << escapeControls(s.user) << '\n';
        if (!ctx.io.flushOut())
            return 1;
    }
    return 0;
}

int publishTest(CliContext &ctx, const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SITE"), QStringLiteral("a section of publish.ini"));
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
    bool done = false;
    client->test([&](const SiteError &e) {
        result = e;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    if (!result.ok())
        return failure(ctx.io, result.message);
    ctx.io.out << "连接成功\n";
    return 0;
}

int publish(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SITE"), QStringLiteral("a section of publish.ini"));
    const QCommandLineOption ids(QStringLiteral("ids"), QStringLiteral("the articles with IDs A to B"),
                                 QStringLiteral("A-B"));
    const QCommandLineOption all(QStringLiteral("all-unpublished"),
                                 QStringLiteral("every article not yet published to the site"));
    const QCommandLineOption search(QStringLiteral("search"),
                                    QStringLiteral("only articles whose title holds TEXT"),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption status(QStringLiteral("status"),
                                    QStringLiteral("publish, draft or future"),
                                    QStringLiteral("STATUS"), QStringLiteral("publish"));
    const QCommandLineOption perDay(QStringLiteral("per-day"),
                                    QStringLiteral("scheduled posts per day (future)"),
                                    QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption hours(QStringLiteral("hours"),
                                   QStringLiteral("the hours the posts fall in (future)"),
                                   QStringLiteral("H1-H2"), QStringLiteral("8-22"));
    const QCommandLineOption start(QStringLiteral("start"),
                                   QStringLiteral("the first day, YYYY-MM-DD (future; today)"),
                                   QStringLiteral("DATE"));
    const QCommandLineOption category(QStringLiteral("category"),
                                      QStringLiteral("the category, created when missing"),
                                      QStringLiteral("NAME"));
    const QCommandLineOption tag(QStringLiteral("tag"),
                                 QStringLiteral("a tag, created when missing (repeatable)"),
                                 QStringLiteral("NAME"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("print the plan (ID, time, title); post nothing"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("the time limit of each request to the site, "
                                                    "in seconds (30)"),
                                     QStringLiteral("SECONDS"), QStringLiteral("30"));
    parser.addOptions({ids, all, search, status, perDay, hours, start, category, tag, dryRun,
                       timeout});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (parser.positionalArguments().size() != 1)
        return usageError(io, QStringLiteral("publish 需要一个网站名"));

    PublishPlan::Selection selection;
    if (parser.isSet(ids)) {
        selection.hasRange = true;
        if (!PublishPlan::parseRange(parser.value(ids), selection.first, selection.last))
            return usageError(io, QStringLiteral("--ids 需要 A-B，且 1 <= A <= B"));
    } else if (!parser.isSet(all) && !parser.isSet(search)) {
        return usageError(io, QStringLiteral("请选择文章：--ids A-B、--all-unpublished 或 --search 文字"));
    }
    selection.search = parser.value(search);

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
    if (postStatus == PostStatus::Future) {
        if (const QString why = PublishPlan::problem(schedule); !why.isEmpty())
            return usageError(io, why);
        // Slots already past are skipped: a past first day means the rest of today.
        if (schedule.start < QDate::currentDate())
            io.err << "morvane-cli: --start " << schedule.start.toString(Qt::ISODate)
                   << " 已经过去，从今天尚未过去的时段开始排期\n";
    } else {
        for (const QCommandLineOption *o : {&perDay, &hours, &start}) {
            if (parser.isSet(*o))
                io.err << "morvane-cli: --" << o->names().first()
                       << " 只对 --status future 起作用，本次不用\n";
        }
    }
    const int timeoutSecs = parser.value(timeout).toInt(&isNumber);
    if (!isNumber || timeoutSecs < 1 || timeoutSecs > 3600)
        return usageError(io, ChineseReason::numberRange(QStringLiteral("--timeout"), 1, 3600));

    int code = 0;
    const std::optional<PublishSite> site = loadSite(ctx, parser.positionalArguments().first(), code);
    if (!site)
        return code;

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
    PublishPlan::assignTimes(posts, postStatus, schedule, random, QDateTime::currentDateTime(),
                             taken);
    if (!taken.isEmpty())
        io.err << PublishPlan::takenNote(taken) << '\n';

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
    QObject::connect(&run, &PublishRun::finished, &loop, &QEventLoop::quit);
    run.start(posts, options);
    if (run.isRunning())
        loop.exec();
    const PublishSummary &summary = run.summary();
    if (!summary.fatal.isEmpty())
        io.err << "morvane-cli: " << escapeControls(summary.fatal) << '\n';
    io.err << "已发布 " << summary.posted << " / 共 " << summary.total << "，失败 "
           << summary.failed << '\n';
    if (writeFailed)
        return 1;
    return summary.failed > 0 || !summary.fatal.isEmpty() ? 1 : 0;
}

} // namespace

QList<CliCommand> publishCommands()
{
    return {
        {QStringLiteral("publish"),
         QStringLiteral("SITE [--ids A-B] [--all-unpublished] [--search TEXT] "
                        "[--status publish|draft|future] [--per-day N] [--hours H1-H2] "
                        "[--start DATE] [--category NAME] [--tag NAME]... [--timeout SECONDS] "
                        "[--dry-run]"),
         QStringLiteral("post stored articles not yet on SITE (a section of publish.ini): one line "
                        "per post, ID, tab, the post's address; reasons on standard error; exit 1 "
                        "when any post failed"),
         publish},
        {QStringLiteral("publish-sites"), QString(),
         QStringLiteral("list the sites of publish.ini: name, kind, address, user (never the "
                        "password)"),
         publishSites},
        {QStringLiteral("publish-test"), QStringLiteral("SITE"),
         QStringLiteral("check SITE's address, user and password and the right to publish"),
         publishTest},
    };
}

} // namespace Cli
