// The synonym pass of the rewriting: the entries of a synonym table applied in table order, each
// replacing every occurrence of its word (left to right, without overlaps) in the text that the
// entries before it produced. SynonymPass gives exactly that result fast: an Aho-Corasick
// automaton over all words, built once, finds which entries occur; the text is kept in blocks,
// and after each replacement only the text around it is searched again.
// A table can make a text grow without end ("a|aa" forty times doubles it forty times), so the
// pass is bounded: when the text after an entry would be longer than the limit, the pass stops
// and gives nothing.
#pragma once

#include "rewriting/synonym_dict.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class SynonymPass
{
public:
    SynonymPass() = default;
    explicit SynonymPass(const SynonymTable &table);

    // How much a pass may make of a text: GrowthFactor times its length, at least MinimumLimit
    // characters, but no more than the body cap of a fetched page (or the text's own length when
    // that is longer).
    static constexpr qsizetype GrowthFactor = 16;
    static constexpr qsizetype MinimumLimit = 64 * 1024;
    static constexpr qsizetype MaximumLimit = 32 * 1024 * 1024;
    static qsizetype growthLimit(qsizetype textLength);

    // The text after every entry of the table has been applied in order, or nothing when the
    // text after some entry would be longer than limit characters (limit is at least the text's
    // length). progress, when given, is called with entry indexes in increasing order (at least
    // for every 20th entry reached).
    std::optional<QString> applyWithin(const QString &text, qsizetype limit,
                                       const std::function<void(int)> &progress = {}) const;
    // The same within growthLimit(text.size()); the text unchanged when the pass stopped.
    QString apply(const QString &text, const std::function<void(int)> &progress = {}) const;

    int size() const { return int(m_spans.size()); }

    // The same results, entry by entry over the whole text: the definition, kept for tests,
    // fuzzing and benchmarks.
    static std::optional<QString> applyStraightforwardWithin(const SynonymTable &table,
                                                             const QString &text, qsizetype limit);
    static QString applyStraightforward(const SynonymTable &table, const QString &text);

private:
    void build(const SynonymTable &table);
    // The node reached from node by c, with the HasOutput flag of its target.
    int step(int node, char16_t c) const;
    void flagOutputs();
    int child(int node, char16_t c) const;
    void addChild(int node, char16_t c, int target);
    template <class Sink> void scan(QStringView text, Sink &&sink) const;

    // Entries, in table order.
    // Words and replacements of all entries in one block of text, each entry's two pieces side
    // by side, so that taking an entry up costs few memory accesses.
    struct Span
    {
        qint32 word;        // offset of the word in m_text
        qint32 wordLength;
        qint32 replacement; // offset of the replacement in m_text
        qint32 replacementLength;
    };
    QString m_text;
    std::vector<Span> m_spans;
    std::vector<int> m_entryWord;    // entry -> word id (-1: an entry that changes nothing)
    std::vector<int> m_wordEntryStart; // word id -> first index in m_wordEntries (one past: next)
    std::vector<int> m_wordEntries;    // entries grouped by word, ascending within a word
    std::vector<int> m_wordLength;
    int m_maxWordLength = 0;

    // The automaton: node 0 is the root. What a scan step reads of a node lies together.
    struct Node
    {
        int fail = 0;
        int output = -1;     // word id ending here, or -1
        int outputLink = -1; // nearest node along the failure links with an output, or -1
        int firstChild = -1; // building only
    };
    struct Edge
    {
        qint32 node = -1; // -1: free slot
        qint32 target = -1;
        char16_t c = 0;
    };
    std::vector<Node> m_nodes;
    std::vector<int> m_nextSibling; // building only
    std::vector<char16_t> m_char;   // building only
    std::vector<int> m_rootNext;
    std::vector<quint64> m_bigrams; // which two-character prefixes begin a word (hashed bits)
    std::vector<Edge> m_edges; // open addressing on (node, character)
    quint64 m_edgeMask = 0;
};
