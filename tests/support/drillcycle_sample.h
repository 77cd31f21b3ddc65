#pragma once
// The sample job of the drilling program (samples/jobs/drillcycle): a block of 60 x 40 x 10
// whose top has a step, 0 on its front half (y below 20) and 5 on its back half, with three
// holes on each, peck drilled 6 deep with a short retract by a tool of radius 4. The holes'
// tops come from the part's polyline base (zone key CN 0, Z source 1), so the job needs the
// windowed copy of the base that the drops read. The files are made by the fixture kit's
// writers.
#include <map>
#include <string>

namespace testkit {

// The tool number of the sample's operation.
constexpr int kDrillcycleSampleTool = 1;

// Every file of the job by its path below the job's folder: "zone/..." for the work zone
// (part model, polyline base, zone store, drill point and tool view files), "tmp/..." for the
// zone's temporary directory (the operation's parameters).
std::map<std::string, std::string> drillcycle_sample_files();

}  // namespace testkit
