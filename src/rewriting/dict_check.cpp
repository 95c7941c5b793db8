// The dictionary check.
#include "rewriting/dict_check.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace DictCheck {

QList<Finding> checkTable(const SynonymTable &table, int firstLine)
{
    QList<Finding> findings;
    const auto lineOf = [firstLine](qsizetype index) { return firstLine + int(index); };

    // Where each word first appears, and the lengths of all words, so that a replacement is
    // searched for later words without comparing every pair of entries.
    QHash<QString, QList<qsizetype>> entriesOfWord;
    QSet<qsizetype> lengths;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QString &word = table.at(i).Word;
        if (word.isEmpty()) {
            findings.append({Finding::EmptyWord, lineOf(i), 0, table.at(i), {}});
            continue;
        }
        QList<qsizetype> &entries = entriesOfWord[word];
        if (!entries.isEmpty()) {
            const qsizetype first = entries.first();
            findings.append(
                {Finding::DuplicateWord, lineOf(i), lineOf(first), table.at(i), table.at(first)});
        }
        entries.append(i);
        lengths.insert(word.size());
    }
    QList<qsizetype> sortedLengths(lengths.cbegin(), lengths.cend());
    std::sort(sortedLengths.begin(), sortedLengths.end());

    for (qsizetype i = 0; i < table.size(); ++i) {
        const SynonymPair &entry = table.at(i);
        const QString &replacement = entry.Replacement;
        if (entry.Word.isEmpty())
            continue; // an empty word changes nothing, so its replacement never appears
        // The first later entry for each word that occurs in the replacement.
        QList<qsizetype> later;
        QSet<QString> seen;
        for (const qsizetype len : std::as_const(sortedLengths)) {
            if (len > replacement.size())
                break;
            for (qsizetype at = 0; at + len <= replacement.size(); ++at) {
                const QString part = replacement.mid(at, len);
                if (seen.contains(part))
                    continue;
                const auto found = entriesOfWord.constFind(part);
                if (found == entriesOfWord.cend())
                    continue;
                seen.insert(part);
                const auto next = std::upper_bound(found->cbegin(), found->cend(), i);
                if (next != found->cend())
                    later.append(*next);
            }
        }
        std::sort(later.begin(), later.end());
        for (const qsizetype j : std::as_const(later)) {
            const SynonymPair &other = table.at(j);
            const bool undoes = other.Word == entry.Replacement && other.Replacement == entry.Word;
            findings.append({undoes ? Finding::Undo : Finding::Chain, lineOf(i), lineOf(j), entry,
                             other});
        }
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        return a.line < b.line;
    });
    return findings;
}

QList<Finding> check(const QString &text)
{
    // The loader drops runs of CR LF at the start; the first entry stands after them.
    int firstLine = 1;
    QStringView rest(text);
    while (rest.startsWith(u"\r\n")) {
        rest = rest.mid(2);
        ++firstLine;
    }
    return checkTable(SynonymDict::parse(text), firstLine);
}

namespace {

QString quoted(const SynonymPair &pair)
{
    return QStringLiteral("“") + pair.Word + u'|' + pair.Replacement + QStringLiteral("”");
}

} // namespace

QString describe(const Finding &f)
{
    const QString at = QStringLiteral("第 %1 行").arg(f.line);
    const QString other = QStringLiteral("第 %1 行").arg(f.otherLine);
    switch (f.kind) {
    case Finding::Chain:
        return at + quoted(f.entry) + QStringLiteral("的替换词又被") + other + quoted(f.other)
               + QStringLiteral("替换");
    case Finding::Undo:
        return at + quoted(f.entry) + QStringLiteral("被") + other + quoted(f.other)
               + QStringLiteral("撤销");
    case Finding::EmptyWord:
        return at + QStringLiteral("的原词为空");
    case Finding::DuplicateWord:
        return at + QStringLiteral("的原词“") + f.entry.Word + QStringLiteral("”与") + other
               + QStringLiteral("重复");
    }
    return QString();
}

QStringList describe(const QList<Finding> &findings)
{
    QStringList lines;
    lines.reserve(findings.size());
    for (const Finding &f : findings)
        lines << describe(f);
    return lines;
}

} // namespace DictCheck
