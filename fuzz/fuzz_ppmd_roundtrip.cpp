// SPDX-License-Identifier: MIT
// Compresses arbitrary bytes with the PPMd encoder and decodes them again.
// The first byte picks the model order (2 to 16) and the restoration method
// (restart or cut-off); the model gets 1 MB, so that inputs of a few hundred
// kilobytes already fill it and make it restore itself. The decoder must
// give back exactly the input and stop at the end mark.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zip/codec/ppmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  tarvex::TPpmdParams params;
  params.order = 2 + data[0] % 15;
  params.memoryMB = 1;
  params.restore = (data[0] & 0x80) ? tarvex::kPpmdCutOff : tarvex::kPpmdRestart;
  tarvex::TPpmdEncoder encoder;
  if (encoder.Start(params, true) != tarvex::TPpmdResult::kMore) std::abort();
  std::vector<uint8_t> packed;
  encoder.Encode(data + 1, size - 1, packed);
  encoder.Finish(packed);

  tarvex::TPpmdDecoder decoder(1);
  std::vector<uint8_t> out(size);
  const uint8_t* in = packed.data();
  size_t inLeft = packed.size();
  uint8_t* o = out.data();
  size_t outLeft = out.size();  // one byte more than the input: room for a wrong extra byte
  tarvex::TPpmdResult r = decoder.Step(in, inLeft, o, outLeft, true);
  if (r != tarvex::TPpmdResult::kEnd || inLeft != 0) std::abort();
  if (out.size() - outLeft != size - 1) std::abort();
  for (size_t i = 0; i + 1 < size; i++)
    if (out[i] != data[i + 1]) std::abort();
  return 0;
}
