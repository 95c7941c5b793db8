// The candidate markers: for each part the shortest text whose first occurrence on every known
// sample begins (or ends) exactly at the part's edge, whole markup tags first; a part that has
// none at its own edges takes in the markup all samples share around it.
#pragma once

#include "rule_assistant/varying_parts.h"

#include <QString>

#include <optional>
#include <vector>

namespace MarkerInference::detail {

// Markers for a part. When none fits at the part's own edges, the part takes in, one by one, up
// to a few whole markup tokens that all samples share around it and tries again.
struct PartMarkers
{
    Part part;
    QString start, end;
};

std::optional<PartMarkers> markersFor(const std::vector<Page> &pages, Part part);

} // namespace MarkerInference::detail
