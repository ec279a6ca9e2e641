// SPDX-License-Identifier: MIT
// Decoders of the library-backed methods (see codec.h for the contract).
#pragma once

#include "zip/codec/codec.h"
#include "zip/codec/decode_stream.h"

namespace tarvex {

void DecodeBzip2(TDecodeStream& state, const TDecodeParams& params);  // 12
void DecodeLzma(TDecodeStream& state, const TDecodeParams& params);   // 14
void DecodeXz(TDecodeStream& state, const TDecodeParams& params);     // 95
void DecodeZstd(TDecodeStream& state, const TDecodeParams& params);   // 93 and 20

// Deflate64 (9): deflate with a 64 KiB window (inflate64.cpp).
void DecodeDeflate64(TDecodeStream& state, const TDecodeParams& params);

}  // namespace tarvex
