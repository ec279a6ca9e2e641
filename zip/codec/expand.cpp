// SPDX-License-Identifier: MIT
// Expand: the decoder of the reduced methods 2 to 5 (factor 1 to 4).
//
// Reduce is a two-stage scheme. Bytes are coded against a follower set: for
// each preceding byte value the stream lists up to 63 bytes that tend to
// follow it; a following byte found in its set costs one flag bit plus an
// index of 1 to 6 bits, any other byte a flag bit plus 8 bits. The byte
// sequence that comes out is itself a simple LZ77 code: byte 144 (DLE)
// starts a copy, DLE then 0 stands for a literal 144. The factor decides how
// the bytes after the DLE split into copy length and distance (at most 4096).
//
// Work-area layout: a 16384-byte window, then the follower table of 256 sets
// of 64 bytes. A copy that reaches before the start of the data reads zero
// bytes (old PKZIP versions produce such copies).
#include <algorithm>

#include "zip/codec/legacy.h"
#include "zip/codec/legacy_bits.h"

namespace tarvex {
namespace {

constexpr uint32_t kExpandWindowSize = 16384;
constexpr int kSetSize = 64;
constexpr uint8_t kDle = 144;
constexpr int kMinCopy = 3;
static_assert(kExpandWindowSize + 256 * kSetSize <= static_cast<uint32_t>(kWorkAreaSize),
              "expand window and follower table must fit in the work area");

struct FactorTable {
  uint8_t lengthMask;
  uint8_t distanceShift;
  uint8_t distanceMask;
};
// Indexed by factor - 1.
constexpr FactorTable kFactors[4] = {{127, 7, 1}, {63, 6, 3}, {31, 5, 7}, {15, 4, 15}};

// Bits needed to index a follower set of n members (1 to 63).
constexpr int IndexBits(int n) {
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}
static_assert(IndexBits(1) == 1 && IndexBits(2) == 1 && IndexBits(3) == 2 && IndexBits(8) == 3 &&
              IndexBits(9) == 4 && IndexBits(33) == 6 && IndexBits(63) == 6);

struct FollowerSets {
  uint8_t* members;  // 256 sets of kSetSize bytes in the work area
  uint8_t length[256];
};

// Sets are stored from preceding byte 255 down to 0, each a 6-bit length and
// that many 8-bit members.
void LoadFollowerSets(TDecodeStream& state, FollowerSets& sets) {
  for (int x = 255; x >= 0; --x) {
    sets.length[x] = static_cast<uint8_t>(TakeBits(state, 6));
    uint8_t* set = sets.members + x * kSetSize;
    for (int i = 0; i < sets.length[x]; ++i) set[i] = static_cast<uint8_t>(TakeBits(state, 8));
  }
}

// The next byte of the intermediate stream; false for an index past the end
// of its set (only corrupt data).
bool NextReducedByte(TDecodeStream& state, const FollowerSets& sets, uint8_t last, uint8_t& out) {
  int n = sets.length[last];
  if (n == 0 || TakeBits(state, 1) == 1) {
    out = static_cast<uint8_t>(TakeBits(state, 8));
    return true;
  }
  uint32_t index = TakeBits(state, IndexBits(n));
  if (index >= static_cast<uint32_t>(n)) return false;
  out = sets.members[last * kSetSize + index];
  return true;
}

class Expander {
 public:
  Expander(TDecodeStream& state, const FactorTable& factor)
      : state_(state),
        factor_(factor),
        window_{state.workArea.get(), kExpandWindowSize, 0, true},
        sets_{state.workArea.get() + kExpandWindowSize, {}} {}

  void Run();

 private:
  void Literal(uint8_t b);
  void Copy(uint8_t distanceLow);

  enum class TState { sNormal, sAfterDle, sLength, sDistance };

  TDecodeStream& state_;
  const FactorTable& factor_;
  LegacyWindow window_;
  FollowerSets sets_;
  TState stage_ = TState::sNormal;
  uint8_t dleByte_ = 0;  // V, the byte after the DLE
  uint32_t length_ = 0;
};

void Expander::Run() {
  LoadFollowerSets(state_, sets_);
  uint8_t last = 0;
  while (state_.bytesToProduce > 0 && !InputOverrun(state_)) {
    uint8_t b;
    if (!NextReducedByte(state_, sets_, last, b)) break;
    switch (stage_) {
      case TState::sNormal:
        if (b == kDle) {
          stage_ = TState::sAfterDle;
        } else {
          Literal(b);
        }
        break;
      case TState::sAfterDle:
        if (b == 0) {
          Literal(kDle);
          stage_ = TState::sNormal;
        } else {
          dleByte_ = b;
          length_ = b & factor_.lengthMask;
          stage_ = length_ == factor_.lengthMask ? TState::sLength : TState::sDistance;
        }
        break;
      case TState::sLength:
        length_ += b;
        stage_ = TState::sDistance;
        break;
      case TState::sDistance:
        Copy(b);
        stage_ = TState::sNormal;
        break;
    }
    last = b;
  }
  state_.FlushWindow(static_cast<int>(window_.position));
  state_.FlushOutput();
}

void Expander::Literal(uint8_t b) {
  PutWindowByte(state_, window_, b);
  --state_.bytesToProduce;
}

// A copy never passes the declared size: the last one is cut short there.
void Expander::Copy(uint8_t distanceLow) {
  uint32_t high = (dleByte_ >> factor_.distanceShift) & factor_.distanceMask;
  uint32_t distance = high * 256 + distanceLow + 1;
  const auto length =
      static_cast<uint32_t>(std::min<uint64_t>(length_ + kMinCopy, state_.bytesToProduce));
  CopyWindowMatch(state_, window_, distance, length);
  state_.bytesToProduce -= length;
}

}  // namespace

void ExpandEntry(TDecodeStream& state, int factor) {
  if (factor < 1 || factor > 4) return;
  Expander(state, kFactors[factor - 1]).Run();
}

}  // namespace tarvex
