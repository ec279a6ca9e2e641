// SPDX-License-Identifier: MIT
// Builds the decode tables of inflate for a canonical Huffman code.
//
// Codes are read least significant bit first, so a code of k bits that a
// table resolves from bit w on occupies every slot whose index ends in its
// k - w bits: the slot is repeated with a stride of 2^(k-w). Codes longer
// than the root share a sub-table per root pattern; the codes of one pattern
// follow each other in canonical order, so the sub-table's width is known
// when its first code arrives (as many bits as those codes fill). Unused
// patterns of an incomplete code are taken as filler codes of the longest
// length, so every slot is written and a pattern without symbol is invalid.
//
// The same walk over the codes also works out each code's lookahead (see
// inflate_table.h): the bits the reader fetched for it when the lookup ran
// through a 9-bit (literal/length), 6-bit (distance) or 7-bit (code length)
// root with sub-tables that were chained level by level, each as wide as the
// codes that start it fill, but never wider than the root. A code's lookahead
// is the width of the tables on its path.
#include "zip/codec/inflate_table.h"

#include <array>

namespace tarvex {
namespace {

constexpr int kMaxCodeBits = 15;
constexpr unsigned kMaxSymbols = 288;

// Width of a table whose first code has k bits, when the tables above it
// resolve w bits: as many bits as the codes from this one on fill, starting
// at k - w and at most `limit`. `left` counts the codes of length k still to
// place, this one included.
unsigned FilledWidth(const unsigned* count, int k, int w, unsigned left, unsigned limit) {
  unsigned j = static_cast<unsigned>(k - w);
  unsigned room = 1u << j;
  if (room <= left || j >= limit) return j;
  room -= left;
  const unsigned* next = count + k;
  while (++j < limit) {
    room <<= 1;
    if (room <= *++next) break;
    room -= *next;
  }
  return j;
}

unsigned Clamp(unsigned v, int low, int high) {
  if (v < static_cast<unsigned>(low)) return static_cast<unsigned>(low);
  if (v > static_cast<unsigned>(high)) return static_cast<unsigned>(high);
  return v;
}

// The chain of tables that lookahead counts: level h resolves widths[h] bits
// from bit starts[h] on, opened for the code pattern patterns[h].
class TLookaheadWalk {
 public:
  TLookaheadWalk(const unsigned* count, int longest, unsigned rootLimit)
      : count_(count), longest_(longest), rootLimit_(rootLimit) {}

  // The lookahead of the next code (k bits, bit-reversed `code`).
  unsigned Enter(int k, unsigned code, unsigned left) {
    while (k > w_ + Width(h_)) {
      w_ += Width(h_++);
      unsigned limit = static_cast<unsigned>(longest_ - w_);
      if (limit > rootLimit_) limit = rootLimit_;
      widths_[h_] = static_cast<int>(FilledWidth(count_, k, w_, left, limit));
      patterns_[h_] = code & ((1u << w_) - 1);
    }
    return static_cast<unsigned>(w_ + widths_[h_]);
  }
  // Closes the tables that the next code (bit-reversed) has left.
  void Leave(unsigned next) {
    while (h_ > 0 && (next & ((1u << w_) - 1)) != patterns_[h_]) w_ -= widths_[--h_];
  }
  unsigned RootWidth() const { return static_cast<unsigned>(widths_[0]); }

 private:
  int Width(int h) const { return h < 0 ? 0 : widths_[h]; }

