// SPDX-License-Identifier: MIT
// The input and output stages of the decoder stream: a refill of the input
// buffer, and the window handed to the sink in buffer-sized pieces.
#include "zip/codec/decode_stream.h"

#include <algorithm>
#include <cstring>

namespace tarvex {

bool TDecodeStream::Refill(uint8_t& b) {
  int piece = static_cast<int>(std::min<int64_t>(kInputBufferSize, toRead));
  toRead -= piece;
  int got = piece > 0 ? ReadPiece(inputBuffer.get(), piece) : 0;
  if (got <= 0) {
    inputCount = 0;
    return false;
  }
  inputPtr = inputBuffer.get();
  inputCount = got - 1;
  b = *inputPtr++;
  return true;
}

void TDecodeStream::FlushWindow(int count) {
  const uint8_t* src = workArea.get();
  // A whole window with nothing pending goes to the sink as it is: the sink
  // receives the same piece, without the copy into the output buffer.
  if (outputCount == 0 && count == kOutputBufferSize) {
    Sink(src, count);
    bytesWritten += static_cast<uint64_t>(count);
    return;
  }
  while (count > 0) {
    int room = kOutputBufferSize - outputCount;
    int piece = std::min(count, room);
    std::memcpy(outputBuffer.get() + outputCount, src, static_cast<size_t>(piece));
    outputCount += piece;
    src += piece;
    count -= piece;
    if (outputCount == kOutputBufferSize) FlushOutput();
  }
}

void TDecodeStream::FlushLastWindow(int count) {
  // With nothing pending the bytes go to the sink as they are: the piece
  // that the copy into the output buffer and its flush would give.
  if (outputCount == 0 && count > 0) {
    Sink(workArea.get(), count);
    bytesWritten += static_cast<uint64_t>(count);
    return;
  }
  FlushWindow(count);
  FlushOutput();
}

}  // namespace tarvex
