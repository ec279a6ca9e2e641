// SPDX-License-Identifier: MIT
// Inflate: decodes deflate data (RFC 1951) into the 32 KiB sliding window of
// the extraction run and hands full windows to the output stage.
//
// A stream is a sequence of blocks: stored (raw bytes), fixed (the code of
// RFC 1951 section 3.2.6) or dynamic (codes sent in the block header). The
// Huffman-coded blocks are decoded through the tables of BuildInflateTable:
// one lookup of up to 11 bits (literal/length) or 8 bits (distance) resolves
// almost every code; longer codes take one more lookup in a sub-table.
//
// Two paths decode a Huffman block. The fast one keeps the bit accumulator,
// the input pointer and the window position in locals and refills the
// accumulator with one 8-byte load, which is enough for a whole
// length/distance pair or two literals; it runs while 16 bytes of the entry
// remain in the input buffer. The careful one takes one symbol at a time through the
// byte-at-a-time reader and fetches exactly the bits the reader has always
// fetched for each code (the tables record them), so the next piece of input
// is read, and the repeated last byte stands in, at the same symbol as ever.
// The last bytes of the entry's data, once they are all in the input buffer,
// go through the fast loop too, over a copy followed by the repeated last
// byte (DecodeTail): a small entry is mostly end, and the careful path is then
// left with the boundaries of input pieces and with damaged streams that run
// on far past their data.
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
#include "zip/codec/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zip/codec/inflate_table.h"
#include "zip/format/zip_errors.h"

namespace tarvex {
namespace {

constexpr unsigned kWindowMask = kWindowSize - 1;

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
// Bits the reader fetched before a lookup: 9 and 6 for the codes of a
// dynamic block, 9 and 5 for the fixed code (its longest codes).
constexpr unsigned kLiteralFetchBits = 9;
constexpr unsigned kDistanceFetchBits = 6;
constexpr unsigned kFixedDistanceFetchBits = 5;

static_assert(kLengthBase[28] + (1u << kLengthExtra[28]) - 1 == 258, "longest match is 258");
static_assert(kDistBase[29] + (1u << kDistExtra[29]) - 1 == kWindowSize,
              "the longest distance reaches exactly one window back");
static_assert(kWindowSize == 32768 && (kWindowSize & kWindowMask) == 0, "window is a power of 2");
static_assert(std::endian::native == std::endian::little,
              "the 8-byte refill reads words little-endian");

// Results of the decoding paths besides the block results.
constexpr int kGoOn = -1;       // the careful path decoded one symbol
constexpr int kCarefully = -2;  // the fast path needs the careful one for the next symbol

struct TFixedTables {
  uint32_t literalSlots[1u << 9];
  uint32_t distanceSlots[1u << 5];
  THuffmanTable literals;
  THuffmanTable distances;

