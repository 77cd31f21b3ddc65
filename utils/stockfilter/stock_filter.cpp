/*
 * Filters a stock model section by section and writes the result as a new model, with a sample of
 * the sections drawn to a display file. The input is read twice: load_model first puts every
 * section into a point store, so that the sections on both sides of the current one are at hand,
 * then opcalsurf reads the file again in step with its loop. For each section the two neighbours
 * are copied into a small buffer, the filter functions run on the resampled profile, and the
 * records are written. Unusable input ends the run through give_up.
 */
#include "utils/stockfilter/stock_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "platform/os_bridge.h"
#include "platform/unit_io.h"
#include "sys/expansion.h"
#include "sys/markers.h"
#include "sys/numbered_units.h"
#include "sys/record_files.h"
#include "sys/text_helpers.h"
#include "utils/progress_bar.h"
#include "utils/stockfilter/section_filter.h"

namespace stockfilter {
namespace {

using platform::Handle;
using platform::OpenStatus;

constexpr int kParameterUnit = 10;
constexpr int kNeighbourUnit = 12;
// Serves both readings, so load_model has to close it before opcalsurf opens the file again.
constexpr int kModelInUnit = 13;
constexpr int kDisplayUnit = 17;
constexpr int kDebugUnit = 19;
constexpr int kModelStoreUnit = 40;
constexpr int kModelOutUnit = 45;
constexpr int kDisplayCode = -1003;
constexpr const char* kDisplayFile = "sec.res";

struct SectionEntry {
  float u;
  int first, last;  // point numbers in the model store; last < first when it has none
};

struct Model {
  std::vector<SectionEntry> sections;
  // Never falls, even when the coordinates do: 0, 5, 3 gives 0, 5, 5. The binary search in
  // opcalsurf needs this order.
  std::vector<float> leading_max;  // the largest coordinate of sections 1 .. i
};

// rechfic puts the path into a fixed buffer of 384 characters; only its trimmed text is passed on
// as a file name.
std::string resolved(std::string_view name) {
  std::array<char, 384> buffer;
  int status = 0;
  sys::rechfic(name, buffer, status);
  return std::string(sys::trimmed(std::string_view(buffer.data(), buffer.size())));
}

// A run that cannot finish leaves no filtered model nor display file behind as results, not
// even the display file of an earlier run when it fails before opening its own.
[[noreturn]] void give_up(const std::string& message) {
  platform::close_unit(kModelOutUnit, platform::CloseStatus::remove, Handle::all);
  platform::close_unit(kDisplayUnit, platform::CloseStatus::remove, Handle::all);
  if (platform::path_exists(kDisplayFile)) platform::remove_file(kDisplayFile);
  platform::con_error(message + "\n");
  platform::exit_program(1);
}

// Sections count from 1 in file order; 0 stands for the header record.
[[noreturn]] void malformed(std::size_t section, const char* why) {
  give_up("Malformed brut.usi, section " + std::to_string(section) + ": " + why);
}

// Both readings must take this record off first, or it would be read as a section coordinate.
void read_header(int& h1, int& flag) {
  if (platform::read_unf(kModelInUnit, {h1, flag}, Handle::all) != platform::kIoOk)
    malformed(0, "no header record");
}

// The next section coordinate record of the model file; false at its end.
bool next_coordinate(std::size_t number, float& u) {
  const int st = platform::read_unf(kModelInUnit, {u}, Handle::all);
  // The end of the file is the regular end of the model here, while any other failure ends the
  // run.
  if (st == platform::kIoEnd) return false;
  if (st != platform::kIoOk) malformed(number, "a record that is no section coordinate");
  return true;
}

// The next point record of a section; false at the end of the file or at an end record.
bool next_point(std::size_t number, float& a, float& z) {
  const int st = platform::read_unf(kModelInUnit, {a, z}, Handle::all);
  if (st == platform::kIoEnd) return false;
  if (st != platform::kIoOk) malformed(number, "a record that is no point");
  // The negated comparison lets an a that is not a number through as a point, so that load_model
  // can refuse it instead of taking it for an end record.
  return !(a > sys::kUndefinedThreshold);
}

// The first reading: every section into the model store, heights capped at 10000.
void load_model(PagedPoints& store, Model& model) {
  if (platform::inquire_name("dbug.dat").exists) {
    platform::write_list(platform::kConsoleUnit, {kLoaderIdentification});
    platform::open_unit(kDebugUnit, resolved("outil99.res"));
    platform::write_fmt(kDebugUnit, "(F10.2,2I10,i6)", {2.0f, 0, 0, 0});
  }
  const std::string scratch = resolved("dega.new");
  int status = 0;
  sys::wfbdel(scratch, status);
  platform::open_unit(kModelStoreUnit, scratch,
                      {OpenStatus::new_file, platform::Access::direct, platform::Form::unformatted, 12});
  if (platform::open_unit(kModelInUnit, resolved("brut.usi"),
                          {.status = OpenStatus::old_file, .form = platform::Form::unformatted},
                          Handle::error) != 0)
    give_up("Cannot open brut.usi");
  int h1 = 0, flag = 0;
  read_header(h1, flag);
  for (;;) {
    const std::size_t number = model.sections.size() + 1;
    float u = 0.0f;
    if (!next_coordinate(number, u)) break;
    if (std::isnan(u)) malformed(number, "a coordinate that is not a number");
    // Starts as an empty range, last being one below first, and stays so when the coordinate is
    // above the threshold; no point records are read in that case.
    SectionEntry entry{u, store.count() + 1, store.count()};
    if (!(u > sys::kUndefinedThreshold)) {
      float a = 0.0f, z = 0.0f;
      while (next_point(number, a, z)) {
        if (std::isnan(a) || std::isnan(z)) malformed(number, "a point that is not a number");
        // The cap equals kNoMaterial, so test_points passes over segments that touch such a point.
        store.append({a, z > kNoMaterial ? kNoMaterial : z});
      }
      entry.last = store.count();
    }
    model.sections.push_back(entry);
    model.leading_max.push_back(model.leading_max.empty() ? u : std::max(model.leading_max.back(), u));
  }
  platform::close_unit(kModelInUnit);
}

// The second reading: the next section, records above 90000 skipped. Returns false at the end
// of the file.
bool read_section(std::size_t number, float& u, std::vector<StockPoint>& points) {
  // The same heights are treated differently here than in load_model: 9999.5 becomes 10001 and
  // counts as no material in the current section, but stays 9999.5 in a neighbour.
  do {
    if (!next_coordinate(number, u)) return false;
  } while (u > sys::kUndefinedThreshold);
  points.clear();
  float a = 0.0f, z = 0.0f;
  while (next_point(number, a, z)) points.push_back({a, z > kSectionCap ? kSectionNoMaterial : z});
  return true;
}

// The caller clears the buffer once per section and then adds both neighbours, which lie one
// behind the other. A section without points gives last = first - 1, which the search takes as
// nothing to test.
void copy_neighbour(const PagedPoints& store, const SectionEntry& section, PagedPoints& buffer, Neighbour& nb) {
  nb.u = section.u;
  nb.first = buffer.count() + 1;
  for (int n = section.first; n <= section.last; ++n) buffer.append(store.get(n));
  nb.last = buffer.count();
  nb.cursor = nb.first;
}

void display_separator() {
  platform::write_fmt(kDisplayUnit, "(3F10.2,I6)", {sys::kSeparator, sys::kSeparator, sys::kSeparator, sys::kEndPolylineCode});
}

// A gap is only noted when it starts, and its separator is written once kept material follows.
// Kept, empty, kept gives one separator between the parts and one at the end; a gap that runs to
// the end adds none of its own.
void write_display(float u, int flag, const std::vector<SamplePoint>& points) {
  bool previous_kept = false, pending = false;
  for (const SamplePoint& p : points) {
    if (p.keep) {
      if (pending) display_separator();
      pending = false;
      if (p.vertex) {
        // With flag 0 the section coordinate is x and the profile runs along y; otherwise the two
        // change places.
        const float x = flag == 0 ? u : p.a, y = flag == 0 ? p.a : u;
        platform::write_fmt(kDisplayUnit, "(3F10.3,I6)", {x, y, p.z, kDisplayCode});
      }
    } else if (previous_kept) {
      pending = true;
    }
    previous_kept = p.keep;
  }
  display_separator();
}

}  // namespace

int opcalsurf(const StoreLimits& limits) {
  int ierr = 0;
  sys::opensu(kModelOutUnit, "brut.opt", 2, ierr);
  const std::string neighbours_file = resolved("$TMP/kvndv3.tmp");
  sys::wfbdel(neighbours_file, ierr);
  platform::open_unit(kNeighbourUnit, neighbours_file,
                      {OpenStatus::unknown, platform::Access::direct, platform::Form::unformatted, 8});
  platform::open_unit(kParameterUnit, resolved("calsurf.par"), {.status = OpenStatus::old_file});
  // The tool size r is read from the fifth line of the parameter file, after four lines that are
  // passed over.
  for (int line = 1; line <= 4; ++line) platform::read_fmt(kParameterUnit, "(a)", {});
  float r = 0.0f;
  platform::read_list(kParameterUnit, {r});
  for (int line = 6; line <= 8; ++line) platform::read_fmt(kParameterUnit, "(a)", {});
  platform::close_unit(kParameterUnit);

  PagedPoints store(limits.model_points, kModelStoreUnit);
  Model model;
  // Must be complete before the loop starts, because each section needs the one after it as well.
  load_model(store, model);

  platform::open_unit(kDisplayUnit, kDisplayFile);
  platform::write_fmt(kDisplayUnit, "(F10.2,2I10,I6)", {1.0f, 0, 0, 0});
  display_separator();
  sys::opensu(kModelInUnit, "brut.usi", 1, ierr);
  int h1 = 0, flag = 0;
  read_header(h1, flag);
  // The header goes into the filtered model unchanged, ahead of its first section.
  platform::write_unf(kModelOutUnit, {h1, flag});

  const int count = static_cast<int>(model.sections.size());
  utils::show_progress(count, 0);
  PagedPoints buffer(limits.neighbour_points, kNeighbourUnit);
  std::vector<StockPoint> read;
  std::vector<SamplePoint> samples;
  // Starting at 9 draws the first filtered section; the count then restarts at 1, so the tenth and
  // the nineteenth follow. Sections that take the short path below are not counted.
  int display = 9;
  for (int s = 1; s <= count; ++s) {
    utils::show_progress(count, s);
    float u = 0.0f;
    // load_model also counts coordinates above the threshold as sections, while read_section
    // passes over them, so the file can end before s reaches count.
    if (!read_section(static_cast<std::size_t>(s), u, read)) platform::plain_stop();
    // One point makes no segment to filter. The section keeps its place in the output with its
    // coordinate and end record, but without points.
    if (read.size() <= 1) {
      platform::write_unf(kModelOutUnit, {u});
      platform::write_unf(kModelOutUnit, {sys::kSeparator, sys::kSeparator});
      continue;
    }
    // The section's own number: how many leading sections lie at or before it.
    const auto k = static_cast<int>(std::upper_bound(model.leading_max.begin(), model.leading_max.end(), u) -
                                    model.leading_max.begin());
    std::array<Neighbour, 2> neighbours{};
    // Has to come before the copies, since the neighbours refer to points by their number in this
    // buffer.
    buffer.clear();
    // k counts from 1 and the vector from 0: for k = 3 the neighbours are sections 2 and 4, at
    // indices 1 and 3. The first and last sections have one neighbour only.
    if (k > 1) copy_neighbour(store, model.sections[static_cast<std::size_t>(k - 2)], buffer, neighbours[0]);
    if (k + 1 <= count) copy_neighbour(store, model.sections[static_cast<std::size_t>(k)], buffer, neighbours[1]);

    if (!resample(read, samples)) malformed(static_cast<std::size_t>(s), "too many points to resample");
    test_points(u, r, samples, neighbours, buffer);
    clean_flags(samples);
    // The order of records is fixed: coordinate, points, end record, just as next_coordinate and
    // next_point expect them in the input.
    platform::write_unf(kModelOutUnit, {u});
    for (const StockPoint& p : section_records(samples)) platform::write_unf(kModelOutUnit, {p.a, p.z});
    platform::write_unf(kModelOutUnit, {sys::kSeparator, sys::kSeparator});

    if (++display == 10) {
      display = 1;
      // Runs after section_records, which has emptied the points without material, so the drawing
      // matches what was written.
      write_display(u, flag, samples);
    }
  }
  platform::write_list(platform::kConsoleUnit, {std::string(71, ' ')});
  platform::write_list(platform::kConsoleUnit, {std::string(51, ' ')});
  return 0;
}

}  // namespace stockfilter
