// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the PPMd decoder as the compressed data of a
// method-98 entry (the 2-byte header, then the range coder's bytes). The
// first byte sets the size of the pieces the data is handed over in (1 to
// 64 bytes), so that symbols decoded across piece boundaries are covered
// too. The model may take 4 MB (a header asking for more is refused, as it
// must be) and the output 64 KiB. The decoder must never crash, overrun,
// hang, produce more than the room it is given, or leave an error without
// its text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zip/codec/ppmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  const uint8_t* stream = data + 1;
  const size_t streamSize = size - 1;
  constexpr size_t kRoom = 1 << 16;
  std::vector<uint8_t> out(kRoom);

  tarvex::TPpmdDecoder decoder(4);
  size_t given = 0;
  size_t produced = 0;
  const uint8_t* in = stream;
  size_t inLeft = 0;
  for (;;) {
    if (inLeft == 0 && given < streamSize) {
      in = stream + given;
      inLeft = std::min(piece, streamSize - given);
      given += inLeft;
    }
    const bool ended = given == streamSize;
    uint8_t* o = out.data() + produced;
    size_t room = std::min<size_t>(4096, kRoom - produced);
    size_t outLeft = room;
    size_t before = inLeft;
    tarvex::TPpmdResult r = decoder.Step(in, inLeft, o, outLeft, ended);
    if (outLeft > room || inLeft > before) std::abort();
    produced += room - outLeft;
    if (r != tarvex::TPpmdResult::kMore) {
      if (r != tarvex::TPpmdResult::kEnd && decoder.Problem().empty()) std::abort();
      break;
    }
    if (produced == kRoom) break;
    // More was asked for: with all input given and room left, a decoder
    // that makes no progress would spin for ever.
    if (ended && outLeft == room && inLeft == before) std::abort();
  }
  return 0;
}
