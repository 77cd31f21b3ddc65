#pragma once
// Numbered texts: line n of an installation text file ("?TXT/textg.$KVNLANG" for general
// texts, "?TXT/texte.$KVNLANG" for parameter texts), the file loaded on first use into one
// shared array of 1000 lines of 70 characters, ten files at most.
#include <span>
#include <string_view>

namespace cam {

constexpr int kTextArrayLines = 1000;
constexpr int kTextFilesMax = 10;
constexpr int kTextLineLength = 70;

// text := line n of the file (cut or blank-padded), length := its length without trailing
// blanks. A line the file does not have gives the text
//   No text in file "<name>" at line <n>
// (n left-justified in 10 characters, "(file not found)" after it on the call that found the
// file missing or unreadable; cut to 70). A file that does not fit the array, or an eleventh
// file, stops the program through errfa1.
void chtext(std::string_view name, int n, std::span<char> text, int& length);

// chtext on "?TXT/textg.$KVNLANG" and on "?TXT/texte.$KVNLANG", each name resolved once per
// process.
void chtextg(int n, std::span<char> text, int& length);
void chtexte(int n, std::span<char> text, int& length);

// Loads the lines of a text file into lines, capacity elements of line_length characters
// (each line cut or padded to it). count := the lines loaded; status := 0 when the file was
// read to its end or to a read error, 1 when it is missing or its open failed (the open's
// code when that is not 1), -1 when it has more lines than the capacity.
void chfich(std::string_view name, std::span<char> lines, int line_length, int capacity, int& count,
            int& status);

// chfich on "CFG?" followed by name.
void chtcfg(std::string_view name, std::span<char> lines, int line_length, int capacity, int& count,
            int& status);

// Test seam: forgets every loaded file and the resolved names, as in a new process.
void reset_numbered_texts();

}  // namespace cam
