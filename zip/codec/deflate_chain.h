// SPDX-License-Identifier: MIT
// Private to the deflate encoder: one walk down a hash chain, as a value that
// can be advanced one candidate at a time, so that the lazy coder can walk
// the chains of two positions side by side. The two walks are independent
// chains of loads from tables larger than the first-level cache; interleaved,
// each one's load latency hides behind the other's.
//
// A walk finds what a plain walk down the 3-byte chain finds: the longest
// match among the candidates it examines, the first candidate that reached
// it, and it ends on the same candidate (the chain leaves the window, the
// candidate limit is used up, or a match reaches the "nice" length).
//
// Long chains. Once the best match is 4 bytes long, only a candidate that
// starts with the same 4 bytes as the string can beat it, and once it is 6
// bytes long, only one with the same 6. At levels that keep them, every
// string is also entered into a chain of the strings with the same 4-byte
// hash and one of the same 6-byte hash. A candidate that reached 4 (6) bytes
// lies in the string's 4-byte (6-byte) chain, and so does every later
// candidate that can still win: from there the walk follows that shorter
// chain. The candidate limit still counts places in the 3-byte chain: each
// string carries its number among the strings of its 3-byte hash, and a
// candidate's place is the difference of the two numbers. A candidate of a
// long chain that does not start with the same bytes (a hash collision) is
// passed over without looking at its number, which would mean nothing.
//
// A long-chain hash covers at most 6 bytes because every string is entered
// with at least 6 bytes of input known from it on (the lookahead keeps 262
// bytes, a match is at most 258): bytes past the input are read again later
// and may change, which would leave a string in the wrong chain.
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

// The first 6 bytes at p, in the high bits of a 64-bit value.
inline uint64_t First6(const uint8_t* p) {
  const uint64_t v = Load64(p);
  return std::endian::native == std::endian::little ? v << 16 : v >> 16;
}

inline unsigned Hash4(const uint8_t* p) {
  return (Load32(p) * 0x9E3779B1u) >> (32 - kLongHashBits);
}

