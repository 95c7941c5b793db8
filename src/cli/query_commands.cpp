// morvane-cli site, pr, alexa, whois, source, spider-log and traffic: the site query tools and the
// traffic monitor without windows, through the same queries and cutting rules as the windows.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/inet.h"
#include "common/services.h"
#include "queries/query_rules.h"
#include "queries/rank_queries.h"
#include "queries/site_query.h"
#include "traffic/traffic_monitor.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QStringDecoder>

#include <limits>

namespace Cli {

namespace {

// Runs the event loop until finish() is called; start may finish at once.
class Wait
{
public:
    // m_done is set before quit so a finish that happens during start, before run is reached,
    // still lets run return without entering the loop.
    void finish()
    {
        m_done = true;
        m_loop.quit();
    }
    void run()
    {
        // Without this check a finish that came before run would leave exec waiting for a quit
        // that has already happened.
        if (!m_done)
            m_loop.exec();
    }

private:
    QEventLoop m_loop;
    bool m_done = false;
};

// A figure inside a tab-separated line: runs of tabs and line breaks become one blank, other
// control characters are escaped; no figure is "-".
QString column(const std::optional<QString> &figure)
{
    // A missing figure prints "-" so every row keeps the same number of columns.
    if (!figure)
        return QStringLiteral("-");
    QString out;
    out.reserve(figure->size());
    // blank marks that the last character written was a substituted space, so a run collapses,
    // e.g. "1\t\t2\r\n3" becomes "1 2 3".
    bool blank = false;
    for (const QChar c : *figure) {
        if (c == u'\t' || c == u'\r' || c == u'\n') {
            if (!blank)
                out += u' ';
            blank = true;
            continue;
        }
        blank = false;
        out += c;
    }
    // Escaping comes after the collapsing, so only control characters other than tab, CR and LF
    // are escaped.
    return escapeControls(out);
}

QString serviceName(SiteQueryKind kind)
{
    // The returned names match the column headings that site prints, so an error line on standard
    // error points at its column.
    switch (kind) {
    case SiteQueryKind::Aizhan:
        return QStringLiteral("aizhan");
    case SiteQueryKind::Snapshot:
        return QStringLiteral("snapshot");
    case SiteQueryKind::BaiduIndex:
        return QStringLiteral("baidu");
    case SiteQueryKind::GoogleIndex:
        return QStringLiteral("google");
    case SiteQueryKind::YahooLinks:
        return QStringLiteral("yahoo");
    }
    // Reached only for a value outside the listed enumerators, giving an empty name.
    return QString();
}

// The domains of a file, one a line: UTF-8 when the bytes are, else the system's code page;
// blanks around a line and empty lines are dropped.
std::optional<QStringList> readDomains(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = ChineseReason::file(file);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The whole file is decoded as UTF-8 first; if any byte sequence is invalid, all of it is
    // decoded again in the system's code page rather than mixing the two.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = Codec::decodeAnsi(bytes);
    QStringList domains;
    // Splitting on LF alone is enough for CRLF files, because trimming removes the leftover CR
    // along with other surrounding blanks.
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            domains << line.toString();
    }
    return domains;
}

int site(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DOMAIN"), QStringLiteral("要查询的网站"),
                                 QStringLiteral("DOMAIN..."));
    const QCommandLineOption fileOption(QStringLiteral("file"),
                                        QStringLiteral("从 FILE 读取域名，每行一个"),
                                        QStringLiteral("FILE"));
    parser.addOption(fileOption);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    // Domains come either from the arguments or from the file, never both; giving both is a usage
    // error.
    QStringList domains = parser.positionalArguments();
    if (parser.isSet(fileOption)) {
        if (!domains.isEmpty())
            return usageError(io, QStringLiteral("site 只能给出域名或 --file，不能同时给出"));
        QString error;
        const std::optional<QStringList> read = readDomains(parser.value(fileOption), &error);
        if (!read)
            return usageError(io, QStringLiteral("无法读取 ") + parser.value(fileOption) +
                                      QStringLiteral("：") + error);
        domains = *read;
    }
    if (domains.isEmpty())
        return usageError(io, QStringLiteral("site 需要至少一个域名"));
    // An argument given as an empty string reaches here, since readDomains already drops empty
    // lines.
    for (const QString &d : std::as_const(domains)) {
        if (d.isEmpty())
            return usageError(io, QStringLiteral("域名不能为空"));
    }

