/*
 * Turns a file type code and an optional stem into an expanded file name, and reads or writes view
 * and axis-system matrices under such names. The code picks a table row; the row's key may find an
 * overriding setting, and its own pattern serves otherwise. The stem then takes the place of the
 * '*' and expnam_c expands the result. The matrix routines go through one helper that calls the
 * file routine only after naming has succeeded. No state is kept here, so settings are asked for
 * again on each call.
 */
#include "sys/file_types.h"

#include "sys/environment.h"
#include "sys/expansion.h"
#include "sys/matrices.h"
#include "sys/status_codes.h"

namespace sys {
namespace {

struct FileType {
  int code;
  const char* key;
  const char* pattern;
};

// Codes must stay unique, since find_type stops at the first match. The default patterns of 1020
// to 1025 name one fixed file without a '*', so a stem has no effect on them.
constexpr FileType kTypes[] = {
    {101, "VIEW", "$KVNZONE/$KVNDATA/*.trn"},
    {102, "POINTS", "$KVNZONE/$KVNDATA/*.pnt"},
    {103, "CURVES", "$KVNZONE/$KVNDATA/*.crv"},
    {104, "LIMITS", "$KVNZONE/$KVNDATA/*.ccv"},
    {105, "AXIS_SYSTEM", "$KVNDATA/*.ref"},
    {106, "LEVELS", "$KVNZONE/$KVNDATA/*.lev"},
    {1010, "TOOLPATH", "$KVNZONE/*.res"},
    {1011, "EDITED_TOOLPATH", "$KVNZONE/*.edt"},
    {1012, "TOOL_PARAMETERS", "$KVNZONE/*.par"},
    {1013, "TOOL_LIMITS_NAME", "$KVNZONE/*.nom"},
    {1014, "TOOL_Z_MAX", "$KVNZONE/*.zma"},
    {1015, "TOOL_LIMITS", "$KVNZONE/*.lim"},
    {1016, "TOOL_VIEW", "$KVNZONE/*.mul"},
    {1017, "TOOL_DRILL_POINTS", "$KVNZONE/*.per"},
    {1018, "TOOL_LEVELS", "$KVNZONE/*.niv"},
    {1019, "TOOL_MACHINED_CURVE", "$KVNZONE/*.cur"},
    {1020, "PART", "$KVNZONE/basepart.bas"},
    {1021, "SURFACES", "$KVNZONE/baseface.bas"},
    {1022, "KORVEN_AXIS_SYSTEM", "$KVNZONE/transfo.dat"},
    {1023, "RESTMAT_CONTOUR", "$KVNZONE/restlim.res"},
    {1024, "RESTMAT_GRID", "$KVNZONE/restmat.res"},
    {1025, "STOCK", "$KVNZONE/stock.res"},
    {1026, "HOLDER", "$KVNZONE/*.hld"},
};

const FileType* find_type(int code) {
  for (const FileType& t : kTypes)
    if (t.code == code) return &t;
  return nullptr;
}

}  // namespace

std::string file_type_pattern(int code) {
  const FileType* t = find_type(code);
  if (t == nullptr) return "*";
  if (auto v = file_name_setting("KORVEN files names", t->key); v && !v->empty()) return *v;
  return t->pattern;
}

std::string file_type_extension(int code) {
  std::string p = file_type_pattern(code);
  size_t dot = p.rfind('.');
  return dot == std::string::npos ? p : p.substr(dot + 1);
}

int file_type_name(std::string& out, int code, std::string_view stem, int size) {
  // Cleared before stem is read, so stem must not be a view of out.
  out.clear();
  std::string pattern = file_type_pattern(code);
  if (static_cast<int>(pattern.size()) > size - 1) return kNameTooLong;
  size_t star = pattern.find('*');
  if (!stem.empty() && star != std::string::npos) {
    if (static_cast<int>(pattern.size() - 1 + stem.size()) > size - 1) return kNameTooLong;
    out = pattern.substr(0, star) + std::string(stem) + pattern.substr(star + 1);
  } else {
    out = pattern;
  }
  return expnam_c(out, size);
}

namespace {

template <class Op>
int with_name(int code, std::string_view stem, Op op) {
  std::string name;
  int st = file_type_name(name, code, stem, 128);
  // Any nonzero status stops here, kUndefinedName included, although the name is then fully
  // expanded with substitutes.
  if (st != 0) return st;
  return op(name);
}

}  // namespace

int read_view(std::string_view stem, float* data) {
  return with_name(101, stem, [&](const std::string& n) { return read_view_file(n, data); });
}
int write_view(std::string_view stem, const float* data) {
  return with_name(101, stem, [&](const std::string& n) { return write_view_file(n, data); });
}
int read_axis(std::string_view stem, float* data) {
  return with_name(105, stem, [&](const std::string& n) { return read_axis_file(n, data); });
}
int write_axis(std::string_view stem, const float* data) {
  return with_name(105, stem, [&](const std::string& n) { return write_axis_file(n, data); });
}

}  // namespace sys