inline unsigned Hash6(const uint8_t* p) {
  return static_cast<unsigned>((First6(p) * 0x9E3779B97F4A7C15ull) >> (64 - kLongHashBits));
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

// How often a long-chain walk checks the place of a candidate that cannot
// win, to end soon after the candidate limit.
constexpr unsigned kPlaceCheckEvery = 8;

// LongChains: the file keeps the long chains (the plain walk without them is
// its own code, as fast as before they existed).
template <bool LongChains>
struct TChainWalk {
  enum class EChain : uint8_t { Three, Four, Six };

  // Window, chains and settings are reached through the state, so that two
  // walks side by side share one base register.
  const TDeflateState* s = nullptr;
  const uint8_t* scan = nullptr;
  unsigned cur = 0;    // candidate to examine next
  unsigned limit = 0;  // candidates at or below it are out of reach
  unsigned best = 0;   // longest match so far
  unsigned start = 0;  // its candidate; 0 for none (0 is never a candidate)
  unsigned left = 0;   // candidates still allowed (3-byte chain)
  uint16_t scan_start = 0;
  uint16_t scan_end = 0;
  EChain chain = EChain::Three;
  // On a long chain: the string's first bytes, its number in its 3-byte
  // chain, and the last place there that may be examined.
  uint32_t scan4 = 0;
  uint64_t scan6 = 0;
  unsigned scan_number = 0;
  unsigned last_place = 0;
  // Optional mark (MarkAt): the best match among the candidates up to a
  // place, noted whenever the best changes at a place up to it.
  unsigned mark_place = 0;
  unsigned mark_left = ~0u;  // `left` while the places are up to it: above this
  unsigned mark_best = 0, mark_start = 0;

  // A walk from the first candidate first_match for the string at pos that
  // must beat best_len and may examine max_chain candidates.
  void Begin(const TDeflateState& state, unsigned first_match, unsigned pos, unsigned best_len,
             unsigned max_chain) {
    s = &state;
    scan = state.window + pos;
    cur = first_match;
    limit = pos > kMaxDist ? pos - kMaxDist : 0;
    best = best_len;
    start = 0;
    left = max_chain;
    scan_start = Load16(scan);
    scan_end = Load16(scan + best - 1);
    chain = EChain::Three;
    if constexpr (!LongChains) return;
    scan4 = Load32(scan);
    scan6 = First6(scan);
    scan_number = state.chains->chain_number[pos & kWMask];
    last_place = max_chain;
    if (best_len >= 4) {
      // Only a candidate with the string's first 4 (6) bytes can win: start
      // on the string's own long chain. The first candidate is in reach even
      // at the limit itself; every later one lies below it.
      if (first_match <= limit) limit = first_match - 1;
      chain = best_len >= 6 ? EChain::Six : EChain::Four;
      cur = (chain == EChain::Six ? state.chains->prev6 : state.chains->prev4)[pos & kWMask];
    }
  }

  // Asks for the best match among the candidates up to place `place` of the
  // 3-byte chain (at least 1), in mark_best / mark_start; call right after
  // Begin. They hold once PastMark() or the walk has ended.
  void MarkAt(unsigned place) {
    mark_place = place;
    mark_left = left - place;
    mark_best = best;
    mark_start = start;
  }

  bool PastMark() const { return left <= mark_left; }

  // Examines the current candidate and moves to the next; false once the
  // walk has ended. A candidate is rejected on two 16-bit compares (its first
  // two bytes and the two that end one past the best length) before any
  // full compare.
  [[gnu::always_inline]] bool Step() {
    if constexpr (LongChains) {
      if (chain != EChain::Three) [[unlikely]]
        return WalkLongChain();
    }
    const uint8_t* const match = s->window + cur;
    if (Load16(match + best - 1) == scan_end && Load16(match) == scan_start) {
      const unsigned len = MatchLength(scan, match);
      if (len > best) {
        start = cur;
        best = len;
        if (left > mark_left) {
          mark_best = len;
          mark_start = cur;
        }
        if (len >= s->nice_match) return false;
        scan_end = Load16(scan + best - 1);
      }
      if constexpr (LongChains) {
        if (len >= 4) return EnterLongChain(len);
      }
    }
    cur = s->prev[cur & kWMask];
    return cur > limit && --left != 0;
  }

 private:
  // The current candidate matched len >= 4 bytes, and the best is at least
  // that long: the rest of the walk follows its long chain, at once.
  bool EnterLongChain(unsigned len) {
    chain = len >= 6 ? EChain::Six : EChain::Four;
    cur = (chain == EChain::Six ? s->chains->prev6 : s->chains->prev4)[cur & kWMask];
    return WalkLongChain();
  }

  // Walks a long chain to its end (the walk is over when it returns false).
  // A candidate whose first bytes differ is a hash collision, off the 3-byte
  // chain; its place is not looked at. Nor is the place of every candidate
  // that cannot win: places only grow along the chain, so checking the
  // candidates that may win keeps the result (and the mark) exact, and a
  // check every few others ends a walk soon after the last place.
  bool WalkLongChain() {
    const uint8_t* const window = s->window;
    const uint16_t* const numbers = s->chains->chain_number;
    const unsigned nice = s->nice_match;
    bool six = chain == EChain::Six;
    const uint16_t* links = six ? s->chains->prev6 : s->chains->prev4;
    unsigned c = cur;
    unsigned b = best;
    unsigned st = start;
    uint16_t se = scan_end;
    unsigned unchecked = 0;
    while (c > limit) {
      const uint8_t* const match = window + c;
      if (six ? First6(match) == scan6 : Load32(match) == scan4) {
        const bool may_win = Load16(match + b - 1) == se;
        unsigned place = 0;
        if (may_win || ++unchecked % kPlaceCheckEvery == 0) {
          place = (scan_number - numbers[c & kWMask]) & 0xFFFF;
          if (place > last_place) break;
        }
        if (may_win) {
          const unsigned len = MatchLength(scan, match);
          if (len > b) {
            st = c;
            b = len;
            if (place <= mark_place) {
              mark_best = len;
              mark_start = c;
            }
            if (len >= nice) break;
            se = Load16(scan + b - 1);
          }
          if (!six && len >= 6) {
            six = true;
            links = s->chains->prev6;
          }
        }
      }
      c = links[c & kWMask];
    }
    cur = c;
    best = b;
    start = st;
    scan_end = se;
    return false;
  }
};

}  // namespace tarvex::deflate_chain
