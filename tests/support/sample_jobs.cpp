/*
 * Assembles sample job files in memory as a map from relative path to bytes, writes such a map to
 * disk, and compares it with a folder. Writing and comparing walk the same map, so files on disk
 * that it does not name are ignored.
 */
#include "tests/support/sample_jobs.h"

#include <fstream>
#include <iterator>

namespace testkit {

namespace fs = std::filesystem;

void add_one_entity_part(SampleFiles& files, const Box6& box, const std::vector<BaseFacet>& faces) {
  PartModel part = catalogue_of(1);
  // The box is ordered x, x, y, y, z, z, so even indices form one corner and odd indices the
  // opposite one.
  part.add_points(10, PartModel::kVisu, {{box[0], box[2], box[4]}, {box[1], box[3], box[5]}});
  files["zone/" + std::string(PartModel::file_name(0))] = part.catalogue().bytes();
  files["zone/" + std::string(PartModel::file_name(PartModel::kVisu))] = part.list_file(PartModel::kVisu)->bytes();
  PolylineBase base;
  base.add_row(10, faces);
  files["zone/base.dim"] = base.dim_file().bytes();
  files["zone/base.res"] = base.res_file().bytes();
}

bool write_sample_job(const fs::path& root, const SampleFiles& files, fs::path& failed) {
  for (const auto& [name, bytes] : files) {
    const fs::path file = root / name;
    // Not examined: if the folder is absent, opening the file fails and the stream test below
    // reports it.
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write failure is also seen by the test.
    out.close();
    if (!out) {
      failed = file;
      return false;
    }
  }
  return true;
}

fs::path shipped_sample_job(const std::string& program) {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples" / "jobs" / program;
}

std::vector<std::string> files_differing_from(const fs::path& root, const SampleFiles& files) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : files) {
    std::ifstream in(root / name, std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty, and would otherwise match an expected empty
    // file.
    if (!in.is_open() || shipped != bytes) out.push_back(name);
  }
  return out;
}

}  // namespace testkit
