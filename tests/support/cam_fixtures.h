#pragma once
// Writers for the inputs of the CAM library and the programs built on it, made byte by byte
// without the library's own code: tool parameter files, keyed store files (zone.inf and the
// toolpath information files outil<n>.inf) and the installation's numbered text files.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/zone_sandbox.h"

namespace testkit {

// A tool parameter file: 140 lines, CR LF ends, values as F14.5 and texts after " :", no
// labels. Parameters 61-69, 81-90 and 131-140 are texts.
class ParameterFile {
 public:
  ParameterFile() { values_.fill(0.0f); }
  ParameterFile& set(int parameter, float value);
  ParameterFile& set_text(int parameter, const std::string& text);
  // Replaces the line of a parameter by raw text (written as it stands, with CR LF).
  ParameterFile& set_line(int parameter, const std::string& line);
  // Only the first count lines are written.
  ParameterFile& truncate(int count);
  static bool is_text(int parameter);
  std::string bytes() const;
  void write(const std::filesystem::path& file) const;

 private:
  std::array<float, 140> values_;
  std::map<int, std::string> texts_;
  std::map<int, std::string> raw_;
  int count_ = 140;
};

// A sequential record file of keyed records (status, two-character key, value) in the layout
// of the work-zone and toolpath information stores, little-endian.
class KeyedStoreFile {
 public:
  KeyedStoreFile& put_text(const std::string& key, const std::string& text, char status = ' ');
  KeyedStoreFile& put_int(const std::string& key, std::int32_t value);
  KeyedStoreFile& put_real(const std::string& key, float value);
  std::string bytes() const;
  void write(const std::filesystem::path& file) const;

 private:
  void add(const std::string& body);
  std::vector<std::string> bodies_;
};

// The text of zone entry 31 for a gap: "(f10.3,a20)" of the gap and "   gap".
std::string gap_entry_text(float gap);

// zone.inf of the sandbox's zone with the unit scale EC and, when given, the gap entry.
void write_zone_units(const ZoneSandbox& box, std::optional<float> scale, std::optional<float> gap = {});

// The toolpath information file of a tool number (no version) holding entry 41 as text.
void write_safety_entry(const ZoneSandbox& box, int tool, const std::string& text);

// A numbered text file "<base>.<lang>" (base "texte" or "textg") in the folder "txt" of the
// installation, CR LF ends; sets TXTPATH and KVNLANG in the sandbox. Returns its path.
std::filesystem::path write_text_file(ZoneSandbox& box, const std::string& base,
                                      const std::vector<std::string>& lines, const std::string& lang = "en");

// A line of the label file: text in 70 columns, then the length in 2 columns (blank for 0).
std::string label_line(const std::string& text, int length = 0);

}  // namespace testkit

namespace testkit {

// The installation's first environment file with empty sections, so that lookups the process
// environment cannot answer find nothing instead of stopping the program.
void write_minimal_environment(const ZoneSandbox& box);

}  // namespace testkit
