// The varying parts: what lies between two ties and differs between the samples, scored by the
// text of its own it holds; the stretch of each sample a part stands for; the varying part of the
// <title>; and the parts a hint names on one sample.
#pragma once

#include "rule_assistant/marker_inference.h"
#include "rule_assistant/sample_alignment.h"

#include <optional>
#include <utility>
#include <vector>

namespace MarkerInference::detail {

// A varying part: per sample the gap between two ties and, inside it, the core that differs.
struct Island
{
    Tie gapLo, gapHi, coreLo, coreHi;
    double score = 0;
};

std::vector<Island> islands(const std::vector<Page> &pages);

// Parts: per sample the text range [start, end) that the markers must cut. A sample whose part
// is unknown (hint mode) is only required to give something.

struct Part
{
    std::vector<int> start, end;
    std::vector<bool> known;
};

// The stretch of sample k that a varying part stands for. Script and style at the ends of the
// core are left out; then the stretch takes in the formatting tags around it that open or close
// what it leaves unbalanced, or that wrap it as a whole, so that a body keeps its first <p> and
// its last </p> whether it has one paragraph or many.
std::pair<int, int> contentStretch(const Page &p, int gapLo, int coreLo, int coreHi, int gapHi);
Part islandPart(const std::vector<Page> &pages, const Island &is);

// The varying part of the <title> texts: what all samples share at the ends is cut off, but only
// up to a separator, so that "第一篇_站名" and "第二篇_站名" keep "篇".
std::optional<Part> titlePart(const std::vector<Page> &pages);

// The body named by two pieces of text on page p: from the token holding the first piece to the
// token holding the last, balanced like an island.
std::optional<Part> hintBodyPart(const std::vector<Page> &pages, const MarkerHint &hint);
std::optional<Part> hintTitlePart(const std::vector<Page> &pages, const MarkerHint &hint);

// Whether part covers the text [from, to) of sample k.
bool covers(const Part &part, size_t k, int from, int to);

} // namespace MarkerInference::detail
