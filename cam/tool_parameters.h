#pragma once
// The tool parameter block of an operation (140 single-precision values and 140 texts of one
// length chosen by the caller) and its text file, outil<N>.par in the work zone or
// $TMP/outil.par for the current operation (tool identifier 0).
//
// File lines, one per parameter, CR LF ends, trailing blanks cut:
//   number or length with a label:    value (F14.5), "   : ", number (I3), " ", label
//   number or length without a label: value (F14.5), "   : ", number (I3)
//   text:                             number (I3), " :", text up to its last non-blank
// A value too large for F14.5 is written in E editing within the same 14 columns (the reader
// takes exponents), so one odd value never makes a reader lose the parameters after it.
//
// In memory a block holds lengths in working units: file value times the unit scale; the
// gap of the zone is added to parameter 10 first (units.h).
//
// No routine returns a status: a failure sets parameter 1 of the block to 0.0. Arguments:
// values holds at least 140 reals, texts at least 140 * text_length characters (text i at
// (i - 1) * text_length); a smaller block, or a text length below 1, is left untouched.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace cam {

constexpr int kParameterCount = 140;
constexpr int kParameterTextLength = 80;  // what callers of the suite allocate
constexpr int kLabelEntries = 400;
constexpr int kLabelTextLength = 70;

enum ParameterKind : std::int8_t { kParamNumber = 0, kParamLength = 1, kParamText = 2 };

// Kind of each parameter and the label line of each number or length parameter (0: none);
// index 0 is parameter 1.
struct ParameterTables {
  std::array<ParameterKind, kParameterCount> kind;
  std::array<std::int16_t, kParameterCount> label;
};

// The tables of the suite's programs.
const ParameterTables& standard_parameter_tables();
// The tables of toolallowance: parameters 108 to 111 are plain numbers and 108 to 113 have no
// label; everything else as the standard tables.
const ParameterTables& allowance_parameter_tables();

// count := 140, text_length := 80.
void fort2c(int& count, int& text_length);

// Every value 0.0, every text blank.
void razpar(std::span<float> values, std::span<char> texts, int text_length);

// Clears the block, then reads up to 140 lines from a stream opened by fcopen. The end of the
// file ends the reading without error; an unreadable line, a line longer than 100 characters
// or a value field that is not a number sets parameter 1 to 0.0 and ends it.
void lipuni(int stream, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());
// The same with a status: 0; the read status of a line that cannot be read (sys::kReadError,
// sys::kNameTooLong for a line too long); sys::kBadFormat for a value field that is not a
// number, or a block too small.
int lipuni_status(int stream, std::span<float> values, std::span<char> texts, int text_length,
                  const ParameterTables& tables = standard_parameter_tables());

// Loads the label table, sets parameter 44 of the block to 3.0 and writes the 140 lines on a
// stream opened by fcopen. A failed write sets parameter 1 to 0.0.
void ecpuni(int stream, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());

// Reads the .par file of numtool (named by nomout), values as stored. A file that cannot be
// opened sets parameter 1 to 0.0 and leaves the rest of the block as it was.
void lipraw(int numtool, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());

// Writes the .par file of numtool, values as they stand. The file is written beside the
// target and renamed over it, so a failed write leaves the old file; a file that cannot be
// created or written sets parameter 1 of the block to 0.0.
void ecpraw(int numtool, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());

// lipraw, then cvpwrk.
void lipar(int numtool, std::span<float> values, std::span<char> texts, int text_length,
           const ParameterTables& tables = standard_parameter_tables());

// cvpfil on the caller's block (it stays in file units), then ecpraw.
void ecpar(int numtool, std::span<float> values, std::span<char> texts, int text_length,
           const ParameterTables& tables = standard_parameter_tables());

// File units to working units: parameter 10 plus the gap, then every length times the unit
// scale (nothing more when the scale is exactly 1.0).
void cvpwrk(std::span<float> values, const ParameterTables& tables = standard_parameter_tables());

// Working units to file units: parameter 10 minus gap times scale, then every length divided
// by the scale.
void cvpfil(std::span<float> values, const ParameterTables& tables = standard_parameter_tables());

// As lipraw and ecpraw for a file given by name, without conversion.
void lipfil(std::string_view name, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());
void ecpfil(std::string_view name, std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());

// lipar with numtool 0: $TMP/outil.par into working units.
void lipar0(std::span<float> values, std::span<char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());
// The same with a status, for callers that must not go on with a block that was not read: 0;
// sys::kFileMissing when the file cannot be opened; else that of lipuni_status. lines, when
// given, := the number of parameter lines read.
int lipar0_status(std::span<float> values, std::span<char> texts, int text_length,
                  const ParameterTables& tables = standard_parameter_tables(), int* lines = nullptr);

// Writes a copy of the block (texts in 80 characters) with ecpar for numtool 0; the caller's
// block is left as it was.
void ecpar0(std::span<const float> values, std::span<const char> texts, int text_length,
            const ParameterTables& tables = standard_parameter_tables());

// ecpar0 with a status: 0, sys::kFileMissing when the new file cannot be created,
// sys::kWriteError when a line, the close or the rename fails (the old file then stays as it
// was), sys::kBadFormat for a block too small.
int ecpar0_status(std::span<const float> values, std::span<const char> texts, int text_length,
                  const ParameterTables& tables = standard_parameter_tables());

// Load the label tables once per process from "?TXT/texte.$KVNLANG" and
// "?TXT/textg.$KVNLANG": line k is entry k, read as "(A70,I2)" (text, optional length; 0 or
// blank: the text's trimmed length; more than 70: 70). Loading stops at the end of the file,
// at an unreadable line or at a line the format rejects; a missing file leaves every label
// empty and is not tried again.
void ltexte();
void ltextg();

// Entry k (1 to 400) of each table, cut to its length; empty when not loaded.
std::string_view texte_label(int k);
std::string_view textg_label(int k);

// Test seam: forgets both label tables, as in a new process.
void reset_parameter_labels();

}  // namespace cam
