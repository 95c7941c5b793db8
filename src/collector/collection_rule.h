// A collection rule: the page address pattern with "{N}", the number range, the title and body
// markers and the interval; stored as a .Rule file in the program directory's Rule folder.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct CollectionRule
{
    QString RuleName;
    QString UrlPattern = QStringLiteral("http://");
    QString NumStart;
    QString NumEnd;
    QString TitleStart;
    QString TitleEnd;
    QString ContentStart;
    QString ContentEnd;
    QString Interval;
    // Optional keys of list rules (a rule without them reads and writes nine lines as ever):
    // markers around a list page's article links, the shapes of article addresses ("*" any run,
    // "|" between shapes) and those left out, and markers around an article's next-page links.
    QString LinkStart;
    QString LinkEnd;
    QString LinkRule;
    QString LinkExclude;
    QString PageStart;
    QString PageEnd;

    bool operator==(const CollectionRule &) const = default;
};

namespace Rules {

// The section of every rule file.
QString section();
// programDir/Rule
QString folder(const QString &programDir);
// programDir/Rule/<name>.Rule
QString filePath(const QString &programDir, const QString &ruleName);

// Largest rule file read: a rule holds nine short lines, so anything bigger is not a rule file.
constexpr qint64 MaxFileBytes = 1024 * 1024;

// Reads the eight keys of a rule file (and the optional list keys), reading the file once; a missing key reads as the empty
// text. The rule name is not read (it is the file's name). Nothing, with the reason in *error,
// when the file does not exist, cannot be read or is larger than MaxFileBytes.
std::optional<CollectionRule> load(const QString &file, QString *error = nullptr);
// A rule file's text (as write lays it out, CR LF lines).
QString toText(const CollectionRule &rule);
// The eight keys of a rule file's text (as load reads them from the file).
CollectionRule parseText(const QString &text);
// The same, with the empty rule for a file that load refuses.
CollectionRule read(const QString &file);
// Writes the eight keys in their order, updating an existing file in place, and the optional
// keys that are set or already in the file. False when the file could not be written.
bool write(const QString &file, const CollectionRule &rule);

// The number formed by the leading numeric part of text (an optional sign, digits and one
// decimal point; blanks anywhere are skipped), 0 when there is none. No exponent is read.
double numberValue(const QString &text);
// True when the whole text (blanks around it aside) reads as a number.
bool isNumeric(const QString &text);
// n as a plain number: no padding, no separators, a point only for fractions.
QString plainNumber(double n);

// A list rule: its 批量形式 and range give list pages whose links are the articles (one of
// 链接开始, 链接结束 or 链接规则 is set).
bool isListRule(const CollectionRule &rule);

enum class SaveCheck { Ok, MissingField, InvalidRange };
// The two checks of saving: required fields, then range and pattern. A list rule whose 批量形式
// has no "{N}" is one list page and needs no range.
SaveCheck checkForSave(const CollectionRule &rule);

// The name of the rule's file is safe: not empty (that would be the hidden file ".Rule"), no
// path separators, no characters a file name cannot hold, no control characters, not "." or "..".
bool isSafeRuleName(const QString &name);
// Why a rule cannot be saved under name, or the empty text when it can.
QString ruleNameProblem(const QString &name);

// Most entries a page list holds.
constexpr int MaxPages = 32767;

// Page numbers stay below 2^53: from there on a double no longer tells n from n + 1 (a typed
// 9007199254740993 reads as 2^53), and the addresses of the list would repeat one number.
constexpr double MaxExactNumber = 9007199254740992.0;

// One address per number from NumStart to NumEnd (number values, step 1), the first "{N}" of the
// pattern replaced. Empty when start > end; nothing (with the count in *pages) when the range
// would give more than MaxPages addresses or holds a number of MaxExactNumber or beyond; *error
// then says why.
std::optional<QStringList> pageList(const QString &pattern, const QString &numStart,
                                    const QString &numEnd, qint64 *pages = nullptr,
                                    QString *error = nullptr);

// The rule test's address: every "{N}" replaced by the start number exactly as typed.
QString testAddress(const QString &pattern, const QString &numStart);

// The message shown when a range would give too many pages.
QString tooManyPagesMessage(qint64 pages);
// The message shown when a range holds numbers of MaxExactNumber or beyond.
QString inexactNumbersMessage();

// A rule file imported as the collection page's import does it: the rule with its name taken
// from the file name (its first ".Rule" removed), and the page list generated from it.
struct ImportedRule
{
    CollectionRule rule;
    QString fileName; // the file's name with its extension, as the current-rule label shows it
};
// The rule of an import; nothing, with the reason in *error, when load refuses the file.
std::optional<ImportedRule> importFile(const QString &path, QString *error = nullptr);

} // namespace Rules
