// morvane-cli rewrite: the rewriting step without windows.
#include "cli/cli_support.h"
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "common/codec.h"
#include "common/fso.h"
#include "common/random.h"
#include "rewriting/dict_check.h"
#include "rewriting/rewriting.h"
#include "rewriting/synonym_pass.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace Cli {

namespace {

// Reads all of stdin as UTF-8 and converts it to CRLF for rewriting. The result, or the original
// text when rewriting stops, goes back out with LF line ends.
int rewrite(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    const QCommandLineOption shuffleOption(QStringLiteral("shuffle"),
                                           QStringLiteral("none（不打乱）、paragraph（段落打乱）或 sentence（句子打乱）"),
                                           QStringLiteral("MODE"), QStringLiteral("none"));
    const QCommandLineOption noSynonymsOption(QStringLiteral("no-synonyms"),
                                              QStringLiteral("只打乱，不替换同义词"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("以 N 作为随机数种子"),
                                        QStringLiteral("N"));
    parser.addOptions({shuffleOption, noSynonymsOption, seedOption});
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io,
                          ChineseReason::unexpectedArgument(parser.positionalArguments().first()));
    const std::optional<SplitMode> mode = parseShuffle(parser.value(shuffleOption));
    if (!mode)
        return usageError(io, QStringLiteral("--shuffle 只能是 none、paragraph 或 sentence"));
    // ok is false for text that is not a number, which is refused as bad input.
    std::optional<quint64> seed;
    if (parser.isSet(seedOption)) {
        bool ok = false;
        seed = parser.value(seedOption).toULongLong(&ok);
        if (!ok)
            return usageError(io, QStringLiteral("--seed 需要一个整数"));
    }
    const bool synonyms = !parser.isSet(noSynonymsOption);
    // With --no-synonyms the table stays default-constructed. The pass is built either way, and
    // synonyms tells RewriteKeepingLines whether to use it.
    SynonymTable table;
    if (synonyms) {
        const std::optional<SynonymTable> loaded = loadDictionary(ctx.programDir, io);
        if (!loaded)
            return 2;
        table = *loaded;
    }
    const SynonymPass pass(table);
    // Without --seed, SeededRandom is default-constructed.
    SeededRandom random = seed ? SeededRandom(*seed) : SeededRandom();
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return failure(io, QStringLiteral("无法读取标准输入"));
    const QString text = Codec::toCrLf(QString::fromUtf8(in.readAll()));
    QString stopReason;
    // The text keeps its lines: blank lines and a final line break come out as they went in.
    const std::optional<QString> result =
        RewriteKeepingLines(text, *mode, synonyms, pass, random, &stopReason);
    // A rewriting stopped at the growth limit leaves the text as it was, and says so.
    io.out << Codec::toLf(result.value_or(text));
    // The text has already been written when the stop reason is reported, so stdout always carries
    // a full text and the exit code tells whether it was rewritten.
    if (!stopReason.isEmpty())
        return failure(io, stopReason);
    return 0;
}

// Checks the given dictionary, or the default under the program folder. It exits 1 when there are
// findings, 0 when there are none, and prints each finding as one line.
int dictCheck(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("词典文件（默认：DIR/data/dict.dict）"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(io, ChineseReason::unexpectedArgument(positional.at(1)));
    const QString file =
        positional.isEmpty() ? SynonymDict::path(ctx.programDir) : positional.first();
    if (!QFileInfo(file).isFile()) {
        const int code =
            usageError(io, QStringLiteral("词典文件不存在：") + escapeControls(file));
        // The missing-file hint is shown only for the default path, not for a file the user named.
        if (positional.isEmpty())
            printMissingFileHint(ctx.programDir, QStringLiteral("data/dict.dict"), io);
        return code;
    }
    FSO fso;
    if (!fso.OpenFile(file))
        return failure(io, escapeControls(fso.GetErrorInfo()));
    const QList<DictCheck::Finding> findings = DictCheck::check(fso.GetFileText());
    for (const QString &line : DictCheck::describe(findings))
        io.out << escapeControls(line) << '\n';
    // Any finding at all gives exit code 1, so a script can test the dictionary without reading
    // the lines.
    return findings.isEmpty() ? 0 : 1;
}

} // namespace

// Pairs each command name with its usage text, description and handler. As in the queue group, the
// usage strings are not parsed.
QList<CliCommand> rewritingCommands()
{
    return {
        {QStringLiteral("rewrite"),
         QStringLiteral("[--shuffle none|paragraph|sentence] [--no-synonyms] [--seed N]"),
         QStringLiteral("用词典对标准输入的 UTF-8 文本进行伪原创"), rewrite},
        {QStringLiteral("dict-check"), QStringLiteral("[FILE]"),
         QStringLiteral("列出词典中连锁替换、互相抵消、词语为空或重复的词条；有任何一条时退出码为 1"),
         dictCheck},
    };
}

} // namespace Cli
