// Private to the deflate encoder: one walk down a hash chain, as a value that
// can be advanced one candidate at a time, so that the lazy coder can walk
// the chains of two positions side by side. The two walks are independent
// chains of loads from tables larger than the first-level cache; interleaved,
// each one's load latency hides behind the other's.
//
// A walk finds what TDeflateState::longest_match finds: the longest match
// among the candidates it examines, the first candidate that reached it,
// and it ends on the same candidate (the chain leaves the window, the
// candidate limit is used up, or a match reaches the "nice" length).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "zip/codec/deflate_state.h"

namespace tarvex::deflate_chain {

using namespace deflate_const;

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Length of the match between scan and match given that their first three
// bytes agree: the count of equal bytes from offset 3 on, at most 258.
// The third byte is not compared: equal hashes and equal first two bytes
// imply it. Eight bytes per step; the result is the same as a byte loop.
inline unsigned MatchLength(const uint8_t* scan, const uint8_t* match) {
  for (unsigned i = 3; i < kMaxMatch; i += 8) {
    const uint64_t diff = Load64(scan + i) ^ Load64(match + i);
    if (diff != 0) {
      const unsigned len = i + static_cast<unsigned>(std::countr_zero(diff)) / 8;
      return len < kMaxMatch ? len : kMaxMatch;
    }
  }
  return kMaxMatch;
}

struct TChainWalk {
  const uint8_t* window = nullptr;
  const uint16_t* chain = nullptr;
  const uint8_t* scan = nullptr;
  unsigned cur = 0;    // candidate to examine next
  unsigned limit = 0;  // candidates at or below it are out of reach
  unsigned best = 0;   // longest match so far
  unsigned start = 0;  // its candidate; 0 for none (0 is never a candidate)
  unsigned left = 0;   // candidates still allowed
  unsigned nice = 0;
  uint16_t scan_start = 0;
  uint16_t scan_end = 0;

  // A walk from the first candidate first_match for the string at pos that
  // must beat best_len and may examine max_chain candidates.
  void Begin(const TDeflateState& s, unsigned first_match, unsigned pos, unsigned best_len,
             unsigned max_chain) {
    window = s.window;
    chain = s.prev;
    scan = s.window + pos;
    cur = first_match;
    limit = pos > kMaxDist ? pos - kMaxDist : 0;
    best = best_len;
    start = 0;
    left = max_chain;
    nice = s.nice_match;
    scan_start = Load16(scan);
    scan_end = Load16(scan + best - 1);
  }

  // Examines the current candidate and moves to the next; false once the
  // walk has ended. A candidate is rejected on two 16-bit compares (its first
  // two bytes and the two that end one past the best length) before any
  // full compare.
  bool Step() {
    const uint8_t* const match = window + cur;
    if (Load16(match + best - 1) == scan_end && Load16(match) == scan_start) {
      const unsigned len = MatchLength(scan, match);
      if (len > best) {
        start = cur;
        best = len;
        if (len >= nice) return false;
        scan_end = Load16(scan + best - 1);
      }
    }
    cur = chain[cur & kWMask];
    return cur > limit && --left != 0;
  }
};

}  // namespace tarvex::deflate_chain
