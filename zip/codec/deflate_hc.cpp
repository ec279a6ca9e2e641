// SPDX-License-Identifier: MIT
// Deflate encoder, levels 5 to 9: lazy matching over hash chains of 4-byte
// strings.
//
// Every position is entered into three tables. head3 holds, per hash of the
// 3 bytes at a position, the newest position with that hash: one candidate
// for a 3-byte match, taken only when it is near (a far 3-byte match costs
// more than three literals). head4 and prev chain the positions by a
// multiplicative hash of their 4 bytes, head6 and prev6 by one of their 6: a
// candidate on the 4-byte chain shares 4 bytes with the string far more
// often than one on a 3-byte chain does, and once the match is 6 bytes long
// only candidates on the 6-byte chain can beat it, so the walk goes on there
// and skips the many that share 4 bytes only. A walk examines at most the
// level's depth of candidates on each chain (fewer when a match is held),
// stops at the level's "nice" length, and rejects a candidate on two 4-byte
// compares (its first 4 bytes and the 4 that end one past the best length)
// before comparing it 8 bytes at a time. Every string is entered with at
// least 6 bytes of input known from it on (see deflate_chain.h), or at the
// end of the input, after which its bytes do not change.
//
// Lazy coding: a match found at one position is held back until the next
// position has been searched for a longer one; the longer one wins and the
// held byte then goes out as a literal. Past the level's lazy length the
// next position is not searched.
//
// The window, its slide and the block coder are the ones of the other
// levels (deflate_match.cpp, deflate_trees.cpp). The output depends on the
// level and the input alone.
#include <algorithm>

#include "zip/codec/deflate_chain.h"
#include "zip/codec/deflate_state.h"

