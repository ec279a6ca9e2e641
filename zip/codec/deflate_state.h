// SPDX-License-Identifier: MIT
// Working state of the deflate encoder, shared by its two halves: the match
// finder (deflate_match.cpp) and the Huffman trees and block output
// (deflate_trees.cpp). Private to the encoder; the writer sees zip/deflate.h.
//
// The constants fix the algorithm's output, so none may change:
// - The window holds two 32 KiB halves. The finder slides it by one half once
//   the current position reaches half + maximum distance, so a match source
//   is always inside the window. Window position 0 doubles as "no entry" in
//   the hash heads and chains, which is why a string at position 0 never
//   serves as a match source.
// - At least 262 bytes (maximum match + minimum match + 1) are kept ahead of
//   the current position while input remains, so a match compare never
//   runs into bytes not yet read; the maximum distance leaves room for them.
// - The 15-bit hash of three bytes shifts 5 bits per byte, so after three
//   bytes the oldest one has left the hash: the hash equals the three bytes'
//   hash whatever came before, and the hash chains need no reset inside a file.
// - A block ends after 32,767 symbols or 32,768 matches, so the symbol
//   buffers never overflow and each frequency fits in 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zip/codec/deflate.h"

namespace tarvex {

namespace deflate_optimal {
// The near-optimal levels' state (deflate_optimal.h), freed where it is known.
struct TOptimalState;
struct TOptimalDelete {
  void operator()(TOptimalState* o) const;
};
}  // namespace deflate_optimal

namespace deflate_const {
constexpr unsigned kWSize = 32768;            // window half
constexpr unsigned kWindowSize = 2 * kWSize;  // whole window
constexpr unsigned kWMask = kWSize - 1;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDist = kWSize - kMinLookahead;
constexpr unsigned kTooFar = 4096;
constexpr unsigned kHashBits = 15;
constexpr unsigned kHashSize = 1u << kHashBits;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHashShift = 5;
constexpr unsigned kHash3Bits = 15;
constexpr unsigned kHash3Size = 1u << kHash3Bits;
constexpr unsigned kHash4Bits = 15;
constexpr unsigned kHash4Size = 1u << kHash4Bits;
constexpr unsigned kHash6Bits = 15;
constexpr unsigned kHash6Size = 1u << kHash6Bits;
// Block ends chosen by symbol statistics: kinds of symbol counted, and the
// symbols between two looks.
constexpr unsigned kSymbolKinds = 10;
constexpr unsigned kSymbolsPerLook = 512;
// The 4- and 6-byte chains that speed up long searches (see deflate_chain.h).
constexpr unsigned kLongHashBits = 15;
constexpr unsigned kLongHashSize = 1u << kLongHashBits;
// Near the end of the input the current position may lie close to the top of
// the window; a match compare then reads up to 258 bytes (plus one 8-byte
// word) past it and the hash update two. The slack keeps those reads inside
// the allocation; its bytes are zero and lie beyond the input, so any match
// they extend is cut back to the lookahead.
constexpr unsigned kWindowSlack = kMaxMatch + 16;

constexpr unsigned kLitBufSize = 32768;
constexpr unsigned kDistBufSize = 32768;
constexpr unsigned kFlagBufSize = kLitBufSize / 8;
// Levels 5 to 9 let a block grow to this many symbols (deflate_split.cpp);
// the buffers hold them.
constexpr unsigned kLongBlockSymbols = 61440;
constexpr unsigned kSymbolCapacity = kLongBlockSymbols;

constexpr int kMaxBits = 15;
constexpr int kMaxBlBits = 7;
constexpr int kLengthCodes = 29;
constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;
constexpr int kDCodes = 30;
constexpr int kBlCodes = 19;
constexpr int kHeapSize = 2 * kLCodes + 1;
constexpr int kRep3To6 = 16;
constexpr int kRepZero3To10 = 17;
constexpr int kRepZero11To138 = 18;
constexpr unsigned kOutBufSize = 16384;
// The block coder stores the whole 64-bit bit buffer at the output position
// and then advances by the whole bytes in it.
constexpr unsigned kOutBufSlack = 8;

constexpr unsigned kStoredBlock = 0;
constexpr unsigned kStaticTrees = 1;
constexpr unsigned kDynamicTrees = 2;

constexpr uint16_t kUnknownType = 2;

static_assert(kMaxDist == 32506);
static_assert(kWSize + kMaxDist == 65274);
static_assert(kHeapSize == 573);
// Frequencies are 16-bit: one block holds fewer than 65,536 symbols.
static_assert(kLitBufSize + 1 < 65536);
static_assert(kLongBlockSymbols + 3 < 65536 && kLongBlockSymbols >= kLitBufSize);
}  // namespace deflate_const

// A tree node: frequency while counting, code once codes are built; parent
// while building, code length afterwards (kept apart here for clarity).
struct TTreeNode {
  uint16_t freq = 0;
  uint16_t code = 0;
  uint16_t dad = 0;
  uint16_t len = 0;
};

struct TTreeDesc {
  TTreeNode* dyn_tree = nullptr;
  const TTreeNode* static_tree = nullptr;  // fixed codes, none for the code-length tree
  const uint8_t* extra_bits = nullptr;
  int extra_base = 0;  // first element with extra bits
  int elems = 0;
  int max_length = 0;
  int max_code = -1;  // largest code with non-zero frequency
};

// Tables that depend only on RFC 1951; built at compile time.
struct TDeflateTables {
  std::array<uint8_t, 256> length_code{};  // length - 3 -> length code
  std::array<int, deflate_const::kLengthCodes> base_length{};
  std::array<uint8_t, 512> dist_code{};  // see d_code
  std::array<int, deflate_const::kDCodes> base_dist{};
  std::array<TTreeNode, deflate_const::kLCodes + 2> static_ltree{};
  std::array<TTreeNode, deflate_const::kDCodes> static_dtree{};
};

// Extra bits per length code and per distance code.
inline constexpr uint8_t kExtraLBits[deflate_const::kLengthCodes] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint8_t kExtraDBits[deflate_const::kDCodes] = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

extern const TDeflateTables kDeflateTables;

struct TDeflateState {
  // --- Buffers shared by every file of one operation.
  uint8_t window[deflate_const::kWindowSize + deflate_const::kWindowSlack];
  uint16_t prev[deflate_const::kWSize];
  uint16_t head[deflate_const::kHashSize];
  // Levels 5 to 9 (deflate_hc.cpp): the newest string with each 3-byte hash
  // and with each 4-byte hash; prev then chains the strings of a 4-byte hash.
  uint16_t head3[deflate_const::kHash3Size];
  uint16_t head4[deflate_const::kHash4Size];
  // And the strings with the same 6-byte hash, which a search follows once
  // its match is 6 bytes long (unlike the long chains below, with no count
  // of places: the level's depth on it is a limit of its own).
  uint16_t head6[deflate_const::kHash6Size];
  uint16_t prev6[deflate_const::kWSize];
  uint8_t l_buf[deflate_const::kSymbolCapacity];
  uint16_t d_buf[deflate_const::kSymbolCapacity];
  // One byte a group of eight symbols, and one more: a block that ends full
  // (a multiple of eight symbols) still has its open flag byte stored.
  uint8_t flag_buf[deflate_const::kSymbolCapacity / 8 + 1];
  // How far the last file filled the window, and whether it slid: lm_init
  // then clears only what that file wrote. Unknown at first: all of it.
  unsigned window_filled = deflate_const::kWindowSize;
  bool window_slid = true;
  // The last file's strings went into head3 and head4 (deflate_hc.cpp),
  // not into head by the running 3-byte hash; the clear at the next file
  // hashes them the same way.
  bool hashed4 = false;

