// SPDX-License-Identifier: MIT
// A plain inflate for comparison: fuzz_inflate_compare and the end-of-data
// cases of test_inflate check that the engine's decoder (zip/codec/inflate.cpp)
// gives the same bytes, in the same pieces, and ends the same way as this one
// on any input. It shares no code with inflate.cpp (its bit reader, match
// copy, block decoding and RFC 1951 tables are its own, written for clarity
// rather than speed), so a fault in either shows up as a difference.
#pragma once

#include "zip/codec/decode_stream.h"

namespace tarvex::reference {

// Decodes the current entry's deflate data completely: compressed bytes come
// from state.NextInputByte, decoded bytes leave through state.FlushWindow and
// state.FlushOutput. A damaged stream simply stops early (the caller's CRC-32
// check reports it); only a cancel (EUserCanceled) and a failed write of the
// output (ENotEnoughRoom, ECantWriteUCF) leave this function.
void InflateEntry(TDecodeStream& state);

}  // namespace tarvex::reference