    const ServiceHosts hosts(ctx.programDir);
    HttpClient http;
    SiteIndexQuery query(http, hosts);
    Wait wait;
    // Domains are queried one at a time, and next is the index of the domain whose results the
    // handler is receiving, so start must not be called again until a row is written.
    qsizetype next = 0;
    bool failed = false;
    bool outputFailed = false;
    io.out << "domain\taizhan\tsnapshot\tbaidu\tgoogle\tyahoo\n";
    QObject::connect(
        &query, &SiteIndexQuery::finished, &query, [&](const QList<SiteQueryResult> &results) {
            const QString &domain = domains.at(next);
            io.out << escapeControls(domain);
            for (const SiteQueryResult &r : results) {
                io.out << '\t' << column(r.figure);
                // A service that did not answer still fills its column with whatever figure it has
                // (often "-"), and its error goes to standard error; the other domains are still
                // queried and the exit code becomes 1.
                if (!r.answered) {
                    failed = true;
                    io.err << "morvane-cli: " << escapeControls(domain) << ": "
                           << serviceName(r.kind) << ": " << escapeControls(r.error) << '\n';
                }
            }
            io.out << '\n';
            // A failed write ends all querying at once, leaving the remaining domains unqueried.
            if (!io.flushOut()) {
                outputFailed = true;
                wait.finish();
                return;
            }
            // With three domains, the third row brings next to 3, equal to the size, so the wait
            // ends; otherwise the next domain is started from inside the handler.
            if (++next == domains.size())
                wait.finish();
            else
                query.start(domains.at(next));
        });
    query.start(domains.first());
    wait.run();
    io.err.flush();
    return failed || outputFailed ? 1 : 0;
}

// The one domain argument of pr, alexa and whois.
std::optional<QString> oneDomain(CliContext &ctx, QCommandLineParser &parser,
                                 const QStringList &args, int *code)
{
    // The positional argument is added to the caller's parser before parsing, so its help text
    // shows in the caller's usage.
    parser.addPositionalArgument(QStringLiteral("DOMAIN"), QStringLiteral("要查询的网站"));
    if (const auto c = parseArguments(parser, ctx, args)) {
        *code = *c;
        return std::nullopt;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        *code = usageError(ctx.io, ctx.command.name + QStringLiteral(" 需要一个域名"));
        return std::nullopt;
    }
    return positional.first();
}

int pr(CliContext &ctx, const QStringList &args)
{
    QCommandLineParser parser;
    int code = 0;
    const std::optional<QString> domain = oneDomain(ctx, parser, args, &code);
    if (!domain)
        return code;
    // The domain is checked before any host file or HTTP client is set up.
    if (!QueryRules::isPageRankDomain(*domain))
        return usageError(ctx.io, QStringLiteral("请输入正确域名"));
    const ServiceHosts hosts(ctx.programDir);
    HttpClient http;
    Inet inet(http);
    PageRankQuery query(inet, hosts);
    Wait wait;
    QObject::connect(&query, &PageRankQuery::finished, &query,
                     [&](bool answered, const QString &figure, const QString &error) {
                         if (answered)
                             ctx.io.out << escapeControls(figure) << '\n';
                         else
                             code = failure(ctx.io, QStringLiteral("查询失败：") + error);
                         wait.finish();
                     });
    // A start that returns false means nothing was sent and the finished signal will not come, so
    // the error is taken from inet and the wait is skipped.
    if (!query.start(*domain))
        return failure(ctx.io, QStringLiteral("查询失败：") + inet.errorText());
    wait.run();
    return code;
}

