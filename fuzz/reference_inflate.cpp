// Reference inflate (see reference_inflate.h): decodes deflate data (RFC 1951) into the 32 KiB
// sliding window of the extraction run and hands full windows to the output stage.
//
// A stream is a sequence of blocks: stored (raw bytes), fixed (the code of
// RFC 1951 section 3.2.6) or dynamic (codes sent in the block header). The
// Huffman-coded blocks are decoded through the lookup tables of
// BuildDecodeTable: one lookup of 9 bits (literal/length) or 6 bits
// (distance) resolves most codes of a dynamic block; longer codes follow link
// slots into sub-tables.
//
// Invariants:
// - The window write position runs from 0 to 32768; on reaching 32768 the
//   whole window goes to the output buffer and the position restarts at 0,
//   so the output stage receives full 32 KiB pieces except the last one.
// - The window is not cleared between entries and distances are not checked
//   against the bytes decoded so far: a distance that reaches before the
//   entry's first byte copies whatever the window holds there. Every access
//   stays inside the window because positions are reduced modulo 32768.
// - Once the entry's compressed bytes run out, the bit reader feeds the last
//   byte again and again. Decoding then ends at an invalid code, a failed
//   stored-length check, the output size limit, or (our own rule, so that a
//   truncated stream cannot produce empty blocks for ever) at a block whose
//   header lies past the end of the data.
// - Errors inside a block end the entry silently; the driver's CRC-32 check
//   reports the damage. Only a cancel (EUserCanceled) and a failed write of
//   the output (ENotEnoughRoom, ECantWriteUCF) leave the decoder.
#include "fuzz/reference_inflate.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "zip/format/zip_errors.h"

namespace tarvex::reference {
namespace {

constexpr unsigned kWindowMask = kWindowSize - 1;

constexpr uint32_t kMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000f, 0x001f,
                                0x003f, 0x007f, 0x00ff, 0x01ff, 0x03ff, 0x07ff,
                                0x0fff, 0x1fff, 0x3fff, 0x7fff, 0xffff};

// Order in which the code-length code's lengths are sent.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Literal/length symbols 257..287. Symbols 286 and 287 carry 99 extra bits,
// which makes their slots invalid.
constexpr uint16_t kLengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                      17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                      99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Distance symbols 0..29.
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr unsigned kMaxLiteralCodes = 286;
constexpr unsigned kMaxDistanceCodes = 30;
// The fixed code's tables never change, so they are built at compile time,
// one level each: the longest fixed literal/length code has 9 bits.
constexpr int kFixedLiteralBits = 9;
constexpr int kFixedDistanceBits = 5;
constexpr int kDynamicLiteralBits = 9;
constexpr int kDynamicDistanceBits = 6;
constexpr int kCodeLengthBits = 7;

static_assert(kLengthBase[28] + (1u << kLengthExtra[28]) - 1 == 258, "longest match is 258");
static_assert(kDistBase[29] + (1u << kDistExtra[29]) - 1 == kWindowSize,
              "the longest distance reaches exactly one window back");
static_assert(kWindowSize == 32768 && (kWindowSize & kWindowMask) == 0, "window is a power of 2");

// One-level table of a code whose lengths all fit in `Bits`, filled as
// BuildDecodeTable fills it: patterns no symbol owns are invalid slots of
// the longest length.
template <int Bits, size_t N>
constexpr std::array<DecodeEntry, size_t{1} << Bits> MakeFixedTable(
    const std::array<uint8_t, N>& lengths, unsigned s, const uint16_t* bases,
    const uint8_t* extras) {
  std::array<DecodeEntry, size_t{1} << Bits> table{};
  for (auto& slot : table) slot = DecodeEntry{kExtraInvalid, static_cast<uint8_t>(Bits), {0}};
  unsigned count[Bits + 1] = {};
  for (uint8_t len : lengths) ++count[len];
  count[0] = 0;
  unsigned next[Bits + 1] = {};
  for (int k = 1; k <= Bits; ++k) next[k] = (next[k - 1] + count[k - 1]) << 1;
  for (unsigned sym = 0; sym < N; ++sym) {
    unsigned len = lengths[sym];
    unsigned code = next[len]++;
    unsigned reversed = 0;
    for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
    DecodeEntry slot{0, static_cast<uint8_t>(len), {0}};
    if (sym < s) {
      slot.Extra = sym < 256 ? kExtraLiteral : kExtraEndOfBlock;
      slot.Value = static_cast<uint16_t>(sym);
    } else {
      slot.Extra = extras[sym - s];
      slot.Value = bases[sym - s];
    }
    for (unsigned i = reversed; i < table.size(); i += 1u << len) table[i] = slot;
  }
  return table;
}

constexpr std::array<uint8_t, 288> FixedLiteralLengths() {
  std::array<uint8_t, 288> lengths{};
  for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return lengths;
}

constexpr auto kFixedLiterals =
    MakeFixedTable<kFixedLiteralBits>(FixedLiteralLengths(), 257, kLengthBase, kLengthExtra);
// The fixed distance code leaves 2 of its 32 patterns unused: they are
// invalid slots.
constexpr auto kFixedDistances = MakeFixedTable<kFixedDistanceBits>(
    std::array<uint8_t, 30>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                            5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    0, kDistBase, kDistExtra);

// Owns the table chain of one tree for the duration of a block, so an
// exception thrown by the output stage still frees it.
class TTableHolder {
 public:
  TTableHolder() = default;
  TTableHolder(const TTableHolder&) = delete;
  TTableHolder& operator=(const TTableHolder&) = delete;
  ~TTableHolder() { FreeDecodeTable(root_); }
  DecodeEntry** Out() { return &root_; }
  const DecodeEntry* Get() const { return root_; }
  void Reset() {
    FreeDecodeTable(root_);
    root_ = nullptr;
  }

