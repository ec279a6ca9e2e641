// SPDX-License-Identifier: MIT
// Building and updating the PPMd variant I model (see ppmd_model.h).
#include "zip/codec/ppmd_model.h"

namespace tarvex {
namespace {

// A state's frequency may pass kMaxFreq by one increment; then the
// context's frequencies halve. 256 symbols of at most 124 keep SummFreq
// below 2^15 = kPpmdRangeBot, the smallest range the coder divides.
constexpr unsigned kMaxFreq = 124;
static_assert(256 * (kMaxFreq + 4) < (1u << 16), "frequencies fit SummFreq");

// Binary probabilities: 14 bits, adapted with a period of 2^7.
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScale = 1u << (kIntBits + kPeriodBits);
static_assert(kBinScale == 1u << kPpmdBinBits, "binary contexts code 14-bit probabilities");

// The first escape estimates of binary contexts, by the column's low bits.
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

TPpmdModel::TPpmdModel() {
  // Suffix sizes to BinSumm columns: 0, 2, 4 (3..11 symbols), 6 (more).
  ns2BSIndx_[0] = 0;
  ns2BSIndx_[1] = 2;
  for (unsigned i = 2; i < 11; i++) ns2BSIndx_[i] = 4;
  for (unsigned i = 11; i < 256; i++) ns2BSIndx_[i] = 6;
  // Sizes (and binary frequencies) to classes: 0..4 each, then runs of
  // 2, 3, 4, ... values per class.
  unsigned i = 0;
  for (; i < 5; i++) ns2Indx_[i] = static_cast<uint8_t>(i);
  for (unsigned m = i, k = 1; i < 260; i++) {
    ns2Indx_[i] = static_cast<uint8_t>(m);
    if (--k == 0) k = (++m) - 4;
  }
}

void TPpmdModel::TSee::Update() {
  if (shift < kPeriodBits && --count == 0) {
    summ = static_cast<uint16_t>(summ << 1);
    count = static_cast<uint8_t>(3 << shift++);
  }
}

void TPpmdModel::SwapStates(uint32_t a, uint32_t b) {
  for (uint32_t i = 0; i < 6; i++) {
    uint8_t t = heap_.mem.Get8(a + i);
    heap_.mem.Set8(a + i, heap_.mem.Get8(b + i));
    heap_.mem.Set8(b + i, t);
  }
}

// The state of symbol in a context of several symbols; the symbol must be
// there (the model only looks for symbols its suffix relation guarantees).
uint32_t TPpmdModel::FindState(uint32_t c, unsigned symbol) const {
  uint32_t s = Stats(c);
  for (unsigned n = NumStats(c); Sym(s) != symbol; s += 6)
    if (n-- == 0) throw TPpmdModelFault{};
  return s;
}

void TPpmdModel::Init(unsigned maxOrder, TPpmdRestore restore) {
  maxOrder_ = maxOrder;
  restore_ = restore;
  RestartModel();
  dummySee_.shift = kPeriodBits;
  dummySee_.summ = 0;
  dummySee_.count = 64;
}

// An empty model: the order-0 context with all 256 symbols at frequency 1.
void TPpmdModel::RestartModel() {
  heap_.Restart();
  orderFall_ = maxOrder_;
  initRL_ = static_cast<uint32_t>(-static_cast<int32_t>(maxOrder_ < 12 ? maxOrder_ : 12) - 1);
  runLength_ = initRL_;
  prevSuccess_ = 0;

  heap_.hiUnit -= kPpmdUnitSize;
  minContext_ = maxContext_ = heap_.hiUnit;
  SetSuffix(minContext_, 0);
  SetNumStats(minContext_, 255);
  SetFlags(minContext_, 0);
  SetSummFreq(minContext_, 256 + 1);
  foundState_ = heap_.loUnit;
  heap_.loUnit += 256 / 2 * kPpmdUnitSize;
  SetStats(minContext_, foundState_);
  for (unsigned i = 0; i < 256; i++) {
    uint32_t s = StateAt(foundState_, i);
    SetSym(s, i);
    SetFreq(s, 1);
    SetSucc(s, 0);
  }

  InitEstimates();
}

// The first estimates of the adaptive tables. Each class of BinSumm rows
// (binary frequencies) and of SEE rows (context sizes) starts with the
// estimate of its largest member: 2^14 - kInitBinEsc[k] / (f + 1) for a
// binary frequency f, and an escape frequency of 2 * NumStats + 5.
void TPpmdModel::InitEstimates() {
  for (unsigned f = 1; ns2Indx_[f - 1] < 25; f++) {
    unsigned row = ns2Indx_[f - 1];
    for (unsigned k = 0; k < 8; k++) {
      uint16_t val = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (f + 1));
      for (unsigned m = 0; m < 64; m += 8) binSumm_[row][k + m] = val;
    }
  }
  for (unsigned ns = 1; ns2Indx_[ns + 2] - 3u < 24; ns++) {
    unsigned row = ns2Indx_[ns + 2] - 3u;
    for (TSee& s : see_[row]) {
      s.shift = kPeriodBits - 4;
      s.summ = static_cast<uint16_t>((2 * ns + 5) << s.shift);
      s.count = 7;
    }
  }
}

// The probability of a binary context's symbol, by its frequency class and
// by the suffix's size, the last success, the flags and the run of
// successes.
uint16_t& TPpmdModel::BinSumm() {
  unsigned freq = Freq(OneState(minContext_));
  unsigned suffixStats = NumStats(Suffix(minContext_));
  if (freq == 0) throw TPpmdModelFault{};
  unsigned row = ns2Indx_[freq - 1];
  unsigned col =
      ns2BSIndx_[suffixStats] + prevSuccess_ + Flags(minContext_) + ((runLength_ >> 26) & 0x20);
  if (row >= 25 || col >= 64) throw TPpmdModelFault{};
  return binSumm_[row][col];
}

// The escape frequency of a context with several symbols, from its SEE
// context (the order-0 context with all 256 symbols never escapes but at
// the end, and uses a fixed 1).
TPpmdModel::TSee* TPpmdModel::MakeEscFreq(unsigned numMasked, uint32_t& escFreq) {
  uint32_t mc = minContext_;
  unsigned numStats = NumStats(mc);
  if (numStats == 0xFF) {
    escFreq = 1;
    return &dummySee_;
  }
  unsigned row = ns2Indx_[numStats + 2] - 3u;
  unsigned col = (SummFreq(mc) > 11 * (numStats + 1)) +
                 2 * (2 * numStats < NumStats(Suffix(mc)) + numMasked) + Flags(mc);
  if (row >= 24 || col >= 32) throw TPpmdModelFault{};
  TSee* see = &see_[row][col];
  unsigned r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  escFreq = r + (r == 0);
  return see;
}

// After a byte: follow its successor when it is a built context of the
// longest order, otherwise update the model.
void TPpmdModel::NextContext() {
  uint32_t c = Succ(foundState_);
  if (orderFall_ == 0 && c > heap_.text) {
    minContext_ = maxContext_ = c;
  } else {
    UpdateModel();
    minContext_ = maxContext_;
  }
}

// The byte was found at a later place in a context of several symbols.
void TPpmdModel::Update1() {
  uint32_t s = foundState_;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(minContext_, SummFreq(minContext_) + 4);
  if (s != Stats(minContext_) && Freq(s) > Freq(s - 6)) {
    SwapStates(s, s - 6);
    foundState_ = s -= 6;
    if (Freq(s) > kMaxFreq) Rescale();
  }
  NextContext();
}

// The byte was the first (most frequent) symbol of its context.
void TPpmdModel::Update1_0() {
  prevSuccess_ = 2 * Freq(foundState_) >= SummFreq(minContext_);
  runLength_ += prevSuccess_;
  SetSummFreq(minContext_, SummFreq(minContext_) + 4);
  SetFreq(foundState_, Freq(foundState_) + 4);
  if (Freq(foundState_) > kMaxFreq) Rescale();
  NextContext();
}

// The byte was the symbol of a binary context.
void TPpmdModel::UpdateBin() {
  unsigned f = Freq(foundState_);
  SetFreq(foundState_, f + (f < 196));
  prevSuccess_ = 1;
  runLength_++;
  NextContext();
}

// The byte was found after one or more escapes.
void TPpmdModel::Update2() {
  SetSummFreq(minContext_, SummFreq(minContext_) + 4);
  SetFreq(foundState_, Freq(foundState_) + 4);
  if (Freq(foundState_) > kMaxFreq) Rescale();
  runLength_ = initRL_;
  UpdateModel();
  minContext_ = maxContext_;
}

// The byte's state in the suffix of the context it was found in gains a
// little too (the suffix saw the same byte); returns that state in s.
void TPpmdModel::UpdateSuffixState(uint32_t& s) {
  uint32_t c = Suffix(minContext_);
  unsigned symbol = Sym(foundState_);
  if (NumStats(c) == 0) {
    s = OneState(c);
    if (Freq(s) < 32) SetFreq(s, Freq(s) + 1);
    return;
  }
  s = Stats(c);
  if (Sym(s) != symbol) {
    s = FindState(c, symbol);
    if (Freq(s) >= Freq(s - 6)) {
      SwapStates(s, s - 6);
      s -= 6;
    }
  }
  if (Freq(s) < kMaxFreq - 9) {
    SetFreq(s, Freq(s) + 2);
    SetSummFreq(c, SummFreq(c) + 2);
  }
}

void TPpmdModel::UpdateModel() {
  uint32_t fSuccessor = Succ(foundState_);
  unsigned fFreq = Freq(foundState_);
  unsigned fSymbol = Sym(foundState_);
  uint32_t s = 0;
  if (fFreq < kMaxFreq / 4 && Suffix(minContext_) != 0) UpdateSuffixState(s);

  uint32_t c = maxContext_;
  if (orderFall_ == 0 && fSuccessor != 0) {
    uint32_t cs = CreateSuccessors(true, s, minContext_);
    if (cs == 0) {
      SetSucc(foundState_, 0);
      RestoreModel(c);
    } else {
      SetSucc(foundState_, cs);
      maxContext_ = cs;
    }
    return;
  }

  heap_.mem.Set8(heap_.text++, static_cast<uint8_t>(fSymbol));
  uint32_t successor = heap_.text;
  if (heap_.text >= heap_.unitsStart) {
    RestoreModel(c);
    return;
  }
  if (fSuccessor == 0) {
    uint32_t cs = ReduceOrder(s, minContext_);
    if (cs == 0) {
      RestoreModel(c);
      return;
    }
    fSuccessor = cs;
  } else if (fSuccessor < heap_.unitsStart) {
    uint32_t cs = CreateSuccessors(false, s, minContext_);
    if (cs == 0) {
      RestoreModel(c);
      return;
    }
    fSuccessor = cs;
  }
  if (--orderFall_ == 0) {
    successor = fSuccessor;
    heap_.text -= (maxContext_ != minContext_);
  }

  unsigned ns = NumStats(minContext_);
  uint32_t s0 = SummFreq(minContext_) - ns - fFreq;
  for (; c != minContext_; c = Suffix(c)) {
    if (!AddSymbolTo(c, ns, s0, fFreq, fSymbol, successor)) {
      RestoreModel(c);
      return;
    }
  }
  maxContext_ = minContext_ = fSuccessor;
}

// Adds the byte to a context it escaped from, with a frequency estimated
// from its frequency where it was found; false when memory is exhausted.
bool TPpmdModel::AddSymbolTo(uint32_t c, unsigned ns, unsigned s0, unsigned fFreq, unsigned fSymbol,
                             uint32_t successor) {
  unsigned ns1 = NumStats(c);
  if (ns1 != 0) {
    if ((ns1 & 1) != 0) {
      // The array fills its units: move it to a block one unit larger.
      unsigned oldNU = (ns1 + 1) >> 1;
      unsigned i = heap_.U2I(oldNU);
      if (i != heap_.U2I(oldNU + 1)) {
        uint32_t ptr = heap_.AllocUnits(i + 1);
        if (ptr == 0) return false;
        uint32_t oldPtr = Stats(c);
        heap_.mem.CopyUnits(ptr, oldPtr, oldNU);
        heap_.InsertNode(oldPtr, i);
        SetStats(c, ptr);
      }
    }
    SetSummFreq(c, SummFreq(c) + (3 * ns1 + 1 < ns));
  } else {
    uint32_t s2 = heap_.AllocUnits(0);
    if (s2 == 0) return false;
    CopyState(s2, OneState(c));
    SetStats(c, s2);
    unsigned f = Freq(s2);
    SetFreq(s2, f < kMaxFreq / 4 - 1 ? f * 2 : kMaxFreq - 4);
    SetSummFreq(c, Freq(s2) + initEsc_ + (ns > 2));
  }
  uint32_t cf = 2 * fFreq * (SummFreq(c) + 6);
  uint32_t sf = s0 + SummFreq(c);
  if (cf < 6 * sf) {
    cf = 1 + (cf > sf) + (cf >= 4 * sf);
    SetSummFreq(c, SummFreq(c) + 4);
  } else {
    cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
    SetSummFreq(c, SummFreq(c) + cf);
  }
  uint32_t s2 = StateAt(Stats(c), ns1 + 1);
  SetSucc(s2, successor);
  SetSym(s2, fSymbol);
  SetFreq(s2, cf);
  SetFlags(c, Flags(c) | HiFlag(fSymbol));
  SetNumStats(c, ns1 + 1);
  return true;
}

// Builds the contexts that the found state's successor in the text stands
// for: walks the suffixes until one whose state for the byte already leads
// to a built context, then creates one binary context per order on the way
// back, each predicting the byte the text shows next. Returns the longest
// new context, or 0 when memory is exhausted.
uint32_t TPpmdModel::CreateSuccessors(bool skip, uint32_t s1, uint32_t c) {
  uint32_t upBranch = Succ(foundState_);
  unsigned fSymbol = Sym(foundState_);
  uint32_t ps[kPpmdMaxOrder + 1];
  unsigned numPs = 0;
  if (!skip) ps[numPs++] = foundState_;

  while (Suffix(c) != 0) {
    c = Suffix(c);
    uint32_t s;
    if (s1 != 0) {
      s = s1;
      s1 = 0;
    } else if (NumStats(c) != 0) {
      s = FindState(c, fSymbol);
      if (Freq(s) < kMaxFreq - 9) {
        SetFreq(s, Freq(s) + 1);
        SetSummFreq(c, SummFreq(c) + 1);
      }
    } else {
      s = OneState(c);
      SetFreq(s, Freq(s) + (NumStats(Suffix(c)) == 0 && Freq(s) < 24));
    }
    uint32_t successor = Succ(s);
    if (successor != upBranch) {
      c = successor;
      if (numPs == 0) return c;
      break;
    }
    if (numPs == kPpmdMaxOrder + 1) throw TPpmdModelFault{};
    ps[numPs++] = s;
  }
  if (numPs == 0) throw TPpmdModelFault{};

  unsigned upSymbol = heap_.mem.Get8(upBranch);
  uint32_t upSuccessor = upBranch + 1;
  unsigned flags = (fSymbol >= 0x40 ? 0x10 : 0) + HiFlag(upSymbol);
  unsigned upFreq;
  if (NumStats(c) == 0) {
    upFreq = Freq(OneState(c));
  } else {
    uint32_t s = FindState(c, upSymbol);
    uint32_t cf = Freq(s) - 1;
    uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
    if (s0 == 0) throw TPpmdModelFault{};
    upFreq = 1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((cf + 2 * s0 - 3) / s0));
  }

