/*
 * Reads and writes tool parameter blocks as text files of up to 140 lines and converts them
 * between file units and working units. A ParameterTables gives the kind of each parameter, which
 * decides its line layout and whether the unit scale applies. Reading a file runs through
 * read_file and read_lines, then cvpwrk where working units are wanted; writing runs through
 * cvpfil in the same case, then write_file and write_lines. Written lines take their labels from
 * label_state, which is loaded at most once until it is reset. read_file, write_file and
 * write_lines store into the block unchecked, so their callers test it with block_fits first.
 */
#include "cam/tool_parameters.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cam/units.h"
#include "platform/format_edit.h"
#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/status_codes.h"
#include "sys/stream_table.h"
#include "sys/text_helpers.h"
#include "sys/tool_names.h"

namespace cam {
namespace {

// The writer cuts at this length and the reader refuses anything longer, so both sides depend on
// the one value.
constexpr int kLineLength = 100;      // parameter file lines
constexpr int kLabelLineLength = 200;  // label file lines
constexpr int kAllowanceParameter = 44;
constexpr float kAllowanceValue = 3.0f;
constexpr int kGapParameter = 10;

struct Range {
  int first, last;
};

// Works in parameter numbers, 1 to 140, and stores at index i - 1. The kinds start as plain
// numbers, so ranges are listed just for lengths and texts; a length left out of its list would
// pass through the unit conversion unscaled.
ParameterTables build_standard() {
  ParameterTables t{};
  t.kind.fill(kParamNumber);
  for (Range r : {Range{3, 7}, {9, 20}, {36, 38}, {41, 41}, {43, 43}, {48, 49}, {56, 56}, {58, 59},
                  {71, 72}, {75, 75}, {79, 79}, {91, 95}, {102, 105}, {108, 111}})
    for (int i = r.first; i <= r.last; ++i) t.kind[i - 1] = kParamLength;
  for (Range r : {Range{61, 69}, {81, 90}, {131, 140}})
    for (int i = r.first; i <= r.last; ++i) t.kind[i - 1] = kParamText;

  t.label.fill(0);
  static const std::int16_t first60[60] = {
      197, 198, 70,  199, 87,  203, 85,  339, 72,  84,  153, 126, 63,  64,  65,
      66,  68,  181, 102, 108, 82,  136, 96,  98,  94,  100, 106, 201, 202, 204,
      205, 206, 207, 200, 228, 229, 230, 231, 176, 252, 253, 254, 255, 258, 266,
      307, 308, 311, 312, 321, 324, 340, 341, 342, 343, 344, 345, 346, 347, 358};
  std::copy(std::begin(first60), std::end(first60), t.label.begin());
  static const std::int16_t from70[10] = {350, 351, 352, 353, 354, 355, 356, 357, 359, 360};
  std::copy(std::begin(from70), std::end(from70), t.label.begin() + 69);
  // Label lines run in step with the parameter numbers here: parameter 100 gets 361 + 9 = 370, and
  // 113 gets 383.
  for (int i = 91; i <= 113; ++i) t.label[i - 1] = static_cast<std::int16_t>(361 + (i - 91));
  return t;
}

// Starting from the standard tables keeps the two in step. The change of kind for 108 to 111
// leaves their value field as it was but takes them out of the scaling in cvpwrk and cvpfil.
ParameterTables build_allowance() {
  ParameterTables t = build_standard();
  for (int i = 108; i <= 111; ++i) t.kind[i - 1] = kParamNumber;
  for (int i = 108; i <= 113; ++i) t.label[i - 1] = 0;
  return t;
}

// loaded says that the file was tried, not that it was found; the first count entries are the
// valid ones, with lengths from 0 to 70.
struct LabelTable {
  bool loaded = false;
  int count = 0;
  std::array<std::array<char, kLabelTextLength>, kLabelEntries> text{};
  std::array<int, kLabelEntries> length{};
};

struct LabelState {
  LabelTable texte, textg;
};
LabelState label_state;

// text_length is tested first, so that a negative one never reaches the cast to size_t, where it
// would turn into a huge size. With texts of 80 characters a block needs 140 * 80 = 11200 of them.
bool block_fits(std::span<const float> values, std::span<const char> texts, int text_length) {
  return text_length >= 1 && values.size() >= static_cast<size_t>(kParameterCount) &&
         texts.size() >= static_cast<size_t>(kParameterCount) * static_cast<size_t>(text_length);
}

// i is a parameter number, counted from 1, in a block that passed block_fits. At 80 characters,
// text 61 starts at 60 * 80 = 4800.
std::span<char> text_of(std::span<char> texts, int i, int text_length) {
  return texts.subspan(static_cast<size_t>(i - 1) * text_length, static_cast<size_t>(text_length));
}

// Reads one line of at most limit characters into line; its CR LF or LF does not count
// towards the limit. Returns fcgetl_c's status, kNameTooLong for a longer line.
int read_line(int stream, size_t limit, std::string& line) {
  std::vector<char> buffer(limit + 3);  // the characters, CR, LF and the NUL
  int status = 0;
  sys::fcgetl_c(stream, buffer.data(), static_cast<int>(buffer.size()), status);
  line.assign(buffer.data(), std::strlen(buffer.data()));
  if (line.size() > limit) status = sys::kNameTooLong;
  return status;
}

// Entry k must come from line k, so loading stops at the first bad line; skipping it would shift
// the labels after it.
void load_labels(LabelTable& table, const char* file) {
  if (table.loaded) return;
  table.loaded = true;  // a missing file is tried once per process
  std::array<char, 200> name;
  int status = 0;
  sys::rechfic(file, name, status);
  int stream = -1;
  sys::fcopen(stream, std::string_view(name.data(), name.size()), 1, status);
  if (status != 0) return;
  std::string record;
  while (table.count < kLabelEntries) {
    status = read_line(stream, kLabelLineLength, record);
    // A last line without a line end is still a line.
    if (status != 0 && !(status == sys::kReadError && !record.empty())) break;
    // The format takes 70 text columns and 2 length columns; a shorter line is padded so that both
    // fields exist, and a blank length then leads to the trimmed length below.
    if (record.size() < 72) record.resize(72, ' ');
    auto& text = table.text[table.count];
    int length = 0;
    if (platform::read_internal(record, "(A70,I2)", {std::span<char>(text), length},
                                platform::Handle::all) != platform::kIoOk)
      break;
    if (length == 0) length = sys::lentrm(std::string_view(text.data(), text.size()));
    // Two columns can hold -9 to 99; the clamp keeps label_of inside the 70 characters.
    table.length[table.count] = std::clamp(length, 0, kLabelTextLength);
    ++table.count;
    if (status != 0) break;
  }
  int close_status = 0;
  sys::fcclos(stream, close_status);
}

std::string_view label_of(const LabelTable& table, int k) {
  if (k < 1 || k > table.count) return {};
  const auto& text = table.text[k - 1];
  return std::string_view(text.data(), static_cast<size_t>(table.length[k - 1]));
}

// The label as the file shows it: cut at the first dot of a dot leader, that dot kept.
std::string_view written_label(int line) {
  if (line < 1 || line > label_state.texte.count) return {};
  std::string_view whole(label_state.texte.text[line - 1].data(), kLabelTextLength);
  // The search covers the full 70 characters, not the stored length. "Depth . . ." has its leader
  // at index 6 and gives "Depth .", 7 characters.
  const size_t leader = whole.find(". .");
  if (leader != std::string_view::npos) return whole.substr(0, leader + 1);
  return label_of(label_state.texte, line);
}

std::string value_field(float v) {
  std::string field = platform::edit_fixed(v, 14, 5);
  // An overflowing fixed field comes back as asterisks: 100000000.0 needs 15 columns with its five
  // decimals. The exponent form keeps to the 14 columns that read_lines scans.
  if (field[0] == '*') field = platform::edit_exponent(v, 14, 7, 0, 'E');
  return field;
}

// Writes the 140 lines; 0, or the stream's status of the first failed write.
int write_lines(int stream, std::span<float> values, std::span<char> texts, int text_length,
                const ParameterTables& tables) {
  ltexte();
  values[kAllowanceParameter - 1] = kAllowanceValue;
  for (int i = 1; i <= kParameterCount; ++i) {
    std::string line;
    if (tables.kind[i - 1] == kParamText) {
      line = platform::edit_integer(i, 3, -1) + " :";
      line += sys::trimmed(std::string_view(text_of(texts, i, text_length).data(), text_length));
    } else {
      line = value_field(values[i - 1]) + "   : " + platform::edit_integer(i, 3, -1) + " ";
      if (tables.label[i - 1] != 0) line += written_label(tables.label[i - 1]);
    }
    // The number layout with a full label takes 14 + 5 + 3 + 1 + 70 = 93 characters, so the cut
    // can only shorten a text of more than 95.
    if (line.size() > kLineLength) line.resize(kLineLength);
    int status = 0;
    sys::fcputl(stream, line, status);
    if (status != 0) return status;
  }
  return 0;
}

// Clears the block and reads up to 140 lines; lines, when given, := the number read. Returns
// what lipuni_status returns.
int read_lines(int stream, std::span<float> values, std::span<char> texts, int text_length,
               const ParameterTables& tables, int* lines) {
  if (lines != nullptr) *lines = 0;
  if (!block_fits(values, texts, text_length)) return sys::kBadFormat;
  // Clearing first means that a file of fewer than 140 lines leaves 0.0 and blanks in the
  // parameters it does not reach.
  razpar(values, texts, text_length);
  std::string line;
  for (int i = 1; i <= kParameterCount; ++i) {
    const int status = read_line(stream, kLineLength, line);
    if (status == sys::kNotFound) return sys::kOk;
    // A last line without a line end keeps its value; the next read finds the end.
    if (status != 0 && !(status == sys::kReadError && !line.empty())) {
      values[0] = 0.0f;
      return status;
    }
    line.resize(kLineLength, ' ');
    if (tables.kind[i - 1] == kParamText) {
      std::span<char> text = text_of(texts, i, text_length);
      // A text parameter may stand in the number layout with a zero value, as in "0.00000   :
      // 61". It is taken as an empty text; the cut at the colon would store the 61 as its text.
      if (line.find("0.00000   :  ") != std::string::npos) {
        sys::set_fixed(text, "");
      } else {
        // The first colon is the one after the parameter number, so colons inside the text
        // survive: " 61 :a:b" gives "a:b". A line without a colon is taken whole.
        const size_t colon = line.find(':');
        sys::set_fixed(text, colon == std::string::npos ? std::string_view(line)
                                                        : std::string_view(line).substr(colon + 1));
      }
    } else {
      double v = 0.0;
      // Only the 14 value columns are scanned; the number and label behind them are not compared
      // with i, so the position of a line alone decides which parameter it sets.
      if (platform::scan_real(std::string_view(line).substr(0, 14), 0, true, v) != platform::kIoOk) {
        values[0] = 0.0f;
        return sys::kBadFormat;
      }
      values[i - 1] = static_cast<float>(v);
    }
    if (lines != nullptr) *lines = i;
  }
  return sys::kOk;
}

// 0, kFileMissing when the file cannot be opened, or the status of lipuni_status.
int read_file(std::string_view name, std::span<float> values, std::span<char> texts, int text_length,
              const ParameterTables& tables, int* lines = nullptr) {
  int stream = -1, status = 0;
  sys::fcopen(stream, name, 1, status);
  if (status != 0) {
    values[0] = 0.0f;
    return sys::kFileMissing;
  }
  const int read = read_lines(stream, values, texts, text_length, tables, lines);
  sys::fcclos(stream, status);
  return read;
}

// Returns 0, sys::kFileMissing when the new file cannot be created, or sys::kWriteError.
int write_file(std::string_view name, std::span<float> values, std::span<char> texts, int text_length,
               const ParameterTables& tables) {
  ltexte();
  const std::string target(sys::trimmed(name));
  // The process id keeps two processes that write one target from sharing a scratch file: tool.par
  // written by process 4711 goes through tool.par.4711.new.
  const std::string scratch = target + "." + std::to_string(platform::process_id()) + ".new";
  int stream = -1, status = 0;
  sys::fcopen(stream, scratch, 2, status);
  if (status != 0) {
    values[0] = 0.0f;
    return sys::kFileMissing;
  }
  int written = write_lines(stream, values, texts, text_length, tables);
  int closed = 0;
  // Closed before the result is judged, since a close can report a write that failed late, and
  // before the rename, which runs only when writing and closing both went well.
  sys::fcclos(stream, closed);
  if (written != 0 || closed != 0 || platform::rename_file(scratch, target) != 0) {
    platform::remove_file(scratch);
    values[0] = 0.0f;
    return sys::kWriteError;
  }
  return 0;
}

std::string par_name(int numtool) {
  std::array<char, 200> name;
  sys::nomout(numtool, name, ".par");
  return std::string(sys::trimmed(std::string_view(name.data(), name.size())));
}

}  // namespace

const ParameterTables& standard_parameter_tables() {
  static const ParameterTables t = build_standard();
  return t;
}

const ParameterTables& allowance_parameter_tables() {
  static const ParameterTables t = build_allowance();
  return t;
}

void fort2c(int& count, int& text_length) {
  count = kParameterCount;
  text_length = kParameterTextLength;
}

void razpar(std::span<float> values, std::span<char> texts, int text_length) {
  if (!block_fits(values, texts, text_length)) return;
  std::fill_n(values.begin(), kParameterCount, 0.0f);
  std::fill_n(texts.begin(), static_cast<size_t>(kParameterCount) * text_length, ' ');
}

void lipuni(int stream, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables) {
  lipuni_status(stream, values, texts, text_length, tables);
}

int lipuni_status(int stream, std::span<float> values, std::span<char> texts, int text_length,
                  const ParameterTables& tables) {
  return read_lines(stream, values, texts, text_length, tables, nullptr);
}

void ecpuni(int stream, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return;
  if (write_lines(stream, values, texts, text_length, tables) != 0) values[0] = 0.0f;
}

void lipraw(int numtool, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return;
  read_file(par_name(numtool), values, texts, text_length, tables);
}

void ecpraw(int numtool, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return;
  ltexte();
  write_file(par_name(numtool), values, texts, text_length, tables);
}

void lipar(int numtool, std::span<float> values, std::span<char> texts, int text_length,
           const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return;
  lipraw(numtool, values, texts, text_length, tables);
  cvpwrk(values, tables);
}

void ecpar(int numtool, std::span<float> values, std::span<char> texts, int text_length,
           const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return;
  // The block is converted in place, so a second ecpar without cvpwrk in between would take off
  // the gap and the scale twice.
  cvpfil(values, tables);
  ecpraw(numtool, values, texts, text_length, tables);
}

void cvpwrk(std::span<float> values, const ParameterTables& tables) {
  if (values.size() < static_cast<size_t>(kParameterCount)) return;
  float scale = 1.0f, gap = 0.0f;
  unifac(scale);
  ligap(gap);
  // The gap is in file units, so it is added before the scaling, and also when the scale is 1.0.
  // With 5.0 in the file, a gap of 2.0 and a scale of 2.0, parameter 10 becomes (5 + 2) * 2 = 14.
  values[kGapParameter - 1] = values[kGapParameter - 1] + gap;
  if (scale == 1.0f) return;
  for (int i = 0; i < kParameterCount; ++i)
    if (tables.kind[i] == kParamLength) values[i] = values[i] * scale;
}

void cvpfil(std::span<float> values, const ParameterTables& tables) {
  if (values.size() < static_cast<size_t>(kParameterCount)) return;
  float scale = 1.0f, gap = 0.0f;
  unifac(scale);
  ligap(gap);
  // The block is in working units, so the gap is scaled before it is taken off: 14 - 2 * 2 = 10,
  // and 10 / 2 gives back the 5.0 of the file. This undoes cvpwrk only while the zone's gap is
  // still the one used at reading.
  const float shift = gap * scale;
  values[kGapParameter - 1] = values[kGapParameter - 1] - shift;
  if (scale == 1.0f) return;
  for (int i = 0; i < kParameterCount; ++i)
    if (tables.kind[i] == kParamLength) values[i] = values[i] / scale;
}

void lipfil(std::string_view name, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return;
  read_file(name, values, texts, text_length, tables);
}

void ecpfil(std::string_view name, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return;
  write_file(name, values, texts, text_length, tables);
}

void lipar0(std::span<float> values, std::span<char> texts, int text_length, const ParameterTables& tables) {
  lipar(0, values, texts, text_length, tables);
}

void ecpar0(std::span<const float> values, std::span<const char> texts, int text_length,
            const ParameterTables& tables) {
  ecpar0_status(values, texts, text_length, tables);
}

int lipar0_status(std::span<float> values, std::span<char> texts, int text_length,
                  const ParameterTables& tables, int* lines) {
  if (lines != nullptr) *lines = 0;
  if (!block_fits(values, texts, text_length)) return sys::kBadFormat;
  const int status = read_file(par_name(0), values, texts, text_length, tables, lines);
  cvpwrk(values, tables);
  return status;
}

int ecpar0_status(std::span<const float> values, std::span<const char> texts, int text_length,
                  const ParameterTables& tables) {
  if (!block_fits(values, texts, text_length)) return sys::kBadFormat;
  // write_file sets parameter 44, and on failure parameter 1, in the block it is given. On this
  // copy neither change reaches the caller, so the returned status is the one sign of a failure.
  std::vector<float> own(values.begin(), values.begin() + kParameterCount);
  std::vector<char> own_texts(static_cast<size_t>(kParameterCount) * kParameterTextLength, ' ');
  for (int i = 1; i <= kParameterCount; ++i)
    sys::set_fixed(text_of(own_texts, i, kParameterTextLength),
                   std::string_view(texts.data() + static_cast<size_t>(i - 1) * text_length,
                                    static_cast<size_t>(text_length)));
  cvpfil(own, tables);
  return write_file(par_name(0), own, own_texts, kParameterTextLength, tables);
}

void ltexte() { load_labels(label_state.texte, "?TXT/texte.$KVNLANG"); }
// Writing a parameter file loads texte by itself, but not this table: without a call to ltextg,
// textg_label returns empty views.
void ltextg() { load_labels(label_state.textg, "?TXT/textg.$KVNLANG"); }

std::string_view texte_label(int k) { return label_of(label_state.texte, k); }
std::string_view textg_label(int k) { return label_of(label_state.textg, k); }

void reset_parameter_labels() { label_state = LabelState{}; }

}  // namespace cam
