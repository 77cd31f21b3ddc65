#pragma once
// The zone's file types: for each kind of file a default name pattern, which an installation
// can override in section "KORVEN files names" of its file-name settings. A pattern holds at
// most one '*', which stands for a stem given by the caller.
#include <span>
#include <string>
#include <string_view>

namespace sys {

// The pattern of a file type: the installation's setting when it is not empty, else the
// table's default ("*" for an unknown code).
std::string file_type_pattern(int code);

// The pattern's text after its last '.', or the whole pattern when it has none.
std::string file_type_extension(int code);

// out := the pattern with its '*' replaced by stem (the pattern itself without a stem or a
// '*'), expanded with expnam_c in size characters. Returns the expansion status, or kNameTooLong
// (out empty) when the pattern, or the pattern with the stem, does not fit size - 1.
int file_type_name(std::string& out, int code, std::string_view stem, int size);

// View and axis-system files named by stem (types 101 and 105, in 128 characters). A naming
// failure status is returned; otherwise the status of the matrix file routine.
int read_view(std::string_view stem, float* data);
int write_view(std::string_view stem, const float* data);
int read_axis(std::string_view stem, float* data);
int write_axis(std::string_view stem, const float* data);

}  // namespace sys
