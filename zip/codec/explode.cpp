// SPDX-License-Identifier: MIT
// Explode: the decoder of method 6 (imploded).
//
// Implode is LZ77 over a 4 KiB or 8 KiB dictionary (flag bit 1) with
// Shannon-Fano codes for the length and the upper distance bits, and
// optionally for literals (flag bit 2; without it literals are 8 raw bits and
// the shortest copy is 2 bytes instead of 3). The trees are sent as run
// lengths of code lengths and decoded with the same multi-level tables as
// inflate; implode writes its codes bit-inverted, so every lookup indexes the
// tables with the complement of the bit buffer.
//
// Stream: [literal tree] length tree, distance tree, then tokens. A token is
// a 1 bit and a literal, or a 0 bit, the low 6 (4 KiB) or 7 (8 KiB) distance
// bits, the distance code, the length code and, for length code 63, 8 more
// bits. Copies use a 32768-byte window in the work area; a copy that reaches
// before the start of the data reads zero bytes.
#include <algorithm>
#include <array>

#include "zip/codec/bit_reader.h"
#include "zip/codec/decode_table.h"
#include "zip/codec/legacy.h"
#include "zip/codec/legacy_bits.h"

namespace tarvex {
namespace {

constexpr uint16_t kFlag8KDictionary = 0x02;
constexpr uint16_t kFlagLiteralTree = 0x04;
constexpr int kLiteralLookupBits = 9;
constexpr int kLengthLookupBits = 7;
constexpr uint32_t kWideDistanceLookupSize = 200000;
constexpr int kTreeCodes = 64;  // length and distance trees
constexpr int kLiteralCodes = 256;
constexpr int kLongLengthCode = 63;
constexpr int kLongLengthBits = 8;
static_assert(static_cast<int>(kWindowSize) <= kWorkAreaSize);

template <uint16_t First, uint16_t Step>
constexpr std::array<uint16_t, kTreeCodes> Bases() {
  std::array<uint16_t, kTreeCodes> bases{};
  for (int i = 0; i < kTreeCodes; ++i) bases[i] = static_cast<uint16_t>(First + i * Step);
  return bases;
}
constexpr auto kLengthBasesTwoTrees = Bases<2, 1>();    // 2..65
constexpr auto kLengthBasesThreeTrees = Bases<3, 1>();  // 3..66
constexpr auto kDistanceBases4K = Bases<1, 64>();       // 1, 65, 129, ...
constexpr auto kDistanceBases8K = Bases<1, 128>();      // 1, 129, 257, ...

constexpr std::array<uint8_t, kTreeCodes> LengthExtras() {
  std::array<uint8_t, kTreeCodes> extras{};
  extras[kLongLengthCode] = kLongLengthBits;
  return extras;
}
constexpr auto kLengthExtras = LengthExtras();
constexpr std::array<uint8_t, kTreeCodes> kDistanceExtras{};

// Reads one tree's code lengths: a byte giving the number of run bytes - 1,
// then runs of (high nibble + 1) codes of (low nibble + 1) bits. False unless
// the runs give exactly n lengths.
bool ReadTreeLengths(TDecodeStream& state, uint8_t* lengths, int n) {
  uint8_t b;
  if (!state.NextInputByte(b)) return false;
  int runs = b + 1;
  int count = 0;
  while (runs-- > 0) {
    if (!state.NextInputByte(b)) return false;
    int codes = (b >> 4) + 1;
    if (count + codes > n) return false;
    std::fill(lengths + count, lengths + count + codes, static_cast<uint8_t>((b & 0x0F) + 1));
    count += codes;
  }
  return count == n;
}

// One tree's lookup tables, freed with the object.
class Tree {
 public:
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { FreeDecodeTable(root_); }

  // Reads and builds the tree; false unless it is complete.
  bool Load(TDecodeStream& state, int n, int s, const uint16_t* bases, const uint8_t* extras,
            int lookupBits) {
    uint8_t lengths[kLiteralCodes];
    if (!ReadTreeLengths(state, lengths, n)) return false;
    bits_ = lookupBits;
    return BuildDecodeTable(lengths, static_cast<unsigned>(n), static_cast<unsigned>(s), bases,
                            extras, &root_, &bits_) == brComplete &&
           root_ != nullptr;
  }

