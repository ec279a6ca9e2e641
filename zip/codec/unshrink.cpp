// SPDX-License-Identifier: MIT
// Unshrink: the LZW decoder of method 1.
//
// Codes start at 9 bits and grow to 13 when the stream says so (code 256,
// then 1); the dictionary holds 8192 codes, 0 to 255 being the bytes
// themselves and 256 the control escape. Unlike classic LZW the table is
// never reset: code 256, then 2, frees every leaf (a code no other code names
// as its parent), and new strings reuse the freed codes from 257 upward. A
// code is a parent link plus one byte, so a string is read backwards onto a
// stack and emitted from its top.
//
// Work-area layout, 32770 of its 32780 bytes:
//   parent table  int16[8193]  parent code, -1 = free; entry 8192 stays -1 as
//                              the stop of the free-code search
//   value table   uint8[8192]  last byte of each code's string
//   decode stack  uint8[8192]  one string, last byte first
//
// Corrupt data can ask for codes wider than 13 bits, start with a code that
// is not a byte, or (after a partial clear) make a chain circular; the code
// width check and the stack limit end decoding in those cases.
#include <algorithm>
#include <cstring>
#include <new>

#include "zip/codec/legacy.h"
#include "zip/codec/legacy_bits.h"

namespace tarvex {
namespace {

constexpr int kInitialCodeSize = 9;
constexpr int kMaxCodeSize = 13;
constexpr int kCodeLimit = 1 << kMaxCodeSize;  // 8192
constexpr int kControlCode = 256;
constexpr int kFirstFreeCode = 257;
constexpr int kStackSize = 8192;
// Strings that fit below this mark of the output buffer go in as one block.
constexpr int kBlockCopyMark = 2048;
constexpr int16_t kFree = -1;
constexpr int kMarkBit = 0x8000;
constexpr int kCodeMask = 0x7FFF;

constexpr size_t kParentBytes = (kCodeLimit + 1) * sizeof(int16_t);
constexpr size_t kValueOffset = kParentBytes;
constexpr size_t kStackOffset = kValueOffset + kCodeLimit;
static_assert(kStackOffset + kStackSize <= static_cast<size_t>(kWorkAreaSize),
              "unshrink tables must fit in the work area");
static_assert(kMaxCodeSize <= 16, "TakeBits delivers at most 16 bits");

class Unshrinker {
 public:
  explicit Unshrinker(TDecodeStream& state)
      : state_(state),
        parent_(new (state.workArea.get()) int16_t[kCodeLimit + 1]),
        value_(state.workArea.get() + kValueOffset),
        stack_(state.workArea.get() + kStackOffset) {}

  void Run();

 private:
  bool TakeCode(int& code);
  bool Control(int control);
  void PartialClear();
  bool StackString(int code);
  void EmitStack();
  void AddCode();
  void AdvanceFreeCode(int from);

