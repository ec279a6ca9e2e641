// SPDX-License-Identifier: MIT
#include "zip/codec/legacy_bits.h"

#include <algorithm>
#include <cstring>

namespace tarvex {

void FillBits(TDecodeStream& state) {
  state.legacyEndOfInput = true;
  uint8_t b;
  while (state.legacyCount < 25 && state.NextInputByte(b)) {
    state.legacyBits |= static_cast<uint32_t>(b) << state.legacyCount;
    state.legacyCount += 8;
    state.legacyEndOfInput = false;
  }
}

uint32_t TakeBits(TDecodeStream& state, int n) {
  if (state.legacyCount < n) FillBits(state);
  uint32_t value = state.legacyBits & ((1u << n) - 1);
  state.legacyBits >>= n;
  // Past the end of the data the missing bits were zeros; nothing is owed.
  state.legacyCount = std::max(state.legacyCount - n, 0);
  return value;
}

// The copy runs in pieces that stop where the source or the destination meets
// the end of the window, so each piece is one contiguous range of both.
void CopyWindowMatch(TDecodeStream& state, LegacyWindow& window, uint32_t distance,
                     uint32_t length) {
  uint8_t* data = window.data;
  uint32_t source = (window.position + window.size - distance) % window.size;
  while (length > 0) {
    uint32_t piece = std::min(window.size - std::max(source, window.position), length);
    if (window.firstPass && source >= window.position) {
      std::memset(data + window.position, 0, piece);
    } else if (source < window.position && window.position - source < piece) {
      // Overlapping: byte by byte, so a short distance repeats its pattern.
      for (uint32_t i = 0; i < piece; ++i) data[window.position + i] = data[source + i];
    } else {
      std::memmove(data + window.position, data + source, piece);
    }
    source = (source + piece) % window.size;
    window.position += piece;
    length -= piece;
    if (window.position == window.size) {
      state.FlushWindow(static_cast<int>(window.size));
      window.position = 0;
      window.firstPass = false;
    }
  }
}

}  // namespace tarvex
