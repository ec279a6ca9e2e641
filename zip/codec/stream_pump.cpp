// SPDX-License-Identifier: MIT
#include "zip/codec/stream_pump.h"

#include <algorithm>

namespace tarvex {

int PullInput(TDecodeStream& state, uint8_t* dst, int max) {
  int piece = static_cast<int>(std::min<int64_t>(max, state.toRead));
  if (piece <= 0) return 0;
  state.toRead -= piece;
  state.compressedLeft -= piece;
  return state.ReadPiece(dst, piece);
}

static size_t OutputRoom(const TDecodeStream& state, uint64_t declaredSize) {
  uint64_t left = declaredSize > state.bytesWritten ? declaredSize - state.bytesWritten : 0;
  return static_cast<size_t>(std::min<uint64_t>(kOutputBufferSize, left + 1));
}

void RunStreamDecoder(TDecodeStream& state, uint64_t declaredSize, TStreamDecoder& decoder) {
  uint8_t* const buffer = state.outputBuffer.get();
  const uint8_t* in = nullptr;
  size_t inLeft = 0;
  for (;;) {
    if (inLeft == 0 && state.toRead > 0) {
      in = state.inputBuffer.get();
      inLeft = static_cast<size_t>(PullInput(state, state.inputBuffer.get(), kInputBufferSize));
    }
    const bool ended = state.toRead <= 0;
    const size_t room = OutputRoom(state, declaredSize);
    const size_t inBefore = inLeft;
    uint8_t* out = buffer;
    size_t outLeft = room;
    TStepResult result = decoder.Step(in, inLeft, out, outLeft, ended);
    const size_t produced = room - outLeft;
    if (produced > 0) {
      state.Sink(buffer, static_cast<int>(produced));
      state.bytesWritten += static_cast<uint32_t>(produced);
    }
    // The entry's compressed size is the stream's: bytes left over when
    // it ends are damage even when the output is whole and its CRC right.
    if (result == TStepResult::End) {
      if (inLeft > 0 || state.toRead > 0) state.dataProblem = "data after the end of the stream";
      return;
    }
    // A library that fails once every declared byte is out fails on what
    // follows them (LZMA without end marker running on past its size).
    if (result == TStepResult::Error) {
      state.dataProblem = state.bytesWritten >= declaredSize ? "data after the end of the stream"
                                                             : "compressed data is damaged";
      return;
    }
    // No progress: either the data stops short of the stream's end or the
    // library cannot go on with what it has.
    if (produced == 0 && inLeft == inBefore && (ended || inLeft > 0)) {
      state.dataProblem = ended ? "unexpected end of data" : "compressed data is damaged";
      return;
    }
  }
}

}  // namespace tarvex