  do {
    uint32_t c1 = heap_.AllocContext();
    if (c1 == 0) return 0;
    SetNumStats(c1, 0);
    SetFlags(c1, flags);
    uint32_t one = OneState(c1);
    SetSym(one, upSymbol);
    SetFreq(one, upFreq);
    SetSucc(one, upSuccessor);
    SetSuffix(c1, c);
    SetSucc(ps[--numPs], c1);
    c = c1;
  } while (numPs != 0);
  return c;
}

// The found state has no successor yet: point it (and the states of the
// byte in the suffixes that have none either) at the text, and return the
// context the first suffix with a successor leads to (building it when
// that successor is still in the text); 0 when memory is exhausted.
uint32_t TPpmdModel::ReduceOrder(uint32_t s1, uint32_t c) {
  uint32_t c1 = c;
  uint32_t upBranch = heap_.text;
  unsigned fSymbol = Sym(foundState_);
  SetSucc(foundState_, upBranch);
  orderFall_++;

  uint32_t s;
  for (;;) {
    if (s1 != 0) {
      c = Suffix(c);
      s = s1;
      s1 = 0;
    } else {
      if (Suffix(c) == 0) return c;
      c = Suffix(c);
      if (NumStats(c) != 0) {
        s = FindState(c, fSymbol);
        if (Freq(s) < kMaxFreq - 9) {
          SetFreq(s, Freq(s) + 2);
          SetSummFreq(c, SummFreq(c) + 2);
        }
      } else {
        s = OneState(c);
        SetFreq(s, Freq(s) + (Freq(s) < 32));
      }
    }
    if (Succ(s) != 0) break;
    SetSucc(s, upBranch);
    orderFall_++;
  }

  if (Succ(s) <= upBranch) {
    uint32_t saved = foundState_;
    foundState_ = s;
    SetSucc(s, CreateSuccessors(false, 0, c));
    foundState_ = saved;
  }
  if (orderFall_ == 1 && c1 == maxContext_) {
    SetSucc(foundState_, Succ(s));
    heap_.text--;
  }
  return Succ(s);
}

