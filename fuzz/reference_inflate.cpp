// SPDX-License-Identifier: MIT
// The plain inflate of reference_inflate.h: deflate data (RFC 1951) decoded
// one bit and one byte at a time into the 32 KiB window of the work area.
//
// Its Huffman tables come from BuildDecodeTable (zip/codec/decode_table.h,
// the builder of explode), not from inflate's own table builder: the root
// widths of 9 (literal/length), 6 (distance) and 7 (code length) bits and the
// sub-table widths of those tables are what decide how many bits the reader
// fetches before each code. The engine's inflate promises to fetch exactly
// as many, so that the next piece of input is read, and the repeated last
// byte stands in past the end of the data, at the same code as here.
//
// The rules both decoders keep:
// - full windows go to the output stage as 32 KiB pieces, the rest at the
//   end of the stream;
// - a distance that reaches before the entry's first byte copies what the
//   window holds there (the window is not cleared between entries);
// - past the end of the data the last byte is fed again, at most
//   kMaxRepeatedBytes times; then, or at an invalid code, a failed stored
//   length check, a block header made of repeated bytes, or the output
//   limit, the entry ends quietly (the CRC-32 check reports it). Only a
//   cancel and a failed write leave the decoder.
#include "fuzz/reference_inflate.h"

#include <cstdint>

#include "zip/codec/decode_table.h"
#include "zip/format/zip_errors.h"

namespace tarvex::reference {
namespace {

constexpr unsigned kMaxRepeatedBytes = 16;
struct TInputExhausted {};

enum TBlockEnd { kBlockOk, kBlockError };

// The bases and extra bits of the length and distance symbols, worked out
// from the rules of RFC 1951 section 3.2.5 rather than copied: each extra
// bit count covers four codes (two for distances), and each base follows the
// last one's range. Length symbols 286 and 287 take 99 extra bits, which
// makes them invalid codes.
struct TSymbolTables {
  uint16_t lengthBase[31];
  uint8_t lengthExtra[31];
  uint16_t distanceBase[30];
  uint8_t distanceExtra[30];

  TSymbolTables() {
    unsigned base = 3;
    for (unsigned i = 0; i < 28; ++i) {
      lengthExtra[i] = static_cast<uint8_t>(i < 8 ? 0 : i / 4 - 1);
      lengthBase[i] = static_cast<uint16_t>(base);
      base += 1u << lengthExtra[i];
    }
    lengthBase[28] = 258;  // symbol 285: the longest match, without extra bits
    lengthExtra[28] = 0;
    for (unsigned i = 29; i < 31; ++i) {
      lengthBase[i] = 0;
      lengthExtra[i] = 99;
    }
    base = 1;
    for (unsigned i = 0; i < 30; ++i) {
      distanceExtra[i] = static_cast<uint8_t>(i < 4 ? 0 : i / 2 - 1);
      distanceBase[i] = static_cast<uint16_t>(base);
      base += 1u << distanceExtra[i];
    }
  }
};

const TSymbolTables& Symbols() {
  static const TSymbolTables tables;
  return tables;
}

// The order in which a dynamic block sends the code-length code's lengths.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// One Huffman code's tables, freed with the holder.
struct TCode {
  DecodeEntry* root = nullptr;
  int bits = 0;
  TCode() = default;
  TCode(const TCode&) = delete;
  TCode& operator=(const TCode&) = delete;
  ~TCode() { FreeDecodeTable(root); }

  // Builds the code; the result of BuildDecodeTable.
  int Build(const uint8_t* lengths, unsigned n, unsigned firstBased, const uint16_t* bases,
            const uint8_t* extras, int rootBits) {
    bits = rootBits;
    return BuildDecodeTable(lengths, n, firstBased, bases, extras, &root, &bits);
  }
};

// The fixed code of RFC 1951 section 3.2.6, built once.
struct TFixedCodes {
  TCode literals;
  TCode distances;
  TFixedCodes() {
    uint8_t lengths[288];
    for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    const TSymbolTables& s = Symbols();
    literals.Build(lengths, 288, 257, s.lengthBase, s.lengthExtra, 9);
    // 30 codes of 5 bits leave two patterns unused: they decode as invalid.
    for (unsigned i = 0; i < 30; ++i) lengths[i] = 5;
    distances.Build(lengths, 30, 0, s.distanceBase, s.distanceExtra, 5);
  }
};

const TFixedCodes& FixedCodes() {
  static const TFixedCodes codes;
  return codes;
}

class TPlainInflater {
 public:
  explicit TPlainInflater(TDecodeStream& state)
      : state_(state), window_(state.workArea.get()), lastByte_(state.lastByte) {}
  ~TPlainInflater() {
    // The bit reader's state stays where the run keeps it.
    state_.bitBuffer = static_cast<uint32_t>(bits_ & 0xffffffffu);
    state_.bitCount = static_cast<int>(count_ < 32 ? count_ : 32);
    state_.lastByte = lastByte_;
  }
  TPlainInflater(const TPlainInflater&) = delete;
  TPlainInflater& operator=(const TPlainInflater&) = delete;

