// SPDX-License-Identifier: MIT
// Encoders of the library methods. Levels 1..9 of the command line map onto
// each library's own scale: bzip2's block size in 100 KiB units, the presets
// of LZMA and xz, and a spread of Zstandard's levels 1..19.
#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <climits>
#include <vector>

#include "zip/codec/codec.h"
#include "zip/codec/ppmd_entry.h"
#include "zip/format/zip_errors.h"

namespace tarvex {
namespace {

// Wraps the bzip2, liblzma and Zstandard compressors as TEncoder objects that MakeEncoder builds;
// PPMd is handed on to MakePpmdEncoder. Each encoder feeds Write's input to its library, drains
// the stream in Finish, and passes every batch of output to the TOutput callback through a 64 KiB
// buffer, one library call per Run. Every library error throws EFatalUnzipError through Fail.
// Write may be called any number of times, and Finish comes after the last Write.
constexpr size_t kChunk = 1 << 16;

unsigned int ClampUInt(size_t n) {
  return n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n);
}

[[noreturn]] void Fail(const char* what) {
  throw EFatalUnzipError(std::string("compression failed: ") + what);
}

class TBzip2Encoder final : public TEncoder {
 public:
  TBzip2Encoder(int level, TOutput output) : output_(std::move(output)), buffer_(kChunk) {
    if (BZ2_bzCompressInit(&z_, level, 0, 0) != BZ_OK) Fail("bzip2");
  }
  ~TBzip2Encoder() override { BZ2_bzCompressEnd(&z_); }
  TBzip2Encoder(const TBzip2Encoder&) = delete;
  TBzip2Encoder& operator=(const TBzip2Encoder&) = delete;

  void Write(const uint8_t* data, size_t count) override {
    while (count > 0) {
      // avail_in is an unsigned int, so larger input goes in pieces: 5 GiB goes in as UINT_MAX
      // bytes, then the rest.
      unsigned int piece = ClampUInt(count);
      z_.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
      z_.avail_in = piece;
      while (z_.avail_in > 0) Run(BZ_RUN, BZ_RUN_OK);
      data += piece;
      count -= piece;
    }
  }
  void Finish() override {
    z_.avail_in = 0;
    // Each BZ_FINISH call fills at most one buffer, so it repeats until the library reports
    // BZ_STREAM_END.
    while (Run(BZ_FINISH, BZ_FINISH_OK) != BZ_STREAM_END) {
    }
  }

 private:
  // The whole buffer is offered again on every call, and its output is handed out at once, so
  // nothing piles up here. okResult is the status that action normally returns. BZ_STREAM_END is
  // also accepted so that Finish's loop can stop.
  int Run(int action, int okResult) {
    z_.next_out = reinterpret_cast<char*>(buffer_.data());
    z_.avail_out = static_cast<unsigned int>(buffer_.size());
    int r = BZ2_bzCompress(&z_, action);
    if (r != okResult && r != BZ_STREAM_END) Fail("bzip2");
    size_t made = buffer_.size() - z_.avail_out;
    if (made) output_(buffer_.data(), made);
    return r;
  }
  bz_stream z_{};
  TOutput output_;
  std::vector<uint8_t> buffer_;
};

// xz, and the zip form of LZMA: a raw LZMA1 stream after a 4-byte version
// and size prefix and the 5 property bytes. The raw encoder always ends its
// stream with the end marker, which flag bit 1 announces.
class TLzmaEncoder final : public TEncoder {
 public:
  TLzmaEncoder(bool xz, int level, TOutput output)
      : xz_(xz), output_(std::move(output)), buffer_(kChunk) {
    // The clamped level 1..9 serves directly as the liblzma preset number.
    uint32_t preset = static_cast<uint32_t>(level);
    if (xz) {
      if (lzma_easy_encoder(&s_, preset, LZMA_CHECK_CRC64) != LZMA_OK) Fail("xz");
      return;
    }
    lzma_options_lzma options;
    // lzma_lzma_preset returns true when the preset is not supported.
    if (lzma_lzma_preset(&options, preset)) Fail("LZMA");
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The library version, then 5, 0: the properties length as a little-endian 16-bit value.
    // lzma_properties_encode fills bytes 4..8.
    uint8_t header[9] = {LZMA_VERSION_MAJOR, LZMA_VERSION_MINOR, 5, 0};
    if (lzma_properties_encode(filters, header + 4) != LZMA_OK) Fail("LZMA");
    if (lzma_raw_encoder(&s_, filters) != LZMA_OK) Fail("LZMA");
    // The prefix goes out from the constructor, so it comes before any compressed byte.
    output_(header, sizeof header);
  }
  ~TLzmaEncoder() override { lzma_end(&s_); }
  TLzmaEncoder(const TLzmaEncoder&) = delete;
  TLzmaEncoder& operator=(const TLzmaEncoder&) = delete;

