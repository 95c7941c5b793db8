// Marker inference from sample pages: the choice of title and body among the varying parts (or
// from a hint), their markers and the proof.
#include "rule_assistant/marker_inference.h"

#include "common/codec.h"
#include "common/text.h"
#include "extraction/article_extractor.h"
#include "rule_assistant/candidate_markers.h"
#include "rule_assistant/marker_proof.h"
#include "rule_assistant/sample_alignment.h"
#include "rule_assistant/varying_parts.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace MarkerInference::detail;

namespace {

// Turns a zero-based sample index into the one-based label used in every reason text, so index 0
// is named as sample 1.
QString sampleText(int index)
{
    return QStringLiteral("第 %1 个样本页面").arg(index + 1);
}

} // namespace

bool InferredMarkers::holdsEverywhere() const
{
    // Needs a found result and at least one check, because all_of over an empty list would be
    // true; any single failing sample makes it false.
    return found && !samples.isEmpty() &&
           std::all_of(samples.begin(), samples.end(),
                       [](const SampleCheck &c) { return c.holds; });
}

namespace MarkerInference {

// A piece of a line of extracted text that stands literally in the page (the extracted text has
// its white space collapsed and its entities decoded, so not every piece does).
QString literalPiece(const QString &page, const QString &line, bool fromStart)
{
    // Pieces are taken from the trimmed line at lengths 16, then 10, then 6, shifted 3 characters
    // at a time up to 21 from the chosen end. For example, a 30-character line read from its start
    // tries offsets 0, 3, 6, 9 and 12 for length 16. A piece must keep at least 4 characters after
    // trimming and stand verbatim in the page; otherwise the result is empty.
    const QString t = line.trimmed();
    for (const int len : {16, 10, 6}) {
        for (int shift = 0; shift + len <= t.size() && shift < 24; shift += 3) {
            const QString piece =
                (fromStart ? t.mid(shift, len) : t.mid(t.size() - len - shift, len)).trimmed();
            if (piece.size() >= 4 && page.contains(piece))
                return piece;
        }
        // A line shorter than the current length has no shifted piece, so the whole trimmed line
        // is tried instead, still with at least 4 characters.
        if (t.size() < len && t.size() >= 4 && page.contains(t))
            return t;
    }
    return QString();
}

// The hint the main text of a lone sample gives: its title and the first and last sentence of
// its body, as they stand in the page.
MarkerHint hintFromMainText(const QString &page)
{
    MarkerHint hint;
    const ExtractedArticle a = ArticleExtractor::extract(page);
    // The title must stand verbatim in the page, because it is later searched there as a hint.
    if (!a.found || a.title.isEmpty() || !page.contains(a.title))
        return hint;
    const QStringList lines = a.text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return hint;
    hint.title = a.title;
    // The first line, in reading order, that gives a literal piece supplies the opening sentence.
    // The loop below walks from the last line back to supply the closing one.
    for (const QString &line : lines) {
        hint.bodyFirst = literalPiece(page, line, true);
        if (!hint.bodyFirst.isEmpty())
            break;
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        hint.bodyLast = literalPiece(page, *it, false);
        if (!hint.bodyLast.isEmpty())
            break;
    }
    // Without an opening piece, the whole hint is dropped, title included. A missing closing piece
    // is allowed.
    if (hint.bodyFirst.isEmpty())
        return MarkerHint();
    return hint;
}

// The visible text of a stretch of markup, roughly: tags left out.
QString roughText(QStringView markup)
{
    // Drops every character between '<' and '>' and all white space. Extracted lines and raw
    // markup can then be compared even though the extractor collapsed spaces.
    QString out;
    out.reserve(markup.size());
    bool inTag = false;
    for (const QChar c : markup) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag && !c.isSpace())
            out += c;
    }
    return out;
}

