/*
 * Runs file and console input and output for numbered units: sequential text lines, segmented
 * unformatted records, fixed-length direct records, and internal files held in memory. open_unit
 * puts a Unit into one shared table, and later statements look it up there by number. Formatted
 * and list statements pass items through a RecordSink or RecordSource, while unformatted ones go
 * through encode and decode. Both kinds end in the unit's PagedFile, which holds changes back
 * until its page is replaced or the unit is closed. Statements report their failures through
 * finish, which either returns the status or stops the program.
 */
#include "platform/unit_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "platform/format_edit.h"
#include "platform/list_directed.h"
#include "platform/os_bridge.h"
#include "platform/segmented_layout.h"

namespace platform {
namespace {

// A file reached through one page of cache, so that lines and small records cost no system
// call each. Positions past the end read as missing; writes grow the file.
class PagedFile final : public ByteStore {
 public:
  PagedFile(int fd, std::int64_t size) : fd_(fd), size_(size), disk_size_(size), page_(kPage) {}

  std::int64_t size() const override { return size_; }

  // The range is checked as a whole first, so a request that runs past the end fails before a byte
  // is copied. Comparing n with size_ - pos avoids adding pos and n, which could overflow.
  bool read(std::int64_t pos, void* dst, std::size_t n) override {
    if (pos < 0 || pos > size_ || static_cast<std::size_t>(size_ - pos) < n) return false;
    auto* out = static_cast<std::uint8_t*>(dst);
    while (n > 0) {
      // kPage is a power of two, so the mask rounds pos down to its page. A 10-byte read at 65530
      // takes 6 bytes from the page at 0, then 4 from the page at 65536.
      std::int64_t b = pos & ~(kPage - 1);
      if (!load(b)) return false;
      std::size_t off = static_cast<std::size_t>(pos - b);
      std::size_t take = std::min(n, static_cast<std::size_t>(kPage) - off);
      std::memcpy(out, page_.data() + off, take);
      out += take;
      pos += static_cast<std::int64_t>(take);
      n -= take;
    }
    return true;
  }

  bool write(std::int64_t pos, const void* src, std::size_t n) override {
    auto* in = static_cast<const std::uint8_t*>(src);
    while (n > 0) {
      std::int64_t b = pos & ~(kPage - 1);
      if (!load(b)) return false;
      std::size_t off = static_cast<std::size_t>(pos - b);
      std::size_t take = std::min(n, static_cast<std::size_t>(kPage) - off);
      std::memcpy(page_.data() + off, in, take);
      if (!dirty_) {
        dirty_ = true;
        dlo_ = off;
        dhi_ = off + take;
      } else {
        // One range covers all changes to the page. Bytes between two separate writes are written
        // out too, which is correct because the page already holds their current content.
        dlo_ = std::min(dlo_, off);
        dhi_ = std::max(dhi_, off + take);
      }
      in += take;
      pos += static_cast<std::int64_t>(take);
      n -= take;
      // The size must grow with each piece, not after the loop: loading the next page flushes this
      // one, and flush writes nothing beyond size_.
      size_ = std::max(size_, pos);
    }
    return true;
  }

  // Only shrinks, and only in memory; the host file is cut at the next flush. A length at or above
  // the current size changes nothing.
  void truncate(std::int64_t n) override {
    if (n < 0 || n >= size_) return;
    size_ = n;
    // Clears the cached bytes past the new end, so old data cannot show up again if the file grows
    // back over them. A page wholly behind the new end is cleared from offset 0.
    if (base_ >= 0 && n < base_ + kPage) {
      std::size_t off = n > base_ ? static_cast<std::size_t>(n - base_) : 0;
      std::fill(page_.begin() + static_cast<std::ptrdiff_t>(off), page_.end(), 0);
      if (dirty_) dhi_ = std::min(dhi_, off);
    }
  }

  // Writes what is pending and cuts the file to its size. false when the host refuses.
  bool flush() {
    // The cut comes before the file can grow past its old length again; otherwise the dropped tail
    // would still be on disk and be read back as data.
    if (disk_size_ > size_) {
      if (::ftruncate(fd_, size_) != 0) return false;
      disk_size_ = size_;
    }
    if (dirty_) {
      dirty_ = false;
      std::int64_t lo = base_ + static_cast<std::int64_t>(dlo_);
      // After a truncate the dirty range may reach past the end or be empty; the limit keeps such
      // bytes out of the file, and the loop then does not run.
      std::int64_t hi = std::min(base_ + static_cast<std::int64_t>(dhi_), size_);
      while (lo < hi) {
        // pwrite may accept fewer bytes than asked, so the loop goes on from where it stopped. A
        // call interrupted by a signal is simply repeated.
        ssize_t k = ::pwrite(fd_, page_.data() + (lo - base_), static_cast<std::size_t>(hi - lo), lo);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        lo += k;
      }
      disk_size_ = std::max(disk_size_, hi);
    }
    return true;
  }

