// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to InflateEntry as an entry's deflate data. The first
// four bytes (little-endian) give the entry's declared uncompressed size,
// capped at 2 MiB so that a stream of repeated literals ends soon; the rest
// is the compressed data. The decoder must never crash, overrun, or hand the
// output stage more than the declared size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/inflate_harness.h"
#include "zip/codec/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t declared = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  tarvex::testing::TEntryFeed feed;
  feed.declaredSize = declared % (2u << 20);
  feed.keepData = false;
  feed.input.assign(reinterpret_cast<const char*>(data + 4), size - 4);
  tarvex::testing::TEntryOutput out = tarvex::testing::DecodeEntryWith(tarvex::InflateEntry, feed);
  if (out.total > feed.declaredSize) std::abort();
  return 0;
}
