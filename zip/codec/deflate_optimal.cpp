// SPDX-License-Identifier: MIT
// Deflate levels 10 to 12: near-optimal parsing.
//
// The lower levels decide at each position, looking one position ahead at
// most, whether to take the longest match there. These levels instead find
// every useful match of every position first and then choose the whole
// sequence of literals and matches that costs the fewest bits, under a model
// of what each symbol costs; the model is the Huffman codes the block will
// be sent with, which depend on the choice, so choice and model are refined
// in turn a few times.
//
// The input is taken in segments of up to 256 KiB, each with the 32 KiB of
// window before it:
//
// 1. Match finding (deflate_bt.h). For each position, a binary tree over a
//    4-byte hash (and a table of 3-byte hashes) gives the matches of growing
//    length, each at the nearest distance that reaches it; they are kept for
//    the whole segment. A match of the level's "nice" length is taken as it
//    is: the positions inside it are entered into the trees but not searched.
//
// 2. The parse (deflate_parse.cpp). With costs in bits per symbol, the
//    cheapest way from each position to the segment's end is found from the
//    end backwards: a literal, or any match length up to one found at the
//    position, followed by the cheapest way on from where it lands. Walking
//    forward along the chosen steps gives the symbols. The first model comes
//    from a greedy parse (the longest match at each position); each later
//    pass builds Huffman codes from the last parse's symbol counts and parses
//    again under them.
//
// 3. Block boundaries. The parse is cut into up to 256 pieces of equal symbol
//    counts, and the cheapest cover of the segment by blocks of whole pieces
//    is found by dynamic programming, each block's cost estimated from the
//    entropy of its symbol counts plus its code description. A part of the
//    input whose statistics differ gets its own codes when that pays.
//
// 4. Per block, the parse is refined under the block's own codes, as long as
//    that makes the block smaller; the block then goes to the block coder
//    (deflate_trees.cpp), which builds its codes and sends it as a dynamic,
//    fixed or stored block, whichever is smallest, or the whole file as it is
//    (zip/deflate.h).
//
// A segment always ends a block, so segments stay independent apart from the
// window; the match cache holds a bounded number of matches, and a segment
// ends early when it would overflow. Memory: about 9 MiB per set of buffers,
// allocated at the first file of these levels in an operation and freed with
// the buffers. The output is fully determined by the level and the input.
#include "zip/codec/deflate_optimal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tarvex::deflate_optimal {

using deflate_bt::kMaxMatch;
using deflate_bt::kMinMatch;
using deflate_bt::TBinaryTrees;

