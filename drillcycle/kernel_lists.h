#pragma once
// The working lists of one drop of the projection kernel: the section intervals and contacts
// gathered in the drop plane (coordinates v along the segment, z), the windows over them that
// follow the sampling position (the coarse window per 40.0 of the segment, ordered by
// decreasing reach for the contacts) and the active lists of one sample, and the limits of the
// kernel: a list that passes its limit stops the run with error report 100 naming it, after a
// console line and two lines sent to the error log.
//
// Intervals and contacts are numbered from 1. The windows are the first entries of their
// tables, moved there by swapping; the active lists hold numbers into the tables.
#include <cstdint>
#include <span>

namespace drillcycle {

struct SectionInterval {
  float va = 0, za = 0, vb = 0, zb = 0;
  std::int16_t tag = 0;  // 0 grid patches and tubes, 4 strips
};

struct Contact {
  float v = 0, z = 0;
  float w = 0;   // half width over which it holds the tool
  float d2 = 0;  // squared distance across the drop plane
  std::int16_t tag = 0;  // the piece's kind
};

constexpr int kSectionIntervalLimit = 300000;  // a drop stops at this many intervals
constexpr int kActiveIntervalLimit = 60000;
constexpr int kActiveContactLimit = 300000;
constexpr int kContactWindowLimit = 300000;
constexpr int kProfilePointLimit = 20000;

enum class KernelLimit { active_intervals, active_contacts, contact_window, profile_points, section_intervals };

// The limit's console line, its two error-log messages and error report 100 with its text
// ("lpoint", "cer", "ncerm", "sortie", "lr"); u is the drop plane's across coordinate, printed
// for the section intervals.
[[noreturn]] void kernel_limit_stop(KernelLimit which, int count, float u = 0.0f);

// A new drop in the plane u = U: no interval, no contact, empty windows.
void start_drop_lists(float u);

// Appends an interval; the one that would make the count reach the section interval limit
// stops the run ("lr") before it is stored.
void add_interval(const SectionInterval& i);
int interval_count();
const SectionInterval& interval(int n);

// Appends a contact (beyond the table's memory part into $TMP/cer.tmp).
void add_contact(const Contact& c);
int contact_count();
Contact contact(int n);

// Turns every interval so that va <= vb.
void intorder();

// Interval window at v for the length: intervals ending before v - 2.0 leave the table (the
// last one takes their place), those starting by v + length + 2.0 are swapped to the front.
// window_end := v + length + 0.02.
void intwin(float v, float length, float& window_end, int& window_size);

// Active intervals at v for the step h over the window: those ending before v - 1.1 leave the
// window (their slot cleared to -999999.0), those starting by v + h + 0.1 are listed.
// active_end := v + h + 0.02.
void intact(float v, float step, int& window_size, float& active_end);
std::span<const int> active_intervals();

// Contact window for the reach r of the pieces (flat radius and contact radius): contacts whose reach [v' - w, v' + w] ends
// before v - 2.0 - r leave the table, those that start by v + length + 2.0 + r are swapped to
// the front; then ordered by decreasing z + w (consort).
void conwin(float r, float v, float length, float& window_end, int& window_size);
void consort(int window_size);

// Active contacts at v for the step h: window entries whose reach ends before v - 1.1 - r are
// dropped from the window, those whose reach starts by v + h + 0.1 + r are listed, in the
// window's order. active_end := v + h + 0.02.
void conact(float r, float v, float step, int& window_size, float& active_end);
std::span<const int> active_contacts();
// The values of the active contacts, in the same order.
std::span<const Contact> active_contact_values();

// The height from the active contacts with the tool formula computed directly (toolhgtx),
// for a tool of flat radius rf and corner radius rc: the highest z + height at v. Part of the
// kernel's interface; the drops read the height table instead.
void conheight(float v, float rf, float rc, float& height, std::int16_t& tag);

// Back to a new process.
void reset_kernel_lists();

}  // namespace drillcycle
