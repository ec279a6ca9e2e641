// SPDX-License-Identifier: MIT
// Deflate encoder, front half: the sliding window and the match finder.
//
// Every position whose three bytes are available is entered into a hash
// chain: head[hash] holds the most recent position with that hash, and
// prev[pos & 0x7FFF] the one before it. A search walks the chain from the
// newest candidate to the oldest within the maximum distance, stopping after
// the level's chain limit (a quarter of it once a "good" match exists) or as
// soon as a match reaches the level's "nice" length.
//
// Levels 1 to 3 code greedily: take the longest match at the current
// position, and do not even index the inside of matches longer than the
// level's insertion limit. Level 4 codes lazily: a match is emitted
// only when the next position does not offer a longer one; otherwise the
// current byte goes out as a literal and the next position's match is
// considered. Levels 5 to 9 code lazily too, with a match finder of their own
// (deflate_hc.cpp) over the same window.
//
// The tuning values per level and all tie rules (first longest candidate
// wins, a 3-byte match farther than 4,096 bytes is not worth its distance
// code at the lazy levels) decide the output, which must stay the same for
// the same input and level.
#include <algorithm>
#include <bit>
#include <stdexcept>

#include "zip/codec/deflate.h"
#include "zip/codec/deflate_chain.h"
#include "zip/codec/deflate_optimal.h"
#include "zip/codec/deflate_state.h"

