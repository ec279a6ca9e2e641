// SPDX-License-Identifier: MIT
// The decoders of the zip format's three oldest compression methods:
//
//   method 1      shrunk   LZW, codes of 9 to 13 bits, partial clearing
//   methods 2..5  reduced  follower sets plus DLE-introduced copies, factor 1..4
//   method 6      imploded Shannon-Fano coded literals, lengths and distances
//                          over a 4 KiB or 8 KiB dictionary
//
// Each decoder takes the entry's compressed bytes from state.NextInputByte,
// writes through the output stage (PutByte, FlushOutput, FlushWindow) and
// keeps its tables and window in the run's work area. The driver prepares the
// state with StartEntry(compressedSize, uncompressedSize) first. They report
// nothing: corrupt data ends decoding of the entry quietly and the driver's
// CRC-32 check rejects the result. Decoding never goes past the declared
// uncompressed size (state.bytesToProduce, counted down), never reads or
// writes outside its buffers and always ends. Exceptions of the input and
// output stages pass through unchanged.
#pragma once

#include <cstdint>

#include "zip/codec/decode_stream.h"

namespace tarvex {

// Method 1.
void UnshrinkEntry(TDecodeStream& state);

// Methods 2 to 5: factor is the method number - 1 (1 to 4). Any other factor
// decodes nothing.
void ExpandEntry(TDecodeStream& state, int factor);

// Method 6. flags is the entry's general purpose flag word: bit 1 selects the
// 8 KiB dictionary, bit 2 says that a literal tree is present. compressedSize
// (the entry's CompressedSize) chooses the distance lookup width.
void ExplodeEntry(TDecodeStream& state, uint16_t flags, uint64_t compressedSize);

// The width of the distance tree's first lookup: 8 bits for entries of more
// than 200000 compressed bytes, else 7. Either width decodes the same data.
int ExplodeDistanceLookupBits(uint64_t compressedSize);

// ExplodeEntry with the distance lookup width given (7 or 8 in practice;
// BuildDecodeTable clamps it to the tree's code lengths).
void ExplodeEntryWithLookup(TDecodeStream& state, uint16_t flags, int distanceLookupBits);

}  // namespace tarvex