namespace {

// Effort per level, 10 to 12.
constexpr TOptimalLevel kLevels[] = {
    {64, 258, 2, 1},
    {64, 258, 4, 2},
    {64, 258, 8, 4},
};

// Position numbers are moved down before they could come near 2^32.
constexpr uint32_t kRebaseFrom = 0x80000000u;

void Advance(TOptimalState& o, uint32_t by) {
  if (o.base >= kRebaseFrom) {
    o.trees.Rebase(o.base - TBinaryTrees::kFirstNumber);
    o.base = TBinaryTrees::kFirstNumber;
  }
  o.base += by;
}

// Reads until the buffer is full or the input ends.
void Fill(TDeflateState& s, TOptimalState& o, unsigned& avail, bool& eof) {
  while (!eof && avail < kBufferSize) {
    const uint32_t want = kBufferSize - avail;
    const uint32_t n = s.io->ReadInput(o.buffer + avail, want);
    if (n > want) throw std::logic_error("ReadInput delivered more bytes than asked for");
    if (n == 0)
      eof = true;
    else
      avail += n;
  }
}

// Keeps the window's bytes before `start` and drops the older ones.
void Slide(TOptimalState& o, unsigned& start, unsigned& avail) {
  if (start <= kHistory) return;
  const unsigned shift = start - kHistory;
  std::memmove(o.buffer, o.buffer + shift, avail - shift);
  start -= shift;
  avail -= shift;
  Advance(o, shift);
}

// Runs the match finder over positions start.. up to limit (exclusive) and
// fills the cache; returns how many positions it covered (fewer than asked
// when the cache is full). avail bytes of the buffer are known.
unsigned FindMatches(TOptimalState& o, unsigned start, unsigned limit, unsigned avail,
                     const TOptimalLevel& level) {
  const auto max_len = [avail](unsigned pos) { return std::min(kMaxMatch, avail - pos); };
  const auto nice = [&level](unsigned len) { return std::min<unsigned>(level.nice, len); };
  uint32_t used = 0;
  unsigned i = 0;
  while (start + i < limit && used + kMostMatchesPerPosition <= kMatchCache) {
    const unsigned pos = start + i;
    o.first[i++] = used;
    const unsigned room = max_len(pos);
    if (room < 4) continue;
    used +=
        o.trees.Find(o.buffer + pos, o.base + pos, room, nice(room), level.depth, o.cache + used);
    if (used == o.first[i - 1] || o.cache[used - 1].length < nice(room)) continue;
    // A match of the nice length is taken whole: its inside is entered into
    // the trees, not searched.
    const unsigned inside_end = std::min(pos + o.cache[used - 1].length, limit);
    for (; start + i < inside_end; ++i) {
      const unsigned p = start + i;
      o.first[i] = used;
      const unsigned r = max_len(p);
      if (r >= 4) o.trees.Skip(o.buffer + p, o.base + p, r, nice(r), level.depth);
    }
  }
  o.first[i] = used;
  return i;
}

// Enters the strings that start in the dictionary (buffer bytes [0, end))
// into the trees, with the input that follows it known as far as it is read.
void EnterDictionary(TOptimalState& o, unsigned end, unsigned avail, const TOptimalLevel& level) {
  for (unsigned p = 0; p < end; ++p) {
    const unsigned room = std::min(kMaxMatch, avail - p);
    if (room >= 4)
      o.trees.Skip(o.buffer + p, o.base + p, room, std::min<unsigned>(level.nice, room),
                   level.depth);
  }
}

// Appends one symbol to the block coder's buffers: a literal (distance 0,
// lc the byte) or a match (lc = length - 3).
void Record(TDeflateState& s, unsigned distance, unsigned lc) {
  using namespace deflate_const;
  if (s.last_lit >= kLitBufSize - 1 || s.last_dist >= kDistBufSize)
    throw std::logic_error("deflate: block symbol buffer full");
  if (distance == 0) {
    s.dyn_ltree[lc].freq++;
  } else {
    const unsigned code = distance - 1;
    s.dyn_ltree[kDeflateTables.length_code[lc] + kLiterals + 1].freq++;
    s.dyn_dtree[d_code(code)].freq++;
    s.d_buf[s.last_dist++] = static_cast<uint16_t>(code);
    s.flags = static_cast<uint8_t>(s.flags | s.flag_bit);
  }
  s.l_buf[s.last_lit++] = static_cast<uint8_t>(lc);
  s.flag_bit = static_cast<uint8_t>(s.flag_bit << 1);
  if ((s.last_lit & 7) == 0) {
    s.flag_buf[s.last_flags++] = s.flags;
    s.flags = 0;
    s.flag_bit = 1;
  }
}

// Sends segment positions [begin, end) as one block, along the parse.
uint64_t EmitBlock(TDeflateState& s, const TOptimalState& o, const uint8_t* bytes, unsigned begin,
                   unsigned end, bool last) {
  for (unsigned i = begin; i < end;) {
    const unsigned len = o.step[i] >> 16;
    if (len == 1)
      Record(s, 0, bytes[i]);
    else
      Record(s, o.step[i] & 0xFFFF, len - kMinMatch);
    i += len;
  }
  // A stored block holds at most 65,535 bytes; a longer block compresses.
  const unsigned length = end - begin;
  const uint8_t* stored = length <= 0xFFFF ? bytes + begin : nullptr;
  return s.flush_block(stored, length, last);
}

// Parses a block again under its own codes, keeping the new parse while it
// makes the block smaller (and fits the block coder).
void RefineBlock(TOptimalState& o, const uint8_t* bytes, unsigned begin, unsigned end, int passes) {
  TFrequencies current = CountSteps(o, bytes, begin, end);
  uint64_t current_bits = EstimatedBits(current);
  for (int pass = 0; pass < passes; ++pass) {
    std::copy(o.step + begin, o.step + end, o.saved + begin);
    TCostModel model;
    BuildModel(current, model);
    Parse(o, bytes, begin, end, model);
    const TFrequencies next = CountSteps(o, bytes, begin, end);
    const uint64_t bits = EstimatedBits(next);
    if (bits >= current_bits || next.symbols > kMaxBlockSymbols) {
      std::copy(o.saved + begin, o.saved + end, o.step + begin);
      return;
    }
    current = next;
    current_bits = bits;
  }
}

// Parses, splits and sends one segment of n bytes; returns the compressed
// length of the file so far.
uint64_t CodeSegment(TDeflateState& s, TOptimalState& o, const uint8_t* bytes, unsigned n,
                     bool last, const TOptimalLevel& level) {
  // Each pass parses under the codes of the last one; the cheapest parse is
  // kept, so that more passes never make the result larger.
  TFrequencies counts = CountGreedy(o, bytes, n);
  uint64_t best_bits = UINT64_MAX;
  for (int pass = 0; pass < level.segment_passes; ++pass) {
    TCostModel model;
    BuildModel(counts, model);
    if (pass > 0) std::copy(o.step, o.step + n, o.saved);
    Parse(o, bytes, 0, n, model);
    counts = CountSteps(o, bytes, 0, n);
    const uint64_t bits = EstimatedBits(counts);
    if (bits >= best_bits) {
      std::copy(o.saved, o.saved + n, o.step);
      break;
    }
    best_bits = bits;
  }
  uint64_t written = 0;
  unsigned begin = 0;
  for (const unsigned end : SplitBlocks(o, bytes, n)) {
    RefineBlock(o, bytes, begin, end, level.block_passes);
    written = EmitBlock(s, o, bytes, begin, end, last && end == n);
    begin = end;
  }
  return written;
}

}  // namespace

