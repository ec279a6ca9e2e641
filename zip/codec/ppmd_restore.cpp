// SPDX-License-Identifier: MIT
// Restoring a PPMd variant I model whose memory ran out (see ppmd_model.h).
//
// Restart empties the model. Cut-off keeps what the model learnt: it first
// takes back the symbol just added to the contexts where the update
// stopped and ages the contexts the byte escaped from, then walks the tree
// from the order-0 context and drops every branch that still leads into
// the text (those contexts were never built), every successor beyond the
// maximum order, and binary contexts above order 9 that lead nowhere. The
// text area restarts empty, and free units at the foot of the units area
// join it. This repeats until at most three quarters of the memory is in
// use; a model less than half full simply restarts.
#include "zip/codec/ppmd_model.h"

namespace tarvex {
namespace {

// Binary contexts above this order that lead nowhere are dropped.
constexpr unsigned kCutOffKeepBinaryOrder = 9;

}  // namespace

void TPpmdModel::RestoreModel(uint32_t c1) {
  heap_.text = heap_.alignOffset;
  if (restore_ == kPpmdRestart) {
    RestartModel();
    return;
  }
  UndoAddedSymbols(c1);
  if (heap_.UsedMemory() < (heap_.size >> 1)) {
    RestartModel();
    return;
  }
  while (Suffix(maxContext_) != 0) maxContext_ = Suffix(maxContext_);
  do {
    CutOff(maxContext_, 0);
    heap_.ExpandTextArea();
  } while (heap_.UsedMemory() > 3 * (heap_.size >> 2));
  heap_.glueCount = 0;
  orderFall_ = maxOrder_;
}

// Takes the byte back out of the contexts from maxContext_ up to c1 (it was
// added last), and lowers the frequencies of the contexts from there to
// minContext_ that the byte escaped from.
void TPpmdModel::UndoAddedSymbols(uint32_t c1) {
  uint32_t c = maxContext_;
  for (; c != c1; c = Suffix(c)) {
    SetNumStats(c, NumStats(c) - 1);
    if (NumStats(c) == 0) {
      uint32_t s = Stats(c);
      SetFlags(c, (Flags(c) & 0x10) + HiFlag(Sym(s)));
      CopyState(OneState(c), s);
      heap_.SpecialFreeUnit(s);
      uint32_t one = OneState(c);
      SetFreq(one, (Freq(one) + 11) >> 3);
    } else {
      Refresh(c, (NumStats(c) + 3) >> 1, 0);
    }
  }
  for (; c != minContext_; c = Suffix(c)) {
    if (NumStats(c) == 0) {
      uint32_t one = OneState(c);
      SetFreq(one, Freq(one) - (Freq(one) >> 1));
    } else {
      SetSummFreq(c, SummFreq(c) + 4);
      if (SummFreq(c) > 128 + 4 * NumStats(c)) Refresh(c, (NumStats(c) + 2) >> 1, 1);
    }
  }
}

// Fits a context's states into their smallest block and divides their
// frequencies by 2^scale (scale 0 or 1), rounding up.
void TPpmdModel::Refresh(uint32_t ctx, unsigned oldNU, unsigned scale) {
  unsigned i = NumStats(ctx);
  uint32_t s = heap_.ShrinkUnits(Stats(ctx), oldNU, (i + 2) >> 1);
  SetStats(ctx, s);
  unsigned flags = (Flags(ctx) & (0x10 + 0x04 * scale)) + HiFlag(Sym(s));
  uint32_t escFreq = SummFreq(ctx) - Freq(s);
  SetFreq(s, (Freq(s) + scale) >> scale);
  uint32_t sumFreq = Freq(s);
  do {
    s += 6;
    escFreq -= Freq(s);
    SetFreq(s, (Freq(s) + scale) >> scale);
    sumFreq += Freq(s);
    flags |= HiFlag(Sym(s));
  } while (--i);
  SetSummFreq(ctx, sumFreq + ((escFreq + scale) >> scale));
  SetFlags(ctx, flags);
}

// A binary context during CutOff: kept while it leads somewhere (or is of
// a low order), freed otherwise.
uint32_t TPpmdModel::CutOffBinary(uint32_t ctx, unsigned order) {
  uint32_t s = OneState(ctx);
  if (Succ(s) >= heap_.unitsStart) {
    SetSucc(s, order < maxOrder_ ? CutOff(Succ(s), order + 1) : 0);
    if (Succ(s) != 0 || order <= kCutOffKeepBinaryOrder) return ctx;
  }
  heap_.SpecialFreeUnit(ctx);
  return 0;
}

// Cuts the branch below ctx (of the given order); returns ctx, or 0 when
// the context itself went. The recursion is at most kPpmdMaxOrder deep.
uint32_t TPpmdModel::CutOff(uint32_t ctx, unsigned order) {
  if (NumStats(ctx) == 0) return CutOffBinary(ctx, order);

  unsigned units = (NumStats(ctx) + 2) >> 1;
  SetStats(ctx, heap_.MoveUnitsUp(Stats(ctx), units));
  // States that lead into the text lose their successor and move behind
  // the ones that are kept; i ends as the last kept state (-1: none).
  int i = static_cast<int>(NumStats(ctx));
  for (int k = i; k >= 0; k--) {
    uint32_t s = StateAt(Stats(ctx), static_cast<unsigned>(k));
    if (Succ(s) < heap_.unitsStart) {
      uint32_t s2 = StateAt(Stats(ctx), static_cast<unsigned>(i--));
      SetSucc(s, 0);
      SwapStates(s, s2);
    } else if (order < maxOrder_) {
      SetSucc(s, CutOff(Succ(s), order + 1));
    } else {
      SetSucc(s, 0);
    }
  }

  if (i != static_cast<int>(NumStats(ctx)) && order != 0) {
    SetNumStats(ctx, static_cast<unsigned>(i));
    uint32_t s = Stats(ctx);
    if (i < 0) {
      heap_.InsertNode(s, heap_.U2I(units));
      heap_.SpecialFreeUnit(ctx);
      return 0;
    }
    if (i == 0) {
      SetFlags(ctx, (Flags(ctx) & 0x10) + HiFlag(Sym(s)));
      CopyState(OneState(ctx), s);
      heap_.InsertNode(s, heap_.U2I(units));
      uint32_t one = OneState(ctx);
      SetFreq(one, (Freq(one) + 11) >> 3);
    } else {
      Refresh(ctx, units, SummFreq(ctx) > 16 * static_cast<unsigned>(i));
    }
  }
  return ctx;
}

}  // namespace tarvex
