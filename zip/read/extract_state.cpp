// SPDX-License-Identifier: MIT
#include "zip/read/extract_state.h"

#include "zip/read/extract_stages.h"

namespace tarvex {

void BindStages(ExtractionState& state, TInputStage& input, TOutputStage& output) {
  // Each refill becomes one input.Read, where a return of 0 means the entry's data has ended.
  state.ReadPiece = [&input](uint8_t* dst, int max) { return input.Read(dst, max); };
  // Any exception from Write, such as a size or disk error, leaves the lambda unchanged.
  state.Sink = [&output](const uint8_t* data, int count) { output.Write(data, count); };
}

}  // namespace tarvex
