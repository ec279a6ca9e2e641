// SPDX-License-Identifier: MIT
// The range coder of PPMd variant I: Subbotin's carry-less range coder.
//
// The coder keeps an interval [low, low + range) of 32-bit numbers. Coding
// a symbol whose frequencies are [start, start + size) out of total narrows
// it: range /= total, low += start * range, range *= size. Whenever the top
// byte of the interval's two ends is the same, that byte is settled: the
// encoder sends it and both ends shift left by 8 bits. Without carries the
// interval can become narrow while it straddles a byte boundary; when range
// falls below 2^15 it is cut down to the part below the next multiple of
// 2^15 (the part that keeps the top byte), which costs a little precision
// but no carry. The decoder mirrors the encoder's low and range exactly and
// keeps code, the distance of the stream's value above low.
//
// Bounds: after a normalisation range >= 2^15, and the largest total the
// model passes is below that (a check in the decoder turns a larger one
// into damage instead of a division by zero). Every normalisation reads or
// writes at most four bytes, since each step multiplies range by 256 and
// range >= 1 after the cut.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvex {

constexpr uint32_t kPpmdRangeTop = 1u << 24;
constexpr uint32_t kPpmdRangeBot = 1u << 15;
constexpr unsigned kPpmdBinBits = 14;  // binary contexts code probabilities of 14 bits

// Where the decoder takes its bytes from: one that runs past the end of the
// data it was given answers 0 and remembers it (TPpmdDecoder stops there).
class TPpmdByteSource {
 public:
  virtual ~TPpmdByteSource() = default;
  virtual uint8_t Next() = 0;
};

class TPpmdRangeDecoder {
 public:
  explicit TPpmdRangeDecoder(TPpmdByteSource& in) : in_(in) {}
  // Reads the first four bytes; false when they cannot start a stream.
  bool Init();
  // The frequency the next symbol falls on, out of total; a value of total
  // or more means the data is damaged.
  uint32_t Threshold(uint32_t total);
  void Decode(uint32_t start, uint32_t size);
  // Binary contexts: true when the next bit is 0 with probability p0/2^14.
  bool DecodeBit(uint32_t p0);

 private:
  void Normalize();
  TPpmdByteSource& in_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
  uint32_t code_ = 0;
};

class TPpmdRangeEncoder {
 public:
  // Appends the bytes it settles to out.
  explicit TPpmdRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}
  void Encode(uint32_t start, uint32_t size, uint32_t total);
  void EncodeBit(bool one, uint32_t p0);
  // Sends the four bytes that pin the final interval down.
  void Flush();

 private:
  void Normalize();
  std::vector<uint8_t>& out_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
};

}  // namespace tarvex
