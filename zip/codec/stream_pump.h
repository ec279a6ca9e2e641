// SPDX-License-Identifier: MIT
// The loop shared by the decoders built on a streaming library (bzip2, LZMA,
// xz, Zstandard): it pulls the entry's compressed bytes through the input
// stage in buffer-sized pieces, lets the library decode into the output
// buffer and hands what came out to the output stage.
//
// The output room offered is never more than one byte past the declared
// size: a stream that decodes to more than it should stops there, at the
// output stage's size check, instead of inflating a bomb into memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zip/codec/decode_stream.h"

namespace tarvex {

enum class TStepResult { More, End, Error };

class TStreamDecoder {
 public:
  virtual ~TStreamDecoder() = default;
  // Decodes from in[0..inLeft) into out[0..outLeft), advancing the pointers
  // and lowering the counts by what was used. inputEnded says that no more
  // input follows what is given.
  virtual TStepResult Step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                           bool inputEnded) = 0;
};

// Runs the decoder over the whole entry. Returns when the stream ends, the
// library reports damage, or the input runs out without progress; all but
// a stream that ends with the entry's last byte leave state.dataProblem.
void RunStreamDecoder(TDecodeStream& state, uint64_t declaredSize, TStreamDecoder& decoder);

// Reads up to max bytes of the entry's compressed data; 0 at its end.
int PullInput(TDecodeStream& state, uint8_t* dst, int max);

}  // namespace tarvex
