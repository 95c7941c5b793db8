// The proof: the markers cut every sample with the harvest's own CutBetween, and each cut must
// give the part the markers were chosen for (or, where a sample's part is unknown, something).
#pragma once

#include "rule_assistant/candidate_markers.h"
#include "rule_assistant/marker_inference.h"

#include <vector>

namespace MarkerInference::detail {

// Appends one check per sample to result.samples; the index of the first sample where the
// markers do not hold, or -1.
int proveMarkers(const std::vector<Page> &pages, const PartMarkers &title,
                 const PartMarkers &body, InferredMarkers &result);

} // namespace MarkerInference::detail
