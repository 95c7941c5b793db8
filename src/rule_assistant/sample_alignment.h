// Samples and their alignment: each sample page as a sequence of tokens that covers its text, and
// the ties between the samples (tokens that occur once in a range of every sample, in the same
// order on all of them) that the varying parts lie between.
#pragma once

#include <QString>
#include <QStringView>

#include <gumbo.h>

#include <algorithm>
#include <vector>

namespace MarkerInference::detail {

// Pages as token sequences. Every character of a page belongs to exactly one token, so token
// boundaries are positions in the page text.

enum class Kind : quint8 {
    StartTag,
    EndTag,
    Text,   // visible text
    Space,  // whitespace only
    Hidden, // comments, script and style content
    Other,  // markup the parser kept no node for (doctype, stray tags)
};

struct Token
{
    int start = 0;
    int end = 0;
    Kind kind = Kind::Other;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    bool anchorable = false; // may tie the samples together when it is unique on each
    bool inLink = false;
    bool inHead = false;
    bool inTitle = false;
};

struct Page
{
    QString text;
    std::vector<Token> tokens;
    int titleToken = -1; // the text of the first <title>

    int size() const { return int(tokens.size()); }
    QStringView view(int i) const
    {
        const Token &t = tokens[size_t(i)];
        return QStringView(text).mid(t.start, t.end - t.start);
    }
    // The position where token i begins; the end of the text past the last token.
    int pos(int i) const { return i < size() ? tokens[size_t(i)].start : int(text.size()); }
    // The token that holds position p.
    int tokenAt(int p) const
    {
        const auto it = std::upper_bound(tokens.begin(), tokens.end(), p,
                                         [](int v, const Token &t) { return v < t.start; });
        return int(it - tokens.begin()) - 1;
    }
};

// Tags that arrange text inside an article; without an id or a class they say nothing about
// the template, because any body may hold them.
bool isFormatting(GumboTag tag);
bool isHiddenContainer(GumboTag tag);
bool isBlank(QChar c);
bool isLineBreak(QChar c);

// The parser's time grows with the square of the nesting depth (a page of 20000 unclosed <div>s
// takes seconds), so pages nested deeper than any real template are refused before parsing.
constexpr int MaxNesting = 3000;

// An upper estimate of the nesting depth: start tags minus end tags, leaving out elements that
// have no end tag or whose end tag may be left out.
int nestingEstimate(const QString &text);

Page tokenize(const QString &text);

using Tie = std::vector<int>; // one token index per sample

// Adds to ties, in order, the ties between lo and hi (token indexes per sample, hi excluded).
void align(const std::vector<Page> &pages, const Tie &lo, const Tie &hi, std::vector<Tie> &ties,
           int depth);

} // namespace MarkerInference::detail