  // Decodes the blocks up to the last one; false when one was damaged.
  bool DecodeBlocks() {
    bool last = false;
    do {
      if (DecodeBlock(last) != kBlockOk) return false;
    } while (!last);
    return true;
  }

  // The window's pending bytes, then the output buffer, to the output stage.
  void Finish() {
    state_.FlushWindow(static_cast<int>(position_));
    state_.FlushOutput();
  }

 private:
  // ---- Bits, least significant first -----------------------------------------

  // Fetches whole bytes until at least n bits are held; past the end of the
  // data the last byte stands in.
  void Fetch(unsigned n) {
    while (count_ < n) {
      uint8_t b;
      if (state_.NextInputByte(b)) {
        lastByte_ = b;
      } else {
        b = lastByte_;
        ++repeated_;
        if (repeated_ > kMaxRepeatedBytes) throw TInputExhausted{};
      }
      bits_ |= static_cast<uint64_t>(b) << count_;
      count_ += 8;
    }
  }

  uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(bits_ & ((1u << n) - 1)); }

  void Drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }

  uint32_t Take(unsigned n) {
    Fetch(n);
    uint32_t v = Peek(n);
    Drop(n);
    return v;
  }

  // Whether bits held now include repeated bytes, not only data.
  bool HoldsRepeatedBytes() const { return repeated_ * 8 > count_; }

  // ---- Output --------------------------------------------------------------------

  void Put(uint8_t b) {
    window_[position_] = b;
    ++position_;
    if (position_ == kWindowSize) {
      state_.FlushWindow(kWindowSize);
      position_ = 0;
    }
  }

  // One byte after the other, so that a distance shorter than the length
  // repeats the bytes just written.
  void CopyMatch(unsigned length, unsigned distance) {
    for (unsigned i = 0; i < length; ++i) {
      unsigned from = (position_ + kWindowSize - distance) % kWindowSize;
      Put(window_[from]);
    }
  }

  // ---- Blocks ---------------------------------------------------------------------

  int DecodeBlock(bool& last) {
    try {
      last = Take(1) == 1;
      unsigned type = Take(2);
      // A header made of repeated bytes: the stream was cut short, and empty
      // blocks of repeated bytes could go on for ever.
      if (HoldsRepeatedBytes()) return kBlockError;
      if (type == 0) return DecodeStored();
      if (type == 1) return DecodeCodes(FixedCodes().literals, FixedCodes().distances);
      if (type == 2) return DecodeDynamic();
      return kBlockError;
    } catch (const EUserCanceled&) {
      throw;
    } catch (const ENotEnoughRoom&) {
      throw;
    } catch (const ECantWriteUCF&) {
      throw;
    } catch (...) {
      // The data ran out, the archive ended early, or the output reached its
      // limit: the entry ends here.
      return kBlockError;
    }
  }

  int DecodeStored() {
    Drop(count_ % 8);
    unsigned length = Take(16);
    unsigned complement = Take(16);
    if (length != (~complement & 0xffffu)) return kBlockError;
    for (unsigned i = 0; i < length; ++i) Put(static_cast<uint8_t>(Take(8)));
    return kBlockOk;
  }

