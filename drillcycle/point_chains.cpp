/*
 * Keeps points and single values in numbered nodes, allocated in blocks and linked into one long
 * chain. Each add takes the node after the cursor, reusing one that is already linked and
 * allocating a block only at the chain's end; reads go by node number and hand back the next one.
 * Rewinding moves the cursor alone, while freeing drops the blocks and makes all earlier node
 * numbers invalid.
 */
#include "drillcycle/point_chains.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/console.h"
#include "platform/exit_handlers.h"
#include "sys/reports.h"

namespace drillcycle {
namespace {

// The values are raw 32-bit patterns, so a node holds reals or integers alike; the reader must ask
// for the type that was written.
struct Node {
  std::uint32_t value[3] = {0, 0, 0};
  ChainNode next = kNoChainNode;
};

struct Block {
  std::unique_ptr<Node[]> nodes;
  ChainNode first = 0;  // number of its first node
  int size = 0;
};

struct ChainPool {
  // Stands before the first node and lies outside the blocks, so the first add links its block
  // like any later one.
  Node head;
  std::vector<Block> blocks;
  ChainNode cursor = kNoChainNode;  // the last node handed out
  ChainNode last = kNoChainNode;    // the highest number in the pool
  int block_size = kDefaultChainBlock;
  bool used = false;
  std::size_t hint = 0;  // block of the last look-up: chains are walked in order
};
ChainPool chain_pool;

Node* find(ChainNode n) {
  ChainPool& p = chain_pool;
  if (n == kNoChainNode) return &p.head;
  if (n < 0 || n > p.last) return nullptr;
  if (p.hint < p.blocks.size()) {
    const Block& b = p.blocks[p.hint];
    if (n >= b.first && n - b.first < b.size) return &b.nodes[static_cast<std::size_t>(n - b.first)];
  }
  // Blocks are in ascending order of first. With firsts 1, 5 and 9, node 6 finds the block at 9,
  // and the step back gives the one at 5, offset 1.
  auto it = std::upper_bound(p.blocks.begin(), p.blocks.end(), n,
                             [](ChainNode v, const Block& b) { return v < b.first; });
  --it;
  p.hint = static_cast<std::size_t>(it - p.blocks.begin());
  return &it->nodes[static_cast<std::size_t>(n - it->first)];
}

void reset_pool() {
  ChainPool& p = chain_pool;
  p.blocks.clear();
  p.head = Node{};
  p.cursor = kNoChainNode;
  p.last = kNoChainNode;
  p.hint = 0;
}

[[noreturn]] void stop(const std::string& text, int status) {
  platform::con_error(text);
  platform::exit_program(status);
}

Node& next_node(ChainNode& number) {
  ChainPool& p = chain_pool;
  if (!p.used) {
    p.used = true;
    reset_pool();
  }
  Node* cursor = find(p.cursor);
  if (cursor->next != kNoChainNode) {
    p.cursor = cursor->next;
    number = p.cursor;
    return *find(p.cursor);
  }
  // At most kChainBlockTable - 1 blocks are made. The number test subtracts the block size from
  // the limit, as adding it to last could itself overflow.
  const int count = static_cast<int>(p.blocks.size());
  // Node numbers are 32-bit: a block that would pass them fills the table as surely.
  if (count >= kChainBlockTable - 1 || p.last > std::numeric_limits<ChainNode>::max() - p.block_size)
    stop(sys::format_text("cpoint: table overflow(%d > %d)\n", count, kChainBlockTable), -2);
  Block b;
  b.nodes.reset(new (std::nothrow) Node[static_cast<std::size_t>(p.block_size)]);
  if (!b.nodes)
    stop(sys::format_text("cpoint : cannot allocate new block(%d*%d already allocated)\n", count, p.block_size), -1);
  b.first = p.last + 1;
  b.size = p.block_size;
  // With last at 8 and a block size of 4, the new nodes are 9 to 12. Node 12 keeps kNoChainNode as
  // its next, which makes the add after it allocate again.
  for (int i = 0; i + 1 < b.size; ++i) b.nodes[static_cast<std::size_t>(i)].next = b.first + i + 1;
  cursor->next = b.first;
  p.last = b.first + b.size - 1;
  p.cursor = b.first;
  p.blocks.push_back(std::move(b));
  number = p.cursor;
  return p.blocks.back().nodes[0];
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float real(std::uint32_t v) { return std::bit_cast<float>(v); }

// An unknown number reads as zeros with no next node. kNoChainNode reads as the head, whose next
// is the first node of the pool, so a walk must stop there or it starts over.
const Node& read(ChainNode n) {
  static const Node none;
  const Node* node = find(n);
  return node != nullptr ? *node : none;
}

}  // namespace

void cpoint_add3(float v1, float v2, float v3, ChainNode& node) {
  Node& n = next_node(node);
  n.value[0] = bits(v1);
  n.value[1] = bits(v2);
  n.value[2] = bits(v3);
}

// Sets the first value only; in a node reused after a rewind the other two keep their old
// contents.
void cpoint_add1(float v1, ChainNode& node) { next_node(node).value[0] = bits(v1); }

void cpoint_add1(std::int32_t v1, ChainNode& node) {
  next_node(node).value[0] = static_cast<std::uint32_t>(v1);
}

void cpoint_get3(ChainNode node, float& v1, float& v2, float& v3, ChainNode& next) {
  const Node& n = read(node);
  v1 = real(n.value[0]);
  v2 = real(n.value[1]);
  v3 = real(n.value[2]);
  next = n.next;
}

void cpoint_get1(ChainNode node, float& v1, ChainNode& next) {
  const Node& n = read(node);
  v1 = real(n.value[0]);
  next = n.next;
}

void cpoint_get1(ChainNode node, std::int32_t& v1, ChainNode& next) {
  const Node& n = read(node);
  v1 = static_cast<std::int32_t>(n.value[0]);
  next = n.next;
}

void cpoint_get_n(ChainNode node, float* v1, float* v2, float* v3, int n, ChainNode& next) {
  next = node;
  for (int i = 0; i < n; ++i) {
    const Node* p = find(next);
    if (p == nullptr) {
      next = kNoChainNode;
      return;
    }
    v1[i] = real(p->value[0]);
    v2[i] = real(p->value[1]);
    v3[i] = real(p->value[2]);
    next = p->next;
    // Stops before find would take kNoChainNode for the head. With 3 nodes left and n = 5, entries
    // 0 to 2 are filled and the rest stay untouched.
    if (next == kNoChainNode && i + 1 < n) return;
  }
}

void cpoint_get_int(ChainNode node, std::span<std::int32_t, 4> out) {
  const Node& n = read(node);
  for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(n.value[i]);
  out[3] = n.next;
}

void cpoint_set_block(int n) {
  // Applies to blocks allocated from now on; existing ones keep their own size. Values below 1 are
  // ignored.
  if (n >= 1) chain_pool.block_size = n;
}

void cpoint_free() { reset_pool(); }

// The next adds hand out the same numbers from the first node on and overwrite them, so elements
// still holding those numbers would read the new values.
void cpoint_rewind() { chain_pool.cursor = kNoChainNode; }

int cpoint_block_count() { return static_cast<int>(chain_pool.blocks.size()); }

void reset_point_chains() {
  reset_pool();
  chain_pool.block_size = kDefaultChainBlock;
  chain_pool.used = false;
}

}  // namespace drillcycle
