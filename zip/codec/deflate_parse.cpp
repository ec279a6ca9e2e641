// SPDX-License-Identifier: MIT
// Near-optimal levels, the parse: cost models from Huffman code lengths, the
// min-cost parse over the match finder's results, and block boundaries chosen
// by estimated cost (deflate_optimal.cpp explains how they work together).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "zip/codec/deflate_optimal.h"

namespace tarvex::deflate_optimal {

using deflate_bt::kMaxMatch;
using deflate_bt::kMinMatch;

namespace {

constexpr int kMaxCodeBits = deflate_const::kMaxBits;
constexpr int kMaxSymbols = kLitLenSymbols;

inline unsigned LengthSymbol(unsigned length) {
  return deflate_const::kLiterals + 1 + kDeflateTables.length_code[length - kMinMatch];
}

inline unsigned LengthExtra(unsigned length) {
  return kExtraLBits[kDeflateTables.length_code[length - kMinMatch]];
}

inline unsigned DistanceSymbol(unsigned distance) {
  return d_code(distance - 1);
}

// Depths of the leaves of a Huffman tree over the symbols with a non-zero
// count (two queues: the leaves sorted by count, and the inner nodes, which
// are made in order of growing weight). Returns the greatest depth.
int HuffmanDepths(const uint32_t* freq, int n, uint8_t* lens) {
  struct TNode {
    uint64_t weight;
    int parent;
  };
  int leaves[kMaxSymbols];
  int count = 0;
  for (int s = 0; s < n; ++s) {
    lens[s] = 0;
    if (freq[s] != 0) leaves[count++] = s;
  }
  if (count == 0) return 0;
  if (count == 1) {
    lens[leaves[0]] = 1;
    return 1;
  }
  std::stable_sort(leaves, leaves + count, [freq](int a, int b) { return freq[a] < freq[b]; });
  TNode nodes[2 * kMaxSymbols];
  for (int i = 0; i < count; ++i) nodes[i] = {freq[leaves[i]], -1};
  int next_leaf = 0, next_inner = count, made = count;
  const auto take = [&]() {
    if (next_leaf < count &&
        (next_inner == made || nodes[next_leaf].weight <= nodes[next_inner].weight))
      return next_leaf++;
    return next_inner++;
  };
  while (made < 2 * count - 1) {
    const int a = take();
    const int b = take();
    nodes[made] = {nodes[a].weight + nodes[b].weight, -1};
    nodes[a].parent = nodes[b].parent = made;
    made++;
  }
  // Inner nodes were made after their children: from the root down, a
  // parent's depth is known before its children's.
  uint8_t depth[2 * kMaxSymbols];
  depth[made - 1] = 0;
  int deepest = 0;
  for (int i = made - 2; i >= 0; --i) {
    depth[i] = static_cast<uint8_t>(std::min(depth[nodes[i].parent] + 1, 255));
    if (i < count) {
      lens[leaves[i]] = depth[i];
      deepest = std::max<int>(deepest, depth[i]);
    }
  }
  return deepest;
}

// Code lengths for the counts, none longer than 15 bits: when the tree is too
// deep, the counts are halved (none below 1) until it is not. For cost
// estimates, where exactness does not matter; the block coder builds the
// codes it sends on its own.
void CodeLengths(const uint32_t* freq, int n, uint8_t* lens) {
  uint32_t scaled[kMaxSymbols];
  std::copy(freq, freq + n, scaled);
  while (HuffmanDepths(scaled, n, lens) > kMaxCodeBits) {
    for (int s = 0; s < n; ++s)
      if (scaled[s] != 0) scaled[s] = (scaled[s] + 1) / 2;
  }
}

// Cost of a symbol of the given code length; 0 means the symbol was not
// counted, which costs a bit more than the longest code.
inline uint32_t CodeCost(uint8_t len, uint32_t unused) {
  return len != 0 ? len : unused;
}

uint32_t UnusedCost(const uint8_t* lens, int n) {
  const uint8_t longest = *std::max_element(lens, lens + n);
  return std::min<uint32_t>(longest + 1u, kMaxCodeBits);
}

// The code description in front of a dynamic block, in bits: the three
// counts, the code-length code, and about four bits per symbol in use.
double HeaderBits(unsigned used) {
  return 5 + 5 + 4 + 3 * 16 + 4.0 * used;
}

// Sum of f * log2(total / f) over the counts: the bits of the symbols under
// ideal codes. Adds the symbols in use to `used`.
template <size_t N>
double EntropyBits(const std::array<uint32_t, N>& to, const std::array<uint32_t, N>& from,
                   uint32_t extra_symbol, unsigned& used) {
  double sum = 0;
  uint64_t total = extra_symbol;
  if (extra_symbol != 0) used++;
  for (size_t s = 0; s < N; ++s) {
    const uint32_t f = to[s] - from[s];
    if (f == 0) continue;
    total += f;
    used++;
    sum -= f * std::log2(static_cast<double>(f));
  }
  if (total == 0) return 0;
  return sum + static_cast<double>(total) * std::log2(static_cast<double>(total));
}

// Estimated bits of the symbols between two running counts, as one block.
double RangeBits(const TFrequencies& from, const TFrequencies& to) {
  unsigned used = 0;
  double bits = EntropyBits(to.litlen, from.litlen, 1, used);  // and the end-of-block code
  bits += EntropyBits(to.dist, from.dist, 0, used);
  bits += static_cast<double>(to.extra_bits - from.extra_bits);
  return bits + HeaderBits(used);
}

// Candidate block boundaries per segment, and the fewest symbols between
// two. Finer pieces let a block end closer to where the data changes (256
// pieces gave 0.07 % less output than 48 on text and machine code) and cost
// time quadratically in their number.
constexpr unsigned kMostPieces = 256;
constexpr unsigned kLeastPiece = 192;

}  // namespace

void TFrequencies::AddMatch(unsigned length, unsigned distance) {
  litlen[LengthSymbol(length)]++;
  const unsigned d = DistanceSymbol(distance);
  dist[d]++;
  extra_bits += LengthExtra(length) + kExtraDBits[d];
  symbols++;
}

void BuildModel(const TFrequencies& f, TCostModel& model) {
  std::array<uint32_t, kLitLenSymbols> litlen = f.litlen;
  litlen[deflate_const::kEndBlock] = 1;
  uint8_t ll[kLitLenSymbols];
  uint8_t dl[kDistSymbols];
  CodeLengths(litlen.data(), kLitLenSymbols, ll);
  CodeLengths(f.dist.data(), kDistSymbols, dl);
  const uint32_t ll_unused = UnusedCost(ll, kLitLenSymbols);
  const uint32_t dl_unused = UnusedCost(dl, kDistSymbols);
  for (unsigned b = 0; b < 256; ++b) model.literal[b] = CodeCost(ll[b], ll_unused);
  for (unsigned len = kMinMatch; len <= kMaxMatch; ++len)
    model.length[len] = CodeCost(ll[LengthSymbol(len)], ll_unused) + LengthExtra(len);
  for (unsigned d = 0; d < kDistSymbols; ++d)
    model.distance[d] = CodeCost(dl[d], dl_unused) + kExtraDBits[d];
}

uint64_t EstimatedBits(const TFrequencies& f) {
  std::array<uint32_t, kLitLenSymbols> litlen = f.litlen;
  litlen[deflate_const::kEndBlock] = 1;
  uint8_t ll[kLitLenSymbols];
  uint8_t dl[kDistSymbols];
  CodeLengths(litlen.data(), kLitLenSymbols, ll);
  CodeLengths(f.dist.data(), kDistSymbols, dl);
  uint64_t bits = f.extra_bits;
  unsigned used = 0;
  for (int s = 0; s < kLitLenSymbols; ++s) {
    bits += uint64_t{litlen[s]} * ll[s];
    used += ll[s] != 0;
  }
  for (int s = 0; s < kDistSymbols; ++s) {
    bits += uint64_t{f.dist[s]} * dl[s];
    used += dl[s] != 0;
  }
  return bits + static_cast<uint64_t>(HeaderBits(used));
}

// Under ThreadSanitizer the loader would run the clones' resolver before the
// sanitizer's runtime is up, and the program would crash at start: one copy there.
#if defined(__SANITIZE_THREAD__)
#define TARVEX_PARSE_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVEX_PARSE_CLONES
#endif
#endif
#ifndef TARVEX_PARSE_CLONES
#define TARVEX_PARSE_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

// Hot loop: from the end back, the cheapest way on from each position is a
// literal or one of its matches at any length up to the match's, followed by
// the cheapest way on from where that lands. A match found at a length is
// also available at every shorter one at the same distance; the match list
// gives, for each stretch of lengths, the nearest distance that reaches it.
// Built twice, for processors with AVX2 and for all others, the better one
// chosen when the program loads: the cheapest-length loop needs an unsigned
// 32-bit minimum, which the x86-64 baseline does not have.
TARVEX_PARSE_CLONES void Parse(TOptimalState& o, const uint8_t* bytes, unsigned begin, unsigned end,
                               const TCostModel& model) {
  uint32_t* const cost = o.cost;
  cost[end] = 0;
  for (unsigned i = end; i-- > begin;) {
    uint32_t best = cost[i + 1] + model.literal[bytes[i]];
    uint32_t choice = 1u << 16;
    const unsigned room = end - i;
    unsigned shorter = kMinMatch - 1;
    for (uint32_t k = o.first[i]; k < o.first[i + 1]; ++k) {
      const TMatch m = o.cache[k];
      const unsigned longest = m.length < room ? m.length : room;
      if (longest <= shorter) break;
      // The cheapest length first (a loop the compiler vectorises), then
      // the first length that has it, when it wins.
      const uint32_t distance_cost = model.distance[DistanceSymbol(m.distance)];
      const uint32_t* const on = cost + i;
      const uint32_t* const length_cost = model.length.data();
      uint32_t cheapest = UINT32_MAX;
      for (unsigned len = shorter + 1; len <= longest; ++len)
        cheapest = std::min(cheapest, on[len] + length_cost[len]);
      if (cheapest + distance_cost < best) {
        best = cheapest + distance_cost;
        unsigned len = shorter + 1;
        while (on[len] + length_cost[len] != cheapest) ++len;
        choice = len << 16 | m.distance;
      }
      shorter = longest;
    }
    cost[i] = best;
    o.step[i] = choice;
  }
}

TFrequencies CountSteps(const TOptimalState& o, const uint8_t* bytes, unsigned begin,
                        unsigned end) {
  TFrequencies f;
  for (unsigned i = begin; i < end;) {
    const unsigned len = o.step[i] >> 16;
    if (len == 1)
      f.AddLiteral(bytes[i]);
    else
      f.AddMatch(len, o.step[i] & 0xFFFF);
    i += len;
  }
  return f;
}

TFrequencies CountGreedy(const TOptimalState& o, const uint8_t* bytes, unsigned end) {
  TFrequencies f;
  for (unsigned i = 0; i < end;) {
    unsigned len = 1;
    if (o.first[i + 1] > o.first[i]) {
      const TMatch m = o.cache[o.first[i + 1] - 1];
      len = std::min<unsigned>(m.length, end - i);
      if (len >= kMinMatch) f.AddMatch(len, m.distance);
    }
    if (len < kMinMatch) {
      f.AddLiteral(bytes[i]);
      len = 1;
    }
    i += len;
  }
  return f;
}

// The parse is cut into pieces of equal symbol counts; a block is a run of
// whole pieces. The cheapest cover of the segment by blocks follows by
// dynamic programming over the piece boundaries, with each block's cost
// estimated from its symbol counts (the difference of two running counts).
std::vector<unsigned> SplitBlocks(const TOptimalState& o, const uint8_t* bytes, unsigned end) {
  unsigned symbols = 0;
  for (unsigned i = 0; i < end; i += o.step[i] >> 16) symbols++;
  const unsigned stride = std::max(kLeastPiece, (symbols + kMostPieces - 1) / kMostPieces);
  static_assert(kSegment / kMostPieces + 1 <= kMaxBlockSymbols, "one piece fits in a block");
  std::vector<TFrequencies> running(1);
  std::vector<unsigned> at(1, 0);
  TFrequencies counts;
  for (unsigned i = 0; i < end;) {
    const unsigned len = o.step[i] >> 16;
    if (len == 1)
      counts.AddLiteral(bytes[i]);
    else
      counts.AddMatch(len, o.step[i] & 0xFFFF);
    i += len;
    if (counts.symbols % stride == 0 || i == end) {
      running.push_back(counts);
      at.push_back(i);
    }
  }
  const size_t pieces = at.size() - 1;
  std::vector<double> best(pieces + 1, std::numeric_limits<double>::infinity());
  std::vector<size_t> from(pieces + 1, 0);
  best[0] = 0;
  for (size_t j = 1; j <= pieces; ++j) {
    for (size_t i = j; i-- > 0;) {
      if (running[j].symbols - running[i].symbols > kMaxBlockSymbols) break;
      const double c = best[i] + RangeBits(running[i], running[j]);
      if (c < best[j]) {
        best[j] = c;
        from[j] = i;
      }
    }
  }
  std::vector<unsigned> ends;
  for (size_t j = pieces; j > 0; j = from[j]) ends.push_back(at[j]);
  std::reverse(ends.begin(), ends.end());
  return ends;
}

}  // namespace tarvex::deflate_optimal