  int DecodeDynamic() {
    unsigned literalCount = Take(5) + 257;
    unsigned distanceCount = Take(5) + 1;
    unsigned codeLengthCount = Take(4) + 4;
    if (literalCount > 286 || distanceCount > 30) return kBlockError;

    uint8_t codeLengthLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i)
      codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
    uint8_t lengths[286 + 30] = {};
    {
      TCode codeLengths;
      if (codeLengths.Build(codeLengthLengths, 19, 19, nullptr, nullptr, 7) != brComplete)
        return kBlockError;
      if (!ReadLengths(codeLengths, literalCount + distanceCount, lengths)) return kBlockError;
    }
    const TSymbolTables& s = Symbols();
    TCode literals;
    if (literals.Build(lengths, literalCount, 257, s.lengthBase, s.lengthExtra, 9) != brComplete)
      return kBlockError;
    // An incomplete distance code is damage too (one code of one bit counts
    // as complete).
    TCode distances;
    if (distances.Build(lengths + literalCount, distanceCount, 0, s.distanceBase, s.distanceExtra,
                        6) != brComplete)
      return kBlockError;
    return DecodeCodes(literals, distances);
  }

  // Reads total code lengths through the code-length code; a repeat may run
  // from the literal/length lengths into the distance lengths.
  bool ReadLengths(const TCode& code, unsigned total, uint8_t* lengths) {
    if (!code.root) return false;  // no code-length code at all
    unsigned previous = 0;
    unsigned i = 0;
    while (i < total) {
      const DecodeEntry* slot = Decode(code);
      if (!slot || slot->Extra != kExtraLiteral) return false;
      unsigned symbol = slot->Value;
      if (symbol < 16) {
        lengths[i] = static_cast<uint8_t>(symbol);
        previous = symbol;
        ++i;
        continue;
      }
      unsigned repeat = 0;
      unsigned value = 0;
      if (symbol == 16) {
        repeat = 3 + Take(2);
        value = previous;
      } else if (symbol == 17) {
        repeat = 3 + Take(3);
      } else {
        repeat = 11 + Take(7);
      }
      if (i + repeat > total) return false;
      for (unsigned r = 0; r < repeat; ++r) lengths[i + r] = static_cast<uint8_t>(value);
      i += repeat;
      previous = value;
    }
    return true;
  }

  // The slot of the next code: the root width fetched first, then each
  // sub-table's width as its link is followed. Null for an invalid code.
  const DecodeEntry* Decode(const TCode& code) {
    Fetch(static_cast<unsigned>(code.bits));
    const DecodeEntry* slot = code.root + Peek(static_cast<unsigned>(code.bits));
    while (slot->Extra > kExtraLiteral) {
      if (slot->Extra == kExtraInvalid) return nullptr;
      Drop(slot->Bits);
      unsigned width = slot->Extra - kExtraLinkBase;
      Fetch(width);
      slot = slot->Next + Peek(width);
    }
    Drop(slot->Bits);
    return slot;
  }

  int DecodeCodes(const TCode& literals, const TCode& distances) {
    if (!literals.root) return kBlockError;  // a literal/length code without codes
    for (;;) {
      const DecodeEntry* slot = Decode(literals);
      if (!slot) return kBlockError;
      if (slot->Extra == kExtraLiteral) {
        Put(static_cast<uint8_t>(slot->Value));
        continue;
      }
      if (slot->Extra == kExtraEndOfBlock) return kBlockOk;
      unsigned length = slot->Value + Take(slot->Extra);
      if (!distances.root) return kBlockError;  // a match without a distance code
      slot = Decode(distances);
      if (!slot || slot->Extra > 13) return kBlockError;
      unsigned distance = slot->Value + Take(slot->Extra);
      CopyMatch(length, distance);
    }
  }

  TDecodeStream& state_;
  uint8_t* window_;
  unsigned position_ = 0;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  uint8_t lastByte_;
  unsigned repeated_ = 0;  // last bytes fed again past the end of the data
};

}  // namespace

void InflateEntry(TDecodeStream& state) {
  state.bitBuffer = 0;
  state.bitCount = 0;
  TPlainInflater inflater(state);
  try {
    if (inflater.DecodeBlocks()) inflater.Finish();
  } catch (const EUserCanceled&) {
    throw;
  } catch (const ENotEnoughRoom&) {
    throw;
  } catch (const ECantWriteUCF&) {
    throw;
  } catch (...) {
    // The last flush can still meet the output limit: the entry is left
    // short, as inside a block.
  }
}

}  // namespace tarvex::reference
