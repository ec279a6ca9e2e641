// The inflate decoder as it was before the fast path and the 11/8-bit
// tables: kept for fuzz_inflate_compare, which checks that the engine's
// decoder gives the same bytes, pieces and end as this one on any input, and
// for the end-of-data cases of test_inflate.
#pragma once

#include <cstdint>

#include "zip/codec/decode_stream.h"
#include "zip/codec/decode_table.h"
#include "zip/codec/inflate.h"  // TBlockResult

namespace tarvex::reference {

// Decodes the current entry's deflate data completely: compressed bytes come
// from state.NextInputByte, decoded bytes leave through state.FlushWindow and
// state.FlushOutput. A damaged stream simply stops early (the caller's CRC-32
// check reports it); only a cancel (EUserCanceled) and a failed write of the
// output (ENotEnoughRoom, ECantWriteUCF) leave this function.
void InflateEntry(TDecodeStream& state);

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

 private:
  int DecodeBlockBody(bool& lastBlock);
  int DecodeStoredBlock();
  int DecodeFixedBlock();
  int DecodeDynamicBlock();
  int ReadCodeLengths(const DecodeEntry* table, int bits, unsigned total, uint8_t* lengths);
  int DecodeHuffmanData(const DecodeEntry* tl, const DecodeEntry* td, int bl, int bd);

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
};

}  // namespace tarvex::reference
