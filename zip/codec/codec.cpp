// SPDX-License-Identifier: MIT
// The method table and the adapters that give the engine's own decoders the
// seam's shape.
#include "zip/codec/codec.h"

#include <algorithm>
#include <iterator>

#include "base/format.h"
#include "zip/codec/decode_stream.h"
#include "zip/codec/inflate.h"
#include "zip/codec/legacy.h"
#include "zip/codec/library_decoders.h"
#include "zip/codec/ppmd_entry.h"

namespace tarvex {
namespace {

// Reads the entry straight into outputBuffer, one buffer at a time, without the input buffer.
// toRead drops before each read, so the loop ends even when ReadPiece returns short or 0. For
// example, 70000 bytes go as 32768, 32768 and 4464.
void CopyStored(TDecodeStream& st, const TDecodeParams&) {
  while (st.toRead > 0) {
    int piece = static_cast<int>(std::min<int64_t>(kOutputBufferSize, st.toRead));
    st.toRead -= piece;
    st.outputCount = st.ReadPiece(st.outputBuffer.get(), piece);
    st.FlushOutput();
  }
}

// The legacy decoders leave their last bytes in outputBuffer, so each adapter flushes them after
// the decoder returns.
void Unshrink(TDecodeStream& st, const TDecodeParams&) {
  UnshrinkEntry(st);
  st.FlushOutput();
}

void Expand(TDecodeStream& st, const TDecodeParams& p) {
  // Methods 2..5 give ExpandEntry 1..4.
  ExpandEntry(st, p.method - 1);
  st.FlushOutput();
}

void Explode(TDecodeStream& st, const TDecodeParams& p) {
  ExplodeEntry(st, p.flags, p.compressedSize);
  st.FlushOutput();
}

void Inflate(TDecodeStream& st, const TDecodeParams&) {
  InflateEntry(st);
}

// Names as the listings of Info-ZIP and 7-Zip give them, so that a user can
// look a method up.
constexpr TMethodInfo kMethods[] = {
    {0, "stored", CopyStored},
    {1, "shrunk", Unshrink},
    {2, "reduced-1", Expand},
    {3, "reduced-2", Expand},
    {4, "reduced-3", Expand},
    {5, "reduced-4", Expand},
    {6, "imploded", Explode},
    {7, "tokenized", nullptr},
    {8, "deflated", Inflate},
    {9, "deflate64", DecodeDeflate64},
    {10, "PKWARE DCL imploded", nullptr},
    {12, "bzip2", DecodeBzip2},
    {14, "LZMA", DecodeLzma},
    {16, "IBM z/OS CMPSC", nullptr},
    {18, "IBM TERSE", nullptr},
    {19, "IBM LZ77", nullptr},
    {20, "Zstandard", DecodeZstd},
    {93, "Zstandard", DecodeZstd},
    {94, "MP3", nullptr},
    {95, "xz", DecodeXz},
    {96, "JPEG", nullptr},
    {97, "WavPack", nullptr},
    {98, "PPMd", DecodePpmd},
    {99, "AES", nullptr},
};

// Ties the writer's option text to its enum value and to the zip method number written for it.
struct TWriteMethodName {
  const char* text;
  TWriteMethod method;
  uint16_t number;
};
// Zstandard is written as 93, although kMethods decodes both 20 and 93.
constexpr TWriteMethodName kWriteMethods[] = {
    {"store", TWriteMethod::Store, 0},  {"deflate", TWriteMethod::Deflate, 8},
    {"bzip2", TWriteMethod::Bzip2, 12}, {"lzma", TWriteMethod::Lzma, 14},
    {"xz", TWriteMethod::Xz, 95},       {"zstd", TWriteMethod::Zstd, 93},
    {"ppmd", TWriteMethod::Ppmd, 98},
};

}  // namespace

// Linear search that returns the first match. The pointer refers to the static table, so it stays
// valid for the program's lifetime.
const TMethodInfo* FindMethod(uint16_t method) {
  auto it = std::find_if(std::begin(kMethods), std::end(kMethods),
                         [method](const TMethodInfo& m) { return m.number == method; });
  return it == std::end(kMethods) ? nullptr : &*it;
}

bool CanDecode(uint16_t method) {
  const TMethodInfo* info = FindMethod(method);
  // A number that is named but has a null decoder, such as 7, gives false, just like an unknown
  // number.
  return info && info->decode;
}

std::string MethodName(uint16_t method) {
  const TMethodInfo* info = FindMethod(method);
  // An unknown number, such as 200, gives "method 200".
  return info ? std::string(info->name) : Format("method %u", unsigned{method});
}

std::string UnsupportedMethodText(uint16_t method) {
  const TMethodInfo* info = FindMethod(method);
  if (!info) return Format("unsupported compression method %u", unsigned{method});
  return Format("unsupported compression method %u (%s)", unsigned{method}, info->name);
}

uint16_t MethodNumber(TWriteMethod method) {
  for (const auto& m : kWriteMethods)
    if (m.method == method) return m.number;
  // An enum value missing from kWriteMethods falls back to deflate's number.
  return 8;
}

// Matches the text exactly and is case-sensitive. On failure, method is left unchanged.
bool ParseWriteMethod(const std::string& text, TWriteMethod& method) {
  for (const auto& m : kWriteMethods)
    if (text == m.text) {
      method = m.method;
      return true;
    }
  return false;
}

}  // namespace tarvex
