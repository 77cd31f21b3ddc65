/*
 * Manages one array of 32-bit words as a chain of blocks without gaps, so that a block's capacity
 * follows from the distance to the next link word. store_alloc walks the chain and splits a free
 * block, store_free marks a block and has catblc merge it with its neighbours, and libblc follows
 * the relative addresses in an entity to free what it holds before the entity itself. Links and
 * reals share the array and differ only by position. ensure_store builds the chain on first use,
 * with word 0 as the mark that it exists.
 */
#include "bandraster/entity_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bandraster/entity_reader.h"
#include "bandraster/entity_stops.h"
#include "platform/console.h"
#include "platform/unit_io.h"

namespace bandraster {
namespace {

// The last word is a link word with no room behind it. Its next address is 0, which ends the walks
// and does not count as free, so it is neither allocated nor merged by store_free.
constexpr int kEndBlock = kStoreWords;

struct Store {
  std::array<std::uint32_t, kStoreWords + 1> words{};
} entity_store;

std::uint32_t& word(int i) { return entity_store.words[static_cast<std::size_t>(i)]; }

float real_at(int i) { return std::bit_cast<float>(word(i)); }
void set_real_at(int i, float v) { word(i) = std::bit_cast<std::uint32_t>(v); }

int previous_of(int a) { return static_cast<std::int16_t>(word(a) & 0xffffu); }
int next_field(int a) { return static_cast<std::int16_t>(word(a) >> 16); }
int next_of(int a) { return std::abs(next_field(a)); }
bool is_free(int a) { return next_field(a) > 0; }

// The casts through 16 bits keep a negative next address out of the lower half: previous 1 and
// next 10 of a block in use give 0xfff60001. Addresses up to 5000 fit a signed half.
void set_links(int a, int previous, int next_signed) {
  word(a) = static_cast<std::uint16_t>(static_cast<std::int16_t>(previous)) |
            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(next_signed))) << 16);
}
void set_previous(int a, int previous) { set_links(a, previous, next_field(a)); }
void set_next_keeping_state(int a, int next) { set_links(a, previous_of(a), is_free(a) ? next : -next); }
void mark(int a, bool free) { set_links(a, previous_of(a), free ? next_of(a) : -next_of(a)); }

// An array of zeros counts as not yet built. The first block then runs from 1 to the end block at
// 5000, with 5000 - 1 - 1 = 4998 free words.
void ensure_store() {
  if (real_at(0) != 0.0f) return;
  set_links(1, 0, kEndBlock);
  set_links(kEndBlock, 1, 0);
  set_real_at(0, 1.0f);
}

bool in_store(int a) { return a >= 1 && a < kEndBlock; }

// True when a is the address of a block (the walk is bounded so that broken links cannot
// hold it up).
bool is_block(int a) {
  // Only a walk can tell a link word from a data word, as both are plain words of the array. The
  // cost grows with the number of blocks.
  ensure_store();
  int b = 1;
  for (int steps = 0; b != 0 && steps <= kStoreWords; ++steps) {
    if (b == a) return true;
    b = next_of(b);
  }
  return false;
}

[[noreturn]] void bad_address(std::string_view tag, int a) { entity_fatal(tag, "Invalid address: %", {a}); }

int capacity(int a) { return next_of(a) - a - 1; }

// Frees a simple curve held by a surface or a composite.
void free_simple_curve(int a) {
  const int type = btbtyp(a);
  if (type != kTypeArc && type != kTypeSegment) entity_fatal("lbcsmp", "Unknown simple curve type: %", {type});
  libblc(a);
}

void free_composite(int a) {
  const int n = store_int(a + 4);
  // The second condition keeps a damaged count from leading the loop beyond the array.
  for (int j = 1; j <= n && a + 4 + 3 * j <= kStoreWords; ++j) {
    const int rel = store_int(a + 2 + 3 * j);
    if (rel <= 0) continue;  // a curve held outside the store
    const int sub = a + rel;
    if (btbtyp(sub) == kTypeComposite) entity_fatal("lbccmp", "Composite curve @% in a composite curve @%", {j, a});
    free_simple_curve(sub);
  }
  store_free(a);
}

// Frees a curve a surface refers to (a simple or a composite curve).
void free_surface_curve(int a) {
  if (btbtyp(a) == kTypeComposite)
    free_composite(a);
  else
    free_simple_curve(a);
}

