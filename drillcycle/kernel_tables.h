#pragma once
// The state of the projection kernel that its set-up fills and every drop reads: the tool
// values from the operation's parameters, the switches, the sampling values, and the element
// tables with the scratch files they overflow into.
//
// Patch table: one element per grid patch (kind 0) and per point-list piece (kind 0, or 10 for
// a piece with an allowance); the first elements in memory, the rest records of $TMP/tec.tmp
// (unit 18, records of 48 bytes: box xmin, xmax, ymin, ymax, radius as reals, count 1, count 2,
// first chain node and kind as 32-bit integers). Strip table: one element per piece of a face
// list of polylines, overflowing into $TMP/ftp3.tmp (unit 43, 20 bytes: the box and the first
// node). The contact table of the drops overflows into $TMP/cer.tmp (unit 28), opened here too.
// Element numbers start at 1.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drillcycle/point_chains.h"
#include "drillcycle/tool_sampling.h"

namespace drillcycle {

constexpr int kPatchesInMemory = 79999;
constexpr int kStripsInMemory = 100000;
constexpr int kContactsInMemory = 299999;

constexpr int kPatchUnit = 18;
constexpr int kStripUnit = 43;
constexpr int kContactUnit = 28;

// Box of an element: xmin, xmax, ymin, ymax.
using Box4 = std::array<float, 4>;

struct PatchElement {
  Box4 box{};
  float radius = 0.0f;       // 0 for grid patches, rc + allowance for point-list pieces
  std::int32_t count1 = 0;   // nodes per run of a patch; nodes of a piece
  std::int32_t count2 = 0;   // runs of a patch; 0 for a piece
  ChainNode first = kNoChainNode;
  std::int32_t kind = 0;     // 0, or 10 for a piece with an allowance
};

struct StripElement {
  Box4 box{};
  ChainNode first = kNoChainNode;
};

struct KernelTool {
  int numtool = 0;
  float corner = 0.0f;        // rc: parameter 3 + parameter 10, not below 0
  float flat = 0.0f;          // rf: parameter 4 - parameter 3 (0 when parameter 4 is 0)
  float total = 0.0f;         // rf + parameter 3 + parameter 10, before the clamp
  float floor_height = 0.0f;  // parameter 17 + parameter 3
  int floor_switch = 0;       // 1 when parameter 17 is at least -9000
  Box4 window{};              // the view window widened by 100
  float least_allowance = 0.0f;
  float greatest_allowance = 0.0f;
  float angle_step = 0.0f;    // degrees
  float half_angle_step = 0.0f;
  float flat_drop = 0.0f;     // rf + 0.012 (0 without a flat part): the tube's flat offset
  float config_value = 0.0f;  // the second value of ?CFG/config.kvn (no drop reads it)
  bool stock = false;         // $TMP/usibrut.tmp exists: point lists of stock entities
  bool debug = false;         // dbug.tmp exists in the current directory
  ToolSampling bare;          // sampling values with allowance 0
  ToolSampling least;         // with the smallest allowance
  std::vector<float> sines, cosines;  // the direction table
};

// The kernel's tool values (filled by the set-up).
KernelTool& kernel_tool();

// Element tables. Adding stores the element under the next number (widening a patch's box by
// 1.0 on every side first); an element beyond the memory part goes to its scratch file. Reads
// give a default element for a number outside the table.
void add_patch(PatchElement e);
PatchElement patch(int n);
int patch_count();
// The number of the first point-list piece (patch_count() + 1 while there is none).
int first_point_piece();
void start_point_pieces();

void add_strip(const StripElement& e);
StripElement strip(int n);
int strip_count();

// Opens the three scratch files (names resolved first) and empties both element tables. An
// open that fails is remembered: an overflow into that file then stops with an error report.
void open_kernel_scratch();

// Empties both element tables; the tool values and the point chains stay.
void clear_kernel_elements();

// Changes whenever an element table changes (for the drops' indexes).
std::uint64_t kernel_elements_generation();

// The contact records of cer.tmp: record n holds v, z, w, d^2 and the tag (16 bits).
void write_contact_record(int n, float v, float z, float w, float d2, std::int16_t tag);
void read_contact_record(int n, float& v, float& z, float& w, float& d2, std::int16_t& tag);

// Memory parts of the patch, strip and contact tables (tests: small parts make the scratch
// files work on small inputs). reset_kernel_tables brings the defaults back.
struct KernelMemoryParts {
  int patches = kPatchesInMemory;
  int strips = kStripsInMemory;
  int contacts = kContactsInMemory;
};
void set_kernel_memory_parts(const KernelMemoryParts& parts);
const KernelMemoryParts& kernel_memory_parts();

// The identification line of the kernel, and the same without the product word (debug).
extern const char kKernelIdentification[];
std::string kernel_identification_plain();

// Back to a new process: tool values cleared, tables emptied, scratch units closed, the
// point pool and the tool tables reset.
void reset_kernel_tables();

}  // namespace drillcycle
