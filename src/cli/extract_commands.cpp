// morvane-cli extract: the main text of a page found without a rule.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "extraction/article_extractor.h"
#include "common/codec.h"
#include "common/http.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

namespace Cli {

namespace {

bool isWebAddress(const QString &arg)
{
    return arg.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           arg.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

int extract(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE|URL"),
                                 QStringLiteral("保存的网页文件，或网页的 http(s) 地址"));
    const QCommandLineOption htmlOption(QStringLiteral("html"),
                                        QStringLiteral("以干净的 HTML 输出正文"));
    const QCommandLineOption baseOption(
        QStringLiteral("base"),
        QStringLiteral("保存的网页原来的地址（用于其中的链接和图片）"),
        QStringLiteral("URL"));
    parser.addOptions({htmlOption, baseOption});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(io, QStringLiteral("extract 需要一个文件或网址"));
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    const QString source = positional.first();
    QUrl base;
    if (parser.isSet(baseOption)) {
        base = QUrl(parser.value(baseOption), QUrl::StrictMode);
        if (!base.isValid() || base.isRelative())
            return usageError(io, QStringLiteral("--base 需要一个完整的网址"));
    }

    QByteArray bytes;
    QByteArray contentType;
    if (isWebAddress(source)) {
        HttpClient http;
        HttpResult fetched;
        HttpHandler *handler = http.start(HttpRequest(source));
        QObject::connect(handler, &HttpHandler::finished, handler, [&fetched](const HttpResult &r) {
            fetched = r;
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        if (!fetched.ok)
            return failure(io, QStringLiteral("无法获取 ") + escapeControls(source) +
                                   QStringLiteral("：") + fetched.errorText);
        if (fetched.status >= 400)
            return failure(io, QStringLiteral("无法获取 ") + escapeControls(source) +
                                   QStringLiteral("：") + ChineseReason::httpStatus(fetched.status));
        bytes = fetched.data;
        contentType = fetched.contentType;
        if (base.isEmpty())
            base = fetched.url.isEmpty() ? QUrl(source) : fetched.url;
    } else {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return usageError(io, QStringLiteral("无法读取 ") + escapeControls(source) +
                                      QStringLiteral("：") + ChineseReason::file(file));
        // A file larger than any page is refused by the extractor; reading stops just past it.
        bytes = file.read(ArticleExtractor::MaxPageBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return usageError(io, QStringLiteral("无法读取 ") + escapeControls(source) +
                                      QStringLiteral("：") + ChineseReason::file(file));
    }

    const ExtractedArticle article = ArticleExtractor::extractBytes(bytes, base, contentType);
    if (!article.found)
        return failure(io, article.reason);
    io.out << escapeControls(article.title) << '\n'
           << Codec::toLf(parser.isSet(htmlOption) ? article.html : article.text) << '\n';
    if (!io.flushOut())
        return failure(io, QStringLiteral("无法写入标准输出"));
    return 0;
}

} // namespace

QList<CliCommand> extractCommands()
{
    return {
        {QStringLiteral("extract"), QStringLiteral("FILE|URL [--html] [--base URL]"),
         QStringLiteral("不用规则，自动识别并显示网页的标题和正文"), extract},
    };
}

} // namespace Cli