InferredMarkers infer(const QStringList &texts, const MarkerHint &givenHint)
{
    InferredMarkers result;
    MarkerHint hint = givenHint;
    bool hinted = !hint.isEmpty();
    // A main-text hint is made only for a single non-blank sample within the nesting limit, and
    // only when the caller gave no hint.
    if (!hinted && texts.size() == 1 && !texts.first().trimmed().isEmpty() &&
        nestingEstimate(texts.first()) <= MaxNesting) {
        // A lone sample cannot show what varies; its main text names title and body instead.
        hint = hintFromMainText(texts.first());
        hinted = !hint.isEmpty();
        result.bodyByMainText = hinted;
    }
    if (hinted && (hint.sample < 0 || hint.sample >= texts.size())) {
        result.reason = QStringLiteral("提示所指的样本页面不存在。");
        return result;
    }
    // One sample is enough only when the hint names both a title and an opening body sentence.
    if (texts.size() < 2 && !(hinted && !hint.title.isEmpty() && !hint.bodyFirst.isEmpty())) {
        result.reason = QStringLiteral(
            "至少需要两个样本页面才能识别规则（只有一个页面时，请给出它的标题和正文的首尾句）。");
        return result;
    }
    for (int i = 0; i < texts.size(); ++i) {
        if (texts.at(i).trimmed().isEmpty()) {
            result.reason = sampleText(i) + QStringLiteral("是空的。");
            return result;
        }
    }
    for (int i = 0; i < texts.size(); ++i) {
        if (nestingEstimate(texts.at(i)) > MaxNesting) {
            result.reason =
                sampleText(i) + QStringLiteral("的标签嵌套超过 %1 层，无法分析。").arg(MaxNesting);
            return result;
        }
    }
    std::vector<Page> pages;
    pages.reserve(size_t(texts.size()));
    for (const QString &t : texts)
        pages.push_back(tokenize(t));

    // Islands need at least two samples. With one, found stays empty, islandAt always gives
    // nullptr, and the hinted parts are used as they stand.
    std::vector<Island> found = pages.size() >= 2 ? islands(pages) : std::vector<Island>();
    const auto islandAt = [&](int sample, int from, int to) -> const Island * {
        for (const Island &is : found) {
            const Part p = islandPart(pages, is);
            if (covers(p, size_t(sample), from, to))
                return &is;
        }
        return nullptr;
    };

    // The body: the hinted stretch, else the varying part with the most visible text.
    std::optional<Part> body;
    const Island *bodyIsland = nullptr;
    if (hinted && !hint.bodyFirst.isEmpty()) {
        const std::optional<Part> h = hintBodyPart(pages, hint);
        if (!h) {
            result.reason = QStringLiteral("在") + sampleText(hint.sample) +
                            QStringLiteral("中找不到提示的正文首句或尾句。");
            return result;
        }
        const size_t hs = size_t(hint.sample);
        // The hinted stretch is replaced by the whole island that covers it, when there is one, so
        // the markers fit every sample rather than only the hinted one.
        bodyIsland = islandAt(hint.sample, h->start[hs], h->end[hs]);
        body = bodyIsland ? islandPart(pages, *bodyIsland) : *h;
    } else {
        // The highest positive score wins, and on a tie the earlier island stays.
        for (const Island &is : found) {
            if (is.score > 0 && (!bodyIsland || is.score > bodyIsland->score))
                bodyIsland = &is;
        }
        if (!bodyIsland) {
            result.reason = QStringLiteral("各样本页面的可见文字没有不同之处，找不到正文。请换几个"
                                           "不同文章的页面，或者给出标题和正文的提示。");
            return result;
        }
        // Varying parts of similar size (a body beside a list of comments or of other
        // headlines): the one holding most of each sample's main text is the body.
        std::vector<const Island *> close;
        // Islands scoring at least 60% of the best join the contest. For example, with a best
        // score of 100, an island of 70 joins and one of 50 does not.
        for (const Island &is : found)
            if (&is != bodyIsland && is.score >= bodyIsland->score * 0.6)
                close.push_back(&is);
        if (!close.empty()) {
            close.push_back(bodyIsland);
            std::vector<QStringList> mainLines;
            for (const Page &p : pages) {
                const ExtractedArticle a = ArticleExtractor::extract(p.text);
                mainLines.push_back(a.found ? a.text.split(QStringLiteral("\r\n"))
                                            : QStringList());
            }
            const Island *best = nullptr;
            double bestHeld = 0;
            for (const Island *is : close) {
                const Part part = islandPart(pages, *is);
                double held = 0;
                // For each sample, every main-text line with at least 6 visible characters whose
                // first 8 appear in the island's rough text adds its length. The sums are added
                // across samples.
                for (size_t k = 0; k < pages.size(); ++k) {
                    const QString text = roughText(QStringView(pages[k].text)
                                                       .mid(part.start[k],
                                                            part.end[k] - part.start[k]));
                    for (const QString &line : mainLines[k]) {
                        const QString bare = roughText(line);
                        if (bare.size() >= 6 && text.contains(QStringView(bare).left(8)))
                            held += double(bare.size());
                    }
                }
                // bestHeld starts at 0, so an island must hold some main text to win. If none
                // does, the highest-scoring island stays the body.
                if (held > bestHeld) {
                    bestHeld = held;
                    best = is;
                }
            }
            if (best) {
                bodyIsland = best;
                result.bodyByMainText = true;
            }
        }
        body = islandPart(pages, *bodyIsland);
    }

    // The title: the hinted text, else the varying part of <title>, else the varying part with
    // the most visible text before the body.
    std::optional<Part> title;
    if (hinted && !hint.title.isEmpty()) {
        const std::optional<Part> h = hintTitlePart(pages, hint);
        if (!h) {
            result.reason = QStringLiteral("在") + sampleText(hint.sample) +
                            QStringLiteral("中找不到提示的标题。");
            return result;
        }
        const size_t hs = size_t(hint.sample);
        const std::optional<Part> fromTitle = titlePart(pages);
        // The part found from <title> is preferred only when it spans exactly the hinted stretch
        // on the hinted sample. Otherwise a covering island other than the body is used, and
        // failing that the hinted part itself.
        if (fromTitle && covers(*fromTitle, hs, h->start[hs], h->end[hs]) &&
            fromTitle->start[hs] == h->start[hs] && fromTitle->end[hs] == h->end[hs])
            title = fromTitle;
        else if (const Island *is = islandAt(hint.sample, h->start[hs], h->end[hs]);
                 is && is != bodyIsland)
            title = islandPart(pages, *is);
        else
            title = h;
    } else {
        title = titlePart(pages);
        if (!title) {
            const Island *best = nullptr;
            for (const Island &is : found) {
                // Only islands listed before the body island are considered, so a title is never
                // taken from after the body.
                if (&is == bodyIsland)
                    break;
                if (is.score > 0 && (!best || is.score > best->score))
                    best = &is;
            }
            if (best)
                title = islandPart(pages, *best);
        }
        if (!title) {
            result.reason = QStringLiteral("找不到在各样本页面之间变化的标题。");
            return result;
        }
    }

    // markersFor may widen a part over shared markup. The returned parts, not title and body, are
    // what the proof checks.
    const std::optional<PartMarkers> titleMarkers = markersFor(pages, *title);
    if (!titleMarkers) {
        result.reason = QStringLiteral("找不到能在每个样本页面上准确截取标题的开始和结束字符串。");
        return result;
    }
    const std::optional<PartMarkers> bodyMarkers = markersFor(pages, *body);
    if (!bodyMarkers) {
        result.reason = QStringLiteral("找不到能在每个样本页面上准确截取正文的开始和结束字符串。");
        return result;
    }
    result.found = true;
    result.titleStart = titleMarkers->start;
    result.titleEnd = titleMarkers->end;
    result.contentStart = bodyMarkers->start;
    result.contentEnd = bodyMarkers->end;

    // Proof: the cut itself on every sample.
    const int failed = proveMarkers(pages, *titleMarkers, *bodyMarkers, result);
    if (failed >= 0)
        result.reason = QStringLiteral("识别出的字符串在") + sampleText(failed) +
                        QStringLiteral("上截取不到正确的标题或正文。");
    return result;
}

