/*
 * Checks one process-wide height grid from creation through editing, querying, saving and export.
 * Every test builds its own grid with create_grid before it looks at anything, so no test relies
 * on what an earlier one left behind. Positions map to nodes by ox + i * step and oy + j * step,
 * and most expected values follow from working that out by hand. Edits go in through the raise,
 * lower and fill calls and are read back as single nodes, as maxima around a tool or as file
 * bytes. Refused calls must leave the previous grid and its heights in place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/support/child_process.h"
#include "zlevel/cutter_models.h"
#include "zlevel/stock_grid.h"

namespace {

using namespace zlevel;
namespace fs = std::filesystem;

// Reads the current grid row by row: node (i, j) sits at j * width + i. There is no bounds check,
// and after free_grid the heights pointer is null, so call it only with a live grid and indices
// inside it.
float node(int i, int j) {
  const StockGrid& g = stock_grid();
  return g.heights[static_cast<size_t>(j) * g.width + i];
}

// A scratch directory for one test, removed with its contents when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    // The process id keeps test processes running at the same time apart, and the counter keeps
    // several directories within one process apart.
    path_ = fs::temp_directory_path() / ("kvn_grid_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Binary mode hands back the bytes as written, which the comparisons of \r\n line ends and float
  // bytes need. A file that cannot be opened reads as an empty string.
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

TEST(StockGrid, CreationSizesAndBoxFill) {
  ASSERT_EQ(create_grid(1.0f, 0, 10, 0, 5, 2.0f, -7.0f), 0);
  // The reference is taken once and read again after the second create_grid below, so stock_grid()
  // has to keep returning the same object.
  const StockGrid& g = stock_grid();
  // The origin lies one step outside the margin: 0 - 2 - 1 = -3. The far side mirrors it at 10 + 2
  // + 1 = 13, so X spans 16 steps and has 17 nodes; Y runs from -3 to 8 and has 12.
  EXPECT_EQ(g.ox, -3.0f);
  EXPECT_EQ(g.oy, -3.0f);
  EXPECT_EQ(g.width, 17);
  EXPECT_EQ(g.height, 12);
  EXPECT_EQ(get_grid_step(), 1.0f);
  float x0, x1, y0, y1;
  // The box is the one passed in, without margin or extra step.
  get_grid_box(x0, x1, y0, y1);
  EXPECT_EQ(x0, 0.0f);
  EXPECT_EQ(x1, 10.0f);
  EXPECT_EQ(y1, 5.0f);
  fill_grid_box(4.0f);
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i) {
      // Columns 3 and 13 lie at x = 0 and x = 10, rows 3 and 8 at y = 0 and y = 5: nodes on the
      // edge of the box are filled too, and those in the margin keep the creation height.
      bool inside = i >= 3 && i <= 13 && j >= 3 && j <= 8;
      ASSERT_EQ(node(i, j), inside ? 4.0f : -7.0f) << i << "," << j;
    }
  // A finer step over a box that is not a multiple of it.
  ASSERT_EQ(create_grid(0.25f, -1.1f, 2.3f, 0.4f, 0.45f, 0.3f, 0), 0);
  EXPECT_FLOAT_EQ(g.ox, -1.65f);
  // The quotient is 4.5 / 0.25, about 18, right at a whole number, so a change in the order of the
  // float arithmetic may cost a column. The literal 19 below pins the result apart from the
  // formula.
  EXPECT_EQ(g.width, static_cast<int>(std::trunc((0.55f + 2.3f - g.ox) / 0.25f)) + 1);
  EXPECT_EQ(g.width, 19);
  EXPECT_EQ(g.height, 5);
}

TEST(StockGrid, RefusedSizesLeaveTheGridAsItWas) {
  // 9 x 9 nodes from -2 to 6, all at 3. The refused calls below ask for height 0, so a 3 at node
  // (6, 6) shows that the contents survived and not just the sizes.
  ASSERT_EQ(create_grid(1.0f, 0, 4, 0, 4, 1, 3), 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float step, xmin, xmax, ymin, ymax, margin;
  } cases[] = {
      {0, 0, 4, 0, 4, 1},     {-1, 0, 4, 0, 4, 1},      {nan, 0, 4, 0, 4, 1},
      {inf, 0, 4, 0, 4, 1},   {1, 4, 0, 0, 4, 1},       {1, 0, 4, 4, 0, 1},
      {1, nan, 4, 0, 4, 1},   {1, 0, inf, 0, 4, 1},     {1, 0, 4, 0, 4, nan},
      {1, 0, 4, 0, 4, -5},    // a margin that leaves no node
      {1, 0, 4, 0, 4, -1e30f},  // a width far below any integer
      {0.001f, 0, 1000, 0, 1000, 0},  // 10^12 nodes
      {1e-30f, 0, 1, 0, 1, 0},        // beyond any integer
      {1, -3e38f, 3e38f, 0, 1, 0},    // a width that overflows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(create_grid(c.step, c.xmin, c.xmax, c.ymin, c.ymax, c.margin, 0), -1) << c.step << " " << c.margin;
    EXPECT_EQ(stock_grid().width, 9);
    EXPECT_EQ(stock_grid().step, 1.0f);
    EXPECT_EQ(node(6, 6), 3.0f);
  }
  // The largest grid allowed is 2^28 nodes; one row more is refused.
  EXPECT_EQ(create_grid(1.0f, 0, 16383, 0, 16384, -1, 0), -1);
  // With step 1 and margin -1 the origin is 0, so the call above asks for 16384 columns and 16385
  // rows; 16384 x 16384 is exactly 2^28.
  EXPECT_EQ(stock_grid().width, 9);
}

TEST(StockGrid, FreedGridAnswersNothing) {
  ASSERT_EQ(create_grid(1.0f, 0, 4, 0, 4, 1, 3), 0);
  free_grid();
  EXPECT_EQ(stock_grid().heights, nullptr);
  EXPECT_EQ(max_height_under_tool(2, 2, 1), kNoHeight);
  EXPECT_EQ(max_height_along(0, 0, 4, 4, 1), kNoHeight);
  // The edits from here on have no result to compare; the test passes if they return without
  // touching the missing heights.
  fill_grid_box(1);
  raise_cell(1, 1, 1);
  raise_along(0, 0, 0, 4, 4, 0);
  auto m = make_flat_cutter(1, 5, 0.1f);
  float xs[] = {0, 4}, ys[] = {0, 4}, zs[] = {0, 0};
  sweep_mesh_path(*m, 2, xs, ys, zs);
  stamp_mesh(*m, Point3(2, 2, 0));
}

TEST(StockGrid, SingleNodes) {
  ASSERT_EQ(create_grid(0.5f, 0, 4, 0, 4, 0, 1), 0);  // ox = oy = -0.5, 10 x 10 nodes
  raise_cell(1.24f, 2.26f, 5);                          // nearest node (3.48, 5.52) -> (3, 6)
  EXPECT_EQ(node(3, 6), 5.0f);
  // Raising keeps the higher value, so 4 does not replace 5. Lowering works the other way round: 0
  // does not replace -2 further down.
  raise_cell(1.24f, 2.26f, 4);
  EXPECT_EQ(node(3, 6), 5.0f);
  lower_cell(1.1f, 2.4f, -2);
  EXPECT_EQ(node(3, 6), -2.0f);
  lower_cell(1.1f, 2.4f, 0);
  EXPECT_EQ(node(3, 6), -2.0f);
  // The column is (-0.76 + 0.5) / 0.5 = -0.52, which rounds to -1, while -0.74 below gives -0.48
  // and still belongs to column 0.
  raise_cell(-0.76f, 0, 9);   // rounds to column -1: ignored
  lower_cell(4.26f, 0, -9);   // column 10: ignored
  raise_cell(std::numeric_limits<float>::quiet_NaN(), 0, 9);
  raise_cell(1e30f, -1e30f, 9);
  raise_cell(-0.74f, -0.74f, 7);  // rounds to (0, 0)
  EXPECT_EQ(node(0, 0), 7.0f);

  // Along a segment: every node the line passes within about half a step of is raised to the
  // interpolated height.
  ASSERT_EQ(create_grid(1.0f, 0, 10, 0, 2, 0, 0), 0);  // ox = oy = -1
  raise_along(0, 0, 0, 10, 0, 10);
  // Column i lies at x = i - 1 and the line climbs one unit per unit of X, so the exact height is
  // i - 1. The tolerance allows for a sample up to half a step away from the node.
  for (int i = 1; i <= 11; ++i) EXPECT_NEAR(node(i, 1), i - 1, 0.51f) << i;
  EXPECT_EQ(node(11, 1), 10.0f);
  // Row 2 lies at y = 1, a full step beside the line, and must stay untouched.
  EXPECT_EQ(node(5, 2), 0.0f);
  raise_along(-1e30f, 1, 0, 1e30f, 1, 4);  // far ends: bounded work, nodes off the grid ignored
}

TEST(StockGrid, HeightUnderTheTool) {
  ASSERT_EQ(create_grid(1.0f, 0, 20, 0, 20, 0, 0), 0);  // ox = oy = -1
  // R = r + step = 2: a node at distance 2 counts, one at sqrt(5) does not.
  struct Case {
    float nx, ny, h;  // raised node (grid coordinates)
    float expect;
  } cases[] = {
      {12, 10, 5, 5}, {10, 8, 6, 6}, {11, 11, 2, 2}, {12, 11, 9, 0}, {13, 10, 9, 0},
  };
  for (const Case& c : cases) {
    // A fresh grid for each case puts the floor back to 0, so an expected 0 means the raised node
    // was out of reach and not that there was no node at all.
    ASSERT_EQ(create_grid(1.0f, 0, 20, 0, 20, 0, 0), 0);
    raise_cell(c.nx, c.ny, c.h);
    EXPECT_EQ(max_height_under_tool(10, 10, 1), c.expect) << c.nx << "," << c.ny;
  }
  EXPECT_EQ(max_height_under_tool(100, 100, 1), kNoHeight);
  EXPECT_EQ(max_height_under_tool(-10, 5, 1), kNoHeight);
  // The reach of 2 ends at x = -0.5, which takes in column 0 at x = -1. Its height is 0, and that
  // differs from kNoHeight, the answer when no node is in reach.
  EXPECT_EQ(max_height_under_tool(-2.5f, 5, 1), 0.0f);  // reaches column 0 only
  EXPECT_EQ(max_height_under_tool(std::numeric_limits<float>::quiet_NaN(), 5, 1), kNoHeight);
  EXPECT_EQ(max_height_under_tool(5, 5, 1e30f), 9.0f);  // the last node raised above
}

TEST(StockGrid, HeightAlongASegment) {
  // Axis-aligned segments sample the nodes themselves: the answer covers exactly the nodes
  // within r + step of the segment.
  struct Case {
    float nx, ny;
    bool found;
  } cases[] = {
      {5, 10, true},  {5, 12, true},  {5, 13, false}, {2, 10, true},  {1, 10, false},
      {3, 11, true},  {2, 12, false}, {15, 10, true}, {16, 10, true},  {17, 10, false}, {14, 12, true}, {16, 11, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(create_grid(1.0f, 0, 20, 0, 20, 0, 0), 0);
    raise_cell(c.nx, c.ny, 3);
    // The reach is 2, with round ends: (16, 10) is exactly 2 past the end and counts, (16, 11) at
    // sqrt(5) does not. The reversed call checks that direction makes no difference.
    EXPECT_EQ(max_height_along(4, 10, 14, 10, 1), c.found ? 3.0f : 0.0f) << c.nx << "," << c.ny;
    EXPECT_EQ(max_height_along(14, 10, 4, 10, 1), c.found ? 3.0f : 0.0f) << c.nx << "," << c.ny;
    // The same along Y.
    ASSERT_EQ(create_grid(1.0f, 0, 20, 0, 20, 0, 0), 0);
    raise_cell(c.ny, c.nx, 3);
    EXPECT_EQ(max_height_along(10, 4, 10, 14, 1), c.found ? 3.0f : 0.0f) << c.ny << "," << c.nx;
  }
  // A squared length up to the step asks at the midpoint with the same radius.
  ASSERT_EQ(create_grid(4.0f, 0, 40, 0, 40, 0, 0), 0);
  const StockGrid& g = stock_grid();
  // 7919 and 101 share no factor, so any 101 consecutive nodes have different heights, and a query
  // that covers other nodes is likely to give another maximum.
  for (int k = 0; k < g.width * g.height; ++k) g.heights[k] = static_cast<float>((k * 7919) % 101);
  EXPECT_EQ(max_height_along(10, 10, 12, 10, 1), max_height_under_tool(11, 10, 1));  // L^2 = 4 = step
  EXPECT_EQ(max_height_along(17, 23, 17, 21, 2.5f), max_height_under_tool(17, 22, 2.5f));
  ASSERT_EQ(create_grid(1.0f, 0, 20, 0, 20, 0, 0), 0);
  raise_cell(12, 10, 3);
  EXPECT_EQ(max_height_along(50, 50, 60, 60, 1), kNoHeight);
  // The ends are far outside, yet the part over the grid must still be sampled finely enough to
  // find the node at (12, 10).
  EXPECT_EQ(max_height_along(-1e5f, 10, 1e5f, 10, 1), 3.0f);  // crosses the grid
  EXPECT_EQ(max_height_along(-1e5f, 30, 1e5f, 30, 1), kNoHeight);
  // Far and huge queries end (what they find at such magnitudes does not matter).
  max_height_along(-1e30f, 10, 1e30f, 10, 1);
  max_height_along(-1e15f, 10, 1e15f, 10, 1e9f);
  // Sample indices beyond any integer (the sanitizer build tells a conversion that overflows).
  max_height_along(-9.5e18f, 10, 5e18f, 10, 1);
  max_height_along(1, 1, 20, 20, 1e19f);
  max_height_along(1, 1, 20, 20, 1e30f);
  // An infinite radius gives no height, unlike the large finite 1e30 in the query at a point,
  // which covers the whole grid.
  EXPECT_EQ(max_height_along(1, 1, 2, 2, std::numeric_limits<float>::infinity()), kNoHeight);
}

TEST(StockGrid, DiagonalSegmentStaysWithinItsBand) {
  // Heights rise with the distance from the segment, so the answer tells how far it reached.
  ASSERT_EQ(create_grid(0.5f, 0, 30, 0, 30, 0, 0), 0);
  const StockGrid& g = stock_grid();
  float x1 = 5.3f, y1 = 7.1f, x2 = 22.9f, y2 = 18.4f, r = 2.0f;
  float dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  auto distance = [&](float x, float y) {
    // Clamping t keeps the foot of the perpendicular on the segment, so beyond the ends the
    // distance is measured to the end point.
    float t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (len * len), 0.0f, 1.0f);
    return std::hypot(x - x1 - t * dx, y - y1 - t * dy);
  };
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i) g.heights[j * g.width + i] = distance(g.ox + i * g.step, g.oy + j * g.step);
  float got = max_height_along(x1, y1, x2, y2, r);
  float reach = r + g.step;
  // The reach is 2 + 0.5 = 2.5. The answer may fall one step short, as nodes are a step apart, or
  // go over by 0.71 of a step, about half a cell's diagonal.
  EXPECT_GE(got, reach - g.step);
  EXPECT_LE(got, reach + g.step * 0.71f);
}

TEST(StockGrid, BinaryFileByteForByte) {
  TempDir dir;
  // A box with ymin equal to ymax is accepted; only a reversed one is refused. The values here are
  // exact in binary, so the floats can be compared with EXPECT_EQ.
  ASSERT_EQ(create_grid(0.5f, 1, 1.5f, 2, 2, 0.25f, 1.5f), 0);  // ox 0.25, oy 1.25, 5 x 4
  const StockGrid& g = stock_grid();
  ASSERT_EQ(g.width, 5);
  ASSERT_EQ(g.height, 4);
  for (int k = 0; k < 20; ++k) g.heights[k] = static_cast<float>(k) - 2.5f;
  ASSERT_EQ(save_grid(dir.file("g.bin")), 0);
  std::string bytes = dir.read("g.bin");
  // The header is seven floats and two 32-bit integers, 36 bytes, followed by 5 x 4 heights of 4
  // bytes each. The margin is not stored.
  ASSERT_EQ(bytes.size(), 36u + 80u);
  auto le_float = [](float v) {
    unsigned char b[4];
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    // Shifting puts the low byte first whatever the byte order of the host, so the expected file
    // is little-endian everywhere.
    for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(u >> (8 * k));
    return std::string(reinterpret_cast<char*>(b), 4);
  };
  std::string expect = le_float(1) + le_float(1.5f) + le_float(2) + le_float(2) + le_float(0.25f) +
                       le_float(1.25f) + le_float(0.5f) + std::string("\x05\0\0\0\x04\0\0\0", 8);
  for (int k = 0; k < 20; ++k) expect += le_float(static_cast<float>(k) - 2.5f);
  EXPECT_EQ(bytes, expect);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\x80\x3f", 4));  // 1.0f

  // A larger grid with other heights is in place before loading, so the sizes and heights checked
  // next can only come from the file.
  ASSERT_EQ(create_grid(1, 0, 50, 0, 50, 0, 9), 0);
  ASSERT_EQ(load_grid(dir.file("g.bin")), 0);
  EXPECT_EQ(g.xmin, 1.0f);
  EXPECT_EQ(g.xmax, 1.5f);
  EXPECT_EQ(g.ox, 0.25f);
  EXPECT_EQ(g.oy, 1.25f);
  EXPECT_EQ(g.step, 0.5f);
  EXPECT_EQ(g.width, 5);
  EXPECT_EQ(g.height, 4);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(g.heights[k], k - 2.5f);
  ASSERT_EQ(save_grid(dir.file("again.bin")), 0);
  // Saving again also covers ymin and ymax, which are not compared above.
  EXPECT_EQ(dir.read("again.bin"), bytes);
}

TEST(StockGrid, LoadRefusesFilesThatAreNotAGrid) {
  TempDir dir;
  ASSERT_EQ(create_grid(0.5f, 1, 1.5f, 2, 2, 0.25f, 1.5f), 0);
  ASSERT_EQ(save_grid(dir.file("g.bin")), 0);
  std::string good = dir.read("g.bin");
  // Overwrites bytes in a copy of the good file without changing its length. The offsets follow
  // the header order: ox at 16, step at 24, width at 28, height at 32.
  auto with = [&](size_t at, std::string bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The strings need explicit lengths because they contain zero bytes. Width 2^30 with 4 rows of
  // 4-byte heights would need 2^34 bytes, a product that wraps to 0 in 32 bits.
  const std::string cases[] = {
      good.substr(0, 20),                       // short header
      good.substr(0, good.size() - 1),          // one byte of heights missing
      with(28, std::string("\xff\xff\xff\xff", 4)),   // width -1
      with(32, std::string("\0\0\0\0", 4)),            // height 0
      with(28, std::string("\0\0\0\x40", 4)),          // width 2^30: more than the file holds
      with(24, std::string("\0\0\0\0", 4)),            // step 0
      with(24, std::string("\0\0\xc0\x7f", 4)),        // step NaN
      with(16, std::string("\0\0\x80\x7f", 4)),        // ox infinite
  };
  ASSERT_EQ(create_grid(1, 0, 4, 0, 4, 1, 8), 0);
  int n = 0;
  for (const std::string& c : cases) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // load_grid opens the file.
    std::ofstream(dir.file("bad.bin"), std::ios::binary) << c;
    EXPECT_EQ(load_grid(dir.file("bad.bin")), -1) << n++;
    EXPECT_EQ(stock_grid().width, 9);
    EXPECT_EQ(node(6, 6), 8.0f);
  }
  EXPECT_EQ(load_grid(dir.file("missing.bin")), -1);
  // Saving does not create missing directories.
  EXPECT_EQ(save_grid(dir.file("no/such/dir.bin")), -1);
  // Trailing bytes beyond the heights are not the grid's business.
  std::ofstream(dir.file("long.bin"), std::ios::binary) << good << "tail";
  EXPECT_EQ(load_grid(dir.file("long.bin")), 0);
  EXPECT_EQ(stock_grid().width, 5);
}

TEST(StockGrid, TextMeshes) {
  TempDir dir;
  // A margin of -1 cancels the extra step, so the nodes coincide with the box.
  ASSERT_EQ(create_grid(1.0f, 0, 2, 0, 1, -1, 0), 0);  // ox = oy = 0, 3 x 2 nodes
  raise_cell(1, 0, 1.5f);
  // Has no effect, as the node is already at 0, above -0.25; the lower_cell that follows brings it
  // down.
  raise_cell(2, 1, -0.25f);
  lower_cell(2, 1, -0.25f);
  dump_grid_mesh(dir.file("m.txt"));
  // The second line gives rows before columns, and the nodes follow row by row with X running
  // fastest.
  EXPECT_EQ(dir.read("m.txt"),
            "1 0 * mesh\r\n2 3\r\n"
            "0.000000 0.000000 0.000000\r\n1.000000 0.000000 1.500000\r\n2.000000 0.000000 0.000000\r\n"
            "0.000000 1.000000 0.000000\r\n1.000000 1.000000 0.000000\r\n2.000000 1.000000 -0.250000\r\n");
  dump_grid_window_mesh(dir.file("w.txt"), 0.6f, 7, -3, 0.4f);  // columns 1 .. 2, row 0
  EXPECT_EQ(dir.read("w.txt"), "1 0 * mesh\r\n1 2\r\n1.000000 0.000000 1.500000\r\n2.000000 0.000000 0.000000\r\n");
  // A window without nodes still writes a complete header, with counts of 0 0.
  dump_grid_window_mesh(dir.file("e.txt"), 5, 7, 5, 7);  // off the grid
  EXPECT_EQ(dir.read("e.txt"), "1 0 * mesh\r\n0 0\r\n");
}

TEST(StockGrid, ToolPathPolylines) {
  TempDir dir;
  ASSERT_EQ(create_grid(1.0f, 0, 1, 0, 1, -1, 2), 0);  // 2 x 2 nodes at 0 and 1
  raise_cell(1, 1, 3.5f);
  const std::string head = " 99999.000         0         0     0\r\n";
  const std::string sep = " 99999.000 99999.000 99999.000  9999\r\n";
  const std::string rows = "     0.000     0.000     2.000 -1010\r\n     1.000     0.000     2.000 -1010\r\n" + sep +
                           "     0.000     1.000     2.000 -1010\r\n     1.000     1.000     3.500 -1010\r\n" + sep;
  const std::string cols = "     0.000     0.000     2.000 -1010\r\n     0.000     1.000     2.000 -1010\r\n" + sep +
                           "     1.000     0.000     2.000 -1010\r\n     1.000     1.000     3.500 -1010\r\n" + sep;
  // The second argument selects by bits: 2 writes the lines along X, 1 those along Y, 3 both with
  // the X lines first, and 0 only the head. The last argument goes into the fourth column of each
  // point.
  write_grid_paths(dir.file("p3.res"), 3, -1010);
  EXPECT_EQ(dir.read("p3.res"), head + rows + cols);
  write_grid_paths(dir.file("p2.res"), 2, -1010);
  EXPECT_EQ(dir.read("p2.res"), head + rows);
  write_grid_paths(dir.file("p1.res"), 1, -1010);
  EXPECT_EQ(dir.read("p1.res"), head + cols);
  write_grid_paths(dir.file("p0.res"), 0, -1010);
  EXPECT_EQ(dir.read("p0.res"), head);
  // Only column 1 lies between 0.7 and 1.2, and the Y range is cut to the two rows. Each line
  // along X shrinks to one point but keeps its own separator.
  write_grid_window_paths(dir.file("w.res"), 0.7f, 1.2f, -5, 5, 3, -1011);
  EXPECT_EQ(dir.read("w.res"), head + "     1.000     0.000     2.000 -1011\r\n" + sep +
                                   "     1.000     1.000     3.500 -1011\r\n" + sep +
                                   "     1.000     0.000     2.000 -1011\r\n     1.000     1.000     3.500 -1011\r\n" + sep);
}

TEST(StockGrid, UnopenableDumpsSayWhich) {
  TempDir dir;
  std::string bad = dir.file("none/x.txt");
  auto r = testkit::run_in_child([&] {
    create_grid(1.0f, 0, 1, 0, 1, -1, 2);
    dump_grid_mesh(bad);
    dump_grid_window_mesh(bad, 0, 1, 0, 1);
    write_grid_paths(bad, 3, -1010);
    write_grid_window_paths(bad, 0, 1, 0, 1, 3, -1010);
  });
  std::string line = "\a*** Cannot open file " + bad + "\n";
  // One line for each of the four writers: a failure is reported on the captured output and the
  // next call still runs, with exit status 0.
  EXPECT_EQ(r.out, line + line + line + line);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