void TOptimalDelete::operator()(TOptimalState* o) const {
  delete o;
}

uint64_t DeflateOptimal(TDeflateState& s, int level, const uint8_t* dict, unsigned dict_len) {
  if (level < kFirstOptimalLevel || level > kLastOptimalLevel)
    throw std::invalid_argument("deflate: bad optimal level");
  const TOptimalLevel& effort = kLevels[level - kFirstOptimalLevel];
  if (!s.optimal) s.optimal.reset(new TOptimalState());
  TOptimalState& o = *s.optimal;
  // A file starts more than a window past the last one's positions.
  Advance(o, kBufferSize + kHistory);
  if (dict_len > kHistory) {
    dict += dict_len - kHistory;
    dict_len = kHistory;
  }
  if (dict_len > 0) std::memcpy(o.buffer, dict, dict_len);
  unsigned start = dict_len;
  unsigned avail = dict_len;
  bool eof = false;
  Fill(s, o, avail, eof);
  EnterDictionary(o, dict_len, avail, effort);
  for (;;) {
    Fill(s, o, avail, eof);
    if (start == avail) return s.flush_block(o.buffer + start, 0, true);
    const unsigned limit = std::min(avail, start + kSegment);
    const unsigned n = FindMatches(o, start, limit, avail, effort);
    const bool last = eof && start + n == avail;
    const uint64_t written = CodeSegment(s, o, o.buffer + start, n, last, effort);
    if (last) return written;
    start += n;
    Slide(o, start, avail);
  }
}

}  // namespace tarvex::deflate_optimal