int alexa(CliContext &ctx, const QStringList &args)
{
    QCommandLineParser parser;
    int code = 0;
    const std::optional<QString> domain = oneDomain(ctx, parser, args, &code);
    if (!domain)
        return code;
    const ServiceHosts hosts(ctx.programDir);
    HttpClient http;
    Inet inet(http);
    AlexaQuery query(inet, hosts);
    Wait wait;
    // Exactly one of the three signals is expected to end the wait; only rank leaves the code at
    // 0.
    QObject::connect(&query, &AlexaQuery::rank, &query, [&](const QString &text) {
        ctx.io.out << escapeControls(text) << '\n';
        wait.finish();
    });
    QObject::connect(&query, &AlexaQuery::noRank, &query, [&] {
        code = failure(ctx.io, AlexaQuery::noRankText());
        wait.finish();
    });
    QObject::connect(&query, &AlexaQuery::transferFailed, &query, [&](const QString &reason) {
        code = failure(ctx.io, escapeControls(AlexaQuery::failedText(reason)));
        wait.finish();
    });
    if (!query.start(*domain))
        return failure(ctx.io, escapeControls(AlexaQuery::failedText(inet.errorText())));
    wait.run();
    return code;
}

int whois(CliContext &ctx, const QStringList &args)
{
    QCommandLineParser parser;
    int code = 0;
    std::optional<QString> domain = oneDomain(ctx, parser, args, &code);
    if (!domain)
        return code;
    // The argument may be an empty string, which parses as one positional argument.
    if (domain->isEmpty())
        return usageError(ctx.io, QStringLiteral("请输入您的网址"));
    const ServiceHosts hosts(ctx.programDir);
    HttpClient http;
    Wait wait;
    FetchedPage page;
    QObject context;
    // The domain is stripped of its prefix by QueryRules before the whois query address is built.
    FetchPage(http, QueryUrls::whois(hosts, QueryRules::stripWhoisPrefix(*domain)), &context,
              [&](const FetchedPage &p) {
                  page = p;
                  wait.finish();
              });
    wait.run();
    if (!page.answered)
        return failure(ctx.io, QStringLiteral("查询失败：") + escapeControls(page.error));
    // The record is cut from the fetched page with an end marker derived from the whois service's
    // base host; an empty cut means the page held no record.
    const QString record = QueryRules::whoisRecord(
        page.text,
        QueryRules::whoisEndMarker(hosts.base(QString::fromLatin1(ServiceHosts::WhoisName))));
    if (record.isEmpty())
        return failure(ctx.io, QStringLiteral("没有找到该域名的Whois信息"));
    // Line endings are converted to LF and a final newline is added only when the record lacks
    // one.
    const QString text = Codec::toLf(record);
    ctx.io.out << text;
    if (!text.endsWith(u'\n'))
        ctx.io.out << '\n';
    return 0;
}

