// Writes the sample job of the Z-level program into a folder (samples/jobs/zlevel of the
// repository when none is given), as the fixture kit makes it.
#include <cstdio>

#include "tests/support/sample_jobs.h"
#include "tests/support/zlevel_sample.h"

int main(int argc, char** argv) {
  std::filesystem::path failed;
  if (!testkit::write_sample_job(argc > 1 ? argv[1] : "samples/jobs/zlevel", testkit::zlevel_sample_files(), failed)) {
    std::fprintf(stderr, "make_zlevel_sample: cannot write %s\n", failed.c_str());
    return 1;
  }
  return 0;
}
