// SPDX-License-Identifier: MIT
// The carry-less range coder of PPMd variant I (see ppmd_range.h).
#include "zip/codec/ppmd_range.h"

#include "zip/codec/ppmd_alloc.h"

namespace tarvex {

// Loads the first four bytes big-endian into code; with low 0 and range 0xFFFFFFFF a code of
// 0xFFFFFFFF lies outside the interval.
bool TPpmdRangeDecoder::Init() {
  low_ = 0;
  range_ = 0xFFFFFFFF;
  code_ = 0;
  for (int i = 0; i < 4; i++) code_ = (code_ << 8) | in_.Next();
  return code_ < 0xFFFFFFFF;
}

// One shift per settled byte; the cut below 2^15 keeps low + range from
// crossing the next multiple of 2^15, so no byte already sent changes.
void TPpmdRangeDecoder::Normalize() {
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kPpmdRangeTop) {
      if (range_ >= kPpmdRangeBot) return;
      // Example: low 0x00FFF000, range 0x2000 gives (0 - low) & 0x7FFF = 0x1000, so low + range
      // ends exactly at 0x01000000.
      range_ = (0u - low_) & (kPpmdRangeBot - 1);
    }
    code_ = (code_ << 8) | in_.Next();
    range_ <<= 8;
    low_ <<= 8;
  }
}

uint32_t TPpmdRangeDecoder::Threshold(uint32_t total) {
  range_ /= total;
  // A total above range leaves range 0, which is reported as a model fault.
  if (range_ == 0) throw TPpmdModelFault{};
  return code_ / range_;
}

void TPpmdRangeDecoder::Decode(uint32_t start, uint32_t size) {
  uint32_t offset = start * range_;
  low_ += offset;
  // Code drops by the same offset low rises by, so it stays the distance above low.
  code_ -= offset;
  range_ *= size;
  Normalize();
}

bool TPpmdRangeDecoder::DecodeBit(uint32_t p0) {
  range_ >>= kPpmdBinBits;
  // The 14-bit scale splits range so that bit 0 owns the lowest p0 parts.
  if (code_ / range_ < p0) {
    range_ *= p0;
    Normalize();
    return false;
  }
  Decode(p0, (1u << kPpmdBinBits) - p0);
  return true;
}

void TPpmdRangeEncoder::Normalize() {
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kPpmdRangeTop) {
      if (range_ >= kPpmdRangeBot) return;
      range_ = (0u - low_) & (kPpmdRangeBot - 1);
    }
    out_.push_back(static_cast<uint8_t>(low_ >> 24));
    range_ <<= 8;
    low_ <<= 8;
  }
}

void TPpmdRangeEncoder::Encode(uint32_t start, uint32_t size, uint32_t total) {
  range_ /= total;
  if (range_ == 0) throw TPpmdModelFault{};
  low_ += start * range_;
  range_ *= size;
  Normalize();
}

void TPpmdRangeEncoder::EncodeBit(bool one, uint32_t p0) {
  range_ >>= kPpmdBinBits;
  if (!one) {
    range_ *= p0;
  } else {
    low_ += p0 * range_;
    range_ *= (1u << kPpmdBinBits) - p0;
  }
  Normalize();
}

void TPpmdRangeEncoder::Flush() {
  // All four bytes of low go out, since low itself lies inside the final interval.
  for (int i = 0; i < 4; i++, low_ <<= 8) out_.push_back(static_cast<uint8_t>(low_ >> 24));
}

}  // namespace tarvex
