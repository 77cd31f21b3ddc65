#include "tests/support/pass_files.h"

#include <cstring>

namespace testkit {

SegmentedFile parse_segmented(const std::string& bytes) {
  SegmentedFile f;
  if (bytes.empty()) return f;
  if (static_cast<unsigned char>(bytes[0]) != 0x4B) {
    f.error = "first byte is not 0x4B";
    return f;
  }
  std::size_t pos = 1;
  std::string record;
  bool open = false;
  while (pos < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
    if (lead == 0x82 && !open) {
      f.trailer = true;
      if (pos + 1 != bytes.size()) f.error = "bytes after the trailer";
      return f;
    }
    const bool continued = lead == 0x81;
    const std::size_t n = continued ? 128 : lead;
    if (!continued && n > 128) {
      f.error = "block length above 128 at byte " + std::to_string(pos);
      return f;
    }
    if (pos + 1 + n + 1 > bytes.size()) {
      f.error = "block cut short at byte " + std::to_string(pos);
      return f;
    }
    if (static_cast<unsigned char>(bytes[pos + 1 + n]) != lead) {
      f.error = "length bytes differ at byte " + std::to_string(pos);
      return f;
    }
    record.append(bytes, pos + 1, n);
    pos += n + 2;
    open = continued;
    if (!continued) {
      f.records.push_back(record);
      record.clear();
    }
  }
  if (open) f.error = "last record not ended";
  return f;
}

std::string segmented_bytes(const std::vector<std::string>& records, bool trailer) {
  std::string out(1, static_cast<char>(0x4B));
  for (const std::string& r : records) {
    std::size_t at = 0;
    while (r.size() - at > 128) {
      out += static_cast<char>(0x81);
      out.append(r, at, 128);
      out += static_cast<char>(0x81);
      at += 128;
    }
    const char n = static_cast<char>(r.size() - at);
    out += n;
    out.append(r, at, std::string::npos);
    out += n;
  }
  if (trailer) out += static_cast<char>(0x82);
  return out;
}

std::string le_int(std::int32_t v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xff);
  return s;
}

std::string le_real(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return le_int(static_cast<std::int32_t>(u));
}

std::int32_t int_word(const std::string& record, std::size_t index) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[4 * index + static_cast<std::size_t>(i)])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

float real_word(const std::string& record, std::size_t index) {
  const std::uint32_t u = static_cast<std::uint32_t>(int_word(record, index));
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

PassPoint pass_separator() { return {99999.0f, 99999.0f, 99999.0f}; }

std::vector<std::vector<PassPoint>> PassFile::passes(bool closed_only) const {
  std::vector<std::vector<PassPoint>> out;
  std::vector<PassPoint> run;
  for (const PassPoint& p : records) {
    if (p.separator()) {
      if (!run.empty()) out.push_back(run);
      run.clear();
    } else {
      run.push_back(p);
    }
  }
  if (!run.empty() && !closed_only) out.push_back(run);
  return out;
}

PassFile parse_pass_file(const std::string& bytes) {
  PassFile p;
  const SegmentedFile f = parse_segmented(bytes);
  p.trailer = f.trailer;
  p.error = f.error;
  if (!p.error.empty()) return p;
  if (f.records.empty() || f.records[0].size() < 8 || f.records[0].size() % 4 != 0) {
    p.error = "no header record of two words or more";
    return p;
  }
  const std::string& h = f.records[0];
  p.header.value = real_word(h, 0);
  p.header.flag = int_word(h, 1);
  for (std::size_t i = 2; i < h.size() / 4; ++i) p.header.extra.push_back(int_word(h, i));
  for (std::size_t r = 1; r < f.records.size(); ++r) {
    const std::string& rec = f.records[r];
    if (rec.size() != 12) {
      p.error = "record " + std::to_string(r + 1) + " holds " + std::to_string(rec.size()) + " bytes";
      return p;
    }
    p.records.push_back({real_word(rec, 0), real_word(rec, 1), real_word(rec, 2)});
  }
  return p;
}

std::string pass_file_bytes(const PassHeader& header, const std::vector<PassPoint>& records, bool trailer) {
  std::vector<std::string> recs;
  std::string h = le_real(header.value) + le_int(header.flag);
  for (std::int32_t e : header.extra) h += le_int(e);
  recs.push_back(h);
  for (const PassPoint& p : records) recs.push_back(le_real(p.x) + le_real(p.y) + le_real(p.z));
  return segmented_bytes(recs, trailer);
}

std::vector<PassPoint> interval_records(const std::vector<std::pair<PassPoint, PassPoint>>& intervals) {
  std::vector<PassPoint> out;
  for (const auto& [a, b] : intervals) {
    out.push_back(pass_separator());
    out.push_back(a);
    out.push_back(b);
    out.push_back(pass_separator());
  }
  return out;
}

}  // namespace testkit
