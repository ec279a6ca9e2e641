// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes through unshrink, expand and explode. The first
// three bytes choose the decoder (method 1 to 6), the flag word of explode
// and the declared size; the rest is the entry's data. A decoder must end on
// any input, stay inside its buffers and never hand the sink more than the
// declared size: the sink aborts if it does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zip/codec/decode_stream.h"
#include "zip/codec/legacy.h"

namespace {

// One state for all runs: its buffers are as large as a run's and are
// reused, as they are between the entries of one run.
tarvex::TDecodeStream& State() {
  static tarvex::TDecodeStream state;
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t method = static_cast<uint16_t>(1 + data[0] % 6);
  const uint16_t flags = data[1];
  // Up to 16 MiB declared, in 256-byte steps: far beyond what the input can
  // hold, so the end-of-data guards are exercised too.
  const uint32_t declared = static_cast<uint32_t>(data[2]) << 16 | (data[0] >> 3) << 8;
  const uint8_t* body = data + 3;
  const size_t bodySize = size - 3;

  tarvex::TDecodeStream& state = State();
  size_t readPos = 0;
  uint64_t produced = 0;
  state.ReadPiece = [&](uint8_t* dst, int max) {
    size_t n = bodySize - readPos < static_cast<size_t>(max) ? bodySize - readPos : max;
    std::memcpy(dst, body + readPos, n);
    readPos += n;
    return static_cast<int>(n);
  };
  state.Sink = [&](const uint8_t*, int count) {
    produced += static_cast<uint64_t>(count);
    if (produced > declared) std::abort();
  };
  state.StartEntry(static_cast<int64_t>(bodySize), declared);
  if (method == 1) {
    tarvex::UnshrinkEntry(state);
  } else if (method <= 5) {
    tarvex::ExpandEntry(state, method - 1);
  } else if (flags & 0x80) {
    tarvex::ExplodeEntryWithLookup(state, flags, 8);
  } else {
    tarvex::ExplodeEntry(state, flags, static_cast<uint32_t>(bodySize));
  }
  return 0;
}
