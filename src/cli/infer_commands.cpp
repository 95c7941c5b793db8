// morvane-cli infer-rule: a rule's markers found from sample pages of the site and written out as
// a complete rule file.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "collector/collection_rule.h"
#include "rule_assistant/marker_inference.h"
#include "rule_assistant/sample_fetcher.h"
#include "common/http.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace Cli {

namespace {

// The interval written into an inferred rule, in seconds.
const char defaultInterval[] = "3";

// The rule file's bytes exactly as the rule page saves them: written by the same writer into a
// temporary folder and read back.
std::optional<QByteArray> ruleFileBytes(const CollectionRule &rule, QString *error)
{
    // QTemporaryDir removes the folder and the rule file inside it when dir goes out of scope, so
    // the file has to be read back before this function returns.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = ChineseReason::text(dir.errorString());
        return std::nullopt;
    }
    // The file name inside the temporary folder is fixed, because only the bytes leave this
    // function and the rule's own name has no part in it.
    const QString file = dir.filePath(QStringLiteral("rule.Rule"));
    if (!Rules::write(file, rule)) {
        *error = QStringLiteral("无法写入 ") + file;
        // Each failure writes its reason into *error and returns nothing, so the caller must pass
        // a valid pointer and reads it only when no bytes come back.
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = ChineseReason::file(f);
        return std::nullopt;
    }
    return f.readAll();
}

