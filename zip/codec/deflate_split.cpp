// SPDX-License-Identifier: MIT
// Deflate encoder, levels 5 to 9: where a block ends.
//
// A block's Huffman codes fit its symbols as a whole. While the data keeps
// its character, a longer block spreads the cost of sending its codes over
// more symbols; where the data changes (another file in a tar, text after
// code), codes fitted to both halves fit neither. Every 512 symbols the
// newest ones are sorted into a few kinds (literals by two of their bits
// and whether they are high, matches by whether they are short or long)
// and their shares are compared with the shares in the block so far. When
// the shares differ by enough, the block ends there. The bar falls a little
// as the block grows, so that a long block ends on a smaller change, and a
// block is never ended this way before it has a few thousand symbols.
#include <cstdlib>

#include "zip/codec/deflate_state.h"

namespace tarvex {

using namespace deflate_const;

namespace {

// Looks before which a block never ends on its statistics.
constexpr uint32_t kMinLooks = 4;

// The symbols of the block so far by kind, from the frequency counts:
// literals by their bits 6, 7 and 0, then lengths 3 to 8 and 9 to 258.
std::array<uint32_t, kSymbolKinds> CountKinds(const TTreeNode* ltree) {
  std::array<uint32_t, kSymbolKinds> kinds{};
  for (unsigned b = 0; b < kLiterals; b += 2) {
    kinds[(b >> 5) & 6] += ltree[b].freq;
    kinds[((b >> 5) & 6) | 1] += ltree[b + 1].freq;
  }
  // Length codes 257 to 262 are the lengths 3 to 8, one each.
  for (int c = kLiterals + 1; c < kLiterals + 7; ++c) kinds[8] += ltree[c].freq;
  for (int c = kLiterals + 7; c < kLCodes; ++c) kinds[9] += ltree[c].freq;
  return kinds;
}

}  // namespace

bool TDeflateState::symbols_changed(unsigned pos) {
  const int64_t block_bytes = static_cast<int64_t>(pos) - block_start;
  // A block of nearly as many bytes as symbols may not compress at all;
  // it ends while its bytes are still in the window, so that it can go out
  // as a stored block.
  if (block_bytes + 2 * kSymbolsPerLook > kMaxDist && block_bytes <= last_lit + last_lit / 8)
    return true;
  const std::array<uint32_t, kSymbolKinds> now = CountKinds(dyn_ltree);
  const uint64_t seen = kinds_total;
  const uint64_t fresh_total = last_lit - kinds_total;
  bool change = false;
  if (seen >= kMinLooks * kSymbolsPerLook) {
    // Sum over the kinds of |share in the block - share in the new symbols|,
    // both scaled by seen * fresh_total.
    uint64_t delta = 0;
    for (unsigned k = 0; k < kSymbolKinds; ++k) {
      const int64_t expected = static_cast<int64_t>(kinds_seen[k] * fresh_total);
      const int64_t actual = static_cast<int64_t>((now[k] - kinds_seen[k]) * seen);
      delta += static_cast<uint64_t>(std::llabs(expected - actual));
    }
    const uint64_t bar = seen * fresh_total * 200 / 512;
    change = delta + static_cast<uint64_t>(block_bytes / 4096) * seen >= bar;
  }
  if (!change) {
    kinds_seen = now;
    kinds_total = last_lit;
  }
  return change;
}

}  // namespace tarvex
