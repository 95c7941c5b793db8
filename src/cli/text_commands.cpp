// morvane-cli traditional: the editor's conversion to traditional characters without a window.
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "rewriting/traditional.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStringDecoder>

#include <cstdio>

namespace Cli {

namespace {

// Reads all of standard input, checks that it is valid UTF-8, converts it with the OpenCC
// configuration named by --config and prints the result to io.out. It returns 0 on success.
// Positional arguments or text that is not UTF-8 give a usage error; unreadable input or an
// unusable configuration give a failure.
int traditional(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("代替 s2t.json 使用的 OpenCC 配置文件"),
        QStringLiteral("FILE"), TraditionalConverter::defaultConfigPath());
    parser.addOption(configOption);
    // A set value from parseArguments ends the command with that code; an empty one lets it go on.
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, ChineseReason::unexpectedArgument(parser.positionalArguments().first()));

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return failure(io, QStringLiteral("无法读取标准输入"));
    QByteArray bytes = in.readAll();
    // The decoded text is discarded: the decoder is used only so that hasError can reject input
    // that is not UTF-8 before any conversion starts.
    QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = check.decode(bytes);
    Q_UNUSED(decoded);
    if (check.hasError())
        return usageError(io, QStringLiteral("标准输入不是有效的 UTF-8 文本"));

    // The converter is built only after the input is known to be good, so a bad configuration is
    // reported only for valid input.
    const TraditionalConverter converter(parser.value(configOption));
    if (!converter.isValid())
        return failure(io, converter.errorText());
    // Line breaks leave as LF, like every text the tool prints.
    bytes.replace("\r\n", "\n");
    // The converter takes and returns UTF-8 bytes, which are decoded again for the text stream.
    io.out << QString::fromUtf8(converter.convertUtf8(bytes));
    return 0;
}

} // namespace

QList<CliCommand> textCommands()
{
    return {
        {QStringLiteral("traditional"), QStringLiteral("[--config FILE]"),
         QStringLiteral("把标准输入的 UTF-8 文本转为繁体"),
         traditional},
    };
}

} // namespace Cli
