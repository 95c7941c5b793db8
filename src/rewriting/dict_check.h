// DictCheck: finds the entries of a synonym dictionary that cannot do what they seem to, because
// rewriting applies the entries in file order, each to the text the earlier ones produced: an
// entry whose replacement a later entry rewrites again (a chain), two entries that undo each
// other, an empty word, a word that an earlier entry already has.
#pragma once

#include "rewriting/synonym_dict.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace DictCheck {

struct Finding
{
    enum Kind { Chain, Undo, EmptyWord, DuplicateWord };
    Kind kind;
    int line;      // line of the entry concerned, 1-based, in the file
    int otherLine; // the later entry of a chain or an undoing pair, the first entry of a
                   // duplicate word; 0 for an empty word
    SynonymPair entry;
    SynonymPair other;
    bool operator==(const Finding &) const = default;
};

// Checks the table of text as SynonymDict::parse builds it; lines are counted in text (CR LF
// separated), so the runs of CR LF that the loader drops at the start still count.
QList<Finding> check(const QString &text);
// The same over a table whose first entry stands on line firstLine.
QList<Finding> checkTable(const SynonymTable &table, int firstLine = 1);

// One finding as a line of text for the user.
QString describe(const Finding &finding);
QStringList describe(const QList<Finding> &findings);

} // namespace DictCheck