 private:
  DecodeEntry* root_ = nullptr;
};

// Takes as many whole bytes as fit into the 64-bit accumulator, straight from
// the input buffer. Only used when at least 8 bytes of the entry are already
// in the buffer, so it never reads from the archive and has no effect other
// than taking bytes earlier than the byte-at-a-time reader would. The 8-byte
// load also places the bits of up to 7 following bytes above the count; they
// are the very bytes that the next refill ORs in at the same place.
inline void FastRefill(TDecodeStream& s, uint64_t& buf, unsigned& count, uint8_t& lastByte) {
  uint64_t word;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, s.inputPtr, 8);
  } else {
    word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | s.inputPtr[i];
  }
  buf |= word << count;
  unsigned take = (63 - count) >> 3;
  s.inputPtr += take;
  s.inputCount -= static_cast<int>(take);
  s.compressedLeft -= take;
  lastByte = s.inputPtr[-1];
  count += take * 8;
}

constexpr uint32_t kMaskOf(unsigned n) {
  return n >= 32 ? 0xffffffffu : (1u << n) - 1;
}

inline bool CanFastRefill(const TDecodeStream& s) {
  return s.inputCount >= 8 && s.compressedLeft >= 8;
}

// Copies n bytes forward within the window, byte after byte in effect: when
// the source lies just behind the destination, the copy repeats the pattern
// between them, as a match with a distance shorter than its length must.
// Nothing is written past dst + n: the bytes there are still history that a
// later match may reach.
inline void CopyForward(uint8_t* dst, const uint8_t* src, unsigned n) {
  if (dst == src) return;  // a distance of exactly 32768
  if (dst > src && dst - src < 8) {
    if (dst - src == 1) {
      std::memset(dst, *src, n);
      return;
    }
    // The bytes from src on repeat with the period of the distance, and the
    // stretch from src to dst is always a whole number of periods: copying
    // it doubles the stretch, without overlap.
    while (n > 0) {
      unsigned chunk = static_cast<unsigned>(dst - src);
      if (chunk > n) chunk = n;
      std::memcpy(dst, src, chunk);
      dst += chunk;
      n -= chunk;
    }
    return;
  }
  if (src > dst && src - dst < 8) {
    std::memmove(dst, src, n);
    return;
  }
  if (n < 8) {
    while (n--) *dst++ = *src++;
    return;
  }
  // The two ranges are 8 or more bytes apart, so every 8-byte piece reads
  // bytes that are already final (behind dst) or not yet overwritten (ahead
  // of it). Pieces of 16 where the distance allows. The last piece ends
  // exactly at dst + n and may overlap the one before: it writes the same
  // bytes again.
  uint8_t* const end = dst + n;
  const uint8_t* const srcEnd = src + n;
  if ((dst > src ? dst - src : src - dst) >= 16) {
    while (end - dst > 16) {
      std::memcpy(dst, src, 16);
      dst += 16;
      src += 16;
    }
  }
  while (end - dst > 8) {
    std::memcpy(dst, src, 8);
    dst += 8;
    src += 8;
  }
  std::memcpy(end - 8, srcEnd - 8, 8);
}

}  // namespace