void print_block_line(int a, bool full) {
  if (full) platform::con_line(std::string(12, '*'));
  platform::write_fmt(platform::kConsoleUnit, "(i4,a,2i6,a)",
                      {a, " :", previous_of(a), next_of(a), is_free(a) ? " " : "*"});
  if (!full || is_free(a) || next_of(a) == 0) return;
  for (int i = a + 1; i < next_of(a); ++i) platform::write_fmt(platform::kConsoleUnit, "(i4,a,f10.2)", {i, " :", real_at(i)});
}

}  // namespace

// Each size must equal the highest offset that the readers write, such as a + 41 for a surface of
// revolution; a smaller one would let them overwrite the next link word.
int block_size(int type) {
  switch (type) {
    case kTypeRevolution: return 41;
    case kTypeRuled: return 10;
    case kTypeArc: return 8;
    case kTypeSegment: return 9;
    case kTypeTransform: return 13;
    default: return 0;
  }
}

int composite_size(long long n) {
  // The cap gives 3 * 5000 + 4 = 15004, more than the store holds, so that an absurd count fails
  // in store_alloc instead of overflowing here.
  const long long size = 3 * std::min<long long>(std::max<long long>(n, 0), kStoreWords) + 4;
  return static_cast<int>(size);
}

int alltyp(int type) {
  const int size = block_size(type);
  const int a = store_alloc(size);
  if (a == 0) entity_fatal("alltyp", "Not enough memory for type % (%)", {type, size});
  set_real_at(a + 1, static_cast<float>(type));
  return a;
}

int store_alloc(int size) {
  ensure_store();
  // At least one word, because alltyp writes the type into a + 1 even for a type of size 0.
  const int s = std::max(size, 1);
  int a = 1;
  for (int steps = 0; steps <= kStoreWords; ++steps) {
    if (is_free(a) && capacity(a) >= s) {
      const int k = capacity(a);
      // In a fresh store a request for 8 words leaves block 1 with 8 and starts the rest at 10
      // with 4989. A smaller surplus stays in the block as slack.
      if (k - s >= 4) {
        const int b = a + s + 1;
        // Read before the links of a change, since the new block needs the old neighbour.
        const int old_next = next_of(a);
        set_links(b, a, old_next);
        set_previous(old_next, b);
        set_links(a, previous_of(a), b);
      }
      mark(a, false);
      return a;
    }
    a = next_of(a);
    if (a == 0) return 0;
  }
  return 0;
}

void store_free(int a) {
  if (!in_store(a) || !is_block(a)) bad_address("store_free", a);
  mark(a, true);
  // The next block is merged first, while a still heads its own block; merging into the previous
  // one makes a an ordinary word inside it.
  const int next = next_of(a);
  if (next != 0 && is_free(next)) catblc(a, next);
  const int previous = previous_of(a);
  if (previous != 0 && is_free(previous)) catblc(previous, a);
}

void catblc(int a, int b) {
  ensure_store();
  if (a == b) return;
  // The order of the arguments does not matter, but the links must agree from both sides before
  // they are rewritten.
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (!in_store(lo) || hi > kStoreWords || next_of(lo) != hi || previous_of(hi) != lo) {
    platform::write_list(platform::kConsoleUnit, {"CATBLC - blocs ", a, b, " non-contiguous"});
    entity_plain_stop("CATBLC - blocs non-contiguous");
  }
  const int after = next_of(hi);
  // The lower block keeps its state, free or in use, and gains the other's words, link word
  // included.
  set_next_keeping_state(lo, after);
  if (after != 0) set_previous(after, lo);
}

void libblc(int a) {
  if (!in_store(a) || !is_block(a)) bad_address("libblc", a);
  if (is_free(a)) return;
  const int type = btbtyp(a);
  switch (type) {
    case kTypeRevolution: {
      const int rel = store_int(a + 41);
      if (rel > 0) free_surface_curve(a + rel);
      store_free(a);
      break;
    }
    case kTypeRuled:
      for (int w : {a + 7, a + 8}) {
        const int rel = store_int(w);
        if (rel > 0) free_surface_curve(a + rel);
      }
      store_free(a);
      break;
    case kTypeArc: {
      const int rel = store_int(a + 8);
      // The distance may have either sign, as the transform can lie before or after its arc.
      if (rel != 0) store_free(a + rel);
      store_free(a);
      break;
    }
    case kTypeComposite: free_composite(a); break;
    case kTypeSegment:
    case kTypeTransform: store_free(a); break;
    default: entity_fatal("libblc", "type % unknown @%", {type, a});
  }
}

