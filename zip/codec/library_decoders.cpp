// SPDX-License-Identifier: MIT
// Decoders of the methods that well-kept libraries implement: bzip2 (12)
// through libbz2, LZMA (14) and xz (95) through liblzma, Zstandard (93, and
// 20 as older tools numbered it) through libzstd. Each wraps the library's
// streaming interface in a TStreamDecoder; memory stays bounded by limits
// given to the libraries, output by the stream pump.
#include "zip/codec/library_decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "zip/codec/stream_pump.h"

namespace tarvex {
namespace {

// Dictionaries above this are refused: 7-Zip's strongest LZMA settings use
// 64 MiB (1.5 GiB at most), and a forged header must not make us allocate
// gigabytes.
constexpr uint64_t kLzmaMemoryLimit = 320ull << 20;
// Zstandard windows up to 2^27 bytes (128 MiB), the library's own default
// limit and what every level up to 22 uses.
constexpr int kZstdWindowLogMax = 27;

unsigned int ClampUInt(size_t n) {
  return n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n);
}

class TBzip2Decoder final : public TStreamDecoder {
 public:
  TBzip2Decoder() { ok_ = BZ2_bzDecompressInit(&z_, 0, 0) == BZ_OK; }
  ~TBzip2Decoder() override {
    if (ok_) BZ2_bzDecompressEnd(&z_);
  }
  TBzip2Decoder(const TBzip2Decoder&) = delete;
  TBzip2Decoder& operator=(const TBzip2Decoder&) = delete;

  TStepResult Step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                   bool) override {
    if (!ok_) return TStepResult::Error;
    z_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    z_.avail_in = ClampUInt(inLeft);
    z_.next_out = reinterpret_cast<char*>(out);
    z_.avail_out = ClampUInt(outLeft);
    int r = BZ2_bzDecompress(&z_);
    size_t used = ClampUInt(inLeft) - z_.avail_in;
    size_t made = ClampUInt(outLeft) - z_.avail_out;
    in += used;
    inLeft -= used;
    out += made;
    outLeft -= made;
    if (r == BZ_STREAM_END) return TStepResult::End;
    return r == BZ_OK ? TStepResult::More : TStepResult::Error;
  }

 private:
  bz_stream z_{};
  bool ok_ = false;
};

// liblzma's stream: the .lzma ("alone") decoder for the zip form of LZMA, the
// .xz decoder for method 95.
class TLzmaDecoder final : public TStreamDecoder {
 public:
  ~TLzmaDecoder() override { lzma_end(&s_); }
  TLzmaDecoder() = default;
  TLzmaDecoder(const TLzmaDecoder&) = delete;
  TLzmaDecoder& operator=(const TLzmaDecoder&) = delete;

  bool StartXz() { return lzma_stream_decoder(&s_, kLzmaMemoryLimit, 0) == LZMA_OK; }
  bool StartAlone(const uint8_t header[13]) {
    if (lzma_alone_decoder(&s_, kLzmaMemoryLimit) != LZMA_OK) return false;
    // The zip form has no .lzma header; the one built here goes in first.
    // The library does nothing without output room, though the header alone
    // decodes to no output.
    uint8_t sink[1];
    s_.next_in = header;
    s_.avail_in = 13;
    s_.next_out = sink;
    s_.avail_out = sizeof sink;
    lzma_ret r = lzma_code(&s_, LZMA_RUN);
    return r == LZMA_OK && s_.avail_in == 0 && s_.avail_out == sizeof sink;
  }

  TStepResult Step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                   bool inputEnded) override {
    s_.next_in = in;
    s_.avail_in = inLeft;
    s_.next_out = out;
    s_.avail_out = outLeft;
    lzma_ret r = lzma_code(&s_, inputEnded ? LZMA_FINISH : LZMA_RUN);
    in = s_.next_in;
    inLeft = s_.avail_in;
    out = s_.next_out;
    outLeft = s_.avail_out;
    if (r == LZMA_STREAM_END) return TStepResult::End;
    return r == LZMA_OK ? TStepResult::More : TStepResult::Error;
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
};