  // The line at pos without its LF or CR LF; false at the end of the file. terminated tells
  // whether a line feed ended it.
  bool read_line(std::int64_t& pos, std::string& out, bool& terminated) {
    // pos moves only as pieces are consumed. On a failed load it is still below the size, which is
    // how file_source tells a read error from the end of the file.
    out.clear();
    if (pos >= size_) return false;
    while (pos < size_) {
      std::int64_t b = pos & ~(kPage - 1);
      if (!load(b)) return false;
      std::size_t off = static_cast<std::size_t>(pos - b);
      std::size_t end = static_cast<std::size_t>(std::min<std::int64_t>(kPage, size_ - b));
      const std::uint8_t* p = page_.data();
      // The search stops at the end of the page or of the file, whichever is nearer. A line that
      // crosses pages is gathered piece by piece in out.
      const void* lf = std::memchr(p + off, '\n', end - off);
      if (lf != nullptr) {
        std::size_t at = static_cast<const std::uint8_t*>(lf) - p;
        out.append(reinterpret_cast<const char*>(p + off), at - off);
        pos = b + static_cast<std::int64_t>(at) + 1;
        terminated = true;
        // The CR is dropped only after the whole line is gathered, so a CR LF pair split between
        // two pages is still recognised.
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return true;
      }
      out.append(reinterpret_cast<const char*>(p + off), end - off);
      pos = b + static_cast<std::int64_t>(end);
    }
    terminated = false;
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
  }

  // The byte at pos, or -1 when pos is outside the file or the page cannot be loaded.
  int byte_at(std::int64_t pos) {
    std::uint8_t c;
    return read(pos, &c, 1) ? c : -1;
  }

 private:
  // Must stay a power of two, because pages are found by masking with kPage - 1.
  static constexpr std::int64_t kPage = 1 << 16;

  // Makes the page at b the cached one. The old page is flushed first, since its changes exist
  // nowhere else.
  bool load(std::int64_t b) {
    if (base_ == b) return true;
    if (!flush()) return false;
    // The cache counts as empty until the read succeeds, so a failure halfway is not taken for a
    // valid page later.
    base_ = -1;
    std::fill(page_.begin(), page_.end(), 0);
    // Only bytes that are on disk and still inside the file are read. For a page past that point
    // the count is zero or negative, the loop is skipped and the page stays all zeros.
    std::int64_t avail = std::min<std::int64_t>(kPage, std::min(size_, disk_size_) - b);
    std::int64_t got = 0;
    while (got < avail) {
      ssize_t k = ::pread(fd_, page_.data() + got, static_cast<std::size_t>(avail - got), b + got);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      got += k;
    }
    base_ = b;
    return true;
  }

