// SPDX-License-Identifier: MIT
// Runs the engine's inflate and the reference decoder (the one it replaced,
// fuzz/reference_inflate.cpp) over the same entry and aborts unless both hand
// the output stage the same bytes in the same pieces and end the same way
// (finished, stopped short, or the same exception). The first four bytes
// (little-endian) give the declared size, capped at 2 MiB; with its top bit
// set the archive ends 32 KiB before the entry's recorded compressed size, so
// reading the input fails part way. The rest is the compressed data.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "fuzz/reference_inflate.h"
#include "tests/support/inflate_harness.h"
#include "zip/codec/inflate.h"

namespace {

struct TResult {
  tarvex::testing::TEntryOutput out;
  std::string thrown;
};

TResult Run(void (*decode)(tarvex::TDecodeStream&), const tarvex::testing::TEntryFeed& feed) {
  TResult r;
  tarvex::TDecodeStream state;
  tarvex::testing::PrepareEntry(state, feed, r.out);
  try {
    decode(state);
  } catch (const std::exception& e) {
    r.thrown = typeid(e).name();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t head = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  tarvex::testing::TEntryFeed feed;
  feed.declaredSize = (head & 0x7fffffffu) % (2u << 20);
  feed.input.assign(reinterpret_cast<const char*>(data + 4), size - 4);
  if (head & 0x80000000u) feed.compressedSize = static_cast<int64_t>(feed.input.size()) + 32768;
  TResult ours = Run(tarvex::InflateEntry, feed);
  TResult reference = Run(tarvex::reference::InflateEntry, feed);
  if (ours.out.data != reference.out.data || ours.out.pieces != reference.out.pieces ||
      ours.out.overLimit != reference.out.overLimit || ours.thrown != reference.thrown)
    std::abort();
  return 0;
}