TInflater::TInflater(TDecodeStream& state)
    : state_(state), window_(state.workArea.get()), lastByte_(state.lastByte) {
  state_.bitBuffer = 0;
  state_.bitCount = 0;
}

TInflater::~TInflater() {
  // Leave the bit reader's state where the run keeps it (low 32 bits).
  state_.bitBuffer = static_cast<uint32_t>(bitBuf_ & kMaskOf(bitCount_));
  state_.bitCount = static_cast<int>(bitCount_ < 32 ? bitCount_ : 32);
  state_.lastByte = lastByte_;
}

void TInflater::Refill(unsigned n) {
  if (CanFastRefill(state_))
    FastRefill(state_, bitBuf_, bitCount_, lastByte_);
  else
    RefillOneByOne(n);
}

// Past the end of the data the last byte is repeated, because the last code
// may be read with more look-ahead than the stream holds. A valid stream
// never needs more than a few such bytes; a cut or hostile one could make
// repeated bytes decode as literals up to a declared size of 4 GiB, so more
// than this many end the block as a data error.
constexpr uint64_t kMaxPhantomBytes = 16;
struct InputExhausted {};

void TInflater::RefillOneByOne(unsigned n) {
  while (bitCount_ < n) {
    uint8_t b;
    if (state_.NextInputByte(b)) {
      lastByte_ = b;
    } else {
      b = lastByte_;
      if (++phantomBytes_ > kMaxPhantomBytes) throw InputExhausted{};
    }
    bitBuf_ |= static_cast<uint64_t>(b) << bitCount_;
    bitCount_ += 8;
  }
}

bool TInflater::PastEndOfInput() const {
  return static_cast<uint64_t>(phantomBytes_) * 8 > bitCount_;
}

void TInflater::PutWindowByte(uint8_t b) {
  window_[wp_++] = b;
  if (wp_ == kWindowSize) {
    state_.FlushWindow(kWindowSize);
    wp_ = 0;
  }
}

int TInflater::DecodeBlock(bool& lastBlock) {
  try {
    return DecodeBlockBody(lastBlock);
  } catch (const EUserCanceled&) {
    throw;
  } catch (const ENotEnoughRoom&) {
    throw;  // the output stage failed, not the data: the run ends with that error
  } catch (const ECantWriteUCF&) {
    throw;
  } catch (...) {
    // A premature end of the archive, the output size limit: the entry ends
    // here and its CRC-32 check reports it.
    return blDataError;
  }
}

int TInflater::DecodeBlockBody(bool& lastBlock) {
  lastBlock = ReadBits(1) != 0;
  unsigned type = ReadBits(2);
  // A header made of repeated last bytes means the stream was cut short; a
  // chain of such empty blocks could otherwise go on for ever.
  if (PastEndOfInput()) return blDataError;
  switch (type) {
    case 0:
      return DecodeStoredBlock();
    case 1:
      return DecodeFixedBlock();
    case 2:
      return DecodeDynamicBlock();
    default:
      return blBadBlockType;
  }
}

