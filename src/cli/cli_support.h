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
    QCommandLineOption strip{QStringLiteral("strip-html"), QStringLiteral("remove HTML tags")};
    QCommandLineOption sound{QStringLiteral("sound"), QStringLiteral("play the completion sound")};
    QCommandLineOption seo{QStringLiteral("seo"),
                           QStringLiteral("turn the stored keywords into links")};
    QCommandLineOption wyc{QStringLiteral("wyc"), QStringLiteral("rewrite with the dictionary")};
    QCommandLineOption shuffle{QStringLiteral("shuffle"),
                               QStringLiteral("none, paragraph or sentence"),
                               QStringLiteral("MODE"), QStringLiteral("none")};
    QCommandLineOption fallback{QStringLiteral("fallback"),
                                QStringLiteral("when the markers miss, use the page's main text")};
    QCommandLineOption images{QStringLiteral("images"),
                              QStringLiteral("keep each stored article's pictures in the store")};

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
