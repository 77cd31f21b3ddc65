#pragma once
// Point chains of the projection kernel: nodes of three 32-bit values (reals or integers, as
// the caller stores them) and a next link, handed out one at a time from one pool that grows
// by whole blocks, so that appending costs no heap call but once per block. A chain is the run
// of nodes one user appended from a first node it keeps; it walks the next links.
//
// Nodes are numbered, never addressed: node 0 is the pool's head node, which is never handed
// out, so a next link of 0 means no next node. The numbers stay valid until the pool is freed
// and are what the kernel's element tables and scratch files store.
#include <cstdint>
#include <span>

namespace drillcycle {

using ChainNode = std::int32_t;
constexpr ChainNode kNoChainNode = 0;

constexpr int kDefaultChainBlock = 5000;
// The block table's size; a new block is refused once one less than this exists.
constexpr int kChainBlockTable = 100000;

// Take the next node, store the values, node := its number. The first append of a run resets
// the pool. Nodes of a rewound pool are handed out again before a block is allocated. A full
// block table ends the process with exit status -2, a refused allocation with -1 (messages on
// the error output). cpoint_add1 leaves values 2 and 3 of the node as they were.
void cpoint_add3(float v1, float v2, float v3, ChainNode& node);
void cpoint_add1(float v1, ChainNode& node);
void cpoint_add1(std::int32_t v1, ChainNode& node);

// A node's values and its next node (kNoChainNode at the end of the pool). A number that is no
// node of the pool reads as zeros with no next node.
void cpoint_get3(ChainNode node, float& v1, float& v2, float& v3, ChainNode& next);
void cpoint_get1(ChainNode node, float& v1, ChainNode& next);
void cpoint_get1(ChainNode node, std::int32_t& v1, ChainNode& next);

// n nodes from node on into the three arrays (each of at least n places); next := the node
// after the n-th. The walk stops early at the end of the pool, leaving the rest untouched.
void cpoint_get_n(ChainNode node, float* v1, float* v2, float* v3, int n, ChainNode& next);

// The three values and the next link as integers.
void cpoint_get_int(ChainNode node, std::span<std::int32_t, 4> out);

// Block size of the blocks allocated from now on (values below 1 are ignored).
void cpoint_set_block(int n);

// Frees every block: no node but the head, block count 0, the cursor on the head node.
void cpoint_free();

// Cursor on the head node: the existing nodes are handed out again in order.
void cpoint_rewind();

// Blocks allocated (for tests and the kernel's trace).
int cpoint_block_count();

// Back to a new process: every block freed, the block size 5000, the first-use flag clear.
void reset_point_chains();

}  // namespace drillcycle