  TFixedTables() {
    uint8_t lengths[288];
    for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    // Symbols 286 and 287 have codes but no length (99 extra bits): invalid.
    BuildInflateTable(
        {lengths, 288, 257, kLengthBase, kLengthExtra, kLiteralRootBits, kLiteralFetchBits},
        literalSlots, 1u << 9, literals);
    // The fixed distance code leaves 2 of its 32 patterns unused: invalid.
    uint8_t distanceLengths[30];
    for (uint8_t& l : distanceLengths) l = 5;
    BuildInflateTable(
        {distanceLengths, 30, 0, kDistBase, kDistExtra, kDistanceRootBits, kFixedDistanceFetchBits},
        distanceSlots, 1u << 5, distances);
  }
};

const TFixedTables& FixedTables() {
  static const TFixedTables tables;
  return tables;
}

// Stands in for the distance table of a block without distance codes: every
// lookup is invalid.
constexpr uint32_t kNoDistances[1] = {MakeSlot(kSlotInvalid, 0, 0, 0, 0)};

// Takes as many whole bytes as fit into the 64-bit accumulator, straight from
// the input buffer. Only used when at least 8 bytes of the entry are already
// in the buffer, so it never reads from the archive and has no effect other
// than taking bytes earlier than the byte-at-a-time reader would. The 8-byte
// load also places the bits of up to 7 following bytes above the count; they
// are the very bytes that the next refill ORs in at the same place.
inline void FastRefill(TDecodeStream& s, uint64_t& buf, unsigned& count, uint8_t& lastByte) {
  uint64_t word;
  std::memcpy(&word, s.inputPtr, 8);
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

#if defined(__GNUC__)
#define TARVEX_INLINE __attribute__((always_inline))
#else
#define TARVEX_INLINE
#endif

template <size_t N>
inline void CopyPiece(uint8_t* dst, const uint8_t* src) {
  uint8_t piece[N];
  std::memcpy(piece, src, N);
  std::memcpy(dst, piece, N);
}

// Fewer than 8 bytes, every byte read before any is written, so that source
// and destination may overlap either way.
TARVEX_INLINE inline void CopyShort(uint8_t* dst, const uint8_t* src, unsigned n) {
  if (n >= 4) {
    uint8_t head[4], tail[4];
    std::memcpy(head, src, 4);
    std::memcpy(tail, src + n - 4, 4);
    std::memcpy(dst, head, 4);
    std::memcpy(dst + n - 4, tail, 4);
  } else {
    for (unsigned i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// 8 or more bytes between source and destination lying `apart` bytes apart
// (8 or more, either way round), in pieces of 16 bytes where they are that
// far apart and of 8: each piece reads only bytes that no piece before it
// has written or that it wrote with their final value, and the last piece
// ends exactly at dst + n (it may write some bytes again). Nothing is
// written past dst + n.
TARVEX_INLINE inline void CopyPieces(uint8_t* dst, const uint8_t* src, unsigned n, size_t apart) {
  uint8_t* const end = dst + n;
  const uint8_t* const srcEnd = src + n;
  if (apart >= 16) {
    while (end - dst > 16) {
      CopyPiece<16>(dst, src);
      dst += 16;
      src += 16;
    }
  }
  while (end - dst > 8) {
    CopyPiece<8>(dst, src);
    dst += 8;
    src += 8;
  }
  CopyPiece<8>(end - 8, srcEnd - 8);
}

// n bytes (16 or more) from src to dst, which do not overlap: 16-byte
// pieces, the last one ending exactly at dst + n.
TARVEX_INLINE inline void CopyApart(uint8_t* dst, const uint8_t* src, unsigned n) {
  for (unsigned i = 0; i + 16 < n; i += 16) CopyPiece<16>(dst + i, src + i);
  CopyPiece<16>(dst + n - 16, src + n - 16);
}

// A match longer than its distance (16 or more) repeats the `distance`
// bytes before dst. Each period is copied from those bytes, which were all
// written before the match began, so no load reads what a store of the same
// copy has just written (a load that straddles such pending stores waits for
// them, which made long matches at distances of 16-40 bytes, lines of text
// repeated, cost several times their length).
TARVEX_INLINE inline void CopyPeriods(uint8_t* dst, unsigned distance, unsigned n) {
  const uint8_t* const src = dst - distance;
  unsigned done = 0;
  for (; n - done > distance; done += distance) CopyApart(dst + done, src, distance);
  const unsigned rest = n - done;
  if (rest >= 16)
    CopyApart(dst + done, src, rest);
  else if (rest >= 8)
    CopyPieces(dst + done, src, rest, distance);
  else
    CopyShort(dst + done, src, rest);
}

// Copies a match whose source lies `distance` bytes behind dst in the same
// stretch of the window, with the result of a byte-by-byte copy. It writes
// nothing past dst + n: the bytes there are still history that a later match
// may reach. Pieces of 16 or 8 bytes where
// the distance allows (every piece then reads only final bytes), the last one
// ending exactly at dst + n; shorter distances repeat their period.
TARVEX_INLINE inline void CopyNear(uint8_t* dst, unsigned distance, unsigned n) {
  const uint8_t* src = dst - distance;
  if (distance >= 16 && n > distance) {
    CopyPeriods(dst, distance, n);
    return;
  }
  if (distance >= 8) {
    if (n < 8)
      CopyShort(dst, src, n);
    else
      CopyPieces(dst, src, n, distance);
    return;
  }
  if (distance == 1) {
    std::memset(dst, *src, n);
    return;
  }
  // The first 8 bytes one by one; after them, a piece that starts a whole
  // number of periods (8 or more bytes) back reads final bytes of the same
  // phase.
  const unsigned head = n < 8 ? n : 8;
  unsigned i = 0;
  for (; i < head; ++i) dst[i] = src[i];
  const unsigned back = (8 + distance - 1) / distance * distance;
  for (; i + 8 <= n; i += 8) CopyPiece<8>(dst + i, dst + i - back);
  for (; i < n; ++i) dst[i] = src[i];
}

// Copies n bytes from src, which lies ahead of dst in the window (a source
// that wrapped round the window's end), as a forward byte copy would: every
// byte is read before the copy overwrites it. Nothing is written past
// dst + n: the bytes there are still history that a later match may reach.
inline void CopyAhead(uint8_t* dst, const uint8_t* src, unsigned n) {
  if (n < 8) {
    CopyShort(dst, src, n);
    return;
  }
  const size_t gap = static_cast<size_t>(src - dst);
  if (gap < 8) {
    std::memmove(dst, src, n);
    return;
  }
  CopyPieces(dst, src, n, gap);
}

// Copies n bytes forward within the window, byte after byte in effect.
inline void CopyForward(uint8_t* dst, const uint8_t* src, unsigned n) {
  if (src < dst) {
    CopyNear(dst, static_cast<unsigned>(dst - src), n);
  } else if (src > dst) {
    CopyAhead(dst, src, n);
  }
  // src == dst: a distance of exactly 32768 leaves the bytes as they are.
}

// Copies a match whose source and destination both lie inside the window
// (neither crosses its end). Short matches 16 or more bytes away on either
// side take one or two 16-byte pieces whatever their length: the bytes the
// pieces write past the match are saved first and put back, so they stay
// the history they were.
TARVEX_INLINE inline void CopyInWindow(uint8_t* window, unsigned wp, unsigned src,
                                       unsigned distance, unsigned n) {
  uint8_t* const dst = window + wp;
  const uint8_t* const from = window + src;
  const unsigned gap = src < wp ? distance : src - wp;
  if (gap >= 16 && n <= 32 && (src > wp ? src : wp) <= kWindowSize - 48) {
    uint8_t saved[16];
    std::memcpy(saved, dst + n, 16);
    CopyPiece<16>(dst, from);
    if (n > 16) CopyPiece<16>(dst + 16, from + 16);
    std::memcpy(dst + n, saved, 16);
  } else if (src < wp) {
    CopyNear(dst, distance, n);
  } else if (src > wp) {
    CopyAhead(dst, from, n);
  }
  // src == wp: a distance of exactly 32768 leaves the bytes as they are.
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
// The loop over the end of the data starts a pass up to this many repeated
// bytes past it (see DecodeTail).
constexpr unsigned kTailPassStart = 8;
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
  const TFixedTables& fixed = FixedTables();
  return DecodeHuffmanData(fixed.literals, fixed.distances);
}

const THuffmanTable& FixedLiteralTable() {
  return FixedTables().literals;
}

const THuffmanTable& FixedDistanceTable() {
  return FixedTables().distances;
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

  THuffmanTable codeLengthTable;
  int r = BuildInflateTable(
      {codeLengths, 19, 19, nullptr, nullptr, kCodeLengthRootBits, kCodeLengthRootBits},
      codeLengthSlots_, kCodeLengthTableSlots, codeLengthTable);
  if (r != trComplete) return r;
  r = ReadCodeLengths(codeLengthTable, nl + nd, lengths);
  if (r != blOk) return r;

  THuffmanTable literals;
  r = BuildInflateTable(
      {lengths, nl, 257, kLengthBase, kLengthExtra, kLiteralRootBits, kLiteralFetchBits},
      literalSlots_, kLiteralTableSlots, literals);
  if (r != trComplete) return r;
  // Unlike the fixed block, an incomplete distance code is a data error
  // here; a single code of length 1 builds as complete.
  THuffmanTable distances;
  r = BuildInflateTable(
      {lengths + nl, nd, 0, kDistBase, kDistExtra, kDistanceRootBits, kDistanceFetchBits},
      distanceSlots_, kDistanceTableSlots, distances);
  if (r != trComplete) return r;
  return DecodeHuffmanData(literals, distances);
}

// Reads `total` code lengths (literal/length and distance codes in one run,
// as repeats may cross from one to the other) through the code-length code.
int TInflater::ReadCodeLengths(const THuffmanTable& table, unsigned total, uint8_t* lengths) {
  // An all-zero code-length code builds an empty table: nothing can decode.
  if (!table.slots) return blDataError;
  // The root is as wide as the longest code, so one lookup decodes a code.
  const uint32_t mask = (1u << table.rootBits) - 1;
  unsigned previous = 0;
  unsigned i = 0;
  while (i < total) {
    EnsureBits(table.firstFetch);
    const uint32_t slot = table.slots[static_cast<uint32_t>(bitBuf_) & mask];
    // A filler slot of a one-code table is the only other kind.
    if (!HasKind(slot, kSlotLiteral)) return blDataError;
    DropBits(SlotBits(slot));
    unsigned symbol = SlotValue(slot);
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

int TInflater::DecodeHuffmanData(const THuffmanTable& lt, const THuffmanTable& dt) {
  if (!lt.slots) return blDataError;  // an all-zero literal/length code
  for (;;) {
    int r = DecodeFast(lt, dt);
    if (r == kCarefully && TailFitsCopy()) r = DecodeTail(lt, dt);
    if (r == kCarefully) r = DecodeCarefully(lt, dt);
    if (r != kGoOn) return r;
  }
}

// The hot loop over the input buffer; see the top of the file. Returns
// kCarefully when fewer than 16 bytes of the entry are left in the input
// buffer: one pass of the loop takes at most two refills of up to 8 bytes.
int TInflater::DecodeFast(const THuffmanTable& lt, const THuffmanTable& dt) {
  const int64_t available =
      state_.inputCount < state_.compressedLeft ? state_.inputCount : state_.compressedLeft;
  if (available < 16) return kCarefully;
  return RunFast<false>(lt, dt, state_.inputPtr, state_.inputPtr + (available - 16));
}

// Whether the rest of the entry's data (at most kTailData bytes) is in the
// input buffer and no repeated last byte has been fed in yet: then the end
// of the data can be decoded from a copy (DecodeTail).
bool TInflater::TailFitsCopy() const {
  return phantomBytes_ == 0 && state_.compressedLeft >= 0 &&
         state_.compressedLeft <= state_.inputCount && state_.compressedLeft <= kTailData;
}

// The end of the entry's data through the fast loop. The loop reads a copy:
// the data's last bytes followed by copies of the last one, which is what the
// careful reader feeds once the data is exhausted. It stops while the codes
// it decodes are still within reach of the careful reader's limit of
// kMaxPhantomBytes repeated bytes: a pass starts at most 8 repeated bytes
// (64 bits) past the data's end and decodes at most 63 bits of codes, and the
// careful reader would have fetched at most up to the end of those plus
// the lookahead of the last code (inside the 63). So every code decodes
// exactly as the careful path would decode it, with the same result; past
// that point (only a damaged stream gets there) the careful path goes on
// from the state SettleTail leaves.
int TInflater::DecodeTail(const THuffmanTable& lt, const THuffmanTable& dt) {
  static_assert(kTailPassStart * 8 + 63 <= kMaxPhantomBytes * 8,
                "a pass of the loop stays within the repeated bytes the careful reader allows");
  static_assert(kTailData + kTailPassStart + 7 + 8 <= kTailSize,
                "the loop's loads stay inside the copy");
  const auto real = static_cast<unsigned>(state_.compressedLeft);
  tail_.real = real;
  tail_.inputPtr = state_.inputPtr;
  tail_.inputCount = state_.inputCount;
  tail_.compressedLeft = state_.compressedLeft;
  tail_.lastByte = lastByte_;
  if (real > 0) std::memcpy(tail_.bytes, state_.inputPtr, real);
  const uint8_t last = real > 0 ? tail_.bytes[real - 1] : lastByte_;
  std::memset(tail_.bytes + real, last, kTailSize - real);
  return RunFast<true>(lt, dt, tail_.bytes, tail_.bytes + real + kTailPassStart);
}

// Puts the reader where the careful one would be after the codes the loop
// over the tail's copy decoded (consumed bits in all): the bytes of the copy
// that those bits reach count as taken from the input buffer, the ones past
// the data as repeated last bytes, and only the rest of the last byte
// stays in the accumulator. What the careful reader would have fetched
// ahead makes no difference: it fetches again when it needs to.
void TInflater::SettleTail(const uint8_t* in, uint64_t buf, unsigned count) {
  const int64_t consumed = static_cast<int64_t>(in - tail_.bytes) * 8 - count;
  unsigned fetched = 0;
  unsigned keep = static_cast<unsigned>(-consumed);  // bits from before the tail
  if (consumed > 0) {
    fetched = static_cast<unsigned>((consumed + 7) / 8);
    keep = static_cast<unsigned>(fetched * 8 - consumed);
  }
  const unsigned taken = fetched < tail_.real ? fetched : tail_.real;
  state_.inputPtr = tail_.inputPtr + taken;
  state_.inputCount = tail_.inputCount - static_cast<int>(taken);
  state_.compressedLeft = tail_.compressedLeft - fetched;
  phantomBytes_ = fetched - taken;
  lastByte_ = taken > 0 ? tail_.bytes[taken - 1] : tail_.lastByte;
  bitBuf_ = buf & ((uint64_t{1} << keep) - 1);
  bitCount_ = keep;
}

// The loop of the fast path: in is the next byte to load, lastLoad the last
// place a pass may start its loads at. kTail: the bytes are the copy of
// DecodeTail rather than the input buffer.
template <bool kTail>
int TInflater::RunFast(const THuffmanTable& lt, const THuffmanTable& dt, const uint8_t* in,
                       const uint8_t* const lastLoad) {
  uint64_t buf = bitBuf_;
  unsigned count = bitCount_;
  unsigned wp = wp_;
  uint8_t* const window = window_;
  const uint32_t* const ls = lt.slots;
  const uint64_t lmask = (uint64_t{1} << lt.rootBits) - 1;
  const uint32_t* const ds = dt.slots ? dt.slots : kNoDistances;
  const uint64_t dmask = dt.slots ? (uint64_t{1} << dt.rootBits) - 1 : 0;

  // Hands the locals back before anything that may throw or read them.
  // The lambdas are inlined early, so that the locals stay in registers.
  auto handBack = [&]() TARVEX_INLINE {
    if constexpr (kTail) {
      SettleTail(in, buf, count);
    } else {
      const unsigned n = static_cast<unsigned>(in - state_.inputPtr);
      if (n > 0) {
        state_.inputPtr = in;
        state_.inputCount -= static_cast<int>(n);
        state_.compressedLeft -= n;
        lastByte_ = in[-1];
      }
      bitBuf_ = buf;
      bitCount_ = count;
    }
    wp_ = wp;
  };
  auto drop = [&](unsigned n) TARVEX_INLINE {
    buf >>= n;
    count -= n;
  };
  // The final slot of the next code; consumes the code's bits.
  auto decode = [&](const uint32_t* slots, uint64_t mask) TARVEX_INLINE {
    uint32_t slot = slots[buf & mask];
    if (HasKind(slot, kSlotLink)) {
      drop(SlotBits(slot));
      slot = slots[SlotValue(slot) + (buf & ((uint64_t{1} << SlotExtra(slot)) - 1))];
    }
    drop(SlotBits(slot));
    return slot;
  };
  // Whole bytes up to 56..63 bits: one load, no branch. The bits of the
  // bytes not taken yet land above the count, where the next load puts them
  // again.
  auto refill = [&]() TARVEX_INLINE {
    uint64_t word;
    std::memcpy(&word, in, 8);
    buf |= word << count;
    in += (63 - count) >> 3;
    count |= 56;
  };
  // Puts a literal into the window; true when that filled the window (which
  // then went to the output stage).
  auto putLiteral = [&](uint32_t slot) TARVEX_INLINE {
    window[wp++] = static_cast<uint8_t>(SlotValue(slot));
    if (wp != kWindowSize) return false;
    handBack();
    state_.FlushWindow(kWindowSize);
    wp = wp_ = 0;
    return true;
  };
  auto extraBits = [&](uint32_t slot) TARVEX_INLINE {
    const unsigned n = SlotExtra(slot);
    const unsigned v = static_cast<unsigned>(buf & ((uint64_t{1} << n) - 1));
    drop(n);
    return v;
  };

  int result = kCarefully;
  while (in <= lastLoad) {
    refill();
    uint32_t slot = decode(ls, lmask);
    if (HasKind(slot, kSlotLiteral)) {
      // 41 bits or more are left: room for another code before a refill.
      if (putLiteral(slot)) continue;
      slot = decode(ls, lmask);
      if (HasKind(slot, kSlotLiteral)) {
        putLiteral(slot);
        continue;
      }
      refill();
    }
    if (!HasKind(slot, kSlotLengthOrDistance)) {
      result = HasKind(slot, kSlotEndOfBlock) ? blOk : blDataError;
      break;
    }
    const unsigned length = SlotValue(slot) + extraBits(slot);
    slot = decode(ds, dmask);
    if (!HasKind(slot, kSlotLengthOrDistance)) {
      result = blDataError;
      break;
    }
    const unsigned distance = SlotValue(slot) + extraBits(slot);
    // Matches that cross the window's end on either side go piece by piece.
    const unsigned src = (wp - distance) & kWindowMask;
    if (length < kWindowSize - wp && length <= kWindowSize - src) {
      CopyInWindow(window, wp, src, distance, length);
      wp += length;
      continue;
    }
    handBack();
    CopyMatch(length, distance);
    wp = wp_;
  }
  handBack();
  return result;
}

// One symbol with the byte-at-a-time reader; see the top of the file.
int TInflater::DecodeCarefully(const THuffmanTable& lt, const THuffmanTable& dt) {
  uint32_t slot = FetchCode(lt);
  if (HasKind(slot, kSlotLiteral)) {
    PutWindowByte(static_cast<uint8_t>(SlotValue(slot)));
    return kGoOn;
  }
  if (!HasKind(slot, kSlotLengthOrDistance))
    return HasKind(slot, kSlotEndOfBlock) ? blOk : blDataError;
  const unsigned length = SlotValue(slot) + ReadBits(SlotExtra(slot));
  if (!dt.slots) return blDataError;  // a match in a block without distance codes
  slot = FetchCode(dt);
  if (!HasKind(slot, kSlotLengthOrDistance)) return blDataError;
  const unsigned distance = SlotValue(slot) + ReadBits(SlotExtra(slot));
  CopyMatch(length, distance);
  return kGoOn;
}

// Decodes the next code of t: fetches the bits of the first lookup, then
// byte after byte until the bits at hand decide the code, then up to the
// code's lookahead; consumes the code and returns its final slot. The bits
// above the count are zero or the next input bytes, so a slot whose code
// fits in the count is the right one.
uint32_t TInflater::FetchCode(const THuffmanTable& t) {
  EnsureBits(t.firstFetch);
  const uint64_t mask = (uint64_t{1} << t.rootBits) - 1;
  for (;;) {
    uint32_t slot = t.slots[bitBuf_ & mask];
    unsigned length = SlotBits(slot);
    if (HasKind(slot, kSlotLink) && length <= bitCount_) {
      slot =
          t.slots[SlotValue(slot) + ((bitBuf_ >> length) & ((uint64_t{1} << SlotExtra(slot)) - 1))];
      length += SlotBits(slot);
    }
    if (!HasKind(slot, kSlotLink) && length <= bitCount_) {
      EnsureBits(SlotLookahead(slot));
      DropBits(length);
      return slot;
    }
    Refill(bitCount_ + 1);
  }
}

// Copies a match in pieces that end at the window's end on either side.
void TInflater::CopyMatch(unsigned length, unsigned distance) {
  unsigned wp = wp_;
  unsigned src = (wp - distance) & kWindowMask;
  do {
    unsigned piece = kWindowSize - (src > wp ? src : wp);
    if (piece > length) piece = length;
    CopyForward(window_ + wp, window_ + src, piece);
    wp += piece;
    src = (src + piece) & kWindowMask;
    length -= piece;
    if (wp == kWindowSize) {
      wp_ = wp;
      state_.FlushWindow(kWindowSize);
      wp = 0;
    }
  } while (length > 0);
  wp_ = wp;
}

void TInflater::Finish() {
  state_.FlushLastWindow(static_cast<int>(wp_));
}

int64_t TInflater::UnusedBytes() const {
  const int64_t fetchedAhead =
      static_cast<int64_t>(bitCount_ / 8) - static_cast<int64_t>(phantomBytes_);
  return std::max<int64_t>(state_.compressedLeft, 0) + std::max<int64_t>(fetchedAhead, 0);
}

void InflateEntry(TDecodeStream& state) {
  TInflater inflater(state);
  try {
    bool last = false;
    do {
      if (inflater.DecodeBlock(last) != blOk) return;
    } while (!last);
    // The entry's compressed size is the stream's: bytes after its last
    // block are damage even when the output is whole and its CRC right.
    if (inflater.UnusedBytes() > 0) state.dataProblem = "data after the end of the stream";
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

}  // namespace tarvex
