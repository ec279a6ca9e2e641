// SPDX-License-Identifier: MIT
// The decode tables of inflate: one root table indexed by the first bits of a
// code (up to 11 for literal/length, 8 for distance codes) whose slots either
// decode a code completely or link to a sub-table indexed by the code's
// remaining bits. Each slot is one 32-bit word:
//
//   bits 31..16  value: literal byte, base of a length or distance, or the
//                index of a link's sub-table
//   bits 15..12  lookahead: how many bits the bit reader has fetched before
//                this code is decoded (see below)
//   bits 11..8   extra bits of a length or distance; a link: its sub-table's width
//   bits  7..4   kind, one bit each: literal, link, invalid, end of block;
//                none for a length or distance
//   bits  3..0   bits the slot consumes: the code length in the root, the
//                rest of the code in a sub-table, the root width for a link
//
// The lookahead keeps the reader's input requests where they have always
// been: the decoder fetched up to 9 (literal/length) or 6 (distance) bits
// before each lookup, and further bits for a code that needed them, before it
// knew which code it had. Near the end of the input buffer or of the entry's
// data those fetches decide when the next piece is read (or, past the end,
// how many repeated bytes stand in), so the careful path of the decoder
// fetches exactly that many bits for every code; the fast path never gets
// near those limits.
#pragma once

#include <cstdint>

namespace tarvex {

constexpr uint32_t kSlotLengthOrDistance = 0;
constexpr uint32_t kSlotLiteral = 1;
constexpr uint32_t kSlotEndOfBlock = 2;
constexpr uint32_t kSlotLink = 3;
constexpr uint32_t kSlotInvalid = 4;

// The kind bit of each kind (one bit each, so that the decoder tests a slot's
// kind with a single instruction).
constexpr uint32_t KindBit(uint32_t kind) {
  return kind == kSlotLiteral      ? 0x80
         : kind == kSlotLink       ? 0x40
         : kind == kSlotInvalid    ? 0x20
         : kind == kSlotEndOfBlock ? 0x10
                                   : 0;
}
constexpr bool HasKind(uint32_t slot, uint32_t kind) {
  return kind == kSlotLengthOrDistance ? (slot & 0xF0) == 0 : (slot & KindBit(kind)) != 0;
}
constexpr uint32_t SlotKind(uint32_t slot) {
  return (slot & 0x80)   ? kSlotLiteral
         : (slot & 0x40) ? kSlotLink
         : (slot & 0x20) ? kSlotInvalid
         : (slot & 0x10) ? kSlotEndOfBlock
                         : kSlotLengthOrDistance;
}
constexpr unsigned SlotBits(uint32_t slot) {
  return slot & 15;
}
constexpr unsigned SlotExtra(uint32_t slot) {
  return (slot >> 8) & 15;
}
constexpr unsigned SlotLookahead(uint32_t slot) {
  return (slot >> 12) & 15;
}
constexpr unsigned SlotValue(uint32_t slot) {
  return slot >> 16;
}
constexpr uint32_t MakeSlot(uint32_t kind, unsigned bits, unsigned extra, unsigned lookahead,
                            unsigned value) {
  return value << 16 | lookahead << 12 | extra << 8 | KindBit(kind) | bits;
}

// Room for the largest tables a code can need: the root plus one sub-table
// of at most 2^(15 - root) slots per code longer than the root.
constexpr unsigned kLiteralRootBits = 11;
constexpr unsigned kDistanceRootBits = 8;
constexpr unsigned kCodeLengthRootBits = 7;
constexpr unsigned kLiteralTableSlots =
    (1u << kLiteralRootBits) + 286 * (1u << (15 - kLiteralRootBits));
constexpr unsigned kDistanceTableSlots =
    (1u << kDistanceRootBits) + 30 * (1u << (15 - kDistanceRootBits));
constexpr unsigned kCodeLengthTableSlots = 1u << kCodeLengthRootBits;

struct THuffmanTable {
  const uint32_t* slots = nullptr;  // null: the code has no symbols
  unsigned rootBits = 0;            // width of the root
  unsigned firstFetch = 0;          // bits fetched before the first lookup
};

// What one table build is asked for. Symbols below `firstBased` decode to
// themselves (256 as end of block); symbol k >= firstBased takes
// bases[k - firstBased] and extras[k - firstBased], and an extra count above
// 13 makes its slot invalid.
struct TTableRequest {
  const uint8_t* lengths;  // code length per symbol, 0..15 (0: no code)
  unsigned count;          // symbols, at most 288
  unsigned firstBased;
  const uint16_t* bases;
  const uint8_t* extras;
  unsigned rootBits;   // largest root width
  unsigned fetchBits;  // the bits fetched before a lookup (9, 6 or 7)
};

enum TTableResult : int { trComplete = 0, trIncomplete = 1, trOverSubscribed = 2 };

// Fills storage (room for `capacity` slots) and table. Patterns that no
// symbol owns decode to invalid slots. Returns trIncomplete for a code that
// leaves patterns unused (a single code of length 1 counts as complete) and
// trOverSubscribed for one that has too many codes; a code without symbols
// is complete with table.slots null.
int BuildInflateTable(const TTableRequest& request, uint32_t* storage, unsigned capacity,
                      THuffmanTable& table);

}  // namespace tarvex