// Checks the address pattern and the page range, fetches sample pages spread evenly over the
// range, and infers the title and content markers from them. It then writes the complete rule file
// to standard output. The description of each sample and all messages go to standard error, so
// standard output carries only the rule file.
int inferRule(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PATTERN"),
                                 QStringLiteral("页面地址，用 {N} 代替页码"));
    parser.addPositionalArgument(QStringLiteral("FIRST"), QStringLiteral("起始页码"));
    parser.addPositionalArgument(QStringLiteral("LAST"), QStringLiteral("结束页码"));
    const QCommandLineOption samplesOption(
        QStringLiteral("samples"),
        QStringLiteral("用来识别的样本页数，在页码范围内均匀选取（至少 2，默认 3）"),
        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption nameOption(
        QStringLiteral("name"), QStringLiteral("规则名，用于保存为 Rule/NAME.Rule"),
        QStringLiteral("NAME"));
    parser.addOptions({samplesOption, nameOption});
    // When parseArguments returns a code, the command ends with it; an empty result means the
    // arguments parsed and the command goes on.
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;

    const QStringList positional = parser.positionalArguments();
    // Exactly three positional arguments: too few names all three, and too many names the first
    // extra one.
    if (positional.size() < 3)
        return usageError(io, QStringLiteral("infer-rule 需要 PATTERN FIRST LAST 三个参数"));
    if (positional.size() > 3)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(3)));
    bool ok = false;
    // The default "3" is applied when --samples is not given; text such as "3x" fails toInt, and
    // anything below 2 is refused before spread is called.
    const int samples = parser.value(samplesOption).toInt(&ok);
    if (!ok || samples < 2)
        return usageError(io, QStringLiteral("--samples 需要 2 或更大的整数"));
    const QString name = parser.value(nameOption);
    // The name is checked only when --name is given; otherwise it stays empty, the rule carries no
    // name, and the save hint at the end is skipped.
    if (parser.isSet(nameOption) && (name.isEmpty() || !Rules::isSafeRuleName(name)))
        return usageError(io, QStringLiteral("--name 不能含有 \\ / : * ? \" < > | 或控制字符，"
                                             "也不能为空、. 或 .."));

    CollectionRule rule;
    rule.RuleName = name;
    rule.UrlPattern = positional.at(0);
    rule.NumStart = positional.at(1);
    rule.NumEnd = positional.at(2);
    rule.Interval = QString::fromLatin1(defaultInterval);
    // The markers come later; the address pattern and the range are checked as saving does.
    CollectionRule check = rule;
    check.TitleEnd = QStringLiteral("-");
    if (Rules::checkForSave(check) != Rules::SaveCheck::Ok)
        return usageError(io, QStringLiteral("网址需要含有 {N}，页码范围需要至少两页，"
                                             "且开始数字不能为 0"));
    // count is read after pageList has returned nothing, so pageList must fill it even on that
    // path for the message to give the real page total.
    qint64 count = 0;
    const std::optional<QStringList> pages =
        Rules::pageList(rule.UrlPattern, rule.NumStart, rule.NumEnd, &count);
    if (!pages)
        return usageError(io, QStringLiteral("页码范围共 ") + QString::number(count) +
                                  QStringLiteral(" 页，最多允许 32767 页"));
    if (pages->size() < 2)
        return usageError(io, QStringLiteral("页码范围不足两页"));
    QStringList urls;
    // urls keeps the order of the indices that spread returns, and the loop after inference pairs
    // urls.at(i) with markers.samples.at(i), so the samples must come back in this same order.
    for (const int i : MarkerInference::spread(int(pages->size()), samples))
        urls << pages->at(i);

    // fetch works asynchronously. The callback stores the result and ends the event loop, and
    // exec() blocks until then, so fetched is only read after exec() returns.
    HttpClient http;
    SampleFetcher fetcher(http);
    SampleFetcher::Result fetched;
    fetcher.fetch(urls, [&fetched](const SampleFetcher::Result &r) {
        fetched = r;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    // One failed sample fails the whole run. Each failed URL is listed with the reason at the same
    // index; value(i) gives an empty reason when failureReasons is shorter.
    if (!fetched.failedUrls.isEmpty()) {
        for (qsizetype i = 0; i < fetched.failedUrls.size(); ++i)
            io.err << "morvane-cli: 无法获取 " << escapeControls(fetched.failedUrls.at(i))
                   << "（" << escapeControls(fetched.failureReasons.value(i)) << "）\n";
        return failure(io, QStringLiteral("每个样本页面都必须获取成功"));
    }

    const InferredMarkers markers = MarkerInference::infer(fetched.pages);
    // The lines describing each sample are printed before the verdict, so a run that fails still
    // shows what each page gave.
    for (int i = 0; i < markers.samples.size(); ++i)
        io.err << escapeControls(MarkerInference::describe(markers.samples.at(i), i)) << "  "
               << escapeControls(urls.at(i)) << '\n';
    // The markers must hold on every sample; if they don't, the reason is reported and nothing is
    // written to standard output.
    if (!markers.holdsEverywhere())
        return failure(io, markers.reason);

    rule.TitleStart = markers.titleStart;
    rule.TitleEnd = markers.titleEnd;
    rule.ContentStart = markers.contentStart;
    rule.ContentEnd = markers.contentEnd;
    QString error;
    const std::optional<QByteArray> bytes = ruleFileBytes(rule, &error);
    if (!bytes)
        return failure(io, QStringLiteral("无法生成规则文件：") + error);
    // Anything still buffered in the text stream is flushed first. The rule bytes then go straight
    // to the device, so they keep the file's own encoding and are not encoded again by the stream.
    io.out.flush();
    QIODevice *out = io.out.device();
    // A short write counts as a failure just like an error does.
    if (out->write(*bytes) != bytes->size())
        return failure(io,
                       QStringLiteral("无法写入标准输出：")
                           + ChineseReason::text(out->errorString()));
    if (!name.isEmpty())
        io.err << "morvane-cli: 请保存为 "
               << escapeControls(QDir::toNativeSeparators(Rules::filePath(ctx.programDir, name)))
               << '\n';
    return 0;
}

} // namespace

// Each entry holds the command name, its usage text, its description and the handler that runs it.
QList<CliCommand> inferCommands()
{
    return {
        {QStringLiteral("infer-rule"),
         QStringLiteral("PATTERN FIRST LAST [--samples N] [--name NAME]"),
         QStringLiteral("从样本页面自动识别规则的开始、结束字符串，输出规则文件（GB18030）"),
         inferRule},
    };
}

} // namespace Cli