// Whether the bytes can be the start of a Zstandard frame: its magic number
// or a skippable frame's (as far as the bytes go).
bool StartsFrame(const uint8_t* in, size_t count) {
  static const uint8_t kFrame[4] = {0x28, 0xB5, 0x2F, 0xFD};
  static const uint8_t kSkippable[4] = {0x50, 0x2A, 0x4D, 0x18};  // low nibble of byte 0 free
  const size_t n = std::min<size_t>(count, 4);
  bool frame = true, skippable = true;
  for (size_t i = 0; i < n; ++i) {
    frame = frame && in[i] == kFrame[i];
    skippable = skippable && (i == 0 ? (in[0] & 0xF0) == 0x50 : in[i] == kSkippable[i]);
  }
  return frame || skippable;
}

class TZstdDecoder final : public TStreamDecoder {
 public:
  TZstdDecoder() : ctx_(ZSTD_createDCtx()) {
    if (ctx_) ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, kZstdWindowLogMax);
  }
  ~TZstdDecoder() override { ZSTD_freeDCtx(ctx_); }
  TZstdDecoder(const TZstdDecoder&) = delete;
  TZstdDecoder& operator=(const TZstdDecoder&) = delete;

  TStepResult Step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                   bool inputEnded) override {
    if (!ctx_) return TStepResult::Error;
    ZSTD_inBuffer input{in, inLeft, 0};
    ZSTD_outBuffer output{out, outLeft, 0};
    size_t r = ZSTD_decompressStream(ctx_, &output, &input);
    in += input.pos;
    inLeft -= input.pos;
    out += output.pos;
    outLeft -= output.pos;
    if (ZSTD_isError(r)) return TStepResult::Error;
    // 0: a frame ended and everything was flushed. Further frames may follow
    // in the same entry; bytes that start none end the stream before them.
    if (r == 0 && inLeft == 0 && inputEnded) return TStepResult::End;
    if (r == 0 && inLeft > 0 && !StartsFrame(in, inLeft)) return TStepResult::End;
    return TStepResult::More;
  }

 private:
  ZSTD_DCtx* ctx_;
};

// The zip form of LZMA: a 2-byte version of the library that wrote it, the
// 2-byte length of the properties (5), then the properties (lc/lp/pb and
// dictionary size) and the raw stream. Flag bit 1 says that the stream ends
// with an end marker; without it the stream is as long as the declared size.
bool ReadLzmaHeader(TDecodeStream& state, const TDecodeParams& params, uint8_t header[13]) {
  uint8_t prefix[9];
  if (state.toRead < 9 || PullInput(state, prefix, 9) != 9) return false;
  if (prefix[2] != 5 || prefix[3] != 0) return false;
  std::memcpy(header, prefix + 4, 5);
  uint64_t size = (params.flags & 0x0002) ? UINT64_MAX : params.uncompressedSize;
  for (int i = 0; i < 8; ++i) header[5 + i] = static_cast<uint8_t>(size >> (8 * i));
  return true;
}

}  // namespace

void DecodeBzip2(TDecodeStream& state, const TDecodeParams& params) {
  TBzip2Decoder decoder;
  RunStreamDecoder(state, params.uncompressedSize, decoder);
}

void DecodeLzma(TDecodeStream& state, const TDecodeParams& params) {
  uint8_t header[13];
  if (!ReadLzmaHeader(state, params, header)) return;
  TLzmaDecoder decoder;
  if (!decoder.StartAlone(header)) return;
  RunStreamDecoder(state, params.uncompressedSize, decoder);
}

void DecodeXz(TDecodeStream& state, const TDecodeParams& params) {
  TLzmaDecoder decoder;
  if (!decoder.StartXz()) return;
  RunStreamDecoder(state, params.uncompressedSize, decoder);
}

void DecodeZstd(TDecodeStream& state, const TDecodeParams& params) {
  TZstdDecoder decoder;
  RunStreamDecoder(state, params.uncompressedSize, decoder);
}

}  // namespace tarvex
