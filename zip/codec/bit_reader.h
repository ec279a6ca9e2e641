// SPDX-License-Identifier: MIT
// The bit reader of explode (inflate keeps its own 64-bit one). Bytes enter the accumulator at the
// top and bits leave from the low end, least significant bit first, as
// deflate (and implode) pack them. The accumulator and count live in
// TDecodeStream so that one entry's decoder keeps them across blocks.
//
// Once the entry's data is exhausted, EnsureBits repeats the last byte it
// received instead of failing: a table lookup may ask for more bits than the
// final code really has, and the decoders end at an invalid code, a failed
// check or the declared size instead. Each such repeat counts the input
// position further below zero (TDecodeStream::compressedLeft), which lets a
// decoder tell a short look-ahead from data that has really run out.
#pragma once

#include <cstdint>

#include "zip/codec/decode_stream.h"

namespace tarvex {

// n is at most 25, so the accumulator (count + 7 bits) never overflows.
inline void EnsureBits(TDecodeStream& state, int n) {
  while (state.bitCount < n) {
    uint8_t b;
    if (state.NextInputByte(b)) state.lastByte = b;
    state.bitBuffer |= static_cast<uint32_t>(state.lastByte) << state.bitCount;
    state.bitCount += 8;
  }
}

inline void DropBits(TDecodeStream& state, int n) {
  state.bitBuffer >>= n;
  state.bitCount -= n;
}

// The low n bits of the accumulator (n <= 16); EnsureBits must have run.
inline uint32_t PeekBits(const TDecodeStream& state, int n) {
  return state.bitBuffer & ((1u << n) - 1);
}

}  // namespace tarvex