int TInflater::DecodeStoredBlock() {
  DropBits(bitCount_ % 8);
  unsigned len = ReadBits(16);
  unsigned complement = ReadBits(16);
  if (len != (~complement & 0xffff)) return blDataError;
  while (len > 0) {
    if (bitCount_ >= 8) {
      PutWindowByte(static_cast<uint8_t>(bitBuf_));
      DropBits(8);
      --len;
      continue;
    }
    // The accumulator is empty (the count stays a multiple of 8 here); the
    // bytes that it may still hold copies of are now taken directly.
    bitBuf_ = 0;
    int64_t avail =
        state_.inputCount < state_.compressedLeft ? state_.inputCount : state_.compressedLeft;
    if (avail > 0) {
      unsigned piece = len;
      if (static_cast<int64_t>(piece) > avail) piece = static_cast<unsigned>(avail);
      if (piece > kWindowSize - wp_) piece = kWindowSize - wp_;
      std::memcpy(window_ + wp_, state_.inputPtr, piece);
      state_.inputPtr += piece;
      state_.inputCount -= static_cast<int>(piece);
      state_.compressedLeft -= piece;
      lastByte_ = state_.inputPtr[-1];
      len -= piece;
      wp_ += piece;
      if (wp_ == kWindowSize) {
        state_.FlushWindow(kWindowSize);
        wp_ = 0;
      }
    } else {
      PutWindowByte(static_cast<uint8_t>(ReadBits(8)));
      --len;
    }
  }
  return blOk;
}

int TInflater::DecodeFixedBlock() {
  return DecodeHuffmanData(kFixedLiterals.data(), kFixedDistances.data(), kFixedLiteralBits,
                           kFixedDistanceBits);
}

int TInflater::DecodeDynamicBlock() {
  unsigned nl = ReadBits(5) + 257;
  unsigned nd = ReadBits(5) + 1;
  unsigned nb = ReadBits(4) + 4;
  if (nl > kMaxLiteralCodes || nd > kMaxDistanceCodes) return blDataError;

  uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes] = {};
  uint8_t codeLengths[19] = {};
  for (unsigned i = 0; i < nb; ++i)
    codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(ReadBits(3));

  TTableHolder codeLengthTable;
  int bb = kCodeLengthBits;
  int r = BuildDecodeTable(codeLengths, 19, 19, nullptr, nullptr, codeLengthTable.Out(), &bb);
  if (r != brComplete) return r;
  r = ReadCodeLengths(codeLengthTable.Get(), bb, nl + nd, lengths);
  if (r != blOk) return r;
  codeLengthTable.Reset();

  TTableHolder literals;
  int bl = kDynamicLiteralBits;
  r = BuildDecodeTable(lengths, nl, 257, kLengthBase, kLengthExtra, literals.Out(), &bl);
  if (r != brComplete) return r;
  // Unlike the fixed block, an incomplete distance code is a data error
  // here; a single code of length 1 builds as complete.
  TTableHolder distances;
  int bd = kDynamicDistanceBits;
  r = BuildDecodeTable(lengths + nl, nd, 0, kDistBase, kDistExtra, distances.Out(), &bd);
  if (r != brComplete) return r;
  return DecodeHuffmanData(literals.Get(), distances.Get(), bl, bd);
}

// Reads `total` code lengths (literal/length and distance codes in one run,
// as repeats may cross from one to the other) through the code-length code.
int TInflater::ReadCodeLengths(const DecodeEntry* table, int bits, unsigned total,
                               uint8_t* lengths) {
  // An all-zero code-length code builds an empty table: nothing can decode.
  if (!table) return blDataError;
  unsigned previous = 0;
  unsigned i = 0;
  while (i < total) {
    EnsureBits(static_cast<unsigned>(bits));
    const DecodeEntry& slot = table[PeekBits(static_cast<unsigned>(bits))];
    // The code-length table is one level deep (its width is its longest
    // code); a filler slot of a one-code table is the only other kind.
    if (slot.Extra != kExtraLiteral) return blDataError;
    DropBits(slot.Bits);
    unsigned symbol = slot.Value;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(previous = symbol);
      continue;
    }
    unsigned repeat;
    unsigned value = 0;
    if (symbol == 16) {
      repeat = 3 + ReadBits(2);
      value = previous;
    } else if (symbol == 17) {
      repeat = 3 + ReadBits(3);
    } else {
      repeat = 11 + ReadBits(7);
    }
    if (i + repeat > total) return blDataError;
    std::memset(lengths + i, static_cast<int>(value), repeat);
    i += repeat;
    previous = value;
  }
  return blOk;
}