  // --- The current file.
  const TDeflateIO* io = nullptr;
  int level = 0;
  uint16_t file_type = deflate_const::kUnknownType;
  uint16_t file_method = 8;
  // The stream goes on after this input (deflate_piece): its last block is
  // not final and is followed by an empty stored block.
  bool sync_end = false;

  // --- Match finder.
  unsigned strstart = 0;
  unsigned lookahead = 0;
  unsigned match_start = 0;
  unsigned ins_h = 0;
  int64_t block_start = 0;
  bool eofile = false;
  unsigned good_match = 0, max_lazy_match = 0, nice_match = 0, max_chain_length = 0;
  // The strings go into the long chains too; until the next file starts,
  // the last file did (and its heads are cleared then).
  bool long_chains = false;

  // --- Trees and block state.
  TTreeNode dyn_ltree[deflate_const::kHeapSize];
  TTreeNode dyn_dtree[2 * deflate_const::kDCodes + 1];
  TTreeNode bl_tree[2 * deflate_const::kBlCodes + 1];
  TTreeDesc l_desc, d_desc, bl_desc;
  uint16_t bl_count[deflate_const::kMaxBits + 1];
  int heap[deflate_const::kHeapSize];
  int heap_max = 0;
  uint8_t depth[deflate_const::kHeapSize];
  unsigned last_lit = 0, last_dist = 0, last_flags = 0;
  uint8_t flags = 0, flag_bit = 1;
  // How often (a mask of the symbol count) a block may end early, and for
  // the levels that end blocks where the symbols change (deflate_split.cpp)
  // the kinds of symbol seen so far in the block.
  unsigned end_check_mask = 0xFFF;
  // A block ends at this many symbols or this many matches.
  unsigned block_symbols = deflate_const::kLitBufSize - 1;
  unsigned block_matches = deflate_const::kDistBufSize;
  std::array<uint32_t, deflate_const::kSymbolKinds> kinds_seen{};
  uint32_t kinds_total = 0;
  uint32_t opt_len = 0, static_len = 0;
  // In bits; 64-bit because 32 bits of bits overflow at 512 MiB of output.
  uint64_t compressed_len = 0;

