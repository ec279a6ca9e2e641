// SPDX-License-Identifier: MIT
// PPMd (method 98) behind the codec seam: the decoder of an entry's data and
// the encoder the writer asks for.
#pragma once

#include <memory>

#include "zip/codec/codec.h"

namespace tarvex {

// Decodes the entry's data: the 2-byte header, then the stream. A header
// that asks for what we do not support, or memory the system refuses,
// leaves a problem that says so.
void DecodePpmd(TDecodeStream& state, const TDecodeParams& params);

// An encoder at a level of 1..9 (see PpmdParamsForLevel); a known input
// size (> 0) lowers the model memory to what the input can use, so that a
// reader needs no more than that.
std::unique_ptr<TEncoder> MakePpmdEncoder(int level, TEncoder::TOutput output,
                                          uint64_t inputSize = 0);

}  // namespace tarvex