// source and spider-log: the fetched text, unchanged.
int fetchText(CliContext &ctx, const QStringList &args, bool spider)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(spider ? QStringLiteral("SITE_URL") : QStringLiteral("URL"),
                                 spider ? QStringLiteral("网站地址，以 \"/\" 结尾")
                                        : QStringLiteral("网页地址"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(ctx.io, ctx.command.name + QStringLiteral(" 需要一个网址"));
    // For spider-log the argument is the site address and the log address is built from it; source
    // fetches the argument as given.
    const QString url = spider ? QueryUrls::spiderLog(positional.first()) : positional.first();
    HttpClient http;
    Wait wait;
    FetchedPage page;
    QObject context;
    FetchPage(http, url, &context, [&](const FetchedPage &p) {
        page = p;
        wait.finish();
    });
    wait.run();
    // The spider log names the address it fetched: the file name is pasted onto the site's.
    if (spider) {
        // The built address is shown on standard error before the outcome, so the user sees which
        // address was tried even when it fails.
        ctx.io.err << "获取：" << escapeControls(url) << '\n';
        ctx.io.err.flush();
    }
    // The spider log's error page is not the log.
    if (spider && page.status >= 400)
        return failure(ctx.io, QStringLiteral("获取失败！（HTTP %1）").arg(page.status));
    // An empty body fails; the transfer error is added in brackets only when no HTTP status came
    // back and an error text exists.
    if (page.text.isEmpty())
        return failure(ctx.io, page.status > 0 || page.error.isEmpty()
                                   ? QStringLiteral("获取失败！")
                                   : QStringLiteral("获取失败！（") + escapeControls(page.error)
                                         + QStringLiteral("）"));
    // The text is written unchanged, with no newline added at the end.
    ctx.io.out << page.text;
    return 0;
}

int traffic(CliContext &ctx, const QStringList &args)
{
    QCommandLineParser parser;
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(ctx.io, QStringLiteral("traffic 不接受参数"));
    // Without a configured ID the command stops before any request is made.
    const TrafficSettings settings = TrafficSettings::read(ctx.programDir);
    if (!settings.configured)
        return usageError(ctx.io, Traffic::notConfiguredText());
    const ServiceHosts hosts(ctx.programDir);
    HttpClient http;
    Inet inet(http);
    Wait wait;
    int code = 0;
    // Only the error and response-completed states end the wait; every other state returns early
    // and leaves the loop running.
    QObject::connect(&inet, &Inet::StateChanged, &inet, [&](int state) {
        if (state == Inet::StateError) {
            code = failure(ctx.io, QStringLiteral("刷新失败：") + escapeControls(inet.errorText()));
        } else if (state == Inet::StateResponseCompleted) {
            const QueryRules::TrafficFigures f = QueryRules::trafficFigures(
                Codec::decodeAnsi(inet.GetChunkBytes(std::numeric_limits<int>::max())));
            ctx.io.out << "今日IP：" << column(f.ip) << '\n'
                       << "今日PV：" << column(f.pv) << '\n'
                       << "今日UV：" << column(f.uv) << '\n';
            // A reply without any figure is the service's refusal (a wrong ID or password).
            if (!f.any())
                code = failure(ctx.io, QStringLiteral("未能读取今日流量，请检查统计ID和查看密码"));
        } else {
            return;
        }
        wait.finish();
    });
    // A request that cannot be started fails at once, so the wait is never entered.
    if (!inet.Execute(Traffic::requestUrl(hosts), QStringLiteral("post"),
                      Traffic::requestBody(settings.id, settings.pass),
                      FormPostHeaders(Traffic::referer(hosts, settings.id))))
        return failure(ctx.io, inet.errorText());
    wait.run();
    return code;
}

} // namespace

// source and spider-log share fetchText through small lambdas that differ only in the spider flag.
QList<CliCommand> queryCommands()
{
    return {
        {QStringLiteral("site"), QStringLiteral("DOMAIN... | --file FILE"),
         QStringLiteral("每个网站的五项收录数据，每个网站一行，以制表符分隔"),
         site},
        {QStringLiteral("pr"), QStringLiteral("DOMAIN"), QStringLiteral("网站的 PR 值"), pr},
        {QStringLiteral("alexa"), QStringLiteral("DOMAIN"), QStringLiteral("网站的 Alexa 排名"),
         alexa},
        {QStringLiteral("whois"), QStringLiteral("DOMAIN"),
         QStringLiteral("域名的 Whois 信息"), whois},
        {QStringLiteral("source"), QStringLiteral("URL"),
         QStringLiteral("网页源代码，原样输出"),
         [](CliContext &ctx, const QStringList &args) { return fetchText(ctx, args, false); }},
        {QStringLiteral("spider-log"), QStringLiteral("SITE_URL"),
         QStringLiteral("网站的蜘蛛日志（SITE_URL 后接 morvspider.txt），原样输出"),
         [](CliContext &ctx, const QStringList &args) { return fetchText(ctx, args, true); }},
        {QStringLiteral("traffic"), QString(),
         QStringLiteral("流量统计中设置的网站今日的 IP、PV 和 UV"),
         traffic},
    };
}

} // namespace Cli
