// SPDX-License-Identifier: MIT
// Pieces shared by the legacy decoders: the bit input of unshrink and expand,
// the sliding-window copy of expand and explode, and the test that tells
// them the entry's data has really run out.
#pragma once

#include <cstdint>

#include "zip/codec/decode_stream.h"

namespace tarvex {

// Sets state.legacyEndOfInput, then reads bytes while fewer than 25 bits are
// held; each byte read clears the flag again. The flag therefore stays set
// only when not a single byte was left.
void FillBits(TDecodeStream& state);

// The next n bits (n <= 16), least significant first. When the input has run
// out, the missing bits read as zero.
uint32_t TakeBits(TDecodeStream& state, int n);

// Expand and explode keep reading past the end of an entry's data, with zero
// bits or repeated bytes, because a last code may be read with more look-ahead
// than it really has. Every such read counts state.compressedLeft further
// below zero; once more than this many bytes were missing the data is
// truncated or corrupt, and decoding ends instead of running on to the
// declared size on invented input.
constexpr int kMaxInputOverrun = 16;

inline bool InputOverrun(const TDecodeStream& state) {
  return state.compressedLeft < -kMaxInputOverrun;
}

// A sliding window at the start of the work area.
struct LegacyWindow {
  uint8_t* data;
  uint32_t size;      // 16384 (expand) or 32768 (explode)
  uint32_t position;  // next write position
  bool firstPass;     // nothing has wrapped yet: bytes ahead of position are not data
};

// Stores one byte; a full window goes to the output buffer and restarts.
inline void PutWindowByte(TDecodeStream& state, LegacyWindow& window, uint8_t b) {
  window.data[window.position++] = b;
  if (window.position == window.size) {
    state.FlushWindow(static_cast<int>(window.size));
    window.position = 0;
    window.firstPass = false;
  }
}

// Copies length bytes from distance (1..window size) bytes behind the write
// position. During the first pass, a source before the start of the data
// reads as zero bytes.
void CopyWindowMatch(TDecodeStream& state, LegacyWindow& window, uint32_t distance,
                     uint32_t length);

}  // namespace tarvex
