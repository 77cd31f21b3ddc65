#pragma once
// Direct record files of a few fixed layouts, for the drilling program's copy of the polyline
// base: per layout an open routine (which takes a free record unit), a get routine (record n
// read and its fields taken) and a put routine (record n started and its fields put; the record
// reaches the file when the next record is started or the file is closed). Layouts: "1R",
// "3R", "nR" (n written as two digits before the R, so 15 gives "15R"), "2I,7R" and "1I" to
// "5I".
//
// Every status is the record layer's code (sys/record_fields.h, sys/record_files.h), 0 for
// success: that of the open, of the record read or started, or of the first field call that
// failed after it. Files of either byte order are read and updated in their own order.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace drillcycle {

// unit := a free record unit (status := its failure code when there is none), then the direct
// file name (expanded and resolved as by wfbopend) opened in mode 1 read, 2 create, 3 update
// with the layout format.
void fdopen(int& unit, std::string_view name, int mode, int& status, std::string_view format);
void fdclos(int unit, int& status);

void ouv1r(int& unit, std::string_view name, int mode, int& status);
void lir1r(int unit, int n, float& value, int& status);
void ecr1r(int unit, int n, float value, int& status);

void ouv3r(int& unit, std::string_view name, int mode, int& status);
void lir3r(int unit, int n, std::span<float, 3> values, int& status);
void lir3rx(int unit, int n, float& a, float& b, float& c, int& status);
void ecr3r(int unit, int n, std::span<const float, 3> values, int& status);
void ecr3rx(int unit, int n, float a, float b, float c, int& status);

// The layout of count reals; a count of 100 or more does not fit its two digits (the layout
// then reads "**R" and the open fails with the record layer's code for a bad layout).
void ouvnr(int count, int& unit, std::string_view name, int mode, int& status);
void lirnr(int count, int unit, int n, std::span<float> values, int& status);
void ecrnr(int count, int unit, int n, std::span<const float> values, int& status);

void ouv2i7(int& unit, std::string_view name, int mode, int& status);
void lir2i7(int unit, int n, std::span<std::int32_t, 2> ints, std::span<float, 7> reals, int& status);
void ecr2i7(int unit, int n, std::span<const std::int32_t, 2> ints, std::span<const float, 7> reals,
            int& status);

void ouv1i(int& unit, std::string_view name, int mode, int& status);
void lir1i(int unit, int n, std::int32_t& value, int& status);
void ecr1i(int unit, int n, std::int32_t value, int& status);
void ouv2i(int& unit, std::string_view name, int mode, int& status);
void lir2i(int unit, int n, std::span<std::int32_t, 2> values, int& status);
void ecr2i(int unit, int n, std::span<const std::int32_t, 2> values, int& status);
void ouv3i(int& unit, std::string_view name, int mode, int& status);
void lir3i(int unit, int n, std::span<std::int32_t, 3> values, int& status);
void ecr3i(int unit, int n, std::span<const std::int32_t, 3> values, int& status);
void ouv4i(int& unit, std::string_view name, int mode, int& status);
void lir4i(int unit, int n, std::span<std::int32_t, 4> values, int& status);
void ecr4i(int unit, int n, std::span<const std::int32_t, 4> values, int& status);
void ouv5i(int& unit, std::string_view name, int mode, int& status);
void lir5i(int unit, int n, std::span<std::int32_t, 5> values, int& status);
void ecr5i(int unit, int n, std::span<const std::int32_t, 5> values, int& status);

}  // namespace drillcycle
