#pragma once
// The sample job of the Z-level program (samples/jobs/zlevel): a block of 80 x 40 x 10 with a
// pocket holding an island and a second, shallower pocket, machined in four levels of two
// millimetres by a bull-nose of radius 3 with a corner of 1. Each level holds the offsets of
// the tool centre: two rings inside the first pocket and one round the island, and two rings
// in the second pocket on its two levels. The files are made by the fixture kit's writers.
#include <map>
#include <string>

namespace testkit {

// The tool number of the sample's operation.
constexpr int kZlevelSampleTool = 2;

// Every file of the job by its path below the job's folder: "zone/..." for the work zone
// (part model, polyline base, tool view file), "tmp/..." for the zone's temporary directory
// (the operation's parameters, the level stream and its box file).
std::map<std::string, std::string> zlevel_sample_files();

}  // namespace testkit
