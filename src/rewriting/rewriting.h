// Pseudo-original rewriting (WycProcess): the article's paragraphs or sentences shuffled, then
// its words replaced from the synonym table.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class RandomSource;
class SynonymPass;

enum class SplitMode { None, Paragraph, Sentence };

// Where the rewriting reports its progress (a progress bar); either part may be empty.
struct RewriteProgress
{
    std::function<void(int)> setMaximum;
    std::function<void(int)> setValue;
    // The synonym pass begins (before its maximum is set) and has set its maximum; the text
    // assistant resets its bar and shows its caption here.
    std::function<void()> synonymPassStarting;
    std::function<void()> synonymPassStarted;
};

// The rewritten text, or nothing for a text shorter than 10 characters (left as it is). Nothing
// too when the synonym pass would make the text grow past SynonymPass::growthLimit: the pass
// stops there, and stopReason, when given, is set to why (in words for the user).
std::optional<QString> WycProcess(const QString &text, SplitMode mode, bool synonyms,
                                  const SynonymPass &pass, RandomSource &random,
                                  const RewriteProgress &progress = {},
                                  QString *stopReason = nullptr);

// The rewriting of a text that keeps its lines (the command-line tool's): blank lines, the lines'
// count and a final line break stay as they are. Paragraph shuffling moves whole non-blank lines
// among the places of the non-blank lines; sentence shuffling moves sentences within their own
// line (in HTML, within their own run of text between tags). Nothing, as WycProcess gives, for a
// text shorter than 10 characters or one the synonym pass would make outgrow its limit.
std::optional<QString> RewriteKeepingLines(const QString &text, SplitMode mode, bool synonyms,
                                           const SynonymPass &pass, RandomSource &random,
                                           QString *stopReason = nullptr);

// Why a rewriting stopped when its text would outgrow limit characters.
QString outgrownReason(qsizetype limit);

// The delimiter of a split mode: CR LF, "。" or the empty text.
QString splitDelimiter(SplitMode mode);
