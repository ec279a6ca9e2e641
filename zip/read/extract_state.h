// SPDX-License-Identifier: MIT
// The decoder stream of an extraction chain (zip/codec/decode_stream.h),
// bound to the chain's stages (extract_stages.h): the stream's input is read
// through the decryption stage from the volume source; its output goes to
// the sink, which checks the declared size, writes, updates the CRC and
// reports progress.
#pragma once

#include "zip/codec/decode_stream.h"

namespace tarvex {

class TInputStage;
class TOutputStage;

// The name the extraction run knows the stream by.
using ExtractionState = TDecodeStream;

// Binds the stream's refill to input.Read and its flush to output.Write,
// once per chain; both stages must outlive the stream's use.
void BindStages(ExtractionState& state, TInputStage& input, TOutputStage& output);

}  // namespace tarvex