namespace tarvex {

using namespace deflate_const;
using deflate_chain::Hash4;
using deflate_chain::Hash6;
using deflate_chain::Load16;
using deflate_chain::MatchLength;
using deflate_chain::TChainWalk;

namespace {

struct TConfig {
  uint16_t good_length;  // reduce the chain walk once a match this long exists
  uint16_t max_lazy;     // lazy: no search after a match this long; fast: insertion limit
  uint16_t nice_length;  // stop searching at a match this long
  uint16_t max_chain;    // candidates examined at most
};

// Indexed by PackLevel. Row 0 is never used: level 0 files are stored.
constexpr TConfig kConfigurationTable[10] = {
    {0, 0, 0, 0},         {4, 4, 8, 4},        {4, 5, 16, 8},     {4, 6, 32, 32},
    {4, 4, 16, 16},       {8, 16, 32, 32},     {8, 16, 128, 128}, {8, 32, 128, 256},
    {32, 128, 258, 1024}, {32, 258, 258, 4096}};

// What the lazy coder's early start of the next search relies on: the length
// to beat there is below max_lazy, hence below nice; a position after a
// literal (length to beat 2) gets the whole chain; a quarter chain is one
// candidate at least.
constexpr bool LazyLevelsAllowEarlyStart() {
  for (int level = 4; level <= 9; ++level) {
    const TConfig& c = kConfigurationTable[level];
    if (c.max_lazy > c.nice_length || c.good_length <= kMinMatch - 1 || c.max_chain < 4)
      return false;
  }
  return true;
}
static_assert(LazyLevelsAllowEarlyStart());

// Levels whose long searches pay for keeping the long chains, and only in
// a file that fills the first half of the window: in a smaller one, entering
// every string three times costs more than the shorter walks save.
constexpr int kLongChainsFromLevel = 8;

// Levels whose strings are chained by their 4-byte hash (deflate_hc.cpp).
constexpr bool UsesHash4(int level) {
  return level >= 5 && level <= 9;
}

// The 3 bytes (and, with long chains, 6) at a string are known when it is
// entered; see deflate_chain.h.
static_assert(kMaxMatch - 2 + 6 <= kMinLookahead);

// Enters the string at pos into its hash chain, and with LongChains into its
// 4- and 6-byte chains; h is the running hash of the three bytes at pos.
// Returns the previous head of the 3-byte chain (the first match candidate,
// 0 for none).
template <bool LongChains = false>
inline unsigned InsertString(TDeflateState& s, unsigned& h, unsigned pos) {
  h = ((h << kHashShift) ^ s.window[pos + kMinMatch - 1]) & kHashMask;
  const unsigned hash_head = s.head[h];
  const unsigned slot = pos & kWMask;
  s.prev[slot] = static_cast<uint16_t>(hash_head);
  s.head[h] = static_cast<uint16_t>(pos);
  if constexpr (LongChains) {
    s.chains->chain_number[slot] = ++s.chains->hash_count[h];
    const unsigned h4 = Hash4(s.window + pos);
    const unsigned h6 = Hash6(s.window + pos);
    s.chains->prev4[slot] = s.chains->head4[h4];
    s.chains->head4[h4] = static_cast<uint16_t>(pos);
    s.chains->prev6[slot] = s.chains->head6[h6];
    s.chains->head6[h6] = static_cast<uint16_t>(pos);
  }
  return hash_head;
}

// Asks for the head slot of the string at pos ahead of its insertion: the
// slot is a random place in a table larger than the first-level cache.
inline void PrefetchHead(const TDeflateState& s, unsigned pos) {
  const uint8_t* p = s.window + pos;
  const unsigned h = ((p[0] << (2 * kHashShift)) ^ (p[1] << kHashShift) ^ p[2]) & kHashMask;
  __builtin_prefetch(&s.head[h]);
}

// Rebases a table of window positions after the window slid down by one
// half; positions that left the window become 0, "no entry".
template <size_t N>
void SlideDown(uint16_t (&table)[N]) {
  // A saturating subtraction, which vectorises.
  for (uint16_t& p : table) p = static_cast<uint16_t>(std::max<unsigned>(p, kWSize) - kWSize);
}

}  // namespace

TDeflateBuffers::TDeflateBuffers() = default;
TDeflateBuffers::~TDeflateBuffers() = default;

void TDeflateBuffers::Allocate() {
  // Value-initialised: the window starts zeroed, so bytes past the input
  // that a compare may look at are the same on every run.
  if (!state_) state_ = std::make_unique<TDeflateState>();
}

void TDeflateBuffers::Release() {
  state_.reset();
}

// Bytes past the end of a file's input are read by compares near the end,
// and every head slot must say "no entry" when a file starts: both would
// otherwise depend on an earlier file. A small file only wrote the start of
// the window and only the head slots of the 3-byte strings in it, so those
// are all that is cleared (clearing all 160 KiB per file was a tenth of the
// time of adding many small files). The slot of a string is a function of
// its 3 bytes alone (three shifts by kHashShift move a byte out of the mask),
// so hashing every position of the old bytes finds every slot it used.
void TDeflateState::clear_for_next_file() {
  static_assert(3 * kHashShift >= kHashBits, "the hash must depend on 3 bytes only");
  if (window_slid || window_filled > kWindowSize) {
    std::memset(head, 0, sizeof head);
    std::memset(head3, 0, sizeof head3);
    std::memset(head4, 0, sizeof head4);
    std::memset(head6, 0, sizeof head6);
    std::memset(window, 0, sizeof window);
  } else if (hashed4) {
    clear_heads_hc();
    std::memset(window, 0, window_filled);
  } else {
    // Positions up to two past the input: a string entered near the end
    // takes the zero bytes beyond it.
    for (unsigned pos = 0; pos < window_filled + 2 && pos + 2 < sizeof window; ++pos) {
      unsigned h =
          ((window[pos] << (2 * kHashShift)) ^ (window[pos + 1] << kHashShift) ^ window[pos + 2]) &
          kHashMask;
      head[h] = 0;
    }
    std::memset(window, 0, window_filled);
  }
  // Only a file of 32 KiB or more keeps the long chains: clearing their
  // heads whole costs little beside it.
  if (long_chains) {
    std::memset(chains->head4, 0, sizeof chains->head4);
    std::memset(chains->head6, 0, sizeof chains->head6);
  }
  window_filled = 0;
  window_slid = false;
}

void TDeflateState::lm_init(int pack_level, const uint8_t* dict, unsigned dict_len) {
  clear_for_next_file();
  const TConfig& config = kConfigurationTable[pack_level];
  good_match = config.good_length;
  max_lazy_match = config.max_lazy;
  nice_match = config.nice_length;
  max_chain_length = config.max_chain;
  if (dict_len > kWSize) {
    dict += dict_len - kWSize;
    dict_len = kWSize;
  }
  if (dict_len > 0) std::memcpy(window, dict, dict_len);
  strstart = dict_len;
  block_start = dict_len;
  match_start = 0;
  ins_h = 0;

  const uint32_t n = io->ReadInput(window + dict_len, kWSize);
  if (n > kWSize) throw std::logic_error("ReadInput delivered more bytes than asked for");
  window_filled = dict_len + n;
  hashed4 = UsesHash4(pack_level);
  end_check_mask = hashed4 ? kSymbolsPerLook - 1 : 0xFFF;
  block_symbols = hashed4 ? kLongBlockSymbols : kLitBufSize - 1;
  block_matches = hashed4 ? kLongBlockSymbols : kDistBufSize;
  long_chains = !hashed4 && pack_level >= kLongChainsFromLevel && dict_len + n >= kWSize;
  if (long_chains && !chains) chains = std::make_unique<TLongChains>();
  if (n == 0) {
    eofile = true;
    lookahead = 0;
    return;
  }
  lookahead = n;
  eofile = false;
  refill();
  enter_dictionary(dict_len);
  for (unsigned j = 0; j < kMinMatch - 1; ++j)
    ins_h = ((ins_h << kHashShift) ^ window[strstart + j]) & kHashMask;
}

// Enters every string that starts in the dictionary, as if the input before
// the current position had been coded here. The strings at its last two
// positions take their last bytes from the input, which is read by now.
void TDeflateState::enter_dictionary(unsigned dict_len) {
  if (dict_len == 0) return;
  if (hashed4) return enter_dictionary_hc(dict_len);
  unsigned h = ((window[0] << kHashShift) ^ window[1]) & kHashMask;
  for (unsigned pos = 0; pos < dict_len; ++pos) {
    if (long_chains)
      InsertString<true>(*this, h, pos);
    else
      InsertString<false>(*this, h, pos);
  }
}

// Reads more input when fewer than kMinLookahead bytes lie ahead; slides the
// window down by one half first when the current position has reached the
// top region, rebasing both tables in one pass each (entries that fall out
// of the window become 0, "no entry").
void TDeflateState::fill_window() {
  unsigned more = (kWindowSize - lookahead - strstart) & 0xFFFF;
  if (more == 0xFFFF) {
    more--;
  } else if (strstart >= kWSize + kMaxDist) {
    std::memcpy(window, window + kWSize, kWSize);
    window_slid = true;
    match_start -= kWSize;
    strstart -= kWSize;
    block_start -= kWSize;
    if (hashed4) {
      SlideDown(head3);
      SlideDown(head4);
      SlideDown(head6);
      SlideDown(prev6);
    } else {
      SlideDown(head);
    }
    SlideDown(prev);
    if (long_chains) {
      SlideDown(chains->head4);
      SlideDown(chains->head6);
      SlideDown(chains->prev4);
      SlideDown(chains->prev6);
    }
    more += kWSize;
  }
  if (eofile) return;
  const uint32_t n = io->ReadInput(window + strstart + lookahead, more);
  if (n > more) throw std::logic_error("ReadInput delivered more bytes than asked for");
  if (n == 0) {
    eofile = true;
  } else {
    lookahead += n;
    if (strstart + lookahead > window_filled) window_filled = strstart + lookahead;
  }
}

// Walks the hash chain from cur_match for a match at pos longer than
// best_len and returns the best length found (best_len when nothing beats
// it); match_start is set to the first candidate that reached it. A
// candidate is rejected on two 16-bit compares (its first two bytes and the
// two that end one past the current best length) before any full compare.
// Hot loop: kept in one piece, with the settings in registers.
unsigned TDeflateState::longest_match(unsigned cur_match, unsigned pos, unsigned best_len) {
  if (long_chains) {
    TChainWalk<true> walk;
    walk.Begin(*this, cur_match, pos, best_len,
               best_len >= good_match ? max_chain_length >> 2 : max_chain_length);
    while (walk.Step()) {
    }
    if (walk.start != 0) match_start = walk.start;
    return walk.best;
  }
  unsigned chain_length = max_chain_length;
  const unsigned nice = nice_match;
  const uint8_t* const base = window;
  const uint16_t* const chain = prev;
  const uint8_t* const scan = base + pos;
  const unsigned limit = pos > kMaxDist ? pos - kMaxDist : 0;
  const uint16_t scan_start = Load16(scan);
  uint16_t scan_end = Load16(scan + best_len - 1);
  unsigned best_start = 0;  // candidates are never 0
  if (best_len >= good_match) chain_length >>= 2;
  do {
    const uint8_t* const match = base + cur_match;
    if (Load16(match + best_len - 1) != scan_end || Load16(match) != scan_start) continue;
    const unsigned len = MatchLength(scan, match);
    if (len > best_len) {
      best_start = cur_match;
      best_len = len;
      if (len >= nice) break;
      scan_end = Load16(scan + best_len - 1);
    }
  } while ((cur_match = chain[cur_match & kWMask]) > limit && --chain_length != 0);
  if (best_start != 0) match_start = best_start;
  return best_len;
}

uint64_t TDeflateState::flush_block_here(unsigned pos, bool eof) {
  const uint8_t* buf = block_start >= 0 ? window + block_start : nullptr;
  return flush_block(buf, static_cast<int64_t>(pos) - block_start, eof);
}

// The hot loops below keep the position, the lookahead and the running hash
// in locals and hand them back to the state only around fill_window, which
// may slide them.

// Levels 1 to 3: greedy. Hot loop: kept in one piece.
uint64_t TDeflateState::deflate_fast() {
  unsigned hash_head = 0;
  unsigned match_length = 0;
  unsigned pos = strstart;
  unsigned ahead = lookahead;
  unsigned h = ins_h;
  const unsigned max_insert = max_lazy_match;
  while (ahead != 0) {
    if (ahead >= kMinMatch) hash_head = InsertString(*this, h, pos);
    if (hash_head != 0 && pos - hash_head <= kMaxDist) {
      match_length = longest_match(hash_head, pos, kMinMatch - 1);
      if (match_length > ahead) match_length = ahead;
    }
    bool flush;
    if (match_length >= kMinMatch) {
      flush = ct_tally(pos - match_start, match_length - kMinMatch, pos);
      ahead -= match_length;
      if (match_length <= max_insert) {
        // The current position is in already; enter the rest of the match.
        match_length--;
        do {
          pos++;
          hash_head = InsertString(*this, h, pos);
        } while (--match_length != 0);
        pos++;
      } else {
        pos += match_length;
        match_length = 0;
        h = window[pos];
        h = ((h << kHashShift) ^ window[pos + 1]) & kHashMask;
      }
    } else {
      flush = ct_tally(0, window[pos], pos);
      ahead--;
      pos++;
    }
    if (flush) {
      flush_block_here(pos, false);
      block_start = pos;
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
  ins_h = h;
  return flush_block_here(pos, true);
}

namespace {

// The search at the position after a literal is certain to follow the
// search at the literal, and the only thing it takes from it is the length
// to beat: whether that length reaches good_match (a quarter of the chain)
// and what the result is compared with. Neither changes which candidates
// are examined nor which is the first longest, as long as the length to beat
// stays below the nice length (it is below max_lazy_match, which is no
// greater). So the next position's walk starts at once, from the least
// length, alongside the current one; the best among the first quarter of the
// candidates is noted whenever it changes (see TChainWalk::MarkAt),
// and the answer is settled once the length to beat is known.
template <bool LongChains>
struct TNextSearch {
  TChainWalk<LongChains> walk;
  bool running = false;  // the walk has not ended yet

  bool Step() {
    running = walk.Step();
    return running;
  }

  // The search's result for the length to beat, prev_len: the new length,
  // and in match_start the first candidate that reached it when it beats
  // prev_len (match_start is left alone otherwise).
  unsigned Settle(unsigned prev_len, unsigned good_match, unsigned& match_start) {
    unsigned best = walk.best;
    unsigned start = walk.start;
    if (prev_len >= good_match) {
      while (running && !walk.PastMark()) Step();
      best = walk.mark_best;
      start = walk.mark_start;
    } else {
      while (running) running = walk.Step();
      best = walk.best;
      start = walk.start;
    }
    if (best <= prev_len) return prev_len;
    match_start = start;
    return best;
  }
};

// The search at pos (first candidate cur_match, length to beat best_len,
// the whole chain allowed) side by side with the start of the next
// position's; finishes the former and returns its length, setting
// s.match_start like longest_match.
template <bool LongChains>
unsigned WalkBoth(TDeflateState& s, unsigned cur_match, unsigned pos, unsigned best_len,
                  unsigned next_match, TNextSearch<LongChains>& next) {
  TChainWalk<LongChains> walk;
  walk.Begin(s, cur_match, pos, best_len, s.max_chain_length);
  next.walk.Begin(s, next_match, pos + 1, kMinMatch - 1, s.max_chain_length);
  next.walk.MarkAt(s.max_chain_length >> 2);
  bool running = true;
  bool next_running = true;
  while (running && next_running) {
    running = walk.Step();
    next_running = next.Step();
  }
  while (running) running = walk.Step();
  if (walk.start != 0) s.match_start = walk.start;
  return walk.best;
}

}  // namespace

// Level 4: lazy evaluation. A match found at one position is held back
// until the next position has been searched; the longer of the two wins and
// the held byte becomes a literal when the later one does. Hot loop: kept in
// one piece.
template <bool LongChains>
uint64_t TDeflateState::deflate_lazy() {
  unsigned hash_head = 0;
  bool match_available = false;
  unsigned match_length = kMinMatch - 1;
  unsigned pos = strstart;
  unsigned ahead = lookahead;
  unsigned h = ins_h;
  const unsigned max_lazy = max_lazy_match;
  TNextSearch<LongChains> next;
  bool next_entered = false;  // pos is in its chain already, its search started
  while (ahead != 0) {
    const bool entered = next_entered;
    next_entered = false;
    if (!entered && ahead >= kMinMatch) hash_head = InsertString<LongChains>(*this, h, pos);
    PrefetchHead(*this, pos + 1);
    const unsigned prev_len = match_length;
    const unsigned prev_match = match_start;
    match_length = kMinMatch - 1;
    if (hash_head != 0 && prev_len < max_lazy && pos - hash_head <= kMaxDist) {
      if (entered) {
        match_length = next.Settle(prev_len, good_match, match_start);
      } else if (prev_len < kMinMatch && ahead > kMinLookahead) {
        // The next position will be searched right after this one, with no
        // window slide between: enter it now and walk both chains.
        const unsigned next_head = InsertString<LongChains>(*this, h, pos + 1);
        next_entered = true;
        if (next_head != 0 && pos + 1 - next_head <= kMaxDist) {
          match_length = WalkBoth(*this, hash_head, pos, prev_len, next_head, next);
        } else {
          match_length = longest_match(hash_head, pos, prev_len);
        }
        hash_head = next_head;
      } else {
        match_length = longest_match(hash_head, pos, prev_len);
      }
      if (match_length > ahead) match_length = ahead;
      // A 3-byte match that far back costs more than three literals.
      if (match_length == kMinMatch && pos - match_start > kTooFar) match_length--;
    }
    if (prev_len >= kMinMatch && match_length <= prev_len) {
      const bool flush = ct_tally(pos - 1 - prev_match, prev_len - kMinMatch, pos);
      // pos - 1 and pos are in already; enter the rest of the match.
      ahead -= prev_len - 1;
      unsigned left = prev_len - 2;
      do {
        pos++;
        PrefetchHead(*this, pos + 2);
        hash_head = InsertString<LongChains>(*this, h, pos);
      } while (--left != 0);
      match_available = false;
      match_length = kMinMatch - 1;
      pos++;
      if (flush) {
        flush_block_here(pos, false);
        block_start = pos;
      }
    } else if (match_available) {
      if (ct_tally(0, window[pos - 1], pos)) {
        flush_block_here(pos, false);
        block_start = pos;
      }
      pos++;
      ahead--;
    } else {
      match_available = true;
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
  ins_h = h;
  if (match_available) ct_tally(0, window[pos - 1], pos);
  return flush_block_here(pos, true);
}

uint64_t TDeflateState::compress(int pack_level, const uint8_t* dict, unsigned dict_len) {
  if (pack_level >= deflate_optimal::kFirstOptimalLevel)
    return deflate_optimal::DeflateOptimal(*this, pack_level, dict, dict_len);
  lm_init(pack_level, dict, dict_len);
  return hashed4           ? deflate_hc()
         : pack_level <= 3 ? deflate_fast()
         : long_chains     ? deflate_lazy<true>()
                           : deflate_lazy<false>();
}

TDeflateResult deflate(TDeflateBuffers& buffers, int packLevel, const TDeflateIO& io) {
  if (packLevel < 1 || packLevel > kHighestDeflateLevel)
    throw std::invalid_argument("deflate: bad pack level");
  if (!io.ReadInput || !io.WriteOutput) throw std::invalid_argument("deflate: hooks not set");
  buffers.Allocate();
  TDeflateState& s = buffers.State();
  s.io = &io;
  s.level = packLevel;
  s.file_type = kUnknownType;
  s.file_method = 8;
  s.sync_end = false;
  s.ct_init();

  TDeflateResult result;
  result.CompressedSize = s.compress(packLevel);
  result.CompressionMethod = s.file_method;
  result.InternalAttributes = s.file_type;
  result.FlagBits = packLevel <= 2 ? 4 : packLevel >= 8 ? 2 : 0;
  s.io = nullptr;
  return result;
}

}  // namespace tarvex
