// What several command groups of morvane-cli share.
#include "cli/cli_support.h"

#include "collector/collection_engine.h"
#include "common/fso.h"
#include "collector/list_rule.h"
#include "common/program_dir.h"
#include "common/program_template.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTime>

namespace Cli {

bool printMissingFileHint(const QString &programDir, const QString &relative, CliIo &io)
{
    const QString hint = ProgramTemplate::missingFileHint(programDir, relative);
    if (hint.isEmpty())
        return false;
    io.err << escapeControls(hint) << '\n';
    io.err.flush();
    return true;
}

QString findRuleFile(const QString &programDir, const QString &nameOrPath)
{
    if (nameOrPath.isEmpty())
        return QString();
    if (QFileInfo(nameOrPath).isFile())
        return nameOrPath;
    // Only a bare name is looked up in Rule/: a path that does not exist stays missing.
    if (nameOrPath.contains(u'/'))
        return QString();
    const QString ruleDir = ProgramDir::file(programDir, QStringLiteral("Rule"));
    for (const QString &candidate : QStringList{nameOrPath + QStringLiteral(".Rule"), nameOrPath}) {
        const QString path = ruleDir + u'/' + candidate;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

std::optional<CollectionRule> loadRule(const QString &programDir, const QString &nameOrPath,
                                       CliIo &io)
{
    const QString file = findRuleFile(programDir, nameOrPath);
    if (file.isEmpty()) {
        usageError(io, QStringLiteral("无法读取规则文件：") + nameOrPath);
        // A sample rule of the template that this program directory lacks.
        if (!nameOrPath.contains(u'/')) {
            const QString rule = QStringLiteral("Rule/") + nameOrPath;
            for (const QString &relative : QStringList{rule + QStringLiteral(".Rule"), rule})
                printMissingFileHint(programDir, relative, io);
        }
        return std::nullopt;
    }
    // The rule is read as the window's import reads it, and refused the same way (over 1 MiB).
    QString error;
    std::optional<CollectionRule> rule = Rules::load(file, &error);
    if (!rule)
        usageError(io, escapeControls(error));
    return rule;
}

std::optional<RuleRun> prepareRuleRun(const CollectionRule &rule, std::optional<int> periodMs,
                                      CliIo &io)
{
    if (!periodMs)
        periodMs = CollectionEngine::periodFor(rule.Interval);
    if (!periodMs) {
        usageError(io, QStringLiteral("规则文件的采集间隔无效：") + escapeControls(rule.Interval)
                               + QStringLiteral("秒（允许 0.001 到 65.535 秒，即 1 到 65535 毫秒）"));
        return std::nullopt;
    }
    QString rangeError;
    // A list rule without "{N}" is its one list page.
    std::optional<QStringList> pages = ListPages::startPages(rule, nullptr, &rangeError);
    if (!pages) {
        usageError(io, rangeError);
        return std::nullopt;
    }
    // A range that runs backwards gives no page at all: nothing would be collected.
    if (pages->isEmpty()) {
        usageError(io, QStringLiteral("规则的数字开始（") + escapeControls(rule.NumStart)
                           + QStringLiteral("）大于数字结束（") + escapeControls(rule.NumEnd)
                           + QStringLiteral("），没有页面可以采集"));
        return std::nullopt;
    }
    return RuleRun{*periodMs, std::move(*pages)};
}

std::optional<SynonymTable> loadDictionary(const QString &programDir, CliIo &io)
{
    const QString path = SynonymDict::path(programDir);
    if (!QFileInfo(path).isFile()) {
        usageError(io, QStringLiteral("词典文件损坏或丢失，请到官网下载完整安装包！ (") + path + u')');
        printMissingFileHint(programDir, QStringLiteral("data/dict.dict"), io);
        return std::nullopt;
    }
    FSO fso;
    fso.OpenFile(path);
    return SynonymDict::parse(fso.GetFileText());
}

QString shuffleWithoutRewritingNote()
{
    return QStringLiteral("--shuffle 只在同时给出 --wyc 时起作用，本次不打乱段落或句子");
}

std::optional<SplitMode> parseShuffle(const QString &value)
{
    if (value == u"none")
        return SplitMode::None;
    if (value == u"paragraph")
        return SplitMode::Paragraph;
    if (value == u"sentence")
        return SplitMode::Sentence;
    return std::nullopt;
}

std::optional<SplitMode> readShuffle(const QString &value, bool wyc, CliIo &io)
{
    const std::optional<SplitMode> mode = parseShuffle(value);
    if (!mode) {
        usageError(io, QStringLiteral("--shuffle 只能是 none、paragraph 或 sentence"));
        return std::nullopt;
    }
    // The shuffle is a step of the rewriting: without it, it does nothing. Said, not hidden.
    if (*mode != SplitMode::None && !wyc) {
        io.err << "morvane-cli: " << shuffleWithoutRewritingNote() << '\n';
        io.err.flush();
    }
    return mode;
}

void ArticleStepOptions::addTo(QCommandLineParser &parser) const
{
    parser.addOptions({strip, sound, seo, wyc, shuffle, fallback, images});
}

std::optional<ArticleSteps> readArticleSteps(const QCommandLineParser &parser,
                                             const ArticleStepOptions &options,
                                             const QString &programDir, CliIo &io)
{
    ArticleSteps steps;
    const std::optional<SplitMode> mode =
        readShuffle(parser.value(options.shuffle), parser.isSet(options.wyc), io);
    if (!mode)
        return std::nullopt;
    steps.mode = *mode;
    steps.strip = parser.isSet(options.strip);
    steps.sound = parser.isSet(options.sound);
    steps.seo = parser.isSet(options.seo);
    steps.wyc = parser.isSet(options.wyc);
    steps.fallback = parser.isSet(options.fallback);
    steps.images = parser.isSet(options.images);
    if (steps.wyc) {
        std::optional<SynonymTable> loaded = loadDictionary(programDir, io);
        if (!loaded)
            return std::nullopt;
        steps.dictionary = std::move(*loaded);
    }
    return steps;
}

QString logLine(const QString &message)
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ")
           + escapeControls(message);
}

} // namespace Cli