  int fd_;
  std::int64_t size_;
  // Length of the file on the host, as far as it is known here. It is below size_ while growth is
  // pending and above it while a cut is pending.
  std::int64_t disk_size_;
  std::vector<std::uint8_t> page_;
  // File position of the cached page, or -1 when none is loaded.
  std::int64_t base_ = -1;
  bool dirty_ = false;
  // Changed part of the page as offsets from base_, with dhi_ exclusive; meaningful only while
  // dirty_ is set.
  std::size_t dlo_ = 0, dhi_ = 0;
};

// Device and inode together identify a file whatever path leads to it, so two spellings or hard
// links of one file compare equal.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

struct Unit {
  std::string name;
  int fd = -1;
  std::unique_ptr<PagedFile> file;
  FileId id;
  bool readonly = false;
  Access access = Access::sequential;
  Form form = Form::formatted;
  int recl = 0;
  // Byte offset of the next record in a sequential file; direct access computes its offsets from
  // the record number and leaves this alone.
  std::int64_t pos = 0;
  bool after_end = false;    // an end of file was met: positioned after the data
  bool written = false;      // segmented: the trailer is due at the close
  // Set once the segmented header has passed seg_check_header, so the check is not repeated for
  // every record.
  bool header_checked = false;
};

struct UnitIoState {
  std::map<int, Unit> units;
  std::string message;  // of the last statement that did not end with 0
  bool handler_registered = false;
};
UnitIoState unit_io_state;

// A std::map keeps its elements in place, so a Unit pointer stays valid until that unit itself is
// closed.
std::map<int, Unit>& table() { return unit_io_state.units; }

// Drops trailing blanks only, as names may come from blank-padded text; a name of blanks alone
// becomes empty, which callers test for.
std::string trim_name(std::string_view name) {
  size_t n = name.size();
  while (n > 0 && name[n - 1] == ' ') --n;
  return std::string(name.substr(0, n));
}

std::optional<FileId> identity_of_fd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> identity_of_name(const std::string& name) {
  // O_PATH gives a descriptor good enough for fstat without needing permission to read the file,
  // so unreadable files can be identified too.
  int fd = open_fd(name, O_PATH);
  if (fd < 0) return std::nullopt;
  auto id = identity_of_fd(fd);
  ::close(fd);
  return id;
}

std::string where_unit(int unit) {
  if (unit == kConsoleUnit) return "unit *";
  auto it = table().find(unit);
  std::string w = "unit " + std::to_string(unit);
  if (it != table().end()) w += " (" + it->second.name + ")";
  return w;
}

// Ends a statement: keeps the message and stops the program when the outcome is not handled.
int finish(int status, Handle handle, const std::string& where, const std::string& why) {
  if (status == kIoOk) return kIoOk;
  // For an end of file the caller's text is ignored, which is why callers may pass an empty one.
  // Success leaves the earlier message in place.
  unit_io_state.message = status == kIoEnd ? "end of file" : why;
  // Handle is used as a set of bits: the end bit covers kIoEnd alone, and the error bit every
  // other failure.
  int h = static_cast<int>(handle);
  bool handled = status == kIoEnd ? (h & static_cast<int>(Handle::end)) != 0
                                  : (h & static_cast<int>(Handle::error)) != 0;
  if (!handled) {
    con_error("I/O error on " + where + ": " + unit_io_state.message + "\n");
    exit_program(1);
  }
  return status;
}

// A console number that has been connected to a file counts as that file until it is closed.
bool is_console(int unit) {
  return (unit == kConsoleUnit || unit == kErrorUnit) && table().count(unit) == 0;
}

// The connected unit, or nullptr with why set.
Unit* find(int unit, std::string& why) {
  auto it = table().find(unit);
  if (it == table().end()) {
    why = unit < 0 && unit != kConsoleUnit ? "bad unit number" : "the unit is not connected";
    return nullptr;
  }
  return &it->second;
}

// Takes the unit out of the table whatever goes wrong, so a failed close is not tried again. A
// unit that is not connected counts as success.
int close_one(int unit, CloseStatus status, std::string& why) {
  auto it = table().find(unit);
  if (it == table().end()) return kIoOk;
  Unit& u = it->second;
  int st = kIoOk;
  if (u.form == Form::unformatted && u.access == Access::sequential && u.written && !u.readonly) {
    std::uint8_t tail[2] = {kSegHeader, kSegTrailer};
    // An empty file gets header and trailer together; one that holds records already has its
    // header and needs just the trailer byte at its end.
    bool ok = u.file->size() == 0 ? u.file->write(0, tail, 2)
                                  : u.file->write(u.file->size(), tail + 1, 1);
    if (!ok) st = kIoErrSystem;
  }
  if (!u.file->flush()) st = kIoErrSystem;
  // The reason is taken before the descriptor is closed, because close may change errno.
  if (st != kIoOk) why = std::string("cannot write the file: ") + std::strerror(errno);
  ::close(u.fd);
  // Copied because erasing the entry destroys the Unit, and the name is still needed for the
  // removal.
  std::string name = u.name;
  table().erase(it);
  // The removal is attempted even after a failed write, but its own error is reported only when
  // there was no earlier one.
  if (status == CloseStatus::remove && remove_file(name) != 0 && st == kIoOk) {
    st = kIoErrOpen;
    why = std::string("cannot delete the file: ") + std::strerror(errno);
  }
  return st;
}

// Room for n more bytes at the end of out.
std::uint8_t* append(std::vector<std::uint8_t>& out, std::size_t n) {
  // Growing the vector may move it, so the pointer must be used before the next call.
  out.resize(out.size() + n);
  return out.data() + out.size() - n;
}

// Unformatted records hold their values little-endian, whatever the host's order.
constexpr ByteOrder kRecordOrder = ByteOrder::little;

// Packs the values end to end with no padding or lengths: one integer and a text of 5 characters
// make 9 bytes. The order and sizes must match byte_size and decode.
std::vector<std::uint8_t> encode(OutItems items) {
  std::vector<std::uint8_t> out;
  for (ElementCursor<OutItem> cur(items); !cur.done(); cur.next()) {
    const OutItem& it = cur.item();
    std::size_t k = cur.element();
    switch (it.kind()) {
      case ItemKind::integer:
        put_value<std::int32_t>(append(out, 4), it.integer(k), kRecordOrder);
        break;
      case ItemKind::real: put_value<float>(append(out, 4), it.real(k), kRecordOrder); break;
      case ItemKind::dreal: put_value<double>(append(out, 8), it.dreal(k), kRecordOrder); break;
      case ItemKind::text: out.insert(out.end(), it.text().begin(), it.text().end()); break;
    }
  }
  return out;
}

// The bytes that decode will consume for the same items; three integers and one double need 12 + 8
// = 20.
std::size_t byte_size(InItems items) {
  std::size_t n = 0;
  for (const InItem& it : items) {
    switch (it.kind()) {
      case ItemKind::integer:
      case ItemKind::real: n += 4 * it.count(); break;
      case ItemKind::dreal: n += 8 * it.count(); break;
      case ItemKind::text: n += it.text().size(); break;
    }
  }
  return n;
}

// p must hold at least byte_size(items) bytes; nothing is checked here, so callers compare lengths
// first.
void decode(InItems items, const std::uint8_t* p) {
  for (ElementCursor<InItem> cur(items); !cur.done(); cur.next()) {
    const InItem& it = cur.item();
    std::size_t k = cur.element();
    switch (it.kind()) {
      case ItemKind::integer:
        it.integer(k) = get_value<std::int32_t>(p, kRecordOrder);
        p += 4;
        break;
      case ItemKind::real: it.real(k) = get_value<float>(p, kRecordOrder); p += 4; break;
      case ItemKind::dreal: it.dreal(k) = get_value<double>(p, kRecordOrder); p += 8; break;
      case ItemKind::text:
        // An empty text may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!it.text().empty()) std::memcpy(it.text().data(), p, it.text().size());
        p += it.text().size();
        break;
    }
  }
}

// The unit of a formatted sequential statement, or nullptr with the status and why set.
Unit* formatted_unit(int unit, int& st, std::string& why) {
  Unit* u = find(unit, why);
  if (u == nullptr) {
    st = kIoErrNotConnected;
    return nullptr;
  }
  if (u->form != Form::formatted || u->access != Access::sequential) {
    st = kIoErrAccess;
    why = "a formatted statement on an unformatted unit";
    return nullptr;
  }
  return u;
}

// The returned sink keeps references to the unit and to os_status, so both must outlive the
// statement that uses it.
RecordSink file_sink(Unit& u, int& os_status) {
  return [&u, &os_status](std::string_view rec) {
    if (u.readonly) return kIoErrAccess;
    u.after_end = false;
    // A sequential write makes its record the last one: whatever followed the current position is
    // dropped.
    u.file->truncate(u.pos);
    std::string line;
    // Looks at the byte before the position to see whether the last line was ended. With "abc" in
    // the file and pos at 3, writing "de" gives "abc", CR LF, "de", CR LF, and pos becomes 9.
    if (u.pos > 0) {
      int before = u.file->byte_at(u.pos - 1);
      if (before == '\r') line = "\n";  // the last line had no line end: start a new one
      else if (before != '\n') line = "\r\n";
    }
    line.append(rec);
    line += "\r\n";
    if (!u.file->write(u.pos, line.data(), line.size())) {
      os_status = errno;
      return kIoErrSystem;
    }
    u.pos += static_cast<std::int64_t>(line.size());
    return kIoOk;
  };
}

// Once the end has been met, each further read reports it again until a write, rewind or backspace
// clears the flag. The position moves only when a line was read.
RecordSource file_source(Unit& u) {
  return [&u](std::string& rec) {
    if (u.after_end) return kIoEnd;
    bool terminated = false;
    std::int64_t p = u.pos;
    if (!u.file->read_line(p, rec, terminated)) {
      if (p < u.file->size()) return kIoErrSystem;
      u.after_end = true;
      return kIoEnd;
    }
    u.pos = p;
    return kIoOk;
  };
}

RecordSink console_sink(int unit) {
  return [unit](std::string_view rec) {
    std::string line(rec);
    line += '\n';
    if (unit == kErrorUnit)
      con_error(line);
    else
      con_write(line);
    return kIoOk;
  };
}

const char* sink_failure(int st) {
  return st == kIoErrAccess ? "the file is opened for reading only" : "cannot write the file";
}

}  // namespace

int open_unit(int unit, std::string_view name_in, const OpenSpec& spec, Handle handle) {
  std::string name = trim_name(name_in);
  std::string where = "unit " + std::to_string(unit) + " (" + name + ")";
  if (unit < 0) return finish(kIoErrNotConnected, handle, where, "bad unit number");
  if (name.empty()) return finish(kIoErrOpen, handle, where, "no file name");
  Form form = spec.form;
  if (form == Form::by_access)
    form = spec.access == Access::direct ? Form::unformatted : Form::formatted;
  if (spec.access == Access::direct && form == Form::formatted)
    return finish(kIoErrOpen, handle, where, "formatted direct access is not provided");
  if (spec.access == Access::direct && spec.recl <= 0)
    return finish(kIoErrOpen, handle, where, "direct access needs a positive record length");

  std::optional<FileId> id = identity_of_name(name);
  bool exists = id.has_value() && path_exists(name);
  auto& t = table();
  if (auto it = t.find(unit); it != t.end()) {
    // Reopening the same file on its unit keeps the connection as it is, including position and
    // access; the status in spec is not examined.
    if (exists && it->second.id == *id) return kIoOk;  // already connected to this file
    std::string why;
    // The old file is closed before the remaining checks, so a failure further down leaves the
    // unit unconnected.
    if (int st = close_one(unit, CloseStatus::keep, why)) return finish(st, handle, where, why);
  }
  if (exists) {
    // Two units on one file would each keep their own cached page and size and overwrite each
    // other's changes, so a second connection is refused.
    for (auto& [n, u] : t)
      if (u.id == *id)
        return finish(kIoErrOpen, handle, where,
                      "the file is connected to unit " + std::to_string(n));
  }
  if (spec.status == OpenStatus::old_file && !exists)
    return finish(kIoErrOpen, handle, where, "the file does not exist");
  if (spec.status == OpenStatus::new_file && exists)
    return finish(kIoErrOpen, handle, where, "the file exists already");

  bool readonly = false;
  int flags = O_RDWR;
  // With O_EXCL the open fails if someone creates the file after the check above, instead of
  // taking over that file.
  if (!exists) flags |= O_CREAT | O_EXCL;
  int fd = open_fd(name, flags, 0666);
  // An existing file that may not be written is opened for reading instead; the write statements
  // then refuse it through the readonly flag.
  if (fd < 0 && exists && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = open_fd(name, O_RDONLY);
    readonly = fd >= 0;
  }
  if (fd < 0) return finish(kIoErrOpen, handle, where, std::string("cannot open the file: ") + std::strerror(errno));
  struct stat st;
  // Size and identity come from the descriptor just opened, so they describe this very file even
  // if the name has since been moved to another.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return finish(kIoErrOpen, handle, where, "not a file");
  }
  Unit u;
  u.name = name;
  u.fd = fd;
  u.file = std::make_unique<PagedFile>(fd, static_cast<std::int64_t>(st.st_size));
  u.id = FileId{st.st_dev, st.st_ino};
  u.readonly = readonly;
  u.access = spec.access;
  u.form = form;
  u.recl = spec.recl;
  // Byte 0 of a segmented file is its header, so the first record starts at 1; text files start at
  // 0.
  u.pos = form == Form::unformatted && spec.access == Access::sequential ? 1 : 0;
  u.written = !exists;  // a file made here gets its trailer even when nothing is written
  t[unit] = std::move(u);
  // Registered once, on the first successful open, so that cached changes and due trailers still
  // reach the disk when the program exits.
  if (!unit_io_state.handler_registered) {
    register_exit_handler(close_all_units);
    unit_io_state.handler_registered = true;
  }
  return kIoOk;
}