  const unsigned* count_;
  int longest_;
  unsigned rootLimit_;
  int h_ = -1;
  int w_ = 0;
  int widths_[kMaxCodeBits + 1] = {};
  unsigned patterns_[kMaxCodeBits + 1] = {};
};

uint32_t SlotOf(const TTableRequest& r, unsigned symbol, bool filler, unsigned bits,
                unsigned lookahead) {
  if (filler) return MakeSlot(kSlotInvalid, bits, 0, lookahead, 0);
  if (symbol < r.firstBased)
    return MakeSlot(symbol == 256 ? kSlotEndOfBlock : kSlotLiteral, bits, 0, lookahead, symbol);
  unsigned extra = r.extras[symbol - r.firstBased];
  if (extra > 13) return MakeSlot(kSlotInvalid, bits, 0, lookahead, 0);
  return MakeSlot(kSlotLengthOrDistance, bits, extra, lookahead, r.bases[symbol - r.firstBased]);
}

}  // namespace

int BuildInflateTable(const TTableRequest& r, uint32_t* storage, unsigned capacity,
                      THuffmanTable& table) {
  table = THuffmanTable{};
  if (r.count > kMaxSymbols) return trOverSubscribed;
  unsigned count[kMaxCodeBits + 2] = {};
  for (unsigned i = 0; i < r.count; ++i) {
    if (r.lengths[i] > kMaxCodeBits) return trOverSubscribed;
    ++count[r.lengths[i]];
  }
  if (count[0] == r.count) return trComplete;

  int shortest = 1;
  while (count[shortest] == 0) ++shortest;
  int longest = kMaxCodeBits;
  while (count[longest] == 0) --longest;

  // Kraft's inequality; what is left over becomes filler codes.
  int unused = 1;
  for (int k = 1; k <= longest; ++k) {
    unused = (unused << 1) - static_cast<int>(count[k]);
    if (unused < 0) return trOverSubscribed;
  }
  count[longest] += static_cast<unsigned>(unused);
  const int result = unused != 0 && longest != 1 ? trIncomplete : trComplete;

  // Symbols in canonical order: by length, then by symbol.
  unsigned offset[kMaxCodeBits + 2];
  offset[1] = 0;
  for (int k = 1; k <= kMaxCodeBits; ++k) offset[k + 1] = offset[k] + (k <= longest ? count[k] : 0);
  std::array<uint16_t, kMaxSymbols> ordered;
  for (unsigned i = 0; i < r.count; ++i)
    if (r.lengths[i] != 0) ordered[offset[r.lengths[i]]++] = static_cast<uint16_t>(i);
  const unsigned realCodes = r.count - count[0];

  const unsigned root = Clamp(r.rootBits, shortest, longest);
  const unsigned rootSize = 1u << root;
  if (rootSize > capacity) return trOverSubscribed;
  TLookaheadWalk walk(count, longest, Clamp(r.fetchBits, shortest, longest));
  unsigned used = rootSize;  // slots handed out so far
  uint32_t* sub = nullptr;   // the open sub-table
  unsigned subSize = 0;
  unsigned subPattern = ~0u;  // root pattern of the open sub-table
  unsigned code = 0;          // current code, bit-reversed
  unsigned next = 0;          // next entry of `ordered`

  for (int k = shortest; k <= longest; ++k) {
    for (unsigned left = count[k]; left > 0; --left) {
      const unsigned lookahead = walk.Enter(k, code, left);
      const bool filler = next >= realCodes;
      const unsigned symbol = filler ? 0 : ordered[next++];
      if (static_cast<unsigned>(k) <= root) {
        const uint32_t slot = SlotOf(r, symbol, filler, static_cast<unsigned>(k), lookahead);
        for (unsigned i = code; i < rootSize; i += 1u << k) storage[i] = slot;
      } else {
        const unsigned pattern = code & (rootSize - 1);
        if (pattern != subPattern) {
          unsigned width = FilledWidth(count, k, static_cast<int>(root), left,
                                       static_cast<unsigned>(longest) - root);
          subSize = 1u << width;
          if (used + subSize > capacity) return trOverSubscribed;
          sub = storage + used;
          storage[pattern] = MakeSlot(kSlotLink, root, width, 0, used);
          used += subSize;
          subPattern = pattern;
        }
        const unsigned rest = static_cast<unsigned>(k) - root;
        const uint32_t slot = SlotOf(r, symbol, filler, rest, lookahead);
        for (unsigned i = code >> root; i < subSize; i += 1u << rest) sub[i] = slot;
      }

      // Next code in bit-reversed order.
      unsigned bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;
      walk.Leave(code);
    }
  }

  table.slots = storage;
  table.rootBits = root;
  table.firstFetch = walk.RootWidth();
  return result;
}

}  // namespace tarvex
