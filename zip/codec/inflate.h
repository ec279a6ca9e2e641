// SPDX-License-Identifier: MIT
// Inflate: the decoder of compression method 8 (deflate, RFC 1951).
#pragma once

#include <cstdint>

#include "zip/codec/decode_stream.h"
#include "zip/codec/inflate_table.h"

namespace tarvex {

// Decodes the current entry's deflate data completely: compressed bytes come
// from state.NextInputByte, decoded bytes leave through state.FlushWindow and
// state.FlushOutput. A damaged stream simply stops early (the caller's CRC-32
// check reports it); only a cancel (EUserCanceled) and a failed write of the
// output (ENotEnoughRoom, ECantWriteUCF) leave this function.
void InflateEntry(TDecodeStream& state);

// The tables of the fixed code, built once per process.
const THuffmanTable& FixedLiteralTable();
const THuffmanTable& FixedDistanceTable();

// Results of DecodeBlock.
enum TBlockResult : int { blOk = 0, blDataError = 1, blBadBlockType = 2 };

// The decoder of one entry. InflateEntry is the usual way in; the class is
// public so that a caller (or a test) can step block by block.
class TInflater {
 public:
  // Starts an entry: empties the bit buffer, write position 0.
  explicit TInflater(TDecodeStream& state);
  ~TInflater();
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Decodes one block; lastBlock receives the block's last-block flag.
  // Returns a TBlockResult (or a table-builder result for a damaged code).
  int DecodeBlock(bool& lastBlock);
  // Hands the window's pending bytes to the output stage and flushes it.
  void Finish();
  // Whole bytes of the entry's data after what the blocks decoded so far
  // took: not yet fetched, or fetched ahead into the bit buffer (repeated
  // last bytes fed past the data's end do not count).
  int64_t UnusedBytes() const;

 private:
  int DecodeBlockBody(bool& lastBlock);
  int DecodeStoredBlock();
  int DecodeFixedBlock();
  int DecodeDynamicBlock();
  int ReadCodeLengths(const THuffmanTable& table, unsigned total, uint8_t* lengths);
  int DecodeHuffmanData(const THuffmanTable& lt, const THuffmanTable& dt);
  int DecodeFast(const THuffmanTable& lt, const THuffmanTable& dt);
  bool TailFitsCopy() const;
  int DecodeTail(const THuffmanTable& lt, const THuffmanTable& dt);
  template <bool kTail>
  int RunFast(const THuffmanTable& lt, const THuffmanTable& dt, const uint8_t* in,
              const uint8_t* lastLoad);
  void SettleTail(const uint8_t* in, uint64_t buf, unsigned count);
  int DecodeCarefully(const THuffmanTable& lt, const THuffmanTable& dt);
  uint32_t FetchCode(const THuffmanTable& t);
  void CopyMatch(unsigned length, unsigned distance);

  // Bit reader. Bits leave least significant first, as RFC 1951 packs them.
  void EnsureBits(unsigned n) {
    if (bitCount_ < n) Refill(n);
  }
  uint32_t PeekBits(unsigned n) const { return static_cast<uint32_t>(bitBuf_) & ((1u << n) - 1); }
  void DropBits(unsigned n) {
    bitBuf_ >>= n;
    bitCount_ -= n;
  }
  uint32_t ReadBits(unsigned n) {
    EnsureBits(n);
    uint32_t v = PeekBits(n);
    DropBits(n);
    return v;
  }
  void Refill(unsigned n);
  void RefillOneByOne(unsigned n);
  bool PastEndOfInput() const;
  void PutWindowByte(uint8_t b);

  TDecodeStream& state_;
  uint8_t* window_;
  unsigned wp_ = 0;  // window write position, 0..32767 between calls
  // The accumulator holds up to 64 bits. Bits at and above bitCount_ are
  // either zero or copies of the next unread input bytes (see Refill), so a
  // later OR of those bytes at the same place changes nothing.
  uint64_t bitBuf_ = 0;
  unsigned bitCount_ = 0;
  uint8_t lastByte_ = 0;
  // Copies of the last byte fed in after the entry's data ran out.
  uint64_t phantomBytes_ = 0;
  // The end of the entry's data as the fast path reads it (see DecodeTail):
  // the last bytes, then copies of the last one; and the input stage as it
  // was when they were copied.
  static constexpr unsigned kTailData = 16;
  static constexpr unsigned kTailSize = kTailData + 32;
  struct TTail {
    uint8_t bytes[kTailSize];
    unsigned real = 0;  // bytes of the entry's data at the front
    const uint8_t* inputPtr = nullptr;
    int inputCount = 0;
    int64_t compressedLeft = 0;
    uint8_t lastByte = 0;
  } tail_;
  // Room for the tables of one dynamic block (no allocation per block).
  uint32_t codeLengthSlots_[kCodeLengthTableSlots];
  uint32_t literalSlots_[kLiteralTableSlots];
  uint32_t distanceSlots_[kDistanceTableSlots];
};

}  // namespace tarvex