int close_unit(int unit, CloseStatus status, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  return finish(close_one(unit, status, why), handle, where, why);
}

int rewind_unit(int unit, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  Unit* u = find(unit, why);
  if (u == nullptr) return finish(kIoErrNotConnected, handle, where, why);
  if (u->access == Access::direct)
    return finish(kIoErrAccess, handle, where, "a rewind on a direct-access unit");
  // Only the position changes; pending data stays in the page, and a due trailer is still written
  // at the close.
  u->pos = u->form == Form::unformatted ? 1 : 0;
  u->after_end = false;
  return kIoOk;
}

int backspace_unit(int unit, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  Unit* u = find(unit, why);
  if (u == nullptr) return finish(kIoErrNotConnected, handle, where, why);
  if (u->access == Access::direct)
    return finish(kIoErrAccess, handle, where, "a backspace on a direct-access unit");
  // After an end of file the unit stands behind the end mark, so the first backspace only steps
  // back over that mark and the next one moves over a record.
  if (u->after_end) {
    u->after_end = false;
    return kIoOk;
  }
  if (u->form == Form::unformatted) {
    if (u->file->size() == 0) return kIoOk;
    std::int64_t p = std::max<std::int64_t>(u->pos, 1);
    int st = seg_back(*u->file, p, why);
    if (st == kIoOk) u->pos = p;
    return finish(st, handle, where, why);
  }
  std::int64_t p = u->pos;
  if (p <= 0) return kIoOk;
  // Steps over the line feed that ends the previous line, then back to just after the one before
  // it. With two lines "ab" and "cd", each ended by CR LF, position 8 goes to 7 and then to 4.
  if (u->file->byte_at(p - 1) == '\n') --p;
  while (p > 0 && u->file->byte_at(p - 1) != '\n') --p;
  u->pos = p;
  return kIoOk;
}