// The hot loop. The bit accumulator, its count and the window position live
// in locals for the whole block and go back to the members on the way out
// (an exception ends the block anyway, so nothing is lost then). The fast
// refill keeps the accumulator above 56 bits while the input buffer holds 8
// bytes, which covers a whole length/distance pair, so most EnsureBits are a
// single comparison. The checks stay in the order of the byte-at-a-time
// reader, so a stream decodes the same at the very end of the input.
int TInflater::DecodeHuffmanData(const DecodeEntry* tl, const DecodeEntry* td, int bl, int bd) {
  if (!tl) return blDataError;  // an all-zero literal/length code
  uint8_t* const window = window_;
  uint64_t buf = bitBuf_;
  unsigned count = bitCount_;
  unsigned wp = wp_;
  const uint32_t ml = kMask[bl];
  const uint32_t md = kMask[bd];

  auto ensure = [&](unsigned n) {
    if (count >= n) return;
    if (CanFastRefill(state_)) {
      FastRefill(state_, buf, count, lastByte_);
    } else {
      bitBuf_ = buf;
      bitCount_ = count;
      RefillOneByOne(n);
      buf = bitBuf_;
      count = bitCount_;
    }
  };
  auto drop = [&](unsigned n) {
    buf >>= n;
    count -= n;
  };
  // Follows link slots down to the final slot of a code and consumes the
  // code's bits; nullptr for an invalid code.
  auto resolve = [&](const DecodeEntry* t) -> const DecodeEntry* {
    unsigned e;
    while ((e = t->Extra) > kExtraLiteral) {
      if (e == kExtraInvalid) return nullptr;
      drop(t->Bits);
      e -= kExtraLinkBase;
      ensure(e);
      t = t->Next + (static_cast<uint32_t>(buf) & kMask[e]);
    }
    drop(t->Bits);
    return t;
  };

  int result;
  for (;;) {
    ensure(static_cast<unsigned>(bl));
    const DecodeEntry* t = resolve(tl + (static_cast<uint32_t>(buf) & ml));
    if (!t) {
      result = blDataError;
      break;
    }
    unsigned e = t->Extra;
    if (e == kExtraLiteral) {
      window[wp++] = static_cast<uint8_t>(t->Value);
      if (wp == kWindowSize) {
        state_.FlushWindow(kWindowSize);
        wp = 0;
      }
      continue;
    }
    if (e == kExtraEndOfBlock) {
      result = blOk;
      break;
    }

    ensure(e);
    unsigned len = t->Value + (static_cast<uint32_t>(buf) & kMask[e]);
    drop(e);
    if (!td) {  // a match in a block whose distance code is empty
      result = blDataError;
      break;
    }
    ensure(static_cast<unsigned>(bd));
    t = resolve(td + (static_cast<uint32_t>(buf) & md));
    if (!t || t->Extra > 13) {
      result = blDataError;
      break;
    }
    e = t->Extra;
    ensure(e);
    unsigned dist = t->Value + (static_cast<uint32_t>(buf) & kMask[e]);
    drop(e);

    // Copy in pieces that end at the window's end on either side.
    unsigned src = (wp - dist) & kWindowMask;
    do {
      unsigned piece = kWindowSize - (src > wp ? src : wp);
      if (piece > len) piece = len;
      CopyForward(window + wp, window + src, piece);
      wp += piece;
      src = (src + piece) & kWindowMask;
      len -= piece;
      if (wp == kWindowSize) {
        state_.FlushWindow(kWindowSize);
        wp = 0;
      }
    } while (len > 0);
  }

  bitBuf_ = buf;
  bitCount_ = count;
  wp_ = wp;
  return result;
}

void TInflater::Finish() {
  state_.FlushWindow(static_cast<int>(wp_));
  state_.FlushOutput();
}

void InflateEntry(TDecodeStream& state) {
  TInflater inflater(state);
  try {
    bool last = false;
    do {
      if (inflater.DecodeBlock(last) != blOk) return;
    } while (!last);
    inflater.Finish();
  } catch (const EUserCanceled&) {
    throw;
  } catch (const ENotEnoughRoom&) {
    throw;
  } catch (const ECantWriteUCF&) {
    throw;
  } catch (...) {
    // The last flush can still meet the size limit; like inside a block, the
    // entry is simply left short.
  }
}

}  // namespace tarvex::reference