  // --- Bit writer. Bits are gathered least significant first in a 64-bit
  // buffer and leave it 32 at a time; the byte stream is the same as with any
  // narrower buffer.
  uint64_t bi_buf = 0;
  unsigned bi_valid = 0;
  unsigned outcnt = 0;
  uint8_t outbuf[deflate_const::kOutBufSize + deflate_const::kOutBufSlack];

  // Long chains: the strings with the same 4-byte (6-byte) hash, and each
  // string's number among the strings of its 3-byte hash (a per-hash count),
  // which tells how far down its 3-byte chain a string lies. 384 KiB, made
  // (zeroed) by the first file that uses them: runs at the lower levels, or
  // of small files only, never do.
  struct TLongChains {
    uint16_t prev4[deflate_const::kWSize];
    uint16_t head4[deflate_const::kLongHashSize];
    uint16_t prev6[deflate_const::kWSize];
    uint16_t head6[deflate_const::kLongHashSize];
    uint16_t chain_number[deflate_const::kWSize];
    uint16_t hash_count[deflate_const::kHashSize];
  };
  std::unique_ptr<TLongChains> chains;

  // Levels 10 to 12 (deflate_optimal.cpp): made by the first file that uses
  // them, kept for the operation.
  std::unique_ptr<deflate_optimal::TOptimalState, deflate_optimal::TOptimalDelete> optimal;

  // Match finder (deflate_match.cpp).
  // Starts a file; the dictionary (at most kWSize bytes, the ones just
  // before the input) is put in the window and its strings entered first.
  void lm_init(int pack_level, const uint8_t* dict = nullptr, unsigned dict_len = 0);
  void enter_dictionary(unsigned dict_len);
  // Compresses the whole input with the level's strategy, its matches
  // reaching back into the dictionary (at most kWSize bytes, the ones just
  // before the input); returns the compressed length in bytes.
  uint64_t compress(int pack_level, const uint8_t* dict = nullptr, unsigned dict_len = 0);
  void fill_window();
  void clear_for_next_file();
  void refill() {
    while (lookahead < deflate_const::kMinLookahead && !eofile) fill_window();
  }
  unsigned longest_match(unsigned cur_match, unsigned pos, unsigned best_len);
  uint64_t deflate_fast();
  template <bool LongChains>
  uint64_t deflate_lazy();
  // Levels 5 to 9 (deflate_hc.cpp).
  uint64_t deflate_hc();
  void enter_dictionary_hc(unsigned dict_len);
  void clear_heads_hc();
  uint64_t flush_block_here(unsigned pos, bool eof);

