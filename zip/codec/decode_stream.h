// SPDX-License-Identifier: MIT
// The contract between a decoder and whoever drives it: buffer in, buffer
// out, and the result in the stream itself.
//
//   input   the decoder takes bytes from inputBuffer (NextInputByte, or the
//           fast paths that read inputPtr/inputCount directly); when it is
//           empty, ReadPiece refills it with up to one buffer of the entry's
//           compressed data. The driver binds ReadPiece to its input stages
//           (for extraction: the archive's volumes through the cipher).
//   output  decoded bytes collect in outputBuffer (PutByte) or in the
//           window of the work area (FlushWindow); a full buffer goes to
//           Sink in one call, which may check, write and count it.
//   result  the decoder returns when the entry's data ends; what it found
//           wrong with data that may still have given every byte
//           (dataProblem) stays here for the driver, and the driver's CRC-32
//           and size checks judge the rest. Exceptions thrown by ReadPiece
//           or Sink (a cancel, a size overrun, a failed write) pass through.
//
// The callbacks run once per buffer, never per byte, so the hot loops see
// plain pointers and counts. The work area holds the sliding window of
// inflate, expand and explode and the tables of unshrink; the bit buffers
// let one entry's decoder keep its bits across blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvex {

constexpr int kWindowSize = 32768;
constexpr int kWorkAreaSize = kWindowSize + 12;
constexpr int kInputBufferSize = 32768;
constexpr int kOutputBufferSize = 32768;

struct TDecodeStream {
  TDecodeStream()
      : workArea(new uint8_t[kWorkAreaSize]()),
        inputBuffer(new uint8_t[kInputBufferSize + 1]),
        outputBuffer(new uint8_t[kOutputBufferSize + 1]) {}

  std::unique_ptr<uint8_t[]> workArea;
  std::unique_ptr<uint8_t[]> inputBuffer;
  std::unique_ptr<uint8_t[]> outputBuffer;

  // Input stage.
  const uint8_t* inputPtr = nullptr;
  int inputCount = 0;          // bytes left in the input buffer
  int64_t compressedLeft = 0;  // bytes NextInputByte may still deliver
  int64_t toRead = 0;          // bytes of the entry still to be read from the archive
  // Reads up to max bytes of the entry into dst; returns the count (0 at end).
  std::function<int(uint8_t* dst, int max)> ReadPiece;

  // Output stage.
  int outputCount = 0;
  uint64_t bytesWritten = 0;    // decoded bytes passed to the sink for this entry
  uint64_t bytesToProduce = 0;  // the entry's uncompressed size (legacy decoders count down)
  std::function<void(const uint8_t* data, int count)> Sink;
  // What a decoder found wrong with data that may still have given every
  // byte with the right CRC (bytes after the end of the stream, a stream
  // cut short of its end, damage the library reported); null when none.
  const char* dataProblem = nullptr;

  // Bit buffer of inflate and explode (EnsureBits / DropBits).
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  uint8_t lastByte = 0;
  // Bit buffer of unshrink and expand (FillBits / TakeBits).
  uint32_t legacyBits = 0;
  int legacyCount = 0;
  bool legacyEndOfInput = false;

  // Prepares the stages for a new entry of compressedSize bytes.
  void StartEntry(int64_t compressedSize, uint64_t uncompressedSize) {
    inputPtr = nullptr;
    inputCount = 0;
    compressedLeft = toRead = compressedSize;
    outputCount = 0;
    bytesWritten = 0;
    bytesToProduce = uncompressedSize;
    dataProblem = nullptr;
    bitBuffer = 0;
    bitCount = 0;
    lastByte = 0;
    legacyBits = 0;
    legacyCount = 0;
    legacyEndOfInput = false;
  }

  // Next compressed byte of the entry; false once its data is exhausted.
  bool NextInputByte(uint8_t& b) {
    if (compressedLeft <= 0) {
      --compressedLeft;
      return false;
    }
    --compressedLeft;
    if (inputCount > 0) {
      --inputCount;
      b = *inputPtr++;
      return true;
    }
    return Refill(b);
  }

  void PutByte(uint8_t b) {
    outputBuffer[outputCount++] = b;
    if (outputCount == kOutputBufferSize) FlushOutput();
  }

  void FlushOutput() {
    if (outputCount == 0) return;
    int count = outputCount;
    outputCount = 0;
    Sink(outputBuffer.get(), count);
    bytesWritten += static_cast<uint64_t>(count);
  }

  // Copies the first count bytes of the window into the output buffer,
  // flushing each time it fills.
  void FlushWindow(int count);
  // The same for the last count bytes of the entry, then the flush of the
  // output buffer.
  void FlushLastWindow(int count);

 private:
  bool Refill(uint8_t& b);
};

}  // namespace tarvex
