// What several command groups of morvane-cli share: finding a rule file, loading the dictionary,
// reading --shuffle, and the log line format.
#pragma once

#include "cli/command_table.h"
#include "collector/collection_rule.h"
#include "rewriting/rewriting.h"
#include "rewriting/synonym_dict.h"

#include <optional>

namespace Cli {

// A rule given as a path, or as a bare name found in the program directory's Rule/ folder
// ("示例规则" or "示例规则.Rule"). An empty string when neither exists.
QString findRuleFile(const QString &programDir, const QString &nameOrPath);

// The rule named on the command line, or nothing with the reason said (exit 2).
std::optional<CollectionRule> loadRule(const QString &programDir, const QString &nameOrPath,
                                       CliIo &io);

// The program directory's dictionary; nothing (with the reason said) when it is missing.
std::optional<SynonymTable> loadDictionary(const QString &programDir, CliIo &io);

// "none", "paragraph" or "sentence".
std::optional<SplitMode> parseShuffle(const QString &value);

// "HH:mm - message", the message on one line with its control characters escaped.
QString logLine(const QString &message);

} // namespace Cli