  // Trees and block output (deflate_trees.cpp).
  void ct_init();
  inline bool ct_tally(unsigned dist, unsigned lc, unsigned pos);
  bool early_block_end(unsigned pos);
  bool symbols_changed(unsigned pos);
  uint64_t flush_block(const uint8_t* buf, int64_t stored_len, bool end);
  void init_block();
  void set_file_type();
  void build_tree(TTreeDesc& desc);
  void gen_bitlen(TTreeDesc& desc);
  void gen_codes(TTreeNode* tree, int max_code);
  void scan_tree(TTreeNode* tree, int max_code);
  void send_tree(const TTreeNode* tree, int max_code);
  int build_bl_tree();
  void send_all_trees(int lcodes, int dcodes, int blcodes);
  void compress_block(const TTreeNode* ltree, const TTreeNode* dtree);
  void copy_block(const uint8_t* buf, uint32_t len, bool header);

  inline void send_bits(unsigned value, unsigned length);
  void send_code(unsigned c, const TTreeNode* tree) { send_bits(tree[c].code, tree[c].len); }
  void put_byte(uint8_t b);
  void bi_windup();
  void flush_outbuf();
};

inline unsigned d_code(unsigned dist) {
  return dist < 256 ? kDeflateTables.dist_code[dist] : kDeflateTables.dist_code[256 + (dist >> 7)];
}

// Records one symbol of the current block: a literal (dist 0, lc the byte)
// or a match (dist >= 1, lc = length - 3); pos is the current position.
// Returns true when the block should end now. Called once per symbol, so it
// stays inline, and it reads the counters before its byte stores, which
// could otherwise alias them and force every one to be read again.
inline bool TDeflateState::ct_tally(unsigned dist, unsigned lc, unsigned pos) {
  using namespace deflate_const;
  const unsigned lit = last_lit + 1;
  unsigned dcount = last_dist;
  unsigned symbol_flags = flags;
  const unsigned bit = flag_bit;
  const bool may_end_early = level > 2;
  if (dist == 0) {
    dyn_ltree[lc].freq++;
  } else {
    dist--;
    dyn_ltree[kDeflateTables.length_code[lc] + kLiterals + 1].freq++;
    dyn_dtree[d_code(dist)].freq++;
    d_buf[dcount++] = static_cast<uint16_t>(dist);
    symbol_flags |= bit;
  }
  last_lit = lit;
  last_dist = dcount;
  if ((lit & 7) == 0) {
    const unsigned at = last_flags;
    last_flags = at + 1;
    flags = 0;
    flag_bit = 1;
    flag_buf[at] = static_cast<uint8_t>(symbol_flags);
  } else {
    flags = static_cast<uint8_t>(symbol_flags);
    flag_bit = static_cast<uint8_t>(bit << 1);
  }
  l_buf[lit - 1] = static_cast<uint8_t>(lc);
  if (may_end_early && (lit & end_check_mask) == 0 && early_block_end(pos)) return true;
  return lit == block_symbols || dcount == block_matches;
}

inline void TDeflateState::send_bits(unsigned value, unsigned length) {
  bi_buf |= static_cast<uint64_t>(value) << bi_valid;
  bi_valid += length;
  if (bi_valid >= 32) {
    if (outcnt + 4 > deflate_const::kOutBufSize) flush_outbuf();
    const uint32_t word = static_cast<uint32_t>(bi_buf);
    outbuf[outcnt] = static_cast<uint8_t>(word);
    outbuf[outcnt + 1] = static_cast<uint8_t>(word >> 8);
    outbuf[outcnt + 2] = static_cast<uint8_t>(word >> 16);
    outbuf[outcnt + 3] = static_cast<uint8_t>(word >> 24);
    outcnt += 4;
    bi_buf >>= 32;
    bi_valid -= 32;
  }
}

}  // namespace tarvex
