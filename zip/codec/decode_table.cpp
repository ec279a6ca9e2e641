// SPDX-License-Identifier: MIT
// Builds the multi-level lookup tables for a canonical Huffman code.
//
// The root table resolves the first `lookupBits` bits of a code in one
// lookup; a code that is longer lands on a link slot whose sub-table resolves
// the next bits, and so on. Codes are read least significant bit first, so a
// code of k bits that a table resolves from bit w on occupies every slot whose
// index ends in its k - w bits: the slot is copied with a stride of 2^(k-w).
//
// Unused bit patterns of an incomplete code are added to the longest length
// as filler codes, so the generator fills every slot of every table and a
// pattern that no symbol owns decodes to an invalid slot (Extra 99) instead
// of stale memory.
//
// Each table is allocated with one hidden slot in front of it that points to
// the table allocated next; the caller keeps the root and FreeDecodeTable
// walks that chain, so the tables of one tree need no other bookkeeping.
#include "zip/codec/decode_table.h"

#include <array>
#include <new>

namespace tarvex {
namespace {

constexpr int kMaxCodeBits = 16;
// Largest alphabet of any caller: the fixed literal/length code.
constexpr unsigned kMaxSymbols = 288;

// Allocates a table of 2^bits slots behind its hidden chain slot and returns
// the first visible slot, or nullptr when memory runs out.
DecodeEntry* AllocateTable(unsigned bits) {
  DecodeEntry* block = new (std::nothrow) DecodeEntry[(1u << bits) + 1];
  if (!block) return nullptr;
  block[0].Extra = 0;
  block[0].Bits = 0;
  block[0].Next = nullptr;
  return block + 1;
}

DecodeEntry*& ChainOf(DecodeEntry* table) {
  return table[-1].Next;
}

// Picks the width of a new table whose first code has k bits, when the
// tables above it resolve w bits. It starts at k - w and grows while the
// codes of the following lengths still fill the doubled room, but not past
// `limit` bits. `left` is the number of codes of length k still to place,
// this one included.
unsigned SubTableBits(const unsigned* count, int k, int w, unsigned left, unsigned limit) {
  unsigned j = static_cast<unsigned>(k - w);
  unsigned room = 1u << j;
  if (room <= left || j >= limit) return j;
  room -= left;
  const unsigned* next = count + k;
  while (++j < limit) {
    room <<= 1;
    if (room <= *++next) break;  // the next length uses up the room
    room -= *next;
  }
  return j;
}

}  // namespace

void FreeDecodeTable(DecodeEntry* root) {
  while (root) {
    DecodeEntry* next = ChainOf(root);
    delete[](root - 1);
    root = next;
  }
}

int BuildDecodeTable(const uint8_t* lengths, unsigned n, unsigned s, const uint16_t* bases,
                     const uint8_t* extras, DecodeEntry** root, int* lookupBits) {
  *root = nullptr;
  if (n > kMaxSymbols) return brOverSubscribed;

  // Codes per length.
  unsigned count[kMaxCodeBits + 1] = {};
  for (unsigned i = 0; i < n; ++i) {
    if (lengths[i] > kMaxCodeBits) return brOverSubscribed;
    ++count[lengths[i]];
  }
  if (count[0] == n) {
    *lookupBits = 0;
    return brComplete;
  }

  // Shortest and longest length; the root width lies between them.
  int shortest = 1;
  while (count[shortest] == 0) ++shortest;
  int longest = kMaxCodeBits;
  while (count[longest] == 0) --longest;
  int l = *lookupBits;
  if (l < shortest) l = shortest;
  if (l > longest) l = longest;
  *lookupBits = l;

  // Over-subscription check; what is left over becomes filler codes of the
  // longest length.
  int unused = 1 << shortest;
  for (int k = shortest; k < longest; ++k, unused <<= 1)
    if ((unused -= static_cast<int>(count[k])) < 0) return brOverSubscribed;
  if ((unused -= static_cast<int>(count[longest])) < 0) return brOverSubscribed;
  count[longest] += static_cast<unsigned>(unused);

  // Symbols in canonical order: by length, then by symbol number.
  unsigned offset[kMaxCodeBits + 2];
  offset[1] = 0;
  for (int k = 1; k <= kMaxCodeBits; ++k) offset[k + 1] = offset[k] + (k <= longest ? count[k] : 0);
  std::array<uint16_t, kMaxSymbols> ordered;
  for (unsigned i = 0; i < n; ++i)
    if (lengths[i] != 0) ordered[offset[lengths[i]]++] = static_cast<uint16_t>(i);
  const unsigned realCodes = n - count[0];

  // Generation. Level h of the stack is the open table tables[h], which
  // resolves widths[h] bits starting at bit w of the code. patternAt[h] is the
  // code prefix that led to it, so the loop can tell when the code leaves it.
  DecodeEntry* tables[kMaxCodeBits];
  int widths[kMaxCodeBits + 1];
  unsigned patternAt[kMaxCodeBits + 1];
  int* width = widths + 1;  // width[-1] == 0: no table above the root
  width[-1] = 0;
  patternAt[0] = 0;
  int h = -1;
  int w = 0;
  unsigned code = 0;  // current code, bit-reversed
  unsigned next = 0;  // next entry of `ordered`
  unsigned tableSize = 0;
  DecodeEntry* table = nullptr;
  DecodeEntry** chainTail = root;

  for (int k = shortest; k <= longest; ++k) {
    for (unsigned left = count[k]; left > 0; --left) {
      // Open tables until this code ends inside the current one.
      while (k > w + width[h]) {
        w += width[h++];
        unsigned limit = static_cast<unsigned>(longest - w < l ? longest - w : l);
        unsigned j = SubTableBits(count, k, w, left, limit);
        width[h] = static_cast<int>(j);
        tableSize = 1u << j;
        table = AllocateTable(j);
        if (!table) {
          FreeDecodeTable(*root);
          *root = nullptr;
          return brOutOfMemory;
        }
        *chainTail = table;
        chainTail = &ChainOf(table);
        tables[h] = table;
        if (h > 0) {
          patternAt[h] = code;
          DecodeEntry link;
          link.Extra = static_cast<uint8_t>(kExtraLinkBase + j);
          link.Bits = static_cast<uint8_t>(width[h - 1]);
          link.Next = table;
          unsigned index = (code & ((1u << w) - 1)) >> (w - width[h - 1]);
          tables[h - 1][index] = link;
        }
      }

      // The slot of this code.
      DecodeEntry slot;
      slot.Bits = static_cast<uint8_t>(k - w);
      if (next >= realCodes) {
        slot.Extra = kExtraInvalid;
        slot.Value = 0;
      } else if (ordered[next] < s) {
        slot.Extra = ordered[next] < 256 ? kExtraLiteral : kExtraEndOfBlock;
        slot.Value = ordered[next++];
      } else {
        slot.Extra = extras[ordered[next] - s];
        slot.Value = bases[ordered[next++] - s];
      }
      for (unsigned i = code >> w; i < tableSize; i += 1u << (k - w)) table[i] = slot;

      // Next code in bit-reversed order.
      unsigned bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      // Close the tables the code has left.
      while ((code & ((1u << w) - 1)) != patternAt[h]) {
        w -= width[--h];
        table = tables[h];
        tableSize = 1u << width[h];
      }
    }
  }

  *lookupBits = width[0];
  return unused != 0 && longest != 1 ? brIncomplete : brComplete;
}

}  // namespace tarvex