// Spreads up to n picks evenly over 0..count-1, first and last included. For example, count 10 and
// n 4 give 0, 3, 6 and 9. With count 4 and n 3, the middle value 1.5 rounds to 2, giving 0, 2 and
// 3.
QList<int> spread(int count, int n)
{
    QList<int> picks;
    if (count <= 0 || n <= 0)
        return picks;
    // When at least as many picks are asked as there are items, every index is returned in order.
    if (n >= count) {
        for (int i = 0; i < count; ++i)
            picks << i;
        return picks;
    }
    if (n == 1)
        return {0};
    for (int i = 0; i < n; ++i) {
        const int at = int(std::llround(double(i) * (count - 1) / (n - 1)));
        if (picks.isEmpty() || picks.last() != at)
            picks << at;
    }
    return picks;
}

QString describe(const SampleCheck &check, int index, int bodyChars)
{
    QString plain = StripTags(QStringLiteral(">") + check.body);
    plain.replace(QStringLiteral("<br>"), QStringLiteral(" "));
    // The plain body text is cut to bodyChars with an ellipsis, and any <br> left after stripping
    // becomes a space.
    const QString shown =
        plain.size() > bodyChars ? plain.left(bodyChars) + QStringLiteral("…") : plain;
    // The status word distinguishes three cases: a sample that holds and is known, one that holds
    // but is not known, and one that fails.
    return QStringLiteral("样本 %1：%2  标题：%3  正文：%4%5")
        .arg(index + 1)
        .arg(check.holds ? (check.known ? QStringLiteral("成立") : QStringLiteral("可截取"))
                         : QStringLiteral("不成立"),
             Codec::toLf(check.title).simplified(), shown.simplified(),
             check.bodyByMainText ? QStringLiteral("  （正文由自动识别正文确定）") : QString());
}

} // namespace MarkerInference
