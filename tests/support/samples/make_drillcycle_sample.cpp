// Writes the sample job of the drilling program into a folder (samples/jobs/drillcycle of the
// repository when none is given), as the fixture kit makes it.
#include <cstdio>

#include "tests/support/drillcycle_sample.h"
#include "tests/support/sample_jobs.h"

int main(int argc, char** argv) {
  std::filesystem::path failed;
  if (!testkit::write_sample_job(argc > 1 ? argv[1] : "samples/jobs/drillcycle", testkit::drillcycle_sample_files(), failed)) {
    std::fprintf(stderr, "make_drillcycle_sample: cannot write %s\n", failed.c_str());
    return 1;
  }
  return 0;
}
