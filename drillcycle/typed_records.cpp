/*
 * Gives each record layout its own open, read and write routine over the record layer. The opens
 * pass a fixed or computed format to fdopen; the reads and writes first position on record n, then
 * transfer its fields in the order of that format. The first failing step ends the call and its
 * code is what the caller finds in status. A unit must come from an open and be given back with
 * fdclos.
 */
#include "drillcycle/typed_records.h"

#include <string>

#include "platform/format_edit.h"
#include "sys/record_fields.h"
#include "sys/record_files.h"
#include "sys/status_codes.h"

namespace drillcycle {
namespace {

// The field calls in order, up to the first that fails; its code, or 0.
template <class... Calls>
int first_failure(Calls... calls) {
  int status = sys::kOk;
  ((status = status == sys::kOk ? calls() : status), ...);
  return status;
}

// Record n read, then its fields taken.
template <class... Takes>
void get_record(int unit, int n, int& status, Takes... takes) {
  // If the record cannot be read, no field is taken and the caller's variables keep their values.
  if (sys::fbrdd(unit, n, status) == sys::kOk) status = first_failure(takes...);
}

// Record n started, then its fields put.
template <class... Puts>
void put_record(int unit, int n, int& status, Puts... puts) {
  // The field puts name no unit, so they act on the record just started. Nothing else may use the
  // record layer between this call and the last put.
  if (sys::fbwrd(unit, n, status) == sys::kOk) status = first_failure(puts...);
}

// A count of 15 gives 15R. The width of two limits the count to 99, and with 100 the open ends in
// kBadFormat.
std::string real_layout(int count) { return platform::edit_integer(count, 2, -1) + "R"; }

}  // namespace

void fdopen(int& unit, std::string_view name, int mode, int& status, std::string_view format) {
  // The unit number has to be obtained before the open can use it; if that fails, the file is not
  // touched.
  sys::fbunit(unit, status);
  if (status != sys::kOk) return;
  sys::wfbopend(unit, name, mode, format, status);
}

void fdclos(int unit, int& status) { sys::fbclos(unit, status); }

void ouv1r(int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, "1R");
}
void lir1r(int unit, int n, float& value, int& status) {
  get_record(unit, n, status, [&] { return sys::fbgetr(value); });
}
void ecr1r(int unit, int n, float value, int& status) {
  put_record(unit, n, status, [&] { return sys::fbputr(value); });
}

void ouv3r(int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, "3R");
}
void lir3r(int unit, int n, std::span<float, 3> values, int& status) {
  get_record(unit, n, status, [&] { return sys::fbgetrn(values); });
}
void lir3rx(int unit, int n, float& a, float& b, float& c, int& status) {
  // One call per variable, in record order: if b cannot be taken, a is already set and c is left
  // alone.
  get_record(
      unit, n, status, [&] { return sys::fbgetr(a); }, [&] { return sys::fbgetr(b); },
      [&] { return sys::fbgetr(c); });
}
void ecr3r(int unit, int n, std::span<const float, 3> values, int& status) {
  put_record(unit, n, status, [&] { return sys::fbputrn(values); });
}
void ecr3rx(int unit, int n, float a, float b, float c, int& status) {
  // Gives the same record as ecr3r, for callers whose values are not in an array.
  put_record(
      unit, n, status, [&] { return sys::fbputr(a); }, [&] { return sys::fbputr(b); },
      [&] { return sys::fbputr(c); });
}

void ouvnr(int count, int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, real_layout(count));
}
void lirnr(int count, int unit, int n, std::span<float> values, int& status) {
  // The sign is tested before the cast, which would turn -1 into a huge size. The size test is
  // needed because first() must not ask for more than the span holds. A count of 0 passes with an
  // empty span.
  if (count < 0 || static_cast<std::size_t>(count) > values.size()) {
    status = sys::kTooLong;
    return;
  }
  get_record(unit, n, status, [&] { return sys::fbgetrn(values.first(static_cast<std::size_t>(count))); });
}
void ecrnr(int count, int unit, int n, std::span<const float> values, int& status) {
  // Checked before put_record, so a refused call does not start a record that would then get no
  // fields.
  if (count < 0 || static_cast<std::size_t>(count) > values.size()) {
    status = sys::kTooLong;
    return;
  }
  put_record(unit, n, status, [&] { return sys::fbputrn(values.first(static_cast<std::size_t>(count))); });
}

void ouv2i7(int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, "2I,7R");
}
void lir2i7(int unit, int n, std::span<std::int32_t, 2> ints, std::span<float, 7> reals, int& status) {
  // The integers must be taken first, as the format has them ahead of the reals; the other order
  // would read the wrong columns.
  get_record(
      unit, n, status, [&] { return sys::fbgetin(ints); }, [&] { return sys::fbgetrn(reals); });
}
void ecr2i7(int unit, int n, std::span<const std::int32_t, 2> ints, std::span<const float, 7> reals,
            int& status) {
  // If the integers fail, the reals are not put, and status holds the code of the integer put.
  put_record(
      unit, n, status, [&] { return sys::fbputin(ints); }, [&] { return sys::fbputrn(reals); });
}

void ouv1i(int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, "1I");
}
void lir1i(int unit, int n, std::int32_t& value, int& status) {
  get_record(unit, n, status, [&] { return sys::fbgeti(value); });
}
void ecr1i(int unit, int n, std::int32_t value, int& status) {
  put_record(unit, n, status, [&] { return sys::fbputi(value); });
}

void ouv2i(int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, "2I");
}
// The span's fixed length makes the count part of the type, so the run-time check of lirnr is not
// needed here or in the other integer layouts.
void lir2i(int unit, int n, std::span<std::int32_t, 2> values, int& status) {
  get_record(unit, n, status, [&] { return sys::fbgetin(values); });
}
void ecr2i(int unit, int n, std::span<const std::int32_t, 2> values, int& status) {
  put_record(unit, n, status, [&] { return sys::fbputin(values); });
}
void ouv3i(int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, "3I");
}
void lir3i(int unit, int n, std::span<std::int32_t, 3> values, int& status) {
  get_record(unit, n, status, [&] { return sys::fbgetin(values); });
}
void ecr3i(int unit, int n, std::span<const std::int32_t, 3> values, int& status) {
  put_record(unit, n, status, [&] { return sys::fbputin(values); });
}
void ouv4i(int& unit, std::string_view name, int mode, int& status) {
  fdopen(unit, name, mode, status, "4I");
}
void lir4i(int unit, int n, std::span<std::int32_t, 4> values, int& status) {
  get_record(unit, n, status, [&] { return sys::fbgetin(values); });
}
void ecr4i(int unit, int n, std::span<const std::int32_t, 4> values, int& status) {
  put_record(unit, n, status, [&] { return sys::fbputin(values); });
}
void ouv5i(int& unit, std::string_view name, int mode, int& status) {
  // The format has to agree with an existing file: opening one of another layout ends in
  // kMismatch.
  fdopen(unit, name, mode, status, "5I");
}
void lir5i(int unit, int n, std::span<std::int32_t, 5> values, int& status) {
  get_record(unit, n, status, [&] { return sys::fbgetin(values); });
}
void ecr5i(int unit, int n, std::span<const std::int32_t, 5> values, int& status) {
  // All five values go in one call, so record n is put as a whole, 20 bytes at 4 bytes a value.
  put_record(unit, n, status, [&] { return sys::fbputin(values); });
}

}  // namespace drillcycle
