// Marker inference: the candidate markers.
#include "rule_assistant/candidate_markers.h"

#include "common/codec.h"

namespace MarkerInference::detail {

namespace {

// A marker cannot begin or end with a blank (the rule file drops it), so a part grows over the
// blanks around it.
void growOverBlanks(const std::vector<Page> &pages, Part &part)
{
    for (size_t k = 0; k < pages.size(); ++k) {
        if (!part.known[k])
            continue;
        const QString &t = pages[k].text;
        while (part.start[k] > 0 && isBlank(t.at(part.start[k] - 1)))
            --part.start[k];
        while (part.end[k] < t.size() && isBlank(t.at(part.end[k])))
            ++part.end[k];
    }
}

constexpr int MaxMarkerChars = 100;

bool usableMarker(QStringView m)
{
    if (m.isEmpty() || m.front() == u' ' || m.front() == u'\t' || m.back() == u' ' ||
        m.back() == u'\t')
        return false;
    if (m.size() >= 2 && (m.front() == u'"' || m.front() == u'\'') && m.back() == m.front())
        return false; // the rule file would drop the quotes
    return true;
}

int firstKnown(const Part &part)
{
    for (size_t k = 0; k < part.known.size(); ++k) {
        if (part.known[k])
            return int(k);
    }
    return -1;
}

// Whether markup alone (no visible text) fills [from, to) of page.
bool markupOnly(const Page &p, int from, int to)
{
    for (int i = std::max(p.tokenAt(from), 0); i < p.size() && p.tokens[size_t(i)].start < to;
         ++i) {
        if (p.tokens[size_t(i)].kind == Kind::Text)
            return false;
    }
    return true;
}

bool atTokenStart(const Page &p, int position)
{
    const int i = p.tokenAt(position);
    return i >= 0 && p.tokens[size_t(i)].start == position;
}

bool atTokenEnd(const Page &p, int position)
{
    const int i = p.tokenAt(position - 1);
    return i >= 0 && p.tokens[size_t(i)].end == position;
}

// The best marker at one edge of part. A start marker's first occurrence on every known sample
// ends exactly where the part begins; an end marker's first occurrence after the part's
// beginning (where the cut starts looking) is exactly where the part ends. Whole tags made of
// markup come first, then whole tokens, then any text of at least four characters; the shortest
// of the best kind wins.
std::optional<QString> edgeMarker(const std::vector<Page> &pages, const Part &part, bool atStart)
{
    const int r = firstKnown(part);
    if (r < 0)
        return std::nullopt;
    const Page &ref = pages[size_t(r)];
    const std::vector<int> &edges = atStart ? part.start : part.end;
    const int e0 = edges[size_t(r)];
    // Whether sample k has len characters outside the edge, and the last of them.
    const auto fits = [&](size_t k, int len) {
        return atStart ? edges[k] >= len : edges[k] + len <= pages[k].text.size();
    };
    const auto outer = [&](size_t k, int len) {
        return pages[k].text.at(atStart ? edges[k] - len : edges[k] + len - 1);
    };
    std::optional<QString> best[3];
    for (int len = 1; len <= MaxMarkerChars && fits(size_t(r), len); ++len) {
        const QChar c = outer(size_t(r), len);
        if (isLineBreak(c))
            break;
        bool common = true;
        for (size_t k = 0; k < pages.size() && common; ++k) {
            if (part.known[k])
                common = fits(k, len) && outer(k, len) == c;
        }
        if (!common)
            break;
        const int from = atStart ? e0 - len : e0;
        const QStringView m = QStringView(ref.text).mid(from, len);
        if (!usableMarker(m))
            continue;
        const bool whole = atStart ? atTokenStart(ref, from) : atTokenEnd(ref, from + len);
        const int kind = whole && markupOnly(ref, from, from + len) ? 0 : whole ? 1 : 2;
        if (best[kind] || len < (kind == 2 ? 4 : 3))
            continue;
        bool valid = true;
        for (size_t k = 0; k < pages.size() && valid; ++k) {
            if (part.known[k])
                valid = atStart ? pages[k].text.indexOf(m) == part.start[k] - len
                                : pages[k].text.indexOf(m, part.start[k]) == part.end[k];
        }
        if (!valid)
            continue;
        best[kind] = m.toString();
        if (kind == 0)
            break;
    }
    for (const auto &b : best) {
        if (b && Codec::encodeAnsi(*b).size() <= 253)
            return b;
    }
    return std::nullopt;
}

} // namespace

std::optional<PartMarkers> markersFor(const std::vector<Page> &pages, Part part)
{
    const size_t n = pages.size();
    // The token before the part (or after it) on every known sample, when it is the same markup.
    const auto sharedMarkup = [&](bool before) -> bool {
        QStringView first;
        bool any = false;
        for (size_t k = 0; k < n; ++k) {
            if (!part.known[k])
                continue;
            const Page &p = pages[k];
            const int edge = before ? part.start[k] : part.end[k];
            if (before ? edge <= 0 : edge >= p.text.size())
                return false;
            const int i = before ? p.tokenAt(edge - 1) : p.tokenAt(edge);
            const Token &t = p.tokens[size_t(i)];
            if (t.kind == Kind::Text || (before ? t.end != edge : t.start != edge))
                return false;
            if (!any)
                first = p.view(i);
            else if (p.view(i) != first)
                return false;
            any = true;
        }
        return any;
    };
    const auto widen = [&](bool before) {
        for (size_t k = 0; k < n; ++k) {
            if (!part.known[k])
                continue;
            const Page &p = pages[k];
            if (before)
                part.start[k] = p.tokens[size_t(p.tokenAt(part.start[k] - 1))].start;
            else
                part.end[k] = p.tokens[size_t(p.tokenAt(part.end[k]))].end;
        }
    };
    const auto marker = [&](bool before) {
        std::optional<QString> m;
        for (int tries = 0; tries <= 6; ++tries) {
            growOverBlanks(pages, part);
            m = edgeMarker(pages, part, before);
            if (m || !sharedMarkup(before))
                break;
            widen(before);
        }
        return m;
    };
    const std::optional<QString> start = marker(true);
    if (!start)
        return std::nullopt;
    const std::optional<QString> end = marker(false);
    if (!end)
        return std::nullopt;
    return PartMarkers{part, *start, *end};
}

} // namespace MarkerInference::detail
