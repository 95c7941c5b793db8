// Marker inference: the varying parts and the parts a hint names.
#include "rule_assistant/varying_parts.h"

#include <QHash>

namespace MarkerInference::detail {

namespace {

// How many characters all texts share at their beginning, at most limit.
template <typename Texts>
qsizetype sharedStart(const Texts &texts, qsizetype limit)
{
    qsizetype n = 0;
    while (n < limit && std::all_of(texts.begin(), texts.end(), [&](const auto &t) {
               return t.at(n) == texts[0].at(n);
           }))
        ++n;
    return n;
}

// How many characters all texts share at their end, at most limit.
template <typename Texts>
qsizetype sharedEnd(const Texts &texts, qsizetype limit)
{
    qsizetype n = 0;
    while (n < limit && std::all_of(texts.begin(), texts.end(), [&](const auto &t) {
               return t.at(t.size() - 1 - n) == texts[0].at(texts[0].size() - 1 - n);
           }))
        ++n;
    return n;
}

// How much text of its own a varying part has: the letters of its visible text (links count a
// fifth) without what all samples share at its ends, so that a line such as
// "发布时间：2026-01-10 浏览：100" weighs little beside a body.
double varyingText(const std::vector<Page> &pages, const Island &is)
{
    const size_t n = pages.size();
    std::vector<QString> texts(n);
    std::vector<std::vector<bool>> inLink(n);
    for (size_t k = 0; k < n; ++k) {
        for (int i = is.coreLo[k]; i < is.coreHi[k]; ++i) {
            const Token &t = pages[k].tokens[size_t(i)];
            if (t.kind != Kind::Text || t.inHead)
                continue;
            texts[k] += pages[k].view(i);
            inLink[k].insert(inLink[k].end(), size_t(t.end - t.start), t.inLink);
        }
    }
    qsizetype shortest = texts[0].size();
    for (const QString &t : texts)
        shortest = std::min(shortest, t.size());
    const qsizetype prefix = sharedStart(texts, shortest);
    const qsizetype suffix = sharedEnd(texts, shortest - prefix);
    double score = 0;
    for (size_t k = 0; k < n; ++k) {
        for (qsizetype i = prefix; i < texts[k].size() - suffix; ++i) {
            if (texts[k].at(i).isLetter())
                score += inLink[k][size_t(i)] ? 0.2 : 1.0;
        }
    }
    return score;
}

} // namespace

std::vector<Island> islands(const std::vector<Page> &pages)
{
    const size_t n = pages.size();
    Tie lo(n, 0), hi(n);
    for (size_t k = 0; k < n; ++k)
        hi[k] = pages[k].size();
    std::vector<Tie> ties;
    align(pages, lo, hi, ties, 0);
    Tie end(n);
    for (size_t k = 0; k < n; ++k)
        end[k] = pages[k].size();
    ties.push_back(end);

    std::vector<Island> result;
    Tie from(n, 0);
    for (const Tie &to : ties) {
        Island is{from, to, from, to, 0};
        // Common beginning and end of the gap belong to the template.
        const auto sameAt = [&](const Tie &idx) {
            for (size_t k = 1; k < n; ++k) {
                if (pages[k].view(idx[k]) != pages[0].view(idx[0]))
                    return false;
            }
            return true;
        };
        const auto allBefore = [&](const Tie &a, const Tie &b) {
            for (size_t k = 0; k < n; ++k) {
                if (a[k] >= b[k])
                    return false;
            }
            return true;
        };
        while (allBefore(is.coreLo, is.coreHi) && sameAt(is.coreLo)) {
            for (size_t k = 0; k < n; ++k)
                ++is.coreLo[k];
        }
        while (allBefore(is.coreLo, is.coreHi)) {
            Tie last(n);
            for (size_t k = 0; k < n; ++k)
                last[k] = is.coreHi[k] - 1;
            if (!sameAt(last))
                break;
            is.coreHi = last;
        }
        bool differs = false;
        for (size_t k = 0; k < n; ++k)
            differs = differs || is.coreLo[k] < is.coreHi[k];
        if (differs)
            is.score = varyingText(pages, is);
        if (differs)
            result.push_back(is);
        for (size_t k = 0; k < n; ++k)
            from[k] = to[k] + 1;
    }
    return result;
}

// The stretch of sample k that a varying part stands for. Script and style at the ends of the
// core are left out; then the stretch takes in the formatting tags around it that open or close
// what it leaves unbalanced, or that wrap it as a whole, so that a body keeps its first <p> and
// its last </p> whether it has one paragraph or many.
std::pair<int, int> contentStretch(const Page &p, int gapLo, int coreLo, int coreHi, int gapHi)
{
    const auto script = [&](int i) {
        const Token &t = p.tokens[size_t(i)];
        return t.kind == Kind::Space || t.kind == Kind::Hidden ||
               ((t.kind == Kind::StartTag || t.kind == Kind::EndTag) && isHiddenContainer(t.tag));
    };
    int lo = coreLo, hi = coreHi;
    while (lo < hi && script(lo))
        ++lo;
    while (hi > lo && script(hi - 1))
        --hi;
    if (lo >= hi)
        return {coreLo, coreHi};
    QHash<int, int> opened, closedUnmatched;
    for (int i = lo; i < hi; ++i) {
        const Token &t = p.tokens[size_t(i)];
        if (t.kind == Kind::StartTag && t.tag != GUMBO_TAG_BR && t.tag != GUMBO_TAG_IMG &&
            t.tag != GUMBO_TAG_HR) {
            ++opened[t.tag];
        } else if (t.kind == Kind::EndTag) {
            if (opened.value(t.tag) > 0)
                --opened[t.tag];
            else
                ++closedUnmatched[t.tag];
        }
    }
    for (;;) {
        int before = lo - 1;
        while (before >= gapLo && p.tokens[size_t(before)].kind == Kind::Space)
            --before;
        int after = hi;
        while (after < gapHi && p.tokens[size_t(after)].kind == Kind::Space)
            ++after;
        const Token *tb = before >= gapLo ? &p.tokens[size_t(before)] : nullptr;
        const Token *ta = after < gapHi ? &p.tokens[size_t(after)] : nullptr;
        const bool openerBefore =
            tb && tb->kind == Kind::StartTag && isFormatting(tb->tag) && !tb->anchorable;
        if (openerBefore && closedUnmatched.value(tb->tag) > 0) {
            --closedUnmatched[tb->tag];
            lo = before;
        } else if (ta && ta->kind == Kind::EndTag && opened.value(ta->tag) > 0) {
            --opened[ta->tag];
            hi = after + 1;
        } else if (openerBefore && ta && ta->kind == Kind::EndTag && ta->tag == tb->tag) {
            lo = before;
            hi = after + 1;
        } else {
            break;
        }
    }
    return {lo, hi};
}

Part islandPart(const std::vector<Page> &pages, const Island &is)
{
    Part part;
    for (size_t k = 0; k < pages.size(); ++k) {
        const auto [lo, hi] =
            contentStretch(pages[k], is.gapLo[k], is.coreLo[k], is.coreHi[k], is.gapHi[k]);
        part.start.push_back(pages[k].pos(lo));
        part.end.push_back(std::max(pages[k].pos(hi), pages[k].pos(lo)));
        part.known.push_back(true);
    }
    return part;
}

namespace {

// Characters that part a title from the site's or column's name.
bool isSeparator(QChar c)
{
    return QStringView(u"_-|—–·:：｜,，/\\>»<«()（）[]【】").contains(c);
}

// A part known on one sample only (a hint names it there): [start, end) of that sample.
Part onOneSample(size_t samples, int sample, int start, int end)
{
    Part part;
    for (size_t k = 0; k < samples; ++k) {
        const bool mine = int(k) == sample;
        part.start.push_back(mine ? start : 0);
        part.end.push_back(mine ? end : 0);
        part.known.push_back(mine);
    }
    return part;
}

} // namespace

// The varying part of the <title> texts: what all samples share at the ends is cut off, but only
// up to a separator, so that "第一篇_站名" and "第二篇_站名" keep "篇".
std::optional<Part> titlePart(const std::vector<Page> &pages)
{
    const size_t n = pages.size();
    if (n < 2)
        return std::nullopt;
    std::vector<QStringView> titles;
    for (const Page &p : pages) {
        if (p.titleToken < 0)
            return std::nullopt;
        titles.push_back(p.view(p.titleToken));
    }
    bool allSame = true;
    qsizetype shortest = titles[0].size();
    for (const QStringView t : titles) {
        allSame = allSame && t == titles[0];
        shortest = std::min(shortest, t.size());
    }
    if (allSame)
        return std::nullopt;
    qsizetype prefix = sharedStart(titles, shortest);
    // The shared beginning counts up to its last separator (and the blanks after it).
    const QStringView t0 = titles[0];
    qsizetype keepPrefix = 0;
    for (qsizetype j = prefix; j > 0 && keepPrefix == 0; --j) {
        qsizetype i = j;
        while (i > 0 && t0.at(i - 1).isSpace())
            --i;
        if (i > 0 && isSeparator(t0.at(i - 1)))
            keepPrefix = j;
    }
    prefix = keepPrefix;
    qsizetype suffix = sharedEnd(titles, shortest - prefix);
    // The shared end counts from its first separator (and the blanks before it).
    qsizetype keepSuffix = 0;
    for (qsizetype j = suffix; j > 0 && keepSuffix == 0; --j) {
        qsizetype i = t0.size() - j;
        while (i < t0.size() && t0.at(i).isSpace())
            ++i;
        if (i < t0.size() && isSeparator(t0.at(i)))
            keepSuffix = j;
    }
    suffix = keepSuffix;
    Part part;
    for (size_t k = 0; k < n; ++k) {
        const Token &t = pages[k].tokens[size_t(pages[k].titleToken)];
        part.start.push_back(t.start + int(prefix));
        part.end.push_back(t.end - int(suffix));
        part.known.push_back(true);
    }
    return part;
}

std::optional<Part> hintBodyPart(const std::vector<Page> &pages, const MarkerHint &hint)
{
    const Page &p = pages[size_t(hint.sample)];
    if (hint.bodyFirst.isEmpty())
        return std::nullopt;
    const int first = int(p.text.indexOf(hint.bodyFirst));
    if (first < 0)
        return std::nullopt;
    const QString &lastPiece = hint.bodyLast.isEmpty() ? hint.bodyFirst : hint.bodyLast;
    const int last = int(p.text.indexOf(lastPiece, first));
    if (last < 0)
        return std::nullopt;
    const int lo = p.tokenAt(first);
    const int hi = p.tokenAt(last + int(lastPiece.size()) - 1) + 1;
    const auto [from, to] = contentStretch(p, 0, lo, hi, p.size());
    return onOneSample(pages.size(), hint.sample, p.pos(from), p.pos(to));
}

std::optional<Part> hintTitlePart(const std::vector<Page> &pages, const MarkerHint &hint)
{
    const Page &p = pages[size_t(hint.sample)];
    if (hint.title.isEmpty())
        return std::nullopt;
    // Inside the <title> when it is there, else its first occurrence.
    int at = -1;
    if (p.titleToken >= 0) {
        const Token &t = p.tokens[size_t(p.titleToken)];
        const qsizetype i = p.view(p.titleToken).indexOf(hint.title);
        if (i >= 0)
            at = t.start + int(i);
    }
    if (at < 0)
        at = int(p.text.indexOf(hint.title));
    if (at < 0)
        return std::nullopt;
    return onOneSample(pages.size(), hint.sample, at, at + int(hint.title.size()));
}

// Whether part covers the text [from, to) of sample k.
bool covers(const Part &part, size_t k, int from, int to)
{
    return part.known[k] && part.start[k] <= from && to <= part.end[k];
}

} // namespace MarkerInference::detail
