// What several command groups of morvane-cli share: finding a rule file, loading the dictionary,
// reading --shuffle, and the log line format.
#pragma once

#include "cli/command_table.h"
#include "collector/collection_rule.h"
#include "rewriting/rewriting.h"
#include "rewriting/synonym_dict.h"

#include <QCommandLineOption>

#include <optional>

class QCommandLineParser;

namespace Cli {

// When the program directory lacks a file of the program's template (relative, "data/dict.dict"),
// says on standard error which `init` command supplies it; true when it said so.
bool printMissingFileHint(const QString &programDir, const QString &relative, CliIo &io);

// A rule given as a path, or as a bare name found in the program directory's Rule/ folder
// ("示例规则" or "示例规则.Rule"). An empty string when neither exists.
QString findRuleFile(const QString &programDir, const QString &nameOrPath);

// The rule named on the command line, or nothing with the reason said (exit 2).
std::optional<CollectionRule> loadRule(const QString &programDir, const QString &nameOrPath,
                                       CliIo &io);

// The collection period and page list a rule runs with: periodMs when given, else the rule's own
// interval. Nothing (after the usage error is printed) when either is unusable, or when the range
// runs backwards (数字开始 above 数字结束) and gives no page.
struct RuleRun
{
    int periodMs = 0;
    QStringList pages;
};
std::optional<RuleRun> prepareRuleRun(const CollectionRule &rule, std::optional<int> periodMs,
                                      CliIo &io);

// The program directory's dictionary; nothing (with the reason said) when it is missing.
std::optional<SynonymTable> loadDictionary(const QString &programDir, CliIo &io);

// Said on standard error when --shuffle asks for a shuffle without --wyc, which does it.
QString shuffleWithoutRewritingNote();

// "none", "paragraph" or "sentence".
std::optional<SplitMode> parseShuffle(const QString &value);
// --shuffle's value read for a collecting command: a usage error said when it is not one of the
// three, and shuffleWithoutRewritingNote() said when it asks for a shuffle without --wyc.
std::optional<SplitMode> readShuffle(const QString &value, bool wyc, CliIo &io);

// The steps every collecting command (harvest, keywords) may run on an article, as options:
// --strip-html, --sound, --seo, --wyc and --shuffle MODE.
struct ArticleStepOptions
{
    QCommandLineOption strip{QStringLiteral("strip-html"), QStringLiteral("去除HTML标签")};
    QCommandLineOption sound{QStringLiteral("sound"), QStringLiteral("采集完成声音提醒")};
    QCommandLineOption seo{QStringLiteral("seo"),
                           QStringLiteral("把关键词库中的关键词替换成链接（关键词链接）")};
    QCommandLineOption wyc{QStringLiteral("wyc"), QStringLiteral("用词典进行伪原创")};
    QCommandLineOption shuffle{QStringLiteral("shuffle"),
                               QStringLiteral("none（不打乱）、paragraph（段落打乱）或 sentence（句子打乱）"),
                               QStringLiteral("MODE"), QStringLiteral("none")};
    QCommandLineOption fallback{QStringLiteral("fallback"),
                                QStringLiteral("开始、结束字符串截取不到时，自动识别网页正文")};
    QCommandLineOption images{QStringLiteral("images"),
                              QStringLiteral("下载图片：把存入的每篇文章的图片保存到文章库")};

    void addTo(QCommandLineParser &parser) const;
};

// What the parsed step options ask for, with the dictionary loaded when --wyc is given.
struct ArticleSteps
{
    bool strip = false;
    bool sound = false;
    bool seo = false;
    bool wyc = false;
    bool fallback = false;
    bool images = false;
    SplitMode mode = SplitMode::None;
    SynonymTable dictionary;
};

// The steps asked for; nothing (reason said, exit 2) for a bad --shuffle or a missing dictionary.
std::optional<ArticleSteps> readArticleSteps(const QCommandLineParser &parser,
                                             const ArticleStepOptions &options,
                                             const QString &programDir, CliIo &io);

// "HH:mm - message", the message on one line with its control characters escaped.
QString logLine(const QString &message);

} // namespace Cli
