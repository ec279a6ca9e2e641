// SPDX-License-Identifier: MIT
// Compresses arbitrary bytes with the writer's deflate encoder and checks the
// round trip through our inflate decoder. The first byte chooses the level
// (1 to 12, the near-optimal levels included), whether the whole-file store is allowed, and the
// size of the pieces ReadInput delivers; the rest is the file. The encoder must stay inside its
// buffers, report exactly the bytes it wrote, and produce a stream that inflates to the input (or,
// stored, is the input).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/inflate_harness.h"
#include "zip/codec/deflate.h"
#include "zip/codec/inflate.h"

namespace {

// One set of buffers for all runs, as one zip operation shares them between
// its files.
tarvex::TDeflateBuffers& Buffers() {
  static tarvex::TDeflateBuffers buffers;
  return buffers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int level = 1 + data[0] % tarvex::kHighestDeflateLevel;
  const bool canStore = (data[0] & 0x10) != 0;
  static const uint32_t kPieces[] = {1, 3, 262, 65536};
  const uint32_t piece = kPieces[(data[0] >> 5) & 3];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string output;
  size_t pos = 0;
  tarvex::TDeflateIO io;
  io.ReadInput = [&](uint8_t* dest, uint32_t max) {
    const size_t n = std::min<size_t>({max, piece, input.size() - pos});
    std::memcpy(dest, input.data() + pos, n);
    pos += n;
    return static_cast<uint32_t>(n);
  };
  io.WriteOutput = [&](const uint8_t* p, uint32_t count) {
    output.append(reinterpret_cast<const char*>(p), count);
  };
  io.CanStoreWholeFile = canStore;
  const tarvex::TDeflateResult r = tarvex::deflate(Buffers(), level, io);
  if (r.CompressedSize != output.size()) std::abort();
  if (r.CompressionMethod == 0) {
    if (!canStore || output != input) std::abort();
    return 0;
  }
  tarvex::testing::TEntryFeed feed;
  feed.input = output;
  feed.declaredSize = static_cast<uint32_t>(input.size());
  if (tarvex::testing::DecodeEntryWith(tarvex::InflateEntry, feed).data != input) std::abort();
  return 0;
}
