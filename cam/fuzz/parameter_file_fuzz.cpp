// Fuzz target for the tool parameter file reader: any bytes as a parameter file, read into a
// block, written back and read again. Whatever the bytes, the reader must never crash, hang or
// overrun the block, and what it wrote must read back without a failure.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cam/tool_parameters.h"
#include "sys/reports.h"
#include "tests/support/fuzz_installation.h"

namespace {

std::string g_dir;

void setup() { g_dir = testkit::make_fuzz_installation("[var]\nKVNLANG = en\n[path]\nENV =\nTXT =\n", false); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (g_dir.empty()) setup();
  const std::string in = g_dir + "/in.par", out = g_dir + "/out.par";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::vector<float> values(cam::kParameterCount, 0.0f);
  std::vector<char> texts(static_cast<size_t>(cam::kParameterCount) * cam::kParameterTextLength, ' ');
  cam::lipfil(in, values, texts, cam::kParameterTextLength);
  std::vector<float> again(cam::kParameterCount, 0.0f);
  std::vector<char> again_texts(texts.size(), ' ');
  values[0] = 1.0f;  // parameter 1 tells a failed read of the copy
  cam::ecpfil(out, values, texts, cam::kParameterTextLength);
  cam::lipfil(out, again, again_texts, cam::kParameterTextLength);
  if (again[0] != 1.0f) std::abort();
  return 0;
}