int btbtyp(int a) {
  if (!in_store(a)) bad_address("btbtyp", a);
  ensure_store();
  const float t = real_at(a + 1);
  // The range is tested before the cast, because converting a real too large for an int is
  // undefined. The result -1 matches no entity type.
  return std::isfinite(t) && std::fabs(t) < 1.0e9f ? static_cast<int>(t) : -1;
}

void chktpb(int a, int type) {
  const int found = btbtyp(a);
  if (found != type) entity_fatal("chktpb", "Bloc type % <> %", {found, type});
}

float store_word(int i) {
  if (i < 0 || i > kStoreWords) bad_address("store_word", i);
  ensure_store();
  return real_at(i);
}

void set_store_word(int i, float v) {
  // Index 0 is refused here, though store_word reads it, because it holds the mark of
  // ensure_store. Link words are accepted, so callers must keep to the words of their own block.
  if (i < 1 || i > kStoreWords) bad_address("store_word", i);
  ensure_store();
  set_real_at(i, v);
}

int store_int(int i) {
  const float v = store_word(i);
  if (std::isnan(v)) return 0;
  // The bounds keep sums such as a + rel and products such as 3 * j well inside an int.
  return static_cast<int>(std::max(std::min(v, 1048576.0f), -1048576.0f));
}

// The type line that write_block puts first must already have been read, since only the words are
// read here.
void libloc(int unit, int& address, int type) {
  int size = block_size(type);
  if (type == kTypeComposite) {
    float head[4] = {};
    lirels(unit, head, 4);
    platform::backspace_unit(unit, platform::Handle::all);
    const float c = head[3];
    // An unusable count is replaced by 5000, whose size of 15004 cannot be allocated, so it ends
    // in the memory report below.
    size = composite_size(c >= 0.0f && c < 1.0e9f ? static_cast<long long>(c) : kStoreWords);
  }
  address = store_alloc(size);
  if (address == 0) entity_fatal("alltyp", "Not enough memory for type % (%)", {type, size});
  std::vector<float> values(static_cast<std::size_t>(size));
  lirels(unit, values.data(), size);
  for (int i = 0; i < size; ++i) set_real_at(address + 1 + i, values[static_cast<std::size_t>(i)]);
  const int read = btbtyp(address);
  if (read != type) entity_fatal("libloc", "Expected type %, read %", {type, read});
}

void write_block(int unit, int a) {
  const int type = btbtyp(a);
  const int size = type == kTypeComposite ? composite_size(store_int(a + 4)) : block_size(type);
  platform::write_list(unit, {type});
  std::vector<float> values;
  // Relative addresses go out as they stand, and the blocks they refer to are not written with
  // them.
  for (int i = 1; i <= size && a + i <= kStoreWords; ++i) values.push_back(real_at(a + i));
  platform::write_list(unit, {std::span<const float>(values)});
}

void store_dump(std::string_view entry) {
  ensure_store();
  const bool full = entry.empty() || entry.front() != '*';
  platform::write_list(platform::kConsoleUnit, {"Pile ", entry, " :"});
  int a = 1;
  for (int steps = 0; a != 0 && steps <= kStoreWords; ++steps) {
    print_block_line(a, full);
    a = next_of(a);
  }
  platform::write_list(platform::kConsoleUnit, {"Fin de pile"});
}

void print_block(int a) {
  if (!in_store(a) && a != kEndBlock) bad_address("print_block", a);
  ensure_store();
  print_block_line(a, true);
}

// The end block is listed too: a fresh store gives block 1, free, with next 5000, and block 5000,
// in use, with previous 1 and next 0.
std::vector<StoreBlock> store_blocks() {
  ensure_store();
  std::vector<StoreBlock> out;
  int a = 1;
  for (int steps = 0; a != 0 && steps <= kStoreWords; ++steps) {
    out.push_back({a, previous_of(a), next_of(a), is_free(a)});
    a = next_of(a);
  }
  return out;
}

// Clearing word 0 with the rest is what makes the next ensure_store build the chain again.
void reset_entity_store() { entity_store.words.fill(0); }

}  // namespace bandraster
