#pragma once
// The entity block store: arcs, segments, composite curves, surfaces and their transforms as
// typed blocks of single-precision words in one array of 5000 words, with a first-fit
// allocator that splits blocks and merges free neighbours. Addresses are word numbers from 1;
// a block refers to another by the difference of their addresses. Word a of a block is its
// link word (the previous and the next block's addresses as two signed 16-bit halves, the
// sign of the next one telling free (positive) from in use); word a + 1 holds the entity type
// as a real; the entity's words follow.
#include <string_view>
#include <vector>

namespace bandraster {

constexpr int kStoreWords = 5000;

// Entity types kept in blocks.
constexpr int kTypeRevolution = 11;
constexpr int kTypeRuled = 13;
constexpr int kTypeArc = 14;
constexpr int kTypeComposite = 15;
constexpr int kTypeSegment = 27;
constexpr int kTypeTransform = 40;

// Words requested for a block of the type, the type word included and the link word not:
// 11 -> 41, 13 -> 10, 14 -> 8, 27 -> 9, 40 -> 13; 0 for any other type (a composite's size
// depends on its count, see composite_size).
int block_size(int type);
// 3 n + 4, the size of a composite of n sub-curves (computed without overflow, and capped
// above the store's size).
int composite_size(long long n);

// Allocates a block of block_size(type) words and writes the type into its word a + 1;
// returns its address. A full store is fatal: "Not enough memory for type % (%)" (alltyp).
int alltyp(int type);

// First-fit allocation of at least size words; returns the address, 0 when no free block is
// large enough. A block that would leave 4 spare words or more is split.
int store_alloc(int size);

// Frees the block at address and merges it with free neighbours. An address that is no
// block of the store is fatal ("Invalid address: %", store_free).
void store_free(int address);

// Joins two adjacent blocks, the lower one absorbing the higher one (nothing when a == b).
// Blocks that are not neighbours print "CATBLC - blocs ", the addresses and " non-contiguous"
// and stop.
void catblc(int a, int b);

// Frees an entity block with the blocks it refers to (an arc's transform, a composite's
// sub-curves, a surface's curves). A block already free is left alone. Fatal reports:
// "type % unknown @%" (libblc), "Composite curve @% in a composite curve @%" (lbccmp),
// "Unknown simple curve type: %" (lbcsmp).
void libblc(int address);

// The type of the block at address; an address outside the store is fatal:
// "Invalid address: %" (btbtyp).
int btbtyp(int address);

// A block whose type is not type is fatal: "Bloc type % <> %" (chktpb).
void chktpb(int address, int type);

// Word i of the store (0 to 5000) as a real, and its setting. Indices outside the store are
// fatal like bad addresses.
float store_word(int index);
void set_store_word(int index, float value);
// Word i as an integer (a count, a type or a relative address), truncated; 0 for a word that
// is not a number and the nearest of +-2^20 for one beyond.
int store_int(int index);

// Reads a block written by write_block from unit: its words from a + 1 in one list-directed
// read (for a composite the count is the fourth value of that record, looked at first);
// address := the new block. A type word other than type is fatal: "Expected type %, read %"
// (libloc); a full store as in alltyp.
void libloc(int unit, int& address, int type);

// Writes the block at address to unit: its type as an integer on one line, then its words
// from a + 1 as reals, list-directed.
void write_block(int unit, int address);

// Prints the store on the console: "Pile <entry> :", then one line per block ("(i4,a,2i6,a)":
// address, " :", previous and next address, "*" for a block in use), and in the full form a
// line of twelve '*' before each block and "(i4,a,f10.2)" for each word of a block in use;
// "Fin de pile" last. An entry beginning with '*' ("* dbx") asks for the brief form.
void store_dump(std::string_view entry);

// Prints one block in the full form.
void print_block(int address);

// The blocks from address 1 along the next links (for tests and diagnostics).
struct StoreBlock {
  int address = 0;
  int previous = 0;
  int next = 0;
  bool free = false;
};
std::vector<StoreBlock> store_blocks();

// Back to the store of a new process (tests).
void reset_entity_store();

}  // namespace bandraster
