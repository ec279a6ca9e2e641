// SPDX-License-Identifier: MIT
// Deflate of one piece of a large file (see deflate_piece in deflate.h).
//
// A piece is coded as the one-stream encoder codes a file, with two
// differences. Its window starts with the dictionary, whose strings are in
// the hash chains before the first search, so that matches reach back over
// the piece's start as they would in one stream (only the blocks, cut at
// every piece's end, and the five bytes of each empty stored block differ).
// And a piece other than the last leaves its last block open to no final
// bit: it is followed by an empty stored block, after which the output is
// on a byte boundary and the next piece's first block may follow.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "zip/codec/deflate.h"
#include "zip/codec/deflate_state.h"

namespace tarvex {

TDeflateResult deflate_piece(
    TDeflateBuffers& buffers, int packLevel, const TDeflatePiece& piece,
    const std::function<void(const uint8_t* data, uint32_t count)>& write) {
  if (packLevel < 1 || packLevel > kHighestDeflateLevel)
    throw std::invalid_argument("deflate: bad pack level");
  if (!write) throw std::invalid_argument("deflate: hooks not set");
  if ((piece.size > 0 && !piece.data) || (piece.dictionarySize > 0 && !piece.dictionary))
    throw std::invalid_argument("deflate: piece without its bytes");
  uint32_t read = 0;
  TDeflateIO io;
  io.ReadInput = [&piece, &read](uint8_t* dest, uint32_t max) {
    const uint32_t n = std::min(max, piece.size - read);
    if (n > 0) std::memcpy(dest, piece.data + read, n);
    read += n;
    return n;
  };
  io.WriteOutput = write;
  io.CanStoreWholeFile = false;

  buffers.Allocate();
  TDeflateState& s = buffers.State();
  s.io = &io;
  s.level = packLevel;
  s.file_type = deflate_const::kUnknownType;
  s.file_method = 8;
  s.sync_end = !piece.last;
  TDeflateResult result;
  try {
    s.ct_init();
    result.CompressedSize = s.compress(packLevel, piece.dictionary, piece.dictionarySize);
  } catch (...) {
    s.sync_end = false;
    s.io = nullptr;
    throw;
  }
  result.CompressionMethod = 8;
  result.InternalAttributes = s.file_type;
  result.FlagBits = packLevel <= 2 ? 4 : packLevel >= 8 ? 2 : 0;
  s.sync_end = false;
  s.io = nullptr;
  return result;
}

}  // namespace tarvex
