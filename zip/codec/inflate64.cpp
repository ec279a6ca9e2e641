// SPDX-License-Identifier: MIT
// Deflate64 ("enhanced deflate", method 9): deflate with a 64 KiB window,
// length code 285 carrying 16 extra bits (lengths 3..65538) and distance
// codes 30 and 31 (distances up to 65536). The engine's main inflate is tuned
// to the 32 KiB window it shares with the legacy decoders; this one keeps its
// own window and decodes canonical Huffman codes bit by bit, which is plain
// to check and fast enough for a method that is read, never written.
//
// Damaged data (an invalid code, a distance before the entry's first byte,
// over-subscribed or incomplete code lengths, input that runs out) ends the
// entry quietly; the driver's size and CRC checks report it.
#include <cstring>
#include <memory>

#include "zip/codec/library_decoders.h"

namespace tarvex {
namespace {

constexpr unsigned kWindow64 = 1u << 16;
constexpr int kMaxBits = 15;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                    17,   25,   33,   49,    65,    97,    129,   193,
                                    257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                    4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

struct TDataError {};  // thrown inside the decoder only, caught at its top

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct THuffman {
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[320];
};

class TInflate64 {
 public:
  TInflate64(TDecodeStream& state, uint64_t declaredSize)
      : state_(state), declared_(declaredSize), window_(new uint8_t[kWindow64]) {}

  void Run() {
    bool last = false;
    do {
      last = Bits(1);
      switch (Bits(2)) {
        case 0:
          Stored();
          break;
        case 1:
          Fixed();
          break;
        case 2:
          Dynamic();
          break;
        default:
          throw TDataError{};
      }
    } while (!last);
    FlushWindow();
  }
  void FlushWindow() {
    if (wp_ == flushed_) return;
    int count = static_cast<int>(wp_ - flushed_);
    const uint8_t* from = window_.get() + flushed_;
    flushed_ = wp_ % kWindow64;
    wp_ = flushed_;
    state_.Sink(from, count);
    state_.bytesWritten += static_cast<uint32_t>(count);
  }

 private:
  uint32_t Bits(int need) {
    while (bitCount_ < need) {
      uint8_t b;
      if (!state_.NextInputByte(b)) throw TDataError{};
      bitBuf_ |= static_cast<uint64_t>(b) << bitCount_;
      bitCount_ += 8;
    }
    uint32_t v = static_cast<uint32_t>(bitBuf_ & ((1ull << need) - 1));
    bitBuf_ >>= need;
    bitCount_ -= need;
    return v;
  }

  void Put(uint8_t b) {
    window_[wp_++] = b;
    ++total_;
    if (wp_ == kWindow64) FlushWindow();
  }
  void Copy(uint32_t dist, uint32_t len) {
    if (dist > total_) throw TDataError{};  // before the entry's first byte
    for (uint32_t i = 0; i < len; ++i) Put(window_[(wp_ + kWindow64 - dist) % kWindow64]);
    // The output stage checks the size; this stops a long run of copies that
    // the output stage would only see window by window.
    if (total_ > static_cast<uint64_t>(declared_) + kWindow64) throw TDataError{};
  }

  void Stored() {
    bitBuf_ = 0;  // the rest of the current byte
    bitCount_ = 0;
    uint32_t len = Bits(16);
    if ((Bits(16) ^ 0xFFFF) != len) throw TDataError{};
    for (uint32_t i = 0; i < len; ++i) Put(static_cast<uint8_t>(Bits(8)));
  }

  int Decode(const THuffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(Bits(1));
      int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    throw TDataError{};
  }

  // Returns the number of codes still unused: 0 for a complete code, more
  // for an incomplete one; throws for an over-subscribed one.
  static int Build(THuffman& h, const uint8_t* lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
    if (h.count[0] == n) return 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - h.count[len];
      if (left < 0) throw TDataError{};
    }
    uint16_t offs[kMaxBits + 1];
    offs[1] = 0;
    for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
    for (int s = 0; s < n; ++s)
      if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<uint16_t>(s);
    return left;
  }

  void Codes(const THuffman& lit, const THuffman& dist) {
    for (;;) {
      int s = Decode(lit);
      if (s < 256) {
        Put(static_cast<uint8_t>(s));
        continue;
      }
      if (s == 256) return;
      s -= 257;
      if (s >= 29) throw TDataError{};
      uint32_t len = kLengthBase[s] + Bits(kLengthExtra[s]);
      int d = Decode(dist);
      if (d >= 32) throw TDataError{};
      Copy(kDistBase[d] + Bits(kDistExtra[d]), len);
    }
  }

  void Fixed() {
    if (!fixedBuilt_) {
      uint8_t lengths[320];
      int s = 0;
      for (; s < 144; ++s) lengths[s] = 8;
      for (; s < 256; ++s) lengths[s] = 9;
      for (; s < 280; ++s) lengths[s] = 7;
      for (; s < 288; ++s) lengths[s] = 8;
      Build(fixedLit_, lengths, 288);
      for (s = 0; s < 32; ++s) lengths[s] = 5;
      Build(fixedDist_, lengths, 32);
      fixedBuilt_ = true;
    }
    Codes(fixedLit_, fixedDist_);
  }

  void Dynamic() {
    int nlen = static_cast<int>(Bits(5)) + 257;
    int ndist = static_cast<int>(Bits(5)) + 1;
    int ncode = static_cast<int>(Bits(4)) + 4;
    if (nlen > 286) throw TDataError{};
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Bits(3));
    THuffman lencode, lit, dist;
    if (Build(lencode, lengths, 19) != 0) throw TDataError{};
    int index = 0;
    while (index < nlen + ndist) {
      int sym = Decode(lencode);
      if (sym < 16) {
        lengths[index++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t len = 0;
      int repeat;
      if (sym == 16) {
        if (index == 0) throw TDataError{};
        len = lengths[index - 1];
        repeat = 3 + static_cast<int>(Bits(2));
      } else if (sym == 17) {
        repeat = 3 + static_cast<int>(Bits(3));
      } else {
        repeat = 11 + static_cast<int>(Bits(7));
      }
      if (index + repeat > nlen + ndist) throw TDataError{};
      while (repeat--) lengths[index++] = len;
    }
    if (lengths[256] == 0) throw TDataError{};
    // An incomplete code is allowed only for a single code of length one.
    int left = Build(lit, lengths, nlen);
    if (left > 0 && nlen - lit.count[0] != 1) throw TDataError{};
    left = Build(dist, lengths + nlen, ndist);
    if (left > 0 && ndist - dist.count[0] != 1) throw TDataError{};
    Codes(lit, dist);
  }

  TDecodeStream& state_;
  uint64_t declared_;
  std::unique_ptr<uint8_t[]> window_;
  uint32_t wp_ = 0;       // write position in the window
  uint32_t flushed_ = 0;  // window bytes before it have gone to the output stage
  uint64_t total_ = 0;    // bytes decoded so far
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  THuffman fixedLit_{}, fixedDist_{};
  bool fixedBuilt_ = false;
};

}  // namespace

void DecodeDeflate64(TDecodeStream& state, const TDecodeParams& params) {
  TInflate64 inflater(state, params.uncompressedSize);
  try {
    inflater.Run();
  } catch (const TDataError&) {
    // What was decoded before the damage still goes out, so that the
    // caller's checks see a short entry rather than an empty one.
    inflater.FlushWindow();
  }
}

}  // namespace tarvex
