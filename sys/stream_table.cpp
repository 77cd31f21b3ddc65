/*
 * Maps small integer handles to C streams through one array shared by the whole process, in which
 * a null slot is free. An open puts its stream in the lowest free slot, reads, writes and closes
 * find it again through stream_of, and a close nulls the slot so that its number can be handed out
 * again. The fixed-field forms trim, cut or pad text around the same table.
 */
#include "sys/stream_table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os_bridge.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"

namespace sys {
namespace {

struct StreamTable {
  std::FILE* slots[kStreamSlots] = {};
};
StreamTable stream_table;

// Gives null both for a number outside 0 to 99 and for an empty slot, so callers need a single
// test for a bad handle.
std::FILE* stream_of(int handle) {
  if (handle < 0 || handle >= kStreamSlots) return nullptr;
  return stream_table.slots[handle];
}

bool write_all(std::FILE* f, const char* data, size_t n) { return std::fwrite(data, 1, n, f) == n; }

}  // namespace

void fcopen_c(int& handle, const char* name, int mode, int& status) {
  static const char* const kModes[4] = {"r+b", "rb", "w+b", "a+b"};
  handle = -1;
  int m = mode < 0 ? -mode : mode;
  if (m >= 4 || mode == -2147483647 - 1) {
    status = kWrongMode;
    return;
  }
  std::FILE* f = name == nullptr ? nullptr : platform::open_stream(name, kModes[m]);
  if (f == nullptr) {
    status = m == 2 ? kNotCreated : kNotOpen;
    return;
  }
  for (int i = 0; i < kStreamSlots; ++i) {
    if (stream_table.slots[i] == nullptr) {
      stream_table.slots[i] = f;
      handle = i;
      status = 0;
      return;
    }
  }
  // No slot took the stream, so it is closed here; its pointer is kept nowhere else.
  std::fclose(f);
  status = kTooLong;
}

void fcopen(int& handle, std::string_view name, int mode, int& status) {
  // The cut comes before the blanks are dropped, so blanks that end up last because of the cut go
  // too.
  std::string n(name.substr(0, std::min<size_t>(name.size(), 1023)));
  size_t keep = n.size();
  while (keep > 1 && n[keep - 1] == ' ') --keep;
  n.resize(keep);
  fcopen_c(handle, n.c_str(), mode, status);
}

void fcputl_c(int handle, const char* line, int& status) {
  std::FILE* f = stream_of(handle);
  if (f == nullptr) {
    status = kNotOpen;
    return;
  }
  size_t n = line == nullptr ? 0 : std::strlen(line);
  bool ok = write_all(f, line, n);
  // The line ending is attempted even after a short write; the trailing "&& ok" carries the
  // earlier failure into the status.
  ok = write_all(f, "\r\n", 2) && ok;
  status = ok ? 0 : kWriteError;
}

void fcputl(int handle, std::string_view line, int& status) {
  std::string_view t = trimmed(line);
  std::string out = t.empty() ? std::string(" ") : std::string(t.substr(0, std::min<size_t>(t.size(), 1023)));
  std::FILE* f = stream_of(handle);
  if (f == nullptr) {
    status = kNotOpen;
    return;
  }
  bool ok = write_all(f, out.data(), out.size());
  ok = write_all(f, "\r\n", 2) && ok;
  status = ok ? 0 : kWriteError;
}

void fcgetl_c(int handle, char* buffer, int size, int& status) {
  std::FILE* f = stream_of(handle);
  if (f == nullptr || buffer == nullptr || size < 1) {
    status = kNotOpen;
    return;
  }
  // With size 5 and the line "abcdef" CR LF, the first call fills four characters and returns
  // "abcd" with kNameTooLong; the next returns "ef" with status 0. The line ending takes up room
  // in the buffer until it is stripped.
  int held = 0;
  bool saw_lf = false, failed = false;
  while (held < size - 1) {
    int c = std::fgetc(f);
    if (c == EOF) {
      failed = true;
      break;
    }
    buffer[held++] = static_cast<char>(c);
    if (c == '\n') {
      saw_lf = true;
      break;
    }
  }
  if (!saw_lf && !failed) {
    // The buffer is full and the line goes on: the rest stays for the next call.
    while (held > 0 && buffer[held - 1] == '\r') --held;
    buffer[held] = '\0';
    status = kNameTooLong;
    return;
  }
  if (held == 0 && failed) {
    buffer[0] = '\0';
    status = kNotFound;
    return;
  }
  if (held > 0 && buffer[held - 1] == '\n') --held;
  while (held > 0 && buffer[held - 1] == '\r') --held;
  buffer[held] = '\0';
  // Text read before the end of the file is still delivered, beside kReadError.
  status = failed ? kReadError : 0;
}

void fcgetl(int handle, std::span<char> buffer, int& status) {
  char line[1024];
  fcgetl_c(handle, line, sizeof line, status);
  // On kNotOpen the local line was never filled and must not be read; the other statuses leave it
  // NUL-terminated.
  if (status == kNotOpen) return;
  set_fixed(buffer, std::string_view(line, std::strlen(line)));
}

void fcclos_c(int handle, int& status) {
  std::FILE* f = stream_of(handle);
  if (f == nullptr) {
    status = kNotOpen;
    return;
  }
  if (std::fclose(f) != 0) {
    // The stream is gone either way; the slot is freed so that it is not closed twice.
    stream_table.slots[handle] = nullptr;
    status = kNotOpen;
    return;
  }
  stream_table.slots[handle] = nullptr;
  status = 0;
}

void fcclos(int handle, int& status) { fcclos_c(handle, status); }

void reset_stream_table() {
  for (std::FILE*& f : stream_table.slots) {
    if (f != nullptr) std::fclose(f);
    f = nullptr;
  }
}

}  // namespace sys
