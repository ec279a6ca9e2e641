// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the decoders of the methods behind the codec seam
// that are not the engine's classic ones: Deflate64, bzip2, LZMA, Zstandard,
// xz and PPMd. The first byte picks the method (bit 6 set: PPMd, else the
// byte modulo 5; bit 7, for LZMA, the end-marker flag); the next four (little-endian)
// give the declared uncompressed size, capped at 2 MiB; the rest is the
// compressed data. PPMd's header is held to at most 4 MB of model, as the
// PPMd target holds it, so that runs stay fast. A decoder must never crash,
// overrun, hang, or hand the output stage more than the declared size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/inflate_harness.h"
#include "zip/codec/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kMethods[] = {9, 12, 14, 93, 95};
  if (size < 5) return 0;
  const bool ppmd = (data[0] & 0x40) != 0;
  const uint16_t method = ppmd ? uint16_t{98} : kMethods[data[0] % 5];
  const uint16_t flags = (data[0] & 0x80) ? 0x0002 : 0;
  uint32_t declared = data[1] | data[2] << 8 | data[3] << 16 | static_cast<uint32_t>(data[4]) << 24;
  tarvex::testing::TEntryFeed feed;
  feed.declaredSize = declared % (2u << 20);
  feed.keepData = false;
  feed.input.assign(reinterpret_cast<const char*>(data + 5), size - 5);
  if (ppmd && feed.input.size() >= 2) {  // model memory field (bits 4..11) below 4
    feed.input[0] = static_cast<char>(feed.input[0] & 0x3F);
    feed.input[1] = static_cast<char>(feed.input[1] & 0xF0);
  }
  tarvex::TDecodeParams params{method, flags, static_cast<uint32_t>(feed.input.size()),
                               feed.declaredSize};
  tarvex::testing::TEntryOutput out;
  try {
    out = tarvex::testing::DecodeEntryWith(
        [&](tarvex::TDecodeStream& st) { tarvex::FindMethod(method)->decode(st, params); }, feed);
  } catch (const tarvex::EBiggerThanUncompressed&) {
    // The output stage refused a piece past the declared size: the limit held.
    return 0;
  }
  if (out.total > feed.declaredSize) std::abort();
  return 0;
}