// Halves the frequencies of the current context (the found state first),
// drops the symbols that reach 0 and sorts the rest by frequency.
void TPpmdModel::Rescale() {
  uint32_t mc = minContext_;
  uint32_t stats = Stats(mc);
  uint32_t s = foundState_;
  if (s != stats) {
    uint8_t tmp[6];
    for (unsigned i = 0; i < 6; i++) tmp[i] = heap_.mem.Get8(s + i);
    heap_.mem.Copy(stats + 6, stats, s - stats);
    for (unsigned i = 0; i < 6; i++) heap_.mem.Set8(stats + i, tmp[i]);
    s = stats;
  }
  uint32_t escFreq = SummFreq(mc) - Freq(s);
  unsigned adder = orderFall_ != 0;
  SetFreq(s, (static_cast<uint8_t>(Freq(s) + 4) + adder) >> 1);
  uint32_t sumFreq = Freq(s);

  unsigned i = NumStats(mc);
  do {
    s += 6;
    escFreq -= Freq(s);
    SetFreq(s, (Freq(s) + adder) >> 1);
    sumFreq += Freq(s);
    if (Freq(s) > Freq(s - 6)) {
      // Insertion sort: move the state before the first larger one.
      uint8_t tmp[6];
      for (unsigned b = 0; b < 6; b++) tmp[b] = heap_.mem.Get8(s + b);
      uint32_t s1 = s;
      do {
        CopyState(s1, s1 - 6);
        s1 -= 6;
      } while (s1 != stats && tmp[1] > Freq(s1 - 6));
      for (unsigned b = 0; b < 6; b++) heap_.mem.Set8(s1 + b, tmp[b]);
    }
  } while (--i);

  if (Freq(s) == 0) {
    unsigned numStats = NumStats(mc);
    i = 0;
    do {
      i++;
      s -= 6;
      if (s < stats) throw TPpmdModelFault{};
    } while (Freq(s) == 0);
    escFreq += i;
    SetNumStats(mc, numStats - i);
    if (NumStats(mc) == 0) {
      RescaleToBinary(stats, numStats, escFreq);
      return;
    }
    unsigned n0 = (numStats + 2) >> 1;
    unsigned n1 = (NumStats(mc) + 2) >> 1;
    if (n0 != n1) SetStats(mc, heap_.ShrinkUnits(stats, n0, n1));
    uint32_t st = Stats(mc);
    unsigned flags = Flags(mc) & ~0x08u;
    for (unsigned k = 0; k <= NumStats(mc); k++) flags |= HiFlag(Sym(StateAt(st, k)));
    SetFlags(mc, flags);
  }
  SetSummFreq(mc, sumFreq + escFreq - (escFreq >> 1));
  SetFlags(mc, Flags(mc) | 0x04);
  foundState_ = Stats(mc);
}

// Rescale left one symbol: the context becomes binary again.
void TPpmdModel::RescaleToBinary(uint32_t stats, unsigned numStats, unsigned escFreq) {
  uint32_t mc = minContext_;
  unsigned symbol = Sym(stats);
  unsigned freq = Freq(stats);
  uint32_t successor = Succ(stats);
  if (escFreq == 0) throw TPpmdModelFault{};
  freq = (2 * freq + escFreq - 1) / escFreq;
  if (freq > kMaxFreq / 3) freq = kMaxFreq / 3;
  heap_.InsertNode(stats, heap_.U2I((numStats + 2) >> 1));
  foundState_ = OneState(mc);
  SetSym(foundState_, symbol);
  SetFreq(foundState_, freq);
  SetSucc(foundState_, successor);
  SetFlags(mc, (Flags(mc) & 0x10) + HiFlag(symbol));
}

}  // namespace tarvex
