/*
 * Builds test input files as byte strings in memory and then writes them to disk. ParameterFile
 * and KeyedStoreFile collect settings through calls that return the object for chaining, bytes()
 * renders them, and write() stores the result. The free functions use these classes or plain
 * strings to place ready-made files in the directories of a ZoneSandbox.
 */
#include "tests/support/cam_fixtures.h"

#include <cstdio>
#include <fstream>

#include "tests/support/record_image.h"

namespace testkit {

namespace fs = std::filesystem;

namespace {

void write_bytes(const fs::path& file, const std::string& bytes) {
  // Missing folders are created first because ofstream does not create them. Binary mode keeps the
  // CR LF pairs exactly as given.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace

ParameterFile& ParameterFile::set(int parameter, float value) {
  // Parameters count from 1. Parameter 0 or 141 makes at() throw instead of writing outside the
  // array.
  values_.at(static_cast<size_t>(parameter - 1)) = value;
  return *this;
}

ParameterFile& ParameterFile::set_text(int parameter, const std::string& text) {
  texts_[parameter] = text;
  return *this;
}

ParameterFile& ParameterFile::set_line(int parameter, const std::string& line) {
  raw_[parameter] = line;
  return *this;
}

ParameterFile& ParameterFile::truncate(int count) {
  count_ = count;
  return *this;
}

bool ParameterFile::is_text(int p) {
  return (p >= 61 && p <= 69) || (p >= 81 && p <= 90) || (p >= 131 && p <= 140);
}

std::string ParameterFile::bytes() const {
  std::string out;
  char line[160];
  for (int p = 1; p <= count_ && p <= 140; ++p) {
    // A raw line wins over a text or value set for the same parameter. After that is_text decides,
    // so a number set for parameter 61 or a text set for parameter 3 does not appear.
    if (auto r = raw_.find(p); r != raw_.end()) {
      out += r->second;
    } else if (is_text(p)) {
      auto t = texts_.find(p);
      // The buffer holds 159 characters and the prefix takes 5, so a text is cut after 154.
      // Parameter 61 with "abc" gives " 61 :abc".
      std::snprintf(line, sizeof line, "%3d :%s", p, t == texts_.end() ? "" : t->second.c_str());
      out += line;
    } else {
      std::snprintf(line, sizeof line, "%14.5f   : %3d", static_cast<double>(values_[static_cast<size_t>(p - 1)]), p);
      out += line;
    }
    out += "\r\n";
  }
  return out;
}

void ParameterFile::write(const fs::path& file) const { write_bytes(file, bytes()); }

void KeyedStoreFile::add(const std::string& body) { bodies_.push_back(body); }

KeyedStoreFile& KeyedStoreFile::put_text(const std::string& key, const std::string& text, char status) {
  add(keyed_text_body(key, text, status));
  return *this;
}

KeyedStoreFile& KeyedStoreFile::put_int(const std::string& key, std::int32_t value) {
  add(keyed_int_body(key, value));
  return *this;
}

KeyedStoreFile& KeyedStoreFile::put_real(const std::string& key, float value) {
  add(keyed_real_body(key, value));
  return *this;
}

std::string KeyedStoreFile::bytes() const {
  SequentialImage image;
  // Records appear in the order of the put calls, and a repeated key gives a second record rather
  // than replacing the first.
  for (const std::string& body : bodies_) image.add(body);
  return image.bytes();
}

void KeyedStoreFile::write(const fs::path& file) const { write_bytes(file, bytes()); }

std::string gap_entry_text(float gap) {
  char text[64];
  // A gap of 2.5 gives "2.500" right-aligned in 10 columns, then "   gap" right-aligned in 20, 30
  // characters in all.
  std::snprintf(text, sizeof text, "%10.3f%20s", static_cast<double>(gap), "   gap");
  return text;
}

void write_zone_units(const ZoneSandbox& box, std::optional<float> scale, std::optional<float> gap) {
  // With neither value given, zone.inf is still written, without records.
  KeyedStoreFile f;
  if (scale) f.put_real("EC", *scale);
  if (gap) f.put_text("31", gap_entry_text(*gap));
  f.write(box.zone() / "zone.inf");
}

void write_safety_entry(const ZoneSandbox& box, int tool, const std::string& text) {
  KeyedStoreFile().put_text("41", text).write(box.zone() / ("outil" + std::to_string(tool) + ".inf"));
}

fs::path write_text_file(ZoneSandbox& box, const std::string& base, const std::vector<std::string>& lines,
                         const std::string& lang) {
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  const fs::path file = box.home() / "txt" / (base + "." + lang);
  write_bytes(file, bytes);
  box.set_env("TXTPATH", (box.home() / "txt").string());
  box.set_env("KVNLANG", lang);
  return file;
}

std::string label_line(const std::string& text, int length) {
  char tail[8] = "  ";
  // Length 5 gives " 5", and a line is 72 characters for lengths of up to two digits. Longer texts
  // are cut at 70 so the length keeps its columns.
  if (length != 0) std::snprintf(tail, sizeof tail, "%2d", length);
  std::string t = text.substr(0, 70);
  t.resize(70, ' ');
  return t + tail;
}

}  // namespace testkit

namespace testkit {

void write_minimal_environment(const ZoneSandbox& box) {
  box.write(box.home() / "config" / "environ.cfg", "[var]\n[path]\nENV =\n");
}

}  // namespace testkit
