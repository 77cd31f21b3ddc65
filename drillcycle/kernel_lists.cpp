/*
 * Keeps the intervals and contacts of one drop plane in a single set of tables shared by the whole
 * process, and narrows them in stages as the sampling position moves along v. A drop starts with
 * start_drop_lists, is filled by add_interval and add_contact, and needs intorder before intwin
 * and intact, which take va as the start of an interval. intwin and conwin cut the tables down to
 * a stretch of the segment; intact and conact pick from it what one sample needs. Entries a
 * stretch leaves behind are gone, so v must move forward until the next start_drop_lists.
 */
#include "drillcycle/kernel_lists.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "cam/sorts.h"
#include "drillcycle/kernel_tables.h"
#include "drillcycle/tool_sampling.h"
#include "platform/unit_io.h"
#include "sys/run_marker.h"

namespace drillcycle {
namespace {

constexpr int kKernelError = 100;
constexpr float kCleared = -999999.0f;
const char kTooMany[] = "to many points call your support";

struct DropLists {
  float u = 0.0f;
  std::vector<SectionInterval> intervals;
  std::vector<Contact> contacts;  // the memory part
  // Counts the memory part and the file part together, so contacts.size() is the smaller of this
  // count and the memory part; code that changes one must keep the other in step.
  int contact_count = 0;
  int interval_window = 0;  // intervals 1 to this are the interval window
  int contact_front = 0;    // contacts 1 to this are the contact window's members
  std::vector<int> contact_window;  // their numbers by decreasing z + w
  std::vector<int> active_intervals;
  std::vector<int> active_contacts;
  std::vector<Contact> active_values;
  std::vector<float> keys;
};
DropLists drop_lists;

Contact read_contact(int n) {
  Contact c;
  if (n <= kernel_memory_parts().contacts) return drop_lists.contacts[static_cast<std::size_t>(n - 1)];
  read_contact_record(n, c.v, c.z, c.w, c.d2, c.tag);
  return c;
}

void write_contact(int n, const Contact& c) {
  if (n <= kernel_memory_parts().contacts) {
    drop_lists.contacts[static_cast<std::size_t>(n - 1)] = c;
    return;
  }
  write_contact_record(n, c.v, c.z, c.w, c.d2, c.tag);
}

// The log line of the lists' limits: the tag in its width, the count in 10 columns, the text
// in 50.
void log_count(const char* format, const char* tag, int count) {
  std::array<char, 80> line;
  line.fill(' ');
  platform::write_internal(line, format, {tag, count, kTooMany});
  sys::trtmsg(std::string_view(line.data(), line.size()));
}

}  // namespace

void kernel_limit_stop(KernelLimit which, int count, float u) {
  using platform::write_list;
  constexpr int console = platform::kConsoleUnit;
  // No case needs a break, because sys::trterr ends the run; the call after the switch covers a
  // value outside the enumeration.
  switch (which) {
    case KernelLimit::active_intervals:
      write_list(console, {"chr"});
      log_count("(a3,i10,a50)", "nu", count);
      sys::trtmsg("try to reduce the radius ");
      sys::trterr(kKernelError, "lpoint");
    case KernelLimit::active_contacts:
      write_list(console, {"chr"});
      log_count("(a3,i10,a50)", "nk", count);
      sys::trtmsg("try to reduce the radius ");
      sys::trterr(kKernelError, "cer");
    case KernelLimit::contact_window:
      write_list(console, {"chr"});
      log_count("(a6,i10,a50)", "ncerm", count);
      sys::trtmsg("try to reduce the radius ");
      sys::trterr(kKernelError, "ncerm");
    case KernelLimit::profile_points:
      write_list(console, {"ngt", count, kTooMany});
      sys::trtmsg("ngt to many points call your support");
      sys::trtmsg("try to reduce the window ");
      sys::trterr(kKernelError, "sortie");
    case KernelLimit::section_intervals:
      write_list(console, {"lrdim", count, kSectionIntervalLimit, kTooMany, u});
      sys::trtmsg("lrdim to many points call your support");
      sys::trtmsg("try to limit the window ");
      sys::trterr(kKernelError, "lr");
  }
  sys::trterr(kKernelError, "lr");
}

// clear() keeps the capacity, so the next drop refills the same memory. Contact records already
// written to the file stay there, but a count of 0 puts them out of reach until they are
// overwritten.
void start_drop_lists(float u) {
  DropLists& s = drop_lists;
  s.u = u;
  s.intervals.clear();
  s.contacts.clear();
  s.contact_count = 0;
  s.interval_window = 0;
  s.contact_front = 0;
  s.contact_window.clear();
  s.active_intervals.clear();
  s.active_contacts.clear();
  s.active_values.clear();
}

void add_interval(const SectionInterval& i) {
  DropLists& s = drop_lists;
  const int n = static_cast<int>(s.intervals.size()) + 1;
  if (n >= kSectionIntervalLimit) kernel_limit_stop(KernelLimit::section_intervals, n, s.u);
  s.intervals.push_back(i);
}

int interval_count() { return static_cast<int>(drop_lists.intervals.size()); }
// Unlike contact(), this has no range check: n must lie in 1..interval_count().
const SectionInterval& interval(int n) { return drop_lists.intervals[static_cast<std::size_t>(n - 1)]; }

void add_contact(const Contact& c) {
  DropLists& s = drop_lists;
  const int n = ++s.contact_count;
  if (n <= kernel_memory_parts().contacts)
    s.contacts.push_back(c);
  else
    write_contact_record(n, c.v, c.z, c.w, c.d2, c.tag);
}

int contact_count() { return drop_lists.contact_count; }

Contact contact(int n) {
  if (n < 1 || n > drop_lists.contact_count) return Contact{};
  return read_contact(n);
}

void intorder() {
  for (SectionInterval& i : drop_lists.intervals) {
    if (i.va > i.vb) {
      std::swap(i.va, i.vb);
      std::swap(i.za, i.zb);
    }
  }
}

void intwin(float v, float length, float& window_end, int& window_size) {
  std::vector<SectionInterval>& t = drop_lists.intervals;
  std::size_t m = 0;
  // One pass splits the table: entries before m are in the window, those from m to i start too
  // late, the rest are untested. After a removal i stays put, since the entry moved in from the
  // end is untested. With v = 40 and length = 40, an interval ending at 37.9 leaves, one starting
  // at 82 joins the window and one starting at 82.1 waits behind it.
  for (std::size_t i = 0; i < t.size();) {
    if (t[i].vb < v - 2.0f) {
      t[i] = t.back();
      t.pop_back();
      continue;
    }
    if (t[i].va <= v + length + 2.0f) std::swap(t[m++], t[i]);
    ++i;
  }
  drop_lists.interval_window = static_cast<int>(m);
  window_size = static_cast<int>(m);
  window_end = v + length + 0.02f;
}

void intact(float v, float step, int& window_size, float& active_end) {
  DropLists& s = drop_lists;
  std::vector<SectionInterval>& t = s.intervals;
  s.active_intervals.clear();
  int m = std::min(window_size, static_cast<int>(t.size()));
  for (int i = 0; i < m;) {
    SectionInterval& it = t[static_cast<std::size_t>(i)];
    if (it.vb < v - 1.1f) {
      SectionInterval& last = t[static_cast<std::size_t>(m - 1)];
      it = last;
      // The vacated slot is cleared, not erased, because later entries of the table follow the
      // window and must keep their numbers. The next intwin removes it, its vb being far below v -
      // 2.0.
      last = {kCleared, kCleared, kCleared, kCleared, 0};
      --m;
      continue;
    }
    if (it.va <= v + step + 0.1f) {
      if (static_cast<int>(s.active_intervals.size()) >= kActiveIntervalLimit)
        kernel_limit_stop(KernelLimit::active_intervals, static_cast<int>(s.active_intervals.size()) + 1);
      // The number stays right for the rest of the pass, since removals touch only slot i and the
      // window's last slot. The next intwin or intact may move the entries.
      s.active_intervals.push_back(i + 1);
    }
    ++i;
  }
  window_size = m;
  s.interval_window = m;
  active_end = v + step + 0.02f;
}

std::span<const int> active_intervals() { return drop_lists.active_intervals; }

void conwin(float r, float v, float length, float& window_end, int& window_size) {
  DropLists& s = drop_lists;
  int m = 0;
  for (int i = 1; i <= s.contact_count;) {
    const Contact c = read_contact(i);
    if (c.v + c.w < v - 2.0f - r) {
      if (i != s.contact_count) write_contact(i, read_contact(s.contact_count));
      // Only a last contact held in memory has an element to pop; one in the file simply falls
      // outside the count.
      if (s.contact_count <= kernel_memory_parts().contacts) s.contacts.pop_back();
      --s.contact_count;
      continue;
    }
    if (c.v - c.w <= v + length + 2.0f + r) {
      ++m;
      if (m != i) {
        // The entry at m was tested earlier and starts too late, so it can move back to i. The
        // copy c stands in for the temporary of a swap, as either entry may be in the file.
        write_contact(i, read_contact(m));
        write_contact(m, c);
      }
    }
    ++i;
  }
  s.contact_front = m;
  s.contact_window.clear();
  for (int n = 1; n <= m; ++n) {
    if (static_cast<int>(s.contact_window.size()) >= kContactWindowLimit)
      kernel_limit_stop(KernelLimit::contact_window, n);
    s.contact_window.push_back(n);
  }
  consort(m);
  window_size = m;
  window_end = v + length + 0.02f;
}

// Sorts the numbers only; the contacts stay where they are. With keys 5, 9, 7 for contacts 1, 2, 3
// the ascending sort gives 1, 3, 2 and the reversal 2, 3, 1.
void consort(int window_size) {
  DropLists& s = drop_lists;
  const int m = std::min(window_size, static_cast<int>(s.contact_window.size()));
  if (m < 2) return;
  s.keys.resize(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    const Contact c = read_contact(s.contact_window[static_cast<std::size_t>(i)]);
    s.keys[static_cast<std::size_t>(i)] = c.z + c.w;
  }
  cam::triri(s.keys, std::span<int>(s.contact_window.data(), static_cast<std::size_t>(m)), 1, m);
  std::reverse(s.contact_window.begin(), s.contact_window.begin() + m);
}

void conact(float r, float v, float step, int& window_size, float& active_end) {
  DropLists& s = drop_lists;
  s.active_contacts.clear();
  s.active_values.clear();
  const int m = std::min(window_size, static_cast<int>(s.contact_window.size()));
  int kept = 0;
  for (int i = 0; i < m; ++i) {
    const int n = s.contact_window[static_cast<std::size_t>(i)];
    const Contact c = read_contact(n);
    if (c.v + c.w < v - 1.1f - r) continue;  // stale: dropped from the window
    // Closes the gaps in place, which keeps the order set by consort; filling a gap from the end,
    // as intact does, would break it. The contact itself stays in the table until conwin removes
    // it.
    s.contact_window[static_cast<std::size_t>(kept++)] = n;
    if (c.v - c.w <= v + step + 0.1f + r) {
      if (static_cast<int>(s.active_contacts.size()) >= kActiveContactLimit)
        kernel_limit_stop(KernelLimit::active_contacts, static_cast<int>(s.active_contacts.size()) + 1);
      s.active_contacts.push_back(n);
      // Copied so that the heights of a sample need no further reads from the contact file.
      s.active_values.push_back(c);
    }
  }
  s.contact_window.resize(static_cast<std::size_t>(kept));
  window_size = kept;
  active_end = v + step + 0.02f;
}

std::span<const int> active_contacts() { return drop_lists.active_contacts; }
std::span<const Contact> active_contact_values() { return drop_lists.active_values; }

// The caller must set height beforehand, as it is only ever raised; on a tie the earlier contact
// keeps its tag. With rf = 2 and rc = 3 a contact at dv = 3 and d2 = 16 gives 25, which equals the
// squared reach, and is skipped.
void conheight(float v, float rf, float rc, float& height, std::int16_t& tag) {
  for (const Contact& c : drop_lists.active_values) {
    const float dv = v - c.v;
    const float d2 = dv * dv + c.d2;
    const float reach = rf + rc;
    if (d2 >= reach * reach) continue;
    float h = 0.0f;
    toolhgtx(1, d2, rf, rf * rf, rc, c.z, h);
    if (h > height) {
      height = h;
      tag = c.tag;
    }
  }
}

void reset_kernel_lists() {
  start_drop_lists(0.0f);
  drop_lists.intervals.shrink_to_fit();
  drop_lists.contacts.shrink_to_fit();
}

}  // namespace drillcycle
