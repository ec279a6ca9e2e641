// SPDX-License-Identifier: MIT
// Canonical Huffman decoding tables with multi-level lookup, used by explode
// (inflate has its own single-level-link tables, inflate_table.h). A tree is a chain of tables: the
// root resolves the first `lookupBits` bits of a code, link slots lead to sub-tables for longer
// codes. Every table carries a hidden leading slot that points to the table
// allocated after it, so FreeDecodeTable can walk the chain from the root.
#pragma once

#include <cstdint>

namespace tarvex {

// Operation codes of a slot (DecodeEntry::Extra).
constexpr uint8_t kExtraEndOfBlock = 15;
constexpr uint8_t kExtraLiteral = 16;
constexpr uint8_t kExtraLinkBase = 16;  // 17..32: link, Extra - 16 more bits index Next
constexpr uint8_t kExtraInvalid = 99;

struct DecodeEntry {
  uint8_t Extra;  // 0..13 extra bits of a length/distance, or an operation code above
  uint8_t Bits;   // bits this slot consumes
  union {
    uint16_t Value;     // literal, or base of a length/distance
    DecodeEntry* Next;  // sub-table of a link slot
  };
};

enum TBuildResult : int {
  brComplete = 0,
  brIncomplete = 1,
  brOverSubscribed = 2,
  brOutOfMemory = 3
};

// lengths[0..n): code length per symbol (0 = no code, else 1..16). Symbols
// below s decode to themselves (Extra 16, or 15 for symbol 256); symbol k >= s
// takes bases[k - s] and extras[k - s]. lookupBits is the requested root
// width in, the width used out. *root is null for an all-zero length set.
int BuildDecodeTable(const uint8_t* lengths, unsigned n, unsigned s, const uint16_t* bases,
                     const uint8_t* extras, DecodeEntry** root, int* lookupBits);
void FreeDecodeTable(DecodeEntry* root);

}  // namespace tarvex
