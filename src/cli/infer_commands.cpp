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
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = ChineseReason::text(dir.errorString());
        return std::nullopt;
    }
    const QString file = dir.filePath(QStringLiteral("rule.Rule"));
    if (!Rules::write(file, rule)) {
        *error = QStringLiteral("cannot write ") + file;
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = ChineseReason::file(f);
        return std::nullopt;
    }
    return f.readAll();
}

int inferRule(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PATTERN"),
                                 QStringLiteral("page address with {N} for the page number"));
    parser.addPositionalArgument(QStringLiteral("FIRST"), QStringLiteral("first page number"));
    parser.addPositionalArgument(QStringLiteral("LAST"), QStringLiteral("last page number"));
    const QCommandLineOption samplesOption(
        QStringLiteral("samples"),
        QStringLiteral("pages to learn from, spread over the range (2 or more, default 3)"),
        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption nameOption(
        QStringLiteral("name"), QStringLiteral("the rule's name, for saving it as Rule/NAME.Rule"),
        QStringLiteral("NAME"));
    parser.addOptions({samplesOption, nameOption});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;

    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 3)
        return usageError(io, QStringLiteral("infer-rule needs PATTERN FIRST LAST"));
    if (positional.size() > 3)
        return usageError(io, QStringLiteral("unexpected argument: ") + positional.at(3));
    bool ok = false;
    const int samples = parser.value(samplesOption).toInt(&ok);
    if (!ok || samples < 2)
        return usageError(io, QStringLiteral("--samples needs a whole number of 2 or more"));
    const QString name = parser.value(nameOption);
    if (parser.isSet(nameOption) && (name.isEmpty() || !Rules::isSafeRuleName(name)))
        return usageError(io, QStringLiteral("--name cannot hold \\ / : * ? \" < > |, control "
                                             "characters, or be empty, . or .."));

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
        return usageError(io, QStringLiteral("the pattern needs {N} and the range two or more "
                                             "pages from a first number other than 0"));
    qint64 count = 0;
    const std::optional<QStringList> pages =
        Rules::pageList(rule.UrlPattern, rule.NumStart, rule.NumEnd, &count);
    if (!pages)
        return usageError(io, QStringLiteral("the number range gives ") + QString::number(count) +
                                  QStringLiteral(" pages; at most 32767 are allowed"));
    if (pages->size() < 2)
        return usageError(io, QStringLiteral("the number range gives fewer than two pages"));
    QStringList urls;
    for (const int i : MarkerInference::spread(int(pages->size()), samples))
        urls << pages->at(i);

    HttpClient http;
    SampleFetcher fetcher(http);
    SampleFetcher::Result fetched;
    fetcher.fetch(urls, [&fetched](const SampleFetcher::Result &r) {
        fetched = r;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    if (!fetched.failedUrls.isEmpty()) {
        for (qsizetype i = 0; i < fetched.failedUrls.size(); ++i)
            io.err << "morvane-cli: cannot fetch " << escapeControls(fetched.failedUrls.at(i))
                   << " (" << escapeControls(fetched.failureReasons.value(i)) << ")\n";
        return failure(io, QStringLiteral("every sample page must be fetched"));
    }

    const InferredMarkers markers = MarkerInference::infer(fetched.pages);
    for (int i = 0; i < markers.samples.size(); ++i)
        io.err << escapeControls(MarkerInference::describe(markers.samples.at(i), i)) << "  "
               << escapeControls(urls.at(i)) << '\n';
    if (!markers.holdsEverywhere())
        return failure(io, markers.reason);

    rule.TitleStart = markers.titleStart;
    rule.TitleEnd = markers.titleEnd;
    rule.ContentStart = markers.contentStart;
    rule.ContentEnd = markers.contentEnd;
    QString error;
    const std::optional<QByteArray> bytes = ruleFileBytes(rule, &error);
    if (!bytes)
        return failure(io, QStringLiteral("cannot build the rule file: ") + error);
    io.out.flush();
    QIODevice *out = io.out.device();
    if (out->write(*bytes) != bytes->size())
        return failure(io,
                       QStringLiteral("cannot write to standard output: ")
                           + ChineseReason::text(out->errorString()));
    if (!name.isEmpty())
        io.err << "morvane-cli: save it as "
               << escapeControls(QDir::toNativeSeparators(Rules::filePath(ctx.programDir, name)))
               << '\n';
    return 0;
}

} // namespace

QList<CliCommand> inferCommands()
{
    return {
        {QStringLiteral("infer-rule"),
         QStringLiteral("PATTERN FIRST LAST [--samples N] [--name NAME]"),
         QStringLiteral(
             "find a rule's markers from sample pages and print the rule file (GB18030)"),
         inferRule},
    };
}

} // namespace Cli