  void Write(const uint8_t* data, size_t count) override {
    s_.next_in = data;
    s_.avail_in = count;
    while (s_.avail_in > 0) Run(LZMA_RUN);
  }
  void Finish() override {
    s_.avail_in = 0;
    while (Run(LZMA_FINISH) != LZMA_STREAM_END) {
    }
  }
  // Bit 1 tells readers that the raw LZMA stream ends with an end marker. The xz form does not set
  // it.
  uint16_t FlagBits() const override { return xz_ ? 0 : 0x0002; }

 private:
  lzma_ret Run(lzma_action action) {
    s_.next_out = buffer_.data();
    s_.avail_out = buffer_.size();
    lzma_ret r = lzma_code(&s_, action);
    if (r != LZMA_OK && r != LZMA_STREAM_END) Fail(xz_ ? "xz" : "LZMA");
    size_t made = buffer_.size() - s_.avail_out;
    if (made) output_(buffer_.data(), made);
    return r;
  }
  bool xz_;
  lzma_stream s_ = LZMA_STREAM_INIT;
  TOutput output_;
  std::vector<uint8_t> buffer_;
};

class TZstdEncoder final : public TEncoder {
 public:
  TZstdEncoder(int level, TOutput output)
      : ctx_(ZSTD_createCCtx()), output_(std::move(output)), buffer_(kChunk) {
    // Index 0 is never used, because the level is already 1..9. For example, level 5 selects
    // Zstandard level 7.
    static constexpr int kLevels[10] = {1, 1, 2, 3, 5, 7, 9, 12, 15, 19};
    if (!ctx_ ||
        ZSTD_isError(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, kLevels[level])))
      Fail("Zstandard");
  }
  ~TZstdEncoder() override { ZSTD_freeCCtx(ctx_); }
  TZstdEncoder(const TZstdEncoder&) = delete;
  TZstdEncoder& operator=(const TZstdEncoder&) = delete;

  void Write(const uint8_t* data, size_t count) override {
    ZSTD_inBuffer in{data, count, 0};
    while (in.pos < in.size) Run(in, ZSTD_e_continue);
  }
  void Finish() override {
    ZSTD_inBuffer in{nullptr, 0, 0};
    // With ZSTD_e_end, a nonzero result counts the bytes still to flush. Zero means the frame is
    // complete.
    while (Run(in, ZSTD_e_end) != 0) {
    }
  }

 private:
  // The library advances in.pos by what it consumed, and Write's loop relies on that to finish.
  size_t Run(ZSTD_inBuffer& in, ZSTD_EndDirective mode) {
    ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
    size_t r = ZSTD_compressStream2(ctx_, &out, &in, mode);
    if (ZSTD_isError(r)) Fail("Zstandard");
    if (out.pos) output_(buffer_.data(), out.pos);
    return r;
  }
  ZSTD_CCtx* ctx_;
  TOutput output_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<TEncoder> MakeEncoder(TWriteMethod method, int level, TEncoder::TOutput output,
                                      uint64_t inputSize) {
  // Out-of-range levels are clamped: 0 becomes 1 and 12 becomes 9.
  level = level < 1 ? 1 : level > 9 ? 9 : level;
  switch (method) {
    case TWriteMethod::Bzip2:
      return std::make_unique<TBzip2Encoder>(level, std::move(output));
    case TWriteMethod::Lzma:
      return std::make_unique<TLzmaEncoder>(false, level, std::move(output));
    case TWriteMethod::Xz:
      return std::make_unique<TLzmaEncoder>(true, level, std::move(output));
    case TWriteMethod::Zstd:
      return std::make_unique<TZstdEncoder>(level, std::move(output));
    case TWriteMethod::Ppmd:
      return MakePpmdEncoder(level, std::move(output), inputSize);
    default:
      // Any other method has no encoder here, so the caller gets a null pointer.
      return nullptr;
  }
}

}  // namespace tarvex
