// The state of one extraction run that the driver shares with the decoders:
// the work area (sliding window of inflate, expand, explode; tables of
// unshrink), the input stage (NextInputByte) and the output stage (PutByte,
// FlushOutput, FlushWindow). The two hooks are bound once per chain to its
// stages (extract_stages.h): ReadPiece reads the next piece of the entry's
// compressed data through the decryption stage from the volume source;
// Sink hands decoded bytes to the sink, which checks the declared size,
// writes, updates the CRC and reports progress.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvex {

constexpr int kWindowSize = 32768;
constexpr int kWorkAreaSize = kWindowSize + 12;
constexpr int kInputBufferSize = 32768;
constexpr int kOutputBufferSize = 32768;

struct ExtractionState {
  ExtractionState()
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