  // The slot of the next code, its bits consumed; null for an invalid code.
  const DecodeEntry* Decode(TDecodeStream& state) const {
    EnsureBits(state, bits_);
    const DecodeEntry* slot = root_ + (~state.bitBuffer & Mask(bits_));
    while (slot->Extra > kExtraLiteral) {
      if (slot->Extra > kExtraLinkBase + 16) return nullptr;  // invalid code
      DropBits(state, slot->Bits);
      int more = slot->Extra - kExtraLinkBase;
      EnsureBits(state, more);
      slot = slot->Next + (~state.bitBuffer & Mask(more));
    }
    DropBits(state, slot->Bits);
    return slot;
  }

 private:
  static uint32_t Mask(int n) { return (1u << n) - 1; }

  DecodeEntry* root_ = nullptr;
  int bits_ = 0;
};

uint32_t RawBits(TDecodeStream& state, int n) {
  EnsureBits(state, n);
  uint32_t value = PeekBits(state, n);
  DropBits(state, n);
  return value;
}

class Exploder {
 public:
  Exploder(TDecodeStream& state, uint16_t flags)
      : state_(state),
        hasLiteralTree_((flags & kFlagLiteralTree) != 0),
        lowDistanceBits_((flags & kFlag8KDictionary) != 0 ? 7 : 6),
        window_{state.workArea.get(), kWindowSize, 0, true} {}

  bool LoadTrees(int distanceLookupBits);
  void Run();

 private:
  bool Literal();
  bool Match();

  TDecodeStream& state_;
  bool hasLiteralTree_;
  int lowDistanceBits_;
  LegacyWindow window_;
  Tree literals_, lengths_, distances_;
};

bool Exploder::LoadTrees(int distanceLookupBits) {
  if (hasLiteralTree_ &&
      !literals_.Load(state_, kLiteralCodes, kLiteralCodes, nullptr, nullptr, kLiteralLookupBits))
    return false;
  const auto& lengthBases = hasLiteralTree_ ? kLengthBasesThreeTrees : kLengthBasesTwoTrees;
  const auto& distanceBases = lowDistanceBits_ == 7 ? kDistanceBases8K : kDistanceBases4K;
  return lengths_.Load(state_, kTreeCodes, 0, lengthBases.data(), kLengthExtras.data(),
                       kLengthLookupBits) &&
         distances_.Load(state_, kTreeCodes, 0, distanceBases.data(), kDistanceExtras.data(),
                         distanceLookupBits);
}

// Decodes tokens until the declared size is reached. An invalid code, or
// data that has run out, ends the entry without writing the window's pending
// bytes.
void Exploder::Run() {
  while (state_.bytesToProduce > 0) {
    bool ok = RawBits(state_, 1) == 1 ? Literal() : Match();
    if (!ok || InputOverrun(state_)) {
      state_.FlushOutput();
      return;
    }
  }
  state_.FlushWindow(static_cast<int>(window_.position));
  state_.FlushOutput();
}

bool Exploder::Literal() {
  uint8_t b;
  if (hasLiteralTree_) {
    const DecodeEntry* slot = literals_.Decode(state_);
    if (slot == nullptr) return false;
    b = static_cast<uint8_t>(slot->Value);
  } else {
    b = static_cast<uint8_t>(RawBits(state_, 8));
  }
  PutWindowByte(state_, window_, b);
  --state_.bytesToProduce;
  return true;
}

bool Exploder::Match() {
  uint32_t low = RawBits(state_, lowDistanceBits_);
  const DecodeEntry* distance = distances_.Decode(state_);
  if (distance == nullptr) return false;
  const DecodeEntry* length = lengths_.Decode(state_);
  if (length == nullptr) return false;
  uint32_t count = length->Value;
  if (length->Extra != 0) count += RawBits(state_, length->Extra);
  // The last copy is cut short at the declared size.
  count = static_cast<uint32_t>(std::min<uint64_t>(count, state_.bytesToProduce));
  CopyWindowMatch(state_, window_, low + distance->Value, count);
  state_.bytesToProduce -= count;
  return true;
}

}  // namespace

int ExplodeDistanceLookupBits(uint64_t compressedSize) {
  return compressedSize > kWideDistanceLookupSize ? 8 : 7;
}

void ExplodeEntry(TDecodeStream& state, uint16_t flags, uint64_t compressedSize) {
  ExplodeEntryWithLookup(state, flags, ExplodeDistanceLookupBits(compressedSize));
}

void ExplodeEntryWithLookup(TDecodeStream& state, uint16_t flags, int distanceLookupBits) {
  Exploder exploder(state, flags);
  // A tree that does not build ends the entry before anything is written.
  if (exploder.LoadTrees(distanceLookupBits)) exploder.Run();
}

}  // namespace tarvex
