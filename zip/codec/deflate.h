// SPDX-License-Identifier: MIT
// The writer's deflate encoder (RFC 1951, zip compression method 8).
//
// One call of `deflate` compresses one file. The encoder reads the file only
// through the writer's ReadInput hook and writes the compressed bytes only
// through its WriteOutput hook; it keeps a sliding window with hash chains,
// codes literals and (length, distance) pairs with a greedy strategy at
// levels 1 to 3 and a lazy one at levels 4 to 9 (from 5 on with a match
// finder over 4- and 6-byte hash chains); levels 10 to 12 choose the
// cheapest sequence of symbols under the block's own codes (near-optimal
// parsing, deflate_optimal.cpp), slower and smaller. Each block goes out as a
// stored, fixed-code or dynamic-code block, whichever is smallest. Its output
// at each level is fully determined by the level and the input bytes.
//
// How the writer uses it, for one zip operation:
//
//   TDeflateBuffers buffers;            // allocates nothing yet
//   ...for each file to deflate:
//     TDeflateIO io;
//     io.ReadInput = [&](uint8_t* dest, uint32_t max) { return ReadInput(dest, max); };
//     io.WriteOutput = [&](const uint8_t* data, uint32_t count) { WriteOutput(data, count); };
//     io.CanStoreWholeFile = true;      // see "Whole-file store" below
//     TDeflateResult r = deflate(buffers, PackLevel, io);
//     entry.GeneralPurposeFlags |= r.FlagBits;
//     entry.CompressionMethod = r.CompressionMethod;   // 8, or 0 (whole-file store)
//     entry.InternalAttributes = r.InternalAttributes; // or 0 when stored, by the writer's rule
//     entry.CompressedSize = r.CompressedSize;         // check against 32-bit limits first
//   buffers.Release();                  // at the end of the operation (the destructor does it too)
//
// Hooks. ReadInput(dest, max) copies at most max bytes of the file to dest and
// returns how many it copied; 0 means end of file. A short count is not the
// end: the encoder asks again. WriteOutput(data, count) takes count compressed
// bytes; it must not modify them (some of them are the window's own bytes, still
// needed for later matches), so an encrypting writer encrypts a copy. Exceptions
// thrown by either hook leave `deflate` unchanged; the buffers stay usable for
// the next file.
//
// Whole-file store. When the whole file fits in one block and deflate cannot
// make it smaller, the encoder writes the file's bytes unchanged, with no
// deflate framing at all, and reports CompressionMethod 0 and CompressedSize
// equal to the file size. This is decided at the end of the file, before a
// single byte of this file has gone to WriteOutput, and the bytes come from the
// window, so neither the input nor the output is ever rewound. What the writer
// must do in return: record method 0 for the entry and write the local header
// again with it (which it does anyway to fill in the sizes and the CRC). A writer
// that cannot change the local header after the data (for example one that
// streams to a pipe) sets CanStoreWholeFile to false; the file is then always a
// deflate stream (method 8), using a stored block when that is smallest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvex {

struct TDeflateState;

struct TDeflateIO {
  std::function<uint32_t(uint8_t* dest, uint32_t max)> ReadInput;
  std::function<void(const uint8_t* data, uint32_t count)> WriteOutput;
  bool CanStoreWholeFile = true;
};

struct TDeflateResult {
  // Bytes passed to WriteOutput for this file. 64-bit so that an
  // incompressible file near 4 GiB, whose deflate stream is slightly larger,
  // can be detected by the writer instead of wrapping.
  uint64_t CompressedSize = 0;
  // 8 (deflated) or 0 (the file's bytes were written unchanged).
  uint16_t CompressionMethod = 8;
  // Classification of the file's first block: 1 text, 0 binary.
  uint16_t InternalAttributes = 0;
  // Bits for the general-purpose flag word: 4 at levels 1 and 2 ("super
  // fast"), 2 from level 8 on ("maximum"), 0 otherwise.
  uint16_t FlagBits = 0;
};

// The window, hash chains and symbol buffers (about 1 MiB, and about 9 MiB
// more once a file at level 10 to 12 needs them). The writer owns
// one object for a whole operation: the memory is allocated at the first file
// that needs it and reused for every later file, never per file.
class TDeflateBuffers {
 public:
  TDeflateBuffers();
  ~TDeflateBuffers();
  TDeflateBuffers(const TDeflateBuffers&) = delete;
  TDeflateBuffers& operator=(const TDeflateBuffers&) = delete;

  // Allocates the buffers; nothing happens when they exist already.
  void Allocate();
  // Frees the buffers; the next `deflate` allocates them again.
  void Release();
  bool Allocated() const { return state_ != nullptr; }

  TDeflateState& State() { return *state_; }

 private:
  std::unique_ptr<TDeflateState> state_;
};

// The highest pack level.
constexpr int kHighestDeflateLevel = 12;

// Compresses one file at packLevel 1 to 12 (level 0 files are copied stored
// by the writer and never come here; other values throw std::invalid_argument).
TDeflateResult deflate(TDeflateBuffers& buffers, int packLevel, const TDeflateIO& io);

// One piece of a large file that is compressed as independent pieces, which
// any thread may compress in any order: joined in the file's order, their
// outputs are one deflate stream of the whole file.
struct TDeflatePiece {
  // The bytes just before the piece (the last 32 KiB of them are used): the
  // piece's matches may reach back into them, as they would in one stream.
  // Empty for the first piece.
  const uint8_t* dictionary = nullptr;
  uint32_t dictionarySize = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The last piece ends with the stream's final block; every other piece
  // ends with an empty stored block, which leaves the output on a byte
  // boundary with no block open, so that the next piece's bytes follow.
  bool last = false;
};

// Compresses one piece at packLevel (as `deflate`) and hands its bytes to
// write. The output depends only on the level and the piece's bytes, its
// dictionary and `last`, never on the buffers' earlier use or the thread.
// Never a whole-file store: CompressionMethod is always 8, and
// InternalAttributes classifies the piece's first block.
TDeflateResult deflate_piece(TDeflateBuffers& buffers, int packLevel, const TDeflatePiece& piece,
                             const std::function<void(const uint8_t* data, uint32_t count)>& write);

}  // namespace tarvex