  TDecodeStream& state_;
  int16_t* parent_;
  uint8_t* value_;
  uint8_t* stack_;
  int stackTop_ = 0;
  int codeSize_ = kInitialCodeSize;
  int freeCode_ = kFirstFreeCode;
  int previous_ = 0;
  uint8_t firstChar_ = 0;
};

void Unshrinker::Run() {
  for (int c = 0; c < 256; ++c) {
    parent_[c] = 0;
    value_[c] = static_cast<uint8_t>(c);
  }
  std::fill(parent_ + 256, parent_ + kCodeLimit + 1, kFree);
  std::memset(value_ + 256, 0, kCodeLimit - 256);

  int code = TakeBits(state_, codeSize_);
  // A stream must open with a plain byte; anything else is not shrunk data.
  if (!state_.legacyEndOfInput && code < 256 && state_.bytesToProduce > 0) {
    state_.PutByte(static_cast<uint8_t>(code));
    --state_.bytesToProduce;
    previous_ = code;
    firstChar_ = static_cast<uint8_t>(code);
    while (state_.bytesToProduce > 0 && TakeCode(code) && StackString(code)) {
      EmitStack();
      AddCode();
      previous_ = code;
    }
  }
  state_.FlushOutput();
}

// The next code that is not a control sequence; false when decoding ends.
bool Unshrinker::TakeCode(int& code) {
  code = TakeBits(state_, codeSize_);
  while (!state_.legacyEndOfInput && code == kControlCode) {
    int control = TakeBits(state_, codeSize_);
    if (state_.legacyEndOfInput || !Control(control)) return false;
    code = TakeBits(state_, codeSize_);
  }
  return !state_.legacyEndOfInput;
}

bool Unshrinker::Control(int control) {
  if (control == 1) {
    if (codeSize_ == kMaxCodeSize) return false;  // codes would pass the table
    ++codeSize_;
  } else if (control == 2) {
    PartialClear();
  }
  return true;
}

// Frees every code that no other code uses as its parent. Bit 15 of a parent
// entry marks a code during the sweep; a marked entry is negative but never
// -1, because codes stay below 8192.
void Unshrinker::PartialClear() {
  for (int c = kFirstFreeCode; c < freeCode_; ++c)
    if (parent_[c] != kFree) parent_[c] = static_cast<int16_t>(parent_[c] | kMarkBit);
  for (int c = kFirstFreeCode; c < freeCode_; ++c) {
    if (parent_[c] == kFree) continue;
    int p = parent_[c] & kCodeMask;
    if (p > kControlCode && parent_[p] < kFree)
      parent_[p] = static_cast<int16_t>(parent_[p] & kCodeMask);
  }
  for (int c = kFirstFreeCode; c < freeCode_; ++c)
    if (parent_[c] < kFree) parent_[c] = kFree;
  AdvanceFreeCode(kFirstFreeCode);
}

// Pushes the string of code onto the stack, its first byte on top. A code
// not yet defined is the previous string plus its own first byte. False when
// the chain outgrows the stack (only corrupt data, e.g. a loop).
bool Unshrinker::StackString(int code) {
  stackTop_ = 0;
  if (parent_[code] == kFree) {
    stack_[stackTop_++] = firstChar_;
    code = previous_;
  }
  while (code >= kFirstFreeCode) {
    if (stackTop_ == kStackSize) return false;
    if (parent_[code] == kFree) {
      stack_[stackTop_++] = firstChar_;
      code = previous_;
    } else {
      stack_[stackTop_++] = value_[code];
      code = parent_[code];
    }
  }
  if (stackTop_ == kStackSize) return false;
  firstChar_ = value_[code];
  stack_[stackTop_++] = firstChar_;
  return true;
}

// Writes the stacked string, cut short at the declared size.
void Unshrinker::EmitStack() {
  int count = static_cast<int>(std::min<uint64_t>(stackTop_, state_.bytesToProduce));
  state_.bytesToProduce -= static_cast<uint64_t>(count);
  if (state_.outputCount + count < kBlockCopyMark) {
    uint8_t* out = state_.outputBuffer.get() + state_.outputCount;
    for (int i = 0; i < count; ++i) out[i] = stack_[stackTop_ - 1 - i];
    state_.outputCount += count;
  } else {
    for (int i = 0; i < count; ++i) state_.PutByte(stack_[stackTop_ - 1 - i]);
  }
  stackTop_ = 0;
}

void Unshrinker::AddCode() {
  if (freeCode_ >= kCodeLimit) return;
  parent_[freeCode_] = static_cast<int16_t>(previous_);
  value_[freeCode_] = firstChar_;
  AdvanceFreeCode(freeCode_ + 1);
}

void Unshrinker::AdvanceFreeCode(int from) {
  freeCode_ = from;
  while (freeCode_ < kCodeLimit && parent_[freeCode_] != kFree) ++freeCode_;
}

}  // namespace

void UnshrinkEntry(TDecodeStream& state) {
  Unshrinker(state).Run();
}

}  // namespace tarvex