namespace tarvex {

using namespace deflate_const;
using deflate_chain::First6;
using deflate_chain::Load32;
using deflate_chain::MatchLength;

namespace {

struct THcConfig {
  uint16_t depth;       // candidates examined at most on the 4-byte chain
  uint16_t depth6;      // and then on the 6-byte chain, once the match is 6 bytes long
  uint16_t nice;        // stop searching at a match this long
  uint16_t max_lazy;    // do not search the next position after a match this long
  uint16_t held_shift;  // both depths are shifted down by this when a match is held
};

// Indexed by level; rows 0 to 4 are not used here.
constexpr THcConfig kHcConfig[10] = {
    {0, 0, 0, 0, 0},         {0, 0, 0, 0, 0},          {0, 0, 0, 0, 0},      {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},         {32, 96, 48, 48, 1},      {48, 128, 64, 64, 1}, {96, 256, 128, 128, 1},
    {256, 512, 258, 258, 0}, {1024, 2048, 258, 258, 0}};

static_assert(std::endian::native == std::endian::little, "3-byte hash takes the low bytes");

// Of the 4 bytes at a position, read as one little-endian word.
inline unsigned Hash4(uint32_t word) {
  return (word * 0x1E35A7BDu) >> (32 - kHash4Bits);
}

inline unsigned Hash6(const uint8_t* p) {
  return static_cast<unsigned>((First6(p) * 0x9E3779B97F4A7C15ull) >> (64 - kHash6Bits));
}

// Of the first 3 of them: the shift drops the fourth.
inline unsigned Hash3(uint32_t word) {
  return ((word << 8) * 0x9E3779B1u) >> (32 - kHash3Bits);
}

// Enters the string at pos into the tables; cand3, cand4 and cand6 receive
// the heads before it (0: none; position 0 is never a candidate), word the
// 4 bytes at pos.
[[gnu::always_inline]] inline void Enter(TDeflateState& s, unsigned pos, unsigned& cand3,
                                         unsigned& cand4, unsigned& cand6, uint32_t& word) {
  word = Load32(s.window + pos);
  const unsigned h3 = Hash3(word);
  const unsigned h4 = Hash4(word);
  const unsigned h6 = Hash6(s.window + pos);
  cand3 = s.head3[h3];
  s.head3[h3] = static_cast<uint16_t>(pos);
  cand4 = s.head4[h4];
  s.head4[h4] = static_cast<uint16_t>(pos);
  s.prev[pos & kWMask] = static_cast<uint16_t>(cand4);
  cand6 = s.head6[h6];
  s.head6[h6] = static_cast<uint16_t>(pos);
  s.prev6[pos & kWMask] = static_cast<uint16_t>(cand6);
}

[[gnu::always_inline]] inline void Enter(TDeflateState& s, unsigned pos) {
  unsigned cand3, cand4, cand6;
  uint32_t word;
  Enter(s, pos, cand3, cand4, cand6, word);
}

// Where a search starts: the heads before the string and its first 4 bytes.
struct TCandidates {
  unsigned cand3, cand4, cand6;
  uint32_t first4;
};

// The longest match at pos longer than best (at least 2) among the 3-byte
// candidate, at most depth candidates of the 4-byte chain and, once the
// match is 6 bytes long, at most depth6 candidates of the 6-byte chain;
// returns its length (best when nothing beats it) and its distance in dist.
// The first candidate to reach the longest length wins.
[[gnu::always_inline]] inline unsigned Search(const TDeflateState& s, unsigned pos,
                                              const TCandidates& c, unsigned best, unsigned depth,
                                              unsigned depth6, unsigned nice, unsigned& dist) {
  const uint8_t* const base = s.window;
  const uint8_t* const scan = base + pos;
  // Candidates down to the maximum distance (never position 0).
  const unsigned limit = pos > kMaxDist ? pos - kMaxDist - 1 : 0;
  if (best < kMinMatch && c.cand3 > limit && pos - c.cand3 <= kTooFar &&
      ((Load32(base + c.cand3) ^ c.first4) & 0xFFFFFFu) == 0) {
    best = kMinMatch;
    dist = pos - c.cand3;
  }
  // A chain candidate must reach past `top` to win.
  unsigned top = std::max(best, kMinMatch);
  uint32_t tail = Load32(scan + top - 3);
  unsigned found = 0;
  // Once the match to beat is 6 bytes long, only a candidate that starts
  // with the same 6 bytes can win: the walk goes on along the 6-byte chain,
  // from the candidate that reached it (or from the string itself).
  bool six = top >= 6;
  const uint16_t* chain = six ? s.prev6 : s.prev;
  unsigned cur = six ? c.cand6 : c.cand4;
  if (six) depth = depth6;
  while (cur > limit && depth-- != 0) {
    const uint8_t* const match = base + cur;
    if (Load32(match + top - 3) == tail && Load32(match) == c.first4) {
      const unsigned len = MatchLength(scan, match);
      if (len > top) {
        top = len;
        found = cur;
        if (len >= nice) break;
        tail = Load32(scan + top - 3);
        if (!six && top >= 6) {
          six = true;
          chain = s.prev6;
          depth = depth6;
        }
      }
    }
    cur = chain[cur & kWMask];
  }
  if (found == 0) return best;
  dist = pos - found;
  return top;
}

}  // namespace

// Clears the head slots of the strings the last file entered (positions up
// to two past its input, as the running hash does).
void TDeflateState::clear_heads_hc() {
  for (unsigned pos = 0; pos < window_filled + 2 && pos + 8 <= sizeof window; ++pos) {
    const uint32_t word = Load32(window + pos);
    head4[Hash4(word)] = 0;
    head3[Hash3(word)] = 0;
    head6[Hash6(window + pos)] = 0;
  }
}

void TDeflateState::enter_dictionary_hc(unsigned dict_len) {
  for (unsigned pos = 0; pos < dict_len; ++pos) Enter(*this, pos);
}

// Hot loop: kept in one piece. The position and the lookahead live in locals
// and go back to the state only around refill, which may slide the window;
// the held match keeps its distance, which a slide does not change.
uint64_t TDeflateState::deflate_hc() {
  const THcConfig config = kHcConfig[level];
  unsigned pos = strstart;
  unsigned ahead = lookahead;
  bool held = false;      // the byte at pos - 1 is not coded yet
  unsigned held_len = 0;  // its match (below 3: none)
  unsigned held_dist = 0;
  while (ahead != 0) {
    TCandidates c;
    Enter(*this, pos, c.cand3, c.cand4, c.cand6, c.first4);
    unsigned len = 0;
    unsigned dist = 0;
    if (held_len < config.max_lazy) {
      const unsigned shift = held_len >= kMinMatch ? config.held_shift : 0;
      len = Search(*this, pos, c, std::max(held_len, kMinMatch - 1), config.depth >> shift,
                   config.depth6 >> shift, config.nice, dist);
      if (len > ahead) len = ahead;
      if (len < kMinMatch) len = 0;
    }
    if (held && held_len >= kMinMatch && len <= held_len) {
      const bool flush = ct_tally(held_dist, held_len - kMinMatch, pos);
      // pos - 1 and pos are in already; enter the rest of the match.
      const unsigned end = pos - 1 + held_len;
      for (unsigned q = pos + 1; q < end; ++q) Enter(*this, q);
      ahead -= end - pos;
      pos = end;
      held = false;
      held_len = 0;
      if (flush) {
        flush_block_here(pos, false);
        block_start = pos;
      }
    } else {
      if (held && ct_tally(0, window[pos - 1], pos)) {
        flush_block_here(pos, false);
        block_start = pos;
      }
      held = true;
      held_len = len;
      held_dist = dist;
      pos++;
      ahead--;
    }
    if (ahead < kMinLookahead && !eofile) {
      strstart = pos;
      lookahead = ahead;
      refill();
      pos = strstart;
      ahead = lookahead;
    }
  }
  strstart = pos;
  lookahead = ahead;
  if (held) ct_tally(0, window[pos - 1], pos);
  return flush_block_here(pos, true);
}

}  // namespace tarvex
