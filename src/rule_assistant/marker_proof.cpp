// Marker inference: the proof with the harvest's cut.
#include "rule_assistant/marker_proof.h"

#include "common/text.h"

namespace MarkerInference::detail {

namespace {

// What markers cut on sample k, what they should cut, and whether the cut holds.
struct Cut
{
    QString got;
    QString expected;
    bool holds = false;
};

// Cuts sample k with the markers and compares the cut with the part's [start, end) on that sample.
// A cut holds when it is non-empty and, if the part is known on k, equals that text exactly. On a
// sample where the part is unknown, any non-empty cut holds.
Cut cutPart(const QString &text, const PartMarkers &markers, size_t k)
{
    const Part &part = markers.part;
    Cut c;
    c.got = CutBetween(text, markers.start, markers.end);
    if (part.known[k])
        c.expected = text.mid(part.start[k], part.end[k] - part.start[k]);
    c.holds = !c.got.isEmpty() && (!part.known[k] || c.got == c.expected);
    return c;
}

} // namespace

int proveMarkers(const std::vector<Page> &pages, const PartMarkers &title,
                 const PartMarkers &body, InferredMarkers &result)
{
    // Stays -1 until the first failing sample. Later failures still append their check but leave
    // this index alone.
    int failed = -1;
    for (size_t k = 0; k < pages.size(); ++k) {
        const QString &text = pages[k].text;
        const Cut t = cutPart(text, title, k);
        const Cut b = cutPart(text, body, k);
        SampleCheck c;
        c.title = t.got;
        c.body = b.got;
        // A sample counts as known only when both its title and its body are known there.
        c.known = title.part.known[k] && body.part.known[k];
        c.expectedTitle = t.expected;
        c.expectedBody = b.expected;
        c.holds = t.holds && b.holds;
        c.bodyByMainText = result.bodyByMainText;
        if (!c.holds && failed < 0)
            failed = int(k);
        result.samples.append(c);
    }
    return failed;
}

} // namespace MarkerInference::detail
