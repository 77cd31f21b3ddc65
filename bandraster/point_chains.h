#pragma once
// Point lists of the entity module: polyline thinning with an angle test, and the linking of
// point chains into longer ones. A list is three parallel arrays x, y, z; a point whose x is
// above 90000 is a separator between chains.
#include <vector>

namespace bandraster {

// Thins the list in place as thin_polyline (entity_reader.h) does, a point also being kept
// where the polyline turns (the cosine between the edges before and after it below 0.9, an
// edge shorter than 0.01 counting as straight) and on either side of a separator. Separators
// are kept.
void thin_polyline_angle(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, float tolerance);

// Rewrites the list as groups of chains: each chain not yet taken starts a group, which grows
// at its end by the free chain whose start or end is nearest to it (in the sum of the absolute
// coordinate differences) while that is below tolerance, the chain appended without that
// nearest point and reversed when its end was the nearer. A group that took a chain and ends
// within tolerance of its start is closed (its first point becomes its last). A separator
// (99999 x 3) follows each group.
void link_chains(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, float tolerance);

}  // namespace bandraster
