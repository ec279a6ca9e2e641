// SPDX-License-Identifier: MIT
// Runs a decoder over an entry held in memory: an ExtractionState whose input
// stage reads a byte string in pieces of a chosen size and whose output stage
// collects the decoded bytes, raising the size-limit error as the driver's
// file sink does. Header-only and free of GoogleTest, so fuzz targets can use
// it as well as the test suites.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zip/format/zip_errors.h"
#include "zip/read/extract_state.h"

namespace tarvex::testing {

struct TEntryFeed {
  std::string input;          // the archive's bytes from the entry's data on
  uint32_t declaredSize = 0;  // the entry's uncompressed size: the output limit
  // The entry's compressed size; -1 means input.size(). A larger value than
  // the input makes the archive end early ("Premature end of file reached").
  int64_t compressedSize = -1;
  // Called before each piece is read; may throw (e.g. EUserCanceled) to
  // stand in for a declined volume.
  std::function<void(int64_t offset)> beforeRead;
  bool keepData = true;  // false: count the output only (fuzzing)
};

struct TEntryOutput {
  std::string data;
  uint64_t total = 0;       // bytes the sink accepted
  std::vector<int> pieces;  // sizes of the pieces the sink received
  bool overLimit = false;   // the sink refused a piece
};

// Prepares state for the entry described by feed; output goes to out, which
// must outlive the decoding.
inline void PrepareEntry(ExtractionState& state, const TEntryFeed& feed, TEntryOutput& out) {
  auto offset = std::make_shared<int64_t>(0);
  state.ReadPiece = [&feed, offset](uint8_t* dst, int max) {
    if (feed.beforeRead) feed.beforeRead(*offset);
    int64_t left = static_cast<int64_t>(feed.input.size()) - *offset;
    if (left < max) throw EFatalUnzipError("Premature end of file reached");
    std::memcpy(dst, feed.input.data() + *offset, static_cast<size_t>(max));
    *offset += max;
    return max;
  };
  state.Sink = [&feed, &out](const uint8_t* data, int count) {
    if (out.total + static_cast<uint64_t>(count) > feed.declaredSize) {
      out.overLimit = true;
      throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    }
    out.total += static_cast<uint64_t>(count);
    if (!feed.keepData) return;
    out.data.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
    out.pieces.push_back(count);
  };
  int64_t size =
      feed.compressedSize >= 0 ? feed.compressedSize : static_cast<int64_t>(feed.input.size());
  state.StartEntry(size, feed.declaredSize);
}

// Runs decode (e.g. InflateEntry) over one entry with a fresh state.
inline TEntryOutput DecodeEntryWith(const std::function<void(ExtractionState&)>& decode,
                                    const TEntryFeed& feed) {
  ExtractionState state;
  TEntryOutput out;
  PrepareEntry(state, feed, out);
  decode(state);
  return out;
}

}  // namespace tarvex::testing
