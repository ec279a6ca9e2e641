// SPDX-License-Identifier: MIT
// Private to the deflate encoder: the binary-tree match finder of the
// near-optimal levels (deflate_optimal.cpp).
//
// Every position whose four bytes are known is entered into a binary search
// tree of the earlier positions with the same 4-byte hash, ordered by the
// bytes that follow them (their suffixes, compared as strings). The newest
// position becomes the root: walking down from the old root, each node is
// compared with the new string, hung to the left (smaller) or the right
// (greater) of the new root, and the walk goes on into the one subtree that
// can still hold strings closer to the new one. Along that walk the longest
// matches of the new string are met in order of growing length, each at the
// smallest distance it occurs at among the nodes seen: exactly the list of
// (length, distance) pairs a min-cost parse wants. Inserting and searching
// are one walk, so every position is both.
//
// The walk ends when it leaves the window, after `depth` nodes, or on a
// match of `nice` bytes; in the last case the old node's two subtrees become
// the new root's, and the old node (equal to the new one as far as it
// matters) drops out of the tree. A match too long to compare further (the
// end of the input) is treated the same way.
//
// Three-byte matches are not in the trees (the hash covers four bytes): a
// plain table remembers the newest position of each 3-byte hash, checked by
// comparing the bytes.
//
// Positions are 32-bit numbers that grow over the files of one operation:
// a file starts more than a window beyond the end of the last one, so no
// entry a file finds in the tables from an earlier file is ever in reach, and
// the tables need no clearing between files. Number 0 is "none"; it is never
// in reach, as numbering starts one window up. Before the numbers could wrap,
// Rebase moves them all down, keeping every entry still in reach exactly.
//
// Correctness never rests on the tree's order: the length of every match is
// measured by comparing the bytes from the first one on, so a tree whose
// order an early end of a walk has spoiled (which only happens past `nice`
// bytes) can cost compression, never correctness.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvex::deflate_bt {

constexpr unsigned kWindow = 32768;
// A node's slot in the child table is its position modulo the window, so a
// node one full window back shares the slot of the newest: distances stop
// one short of deflate's 32,768.
constexpr unsigned kMaxDistance = kWindow - 1;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kHash3Bits = 15;
constexpr unsigned kHash4Bits = 16;

struct TMatch {
  uint16_t length;
  uint16_t distance;
};

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline unsigned Hash3(uint32_t four) {
  return ((four & 0xFFFFFFu) * 0x9E3779B1u) >> (32 - kHash3Bits);
}

inline unsigned Hash4(uint32_t four) {
  return (four * 0x9E3779B1u) >> (32 - kHash4Bits);
}

// Count of equal bytes at a and b, at most max. Reads whole 8-byte words, so
// up to 7 bytes past max must be readable (their values do not matter).
inline unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned max) {
  static_assert(std::endian::native == std::endian::little,
                "the first differing byte is the lowest");
  for (unsigned i = 0; i < max; i += 8) {
    const uint64_t diff = Load64(a + i) ^ Load64(b + i);
    if (diff != 0) {
      const unsigned len = i + static_cast<unsigned>(std::countr_zero(diff)) / 8;
      return len < max ? len : max;
    }
  }
  return max;
}

class TBinaryTrees {
 public:
  // The first number a position may take: 0 is "none" and must be out of
  // reach of every position.
  static constexpr uint32_t kFirstNumber = kWindow;

  // The matches of the string at `in` (position number `number`) longer than
  // 2 bytes, in order of growing length, written to `out` (room for
  // kMaxMatch - 2 entries); returns their count. `max_len` (4 to 258) bytes
  // are known at `in`, and the window's bytes before it; nice <= max_len.
  // The string is entered into the trees.
  unsigned Find(const uint8_t* in, uint32_t number, unsigned max_len, unsigned nice, unsigned depth,
                TMatch* out) {
    return Walk<true>(in, number, max_len, nice, depth, out);
  }

  // Enters the string without reporting matches (inside a long match).
  void Skip(const uint8_t* in, uint32_t number, unsigned max_len, unsigned nice, unsigned depth) {
    Walk<false>(in, number, max_len, nice, depth, nullptr);
  }

  // Moves every position number down by `shift`; numbers below it become 0.
  void Rebase(uint32_t shift) {
    for (uint32_t& v : head3_) v = v >= shift ? v - shift : 0;
    for (uint32_t& v : head4_) v = v >= shift ? v - shift : 0;
    for (uint32_t& v : child_) v = v >= shift ? v - shift : 0;
  }

 private:
  template <bool Report>
  unsigned Walk(const uint8_t* in, uint32_t number, unsigned max_len, unsigned nice, unsigned depth,
                TMatch* out) {
    const uint32_t four = Load32(in);
    unsigned count = 0;
    unsigned best = kMinMatch - 1;
    uint32_t& slot3 = head3_[Hash3(four)];
    if constexpr (Report) {
      const uint32_t distance = number - slot3;
      if (distance - 1 < kMaxDistance && ((Load32(in - distance) ^ four) & 0xFFFFFFu) == 0) {
        out[count++] = {static_cast<uint16_t>(kMinMatch), static_cast<uint16_t>(distance)};
        best = kMinMatch;
      }
    }
    slot3 = number;
    uint32_t& root = head4_[Hash4(four)];
    uint32_t candidate = root;
    root = number;
    uint32_t* smaller = &child_[2 * (number & (kWindow - 1))];  // where the next smaller node hangs
    uint32_t* greater = smaller + 1;                            // and the next greater one
    for (;;) {
      const uint32_t distance = number - candidate;
      if (distance - 1 >= kMaxDistance || depth-- == 0) {
        *smaller = 0;
        *greater = 0;
        return count;
      }
      const uint8_t* const match = in - distance;
      const unsigned len = MatchLength(in, match, max_len);
      if (Report && len > best) {
        best = len;
        out[count++] = {static_cast<uint16_t>(len), static_cast<uint16_t>(distance)};
      }
      uint32_t* const node = &child_[2 * (candidate & (kWindow - 1))];
      if (len >= nice) {
        *smaller = node[0];
        *greater = node[1];
        return count;
      }
      if (match[len] < in[len]) {
        *smaller = candidate;
        smaller = &node[1];
        candidate = node[1];
      } else {
        *greater = candidate;
        greater = &node[0];
        candidate = node[0];
      }
    }
  }

  uint32_t head3_[1u << kHash3Bits] = {};
  uint32_t head4_[1u << kHash4Bits] = {};
  uint32_t child_[2 * kWindow] = {};
};

}  // namespace tarvex::deflate_bt
