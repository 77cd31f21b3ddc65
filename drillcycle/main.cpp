// drillcycle: the drilling and boring cycles of the current operation, for every hole of its
// drill point file, into the tool's toolpath file.
#include <cstdio>

#include "drillcycle/cycle_generators.h"
#include "drillcycle/drill_job.h"
#include "sys/run_marker.h"

namespace {
const char kIdentification[] = "@(#)cycl_per\t1.23 10/29/99 KORVEN VERSION";
}

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  sys::trtini(0, kIdentification);
  drillcycle::DrillJob job;
  drillcycle::HoleTable holes;
  drillcycle::load_drill_job(job, holes);
  drillcycle::run_generator(job, holes);
  sys::trtfin();
  return 0;
}