int write_fmt(int unit, std::string_view format, OutItems items, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  const ParsedFormat* f = cached_format(format, why);
  if (f == nullptr) return finish(kIoErrFormat, handle, where, why);
  // finish takes why by reference, so it sees the text that format_write stores while the
  // arguments are evaluated.
  if (is_console(unit)) return finish(format_write(*f, items, console_sink(unit), why), handle, where, why);
  int st = kIoOk;
  Unit* u = formatted_unit(unit, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  int os = 0;
  st = format_write(*f, items, file_sink(*u, os), why);
  // These two statuses come with no text from file_sink, so it is supplied here; for other
  // failures the text in why is kept.
  if (st == kIoErrAccess || st == kIoErrSystem) why = sink_failure(st);
  return finish(st, handle, where, why);
}

int read_fmt(int unit, std::string_view format, InItems items, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  const ParsedFormat* f = cached_format(format, why);
  if (f == nullptr) return finish(kIoErrFormat, handle, where, why);
  if (is_console(unit)) return finish(kIoErrAccess, handle, where, "the console is not read");
  int st = kIoOk;
  Unit* u = formatted_unit(unit, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  st = format_read(*f, items, file_source(*u), why);
  if (st == kIoErrSystem) why = "cannot read the file";
  return finish(st, handle, where, why);
}

int write_list(int unit, OutItems items, Handle handle) {
  std::string where = where_unit(unit);
  // The whole list becomes a single record, built before the unit is looked up and then handed to
  // the sink in one call.
  std::string rec = list_record(items);
  if (is_console(unit)) return finish(console_sink(unit)(rec), handle, where, "");
  std::string why;
  int st = kIoOk;
  Unit* u = formatted_unit(unit, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  int os = 0;
  st = file_sink(*u, os)(rec);
  return finish(st, handle, where, st ? sink_failure(st) : "");
}

int read_list(int unit, InItems items, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  if (is_console(unit)) return finish(kIoErrAccess, handle, where, "the console is not read");
  int st = kIoOk;
  Unit* u = formatted_unit(unit, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  st = list_read(items, file_source(*u), why);
  if (st == kIoErrSystem) why = "cannot read the file";
  return finish(st, handle, where, why);
}

namespace {

// Counterpart of formatted_unit for unformatted statements; the unit must also have been opened
// with the access the statement uses. st and why are set only on failure.
Unit* binary_unit(int unit, Access access, int& st, std::string& why) {
  Unit* u = find(unit, why);
  if (u == nullptr) {
    st = kIoErrNotConnected;
    return nullptr;
  }
  if (u->form != Form::unformatted || u->access != access) {
    st = kIoErrAccess;
    why = access == Access::direct ? "a direct-access statement on a sequential unit"
                                   : "an unformatted sequential statement on another kind of unit";
    return nullptr;
  }
  return u;
}

}  // namespace

int write_unf(int unit, OutItems items, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  int st = kIoOk;
  Unit* u = binary_unit(unit, Access::sequential, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  if (u->readonly) return finish(kIoErrAccess, handle, where, "the file is opened for reading only");
  std::vector<std::uint8_t> bytes = encode(items);
  // An empty file is written from offset 0 and has no header to check; otherwise the position is
  // at least 1, behind the header.
  std::int64_t p = u->file->size() == 0 ? 0 : std::max<std::int64_t>(u->pos, 1);
  if (p > 0 && !u->header_checked) {
    if ((st = seg_check_header(*u->file, why))) return finish(st, handle, where, why);
    u->header_checked = true;
  }
  u->written = true;
  u->after_end = false;
  st = seg_write(*u->file, p, bytes.data(), bytes.size());
  if (st != kIoOk) return finish(st, handle, where, "cannot write the file");
  // seg_write works on the copy p, so a failed write leaves the unit's position where it was.
  u->pos = p;
  return kIoOk;
}

int read_unf(int unit, InItems items, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  int st = kIoOk;
  Unit* u = binary_unit(unit, Access::sequential, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  // A file of no bytes has not even a header, so it is treated as being at its end rather than as
  // damaged.
  if (u->after_end || u->file->size() == 0) {
    u->after_end = true;
    return finish(kIoEnd, handle, where, "");
  }
  if (!u->header_checked) {
    if ((st = seg_check_header(*u->file, why))) return finish(st, handle, where, why);
    u->header_checked = true;
  }
  std::size_t need = byte_size(items);
  std::vector<std::uint8_t> buf(need);
  std::size_t length = 0;
  std::int64_t p = std::max<std::int64_t>(u->pos, 1);
  st = seg_read(*u->file, p, buf.data(), need, length, why);
  if (st == kIoEnd) u->after_end = true;
  if (st != kIoOk) return finish(st, handle, where, why);
  // The position moves on before the length check, so a read that asks for too much still consumes
  // its record.
  u->pos = p;
  // A record of 8 bytes cannot fill three integers (12 bytes), and the items are then left
  // untouched. A longer record is accepted and its surplus ignored.
  if (length < need)
    return finish(kIoErrRecordEnd, handle, where,
                  "the record holds " + std::to_string(length) + " bytes, the read asks for " +
                      std::to_string(need));
  decode(items, buf.data());
  return kIoOk;
}

int write_rec(int unit, int rec, OutItems items, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  int st = kIoOk;
  Unit* u = binary_unit(unit, Access::direct, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  if (u->readonly) return finish(kIoErrAccess, handle, where, "the file is opened for reading only");
  if (rec < 1) return finish(kIoErrRecordNumber, handle, where, "record number " + std::to_string(rec));
  std::vector<std::uint8_t> bytes = encode(items);
  if (bytes.size() > static_cast<std::size_t>(u->recl))
    return finish(kIoErrRecordEnd, handle, where,
                  std::to_string(bytes.size()) + " bytes for a record of " + std::to_string(u->recl));
  // Short data is padded with zeros to the full record, so nothing of an earlier, longer record
  // stays behind.
  bytes.resize(static_cast<std::size_t>(u->recl), 0);
  // Records count from 1: with a length of 80, record 3 starts at byte 160. The product is formed
  // in 64 bits, so large files do not overflow it.
  if (!u->file->write(static_cast<std::int64_t>(rec - 1) * u->recl, bytes.data(), bytes.size()))
    return finish(kIoErrSystem, handle, where, "cannot write the file");
  return kIoOk;
}

int read_rec(int unit, int rec, InItems items, Handle handle) {
  std::string where = where_unit(unit);
  std::string why;
  int st = kIoOk;
  Unit* u = binary_unit(unit, Access::direct, st, why);
  if (u == nullptr) return finish(st, handle, where, why);
  std::int64_t at = static_cast<std::int64_t>(rec - 1) * u->recl;
  // The record must lie wholly inside the file. With a length of 80 and 200 bytes in the file,
  // record 2 ends at 160 and exists, but record 3 would end at 240 and does not.
  if (rec < 1 || at + u->recl > u->file->size())
    return finish(kIoErrRecordNumber, handle, where, "record " + std::to_string(rec) + " does not exist");
  std::size_t need = byte_size(items);
  if (need > static_cast<std::size_t>(u->recl))
    return finish(kIoErrRecordEnd, handle, where,
                  "the read asks for " + std::to_string(need) + " bytes of a record of " +
                      std::to_string(u->recl));
  std::vector<std::uint8_t> buf(need);
  if (!u->file->read(at, buf.data(), need))
    return finish(kIoErrSystem, handle, where, "cannot read the file");
  decode(items, buf.data());
  return kIoOk;
}

namespace {

// Offers the text as one record and reports the end of file when a second is asked for.
RecordSource text_source(std::string_view text) {
  return [text, given = false](std::string& rec) mutable {
    if (given) return kIoEnd;
    given = true;
    rec.assign(text);
    return kIoOk;
  };
}

// Accepts one record and pads it with blanks: "abc" in a text of 8 characters is followed by 5
// blanks. A record that is too long is refused before the text is touched.
RecordSink text_sink(std::span<char> text, std::string& why) {
  return [text, &why, given = false](std::string_view rec) mutable {
    if (given) {
      why = "an internal file holds one record";
      return kIoErrRecordEnd;
    }
    given = true;
    if (rec.size() > text.size()) {
      why = "the output (" + std::to_string(rec.size()) + " characters) is longer than the text (" +
            std::to_string(text.size()) + ")";
      return kIoErrRecordEnd;
    }
    std::copy(rec.begin(), rec.end(), text.begin());
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(rec.size()), text.end(), ' ');
    return kIoOk;
  };
}

const char* kInternal = "an internal file";

}  // namespace

int read_internal(std::string_view text, std::string_view format, InItems items, Handle handle) {
  std::string why;
  const ParsedFormat* f = cached_format(format, why);
  if (f == nullptr) return finish(kIoErrFormat, handle, kInternal, why);
  return finish(format_read(*f, items, text_source(text), why), handle, kInternal, why);
}

int write_internal(std::span<char> text, std::string_view format, OutItems items, Handle handle) {
  std::string why;
  const ParsedFormat* f = cached_format(format, why);
  if (f == nullptr) return finish(kIoErrFormat, handle, kInternal, why);
  return finish(format_write(*f, items, text_sink(text, why), why), handle, kInternal, why);
}

int read_internal_list(std::string_view text, InItems items, Handle handle) {
  std::string why;
  return finish(list_read(items, text_source(text), why), handle, kInternal, why);
}

int write_internal_list(std::span<char> text, OutItems items, Handle handle) {
  std::string why;
  return finish(text_sink(text, why)(list_record(items)), handle, kInternal, why);
}

UnitInquiry inquire_unit(int unit) {
  UnitInquiry q;
  auto it = table().find(unit);
  if (it == table().end()) {
    // The console counts as connected although it has no table entry; the other fields keep their
    // defaults.
    q.connected = is_console(unit);
    return q;
  }
  q.connected = true;
  q.name = it->second.name;
  q.access = it->second.access;
  q.form = it->second.form;
  q.recl = it->second.recl;
  return q;
}

NameInquiry inquire_name(std::string_view name_in) {
  NameInquiry q;
  std::string name = trim_name(name_in);
  if (name.empty()) return q;
  std::optional<FileId> id = identity_of_name(name);
  q.exists = id.has_value() && path_exists(name);
  if (!q.exists) return q;
  for (auto& [n, u] : table()) {
    // Compared by identity, not by name, so the file is found even if it was opened under another
    // path.
    if (u.id == *id) {
      q.connected = true;
      q.unit = n;
      break;
    }
  }
  return q;
}

// Starts at from, or at 0 when from is negative, and skips console numbers as well, since
// inquire_unit reports them as connected.
int free_unit(int from) {
  int u = std::max(from, 0);
  while (inquire_unit(u).connected) ++u;
  return u;
}

const std::string& io_message() { return unit_io_state.message; }

void close_all_units() {
  // Takes the first entry anew each time because close_one erases it, which also guarantees that
  // the loop ends when a close fails.
  while (!table().empty()) {
    int unit = table().begin()->first;
    std::string why;
    if (close_one(unit, CloseStatus::keep, why) != kIoOk)
      con_error("I/O error on unit " + std::to_string(unit) + " at the exit: " + why + "\n");
  }
}

void reset_unit_io() {
  // The units must be closed first: replacing the state destroys the PagedFile objects, which
  // neither flush nor close anything by themselves.
  close_all_units();
  unit_io_state = UnitIoState{};
}

}  // namespace platform
