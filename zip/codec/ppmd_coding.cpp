// SPDX-License-Identifier: MIT
// Coding one symbol with the PPMd variant I model (see ppmd_model.h).
//
// In the current context the symbols lie in the order of their states; an
// escape takes the frequencies left above them. After an escape the next
// suffix that knows more symbols than were ruled out codes the symbol
// among the rest, with an escape frequency from its SEE context. Encoder
// and decoder walk the same steps; the decoder also checks that the
// coder's value falls inside the total, which damaged data need not.
#include "zip/codec/ppmd_model.h"

namespace tarvex {
namespace {

constexpr int kEscaped = -3;  // DecodeInMasked: try the next suffix

// Escape frequencies of a context made from a binary one, by the binary
// probability (its top four bits) the escape was coded with.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

unsigned Mean(unsigned prob) {
  return (prob + (1u << 5)) >> 7;
}

}  // namespace

void TPpmdModel::TMask::Clear() {
  for (bool& b : excluded) b = false;
}

// Moves to the next suffix that knows more than the numMasked + 1 symbols
// ruled out; false at the order-0 context, where an escape ends the stream.
bool TPpmdModel::EscapeToSuffix(unsigned numMasked) {
  do {
    orderFall_++;
    if (Suffix(minContext_) == 0) return false;
    minContext_ = Suffix(minContext_);
  } while (NumStats(minContext_) == numMasked);
  return true;
}

// The one symbol of a binary context was not the one coded: its estimate
// falls, the escape estimate of the next context is taken from it, and the
// symbol is ruled out there.
void TPpmdModel::EscapedFromBinary(uint16_t& prob, uint32_t one, TMask& mask) {
  prob = static_cast<uint16_t>(prob - Mean(prob));
  if ((prob >> 10) >= 16) throw TPpmdModelFault{};
  initEsc_ = kExpEscape[prob >> 10];
  mask.Clear();
  mask.excluded[Sym(one)] = true;
  prevSuccess_ = 0;
}

int TPpmdModel::DecodeSymbol(TPpmdRangeDecoder& rc) {
  TMask mask;
  uint32_t mc = minContext_;
  if (NumStats(mc) != 0) {
    uint32_t s = Stats(mc);
    uint32_t total = SummFreq(mc);
    uint32_t count = rc.Threshold(total);
    uint32_t hiCnt = Freq(s);
    if (count < hiCnt) {
      rc.Decode(0, hiCnt);
      foundState_ = s;
      int symbol = Sym(s);
      Update1_0();
      return symbol;
    }
    prevSuccess_ = 0;
    for (unsigned i = NumStats(mc); i != 0; i--) {
      s += 6;
      hiCnt += Freq(s);
      if (hiCnt > count) {
        rc.Decode(hiCnt - Freq(s), Freq(s));
        foundState_ = s;
        int symbol = Sym(s);
        Update1();
        return symbol;
      }
    }
    if (count >= total) return kPpmdDataError;
    rc.Decode(hiCnt, total - hiCnt);
    mask.Clear();
    for (uint32_t t = Stats(mc); t <= s; t += 6) mask.excluded[Sym(t)] = true;
  } else {
    uint16_t& prob = BinSumm();
    uint32_t one = OneState(mc);
    if (!rc.DecodeBit(prob)) {
      prob = static_cast<uint16_t>(prob + (1u << 7) - Mean(prob));
      foundState_ = one;
      int symbol = Sym(one);
      UpdateBin();
      return symbol;
    }
    EscapedFromBinary(prob, one, mask);
  }
  for (;;) {
    unsigned numMasked = NumStats(minContext_);
    if (!EscapeToSuffix(numMasked)) return kPpmdEndMark;
    int symbol = DecodeInMasked(rc, mask, numMasked);
    if (symbol != kEscaped) return symbol;
  }
}

// Decodes among the symbols of the current context not yet ruled out.
int TPpmdModel::DecodeInMasked(TPpmdRangeDecoder& rc, TMask& mask, unsigned numMasked) {
  uint32_t mc = minContext_;
  uint32_t ps[256];
  unsigned num = NumStats(mc) - numMasked;  // symbols left
  if (num > 255) throw TPpmdModelFault{};
  uint32_t hiCnt = 0;
  uint32_t s = Stats(mc);
  for (unsigned i = 0, seen = 0; i != num; s += 6, seen++) {
    if (seen > NumStats(mc)) throw TPpmdModelFault{};
    if (mask.excluded[Sym(s)]) continue;
    hiCnt += Freq(s);
    ps[i++] = s;
  }

  uint32_t freqSum;
  TSee* see = MakeEscFreq(numMasked, freqSum);
  freqSum += hiCnt;
  uint32_t count = rc.Threshold(freqSum);
  if (count < hiCnt) {
    unsigned k = 0;
    uint32_t high = Freq(ps[0]);
    while (high <= count) high += Freq(ps[++k]);
    s = ps[k];
    rc.Decode(high - Freq(s), Freq(s));
    see->Update();
    foundState_ = s;
    int symbol = Sym(s);
    Update2();
    return symbol;
  }
  if (count >= freqSum) return kPpmdDataError;
  rc.Decode(hiCnt, freqSum - hiCnt);
  see->summ = static_cast<uint16_t>(see->summ + freqSum);
  for (unsigned i = 0; i < num; i++) mask.excluded[Sym(ps[i])] = true;
  return kEscaped;
}

void TPpmdModel::EncodeSymbol(TPpmdRangeEncoder& rc, int symbol) {
  TMask mask;
  uint32_t mc = minContext_;
  if (NumStats(mc) != 0) {
    uint32_t s = Stats(mc);
    uint32_t total = SummFreq(mc);
    if (Sym(s) == symbol) {
      rc.Encode(0, Freq(s), total);
      foundState_ = s;
      Update1_0();
      return;
    }
    prevSuccess_ = 0;
    uint32_t sum = Freq(s);
    for (unsigned i = NumStats(mc); i != 0; i--) {
      s += 6;
      if (Sym(s) == symbol) {
        rc.Encode(sum, Freq(s), total);
        foundState_ = s;
        Update1();
        return;
      }
      sum += Freq(s);
    }
    if (sum >= total) throw TPpmdModelFault{};
    mask.Clear();
    for (uint32_t t = Stats(mc); t <= s; t += 6) mask.excluded[Sym(t)] = true;
    rc.Encode(sum, total - sum, total);
  } else {
    uint16_t& prob = BinSumm();
    uint32_t one = OneState(mc);
    if (Sym(one) == symbol) {
      rc.EncodeBit(false, prob);
      prob = static_cast<uint16_t>(prob + (1u << 7) - Mean(prob));
      foundState_ = one;
      UpdateBin();
      return;
    }
    rc.EncodeBit(true, prob);
    EscapedFromBinary(prob, one, mask);
  }
  for (;;) {
    unsigned numMasked = NumStats(minContext_);
    if (!EscapeToSuffix(numMasked)) {
      // Only the end mark leaves the order-0 context, which knows every byte.
      if (symbol != kPpmdEndMark) throw TPpmdModelFault{};
      return;
    }
    if (EncodeInMasked(rc, mask, numMasked, symbol)) return;
  }
}

// Codes the symbol among the current context's symbols not yet ruled out,
// or an escape; true when the symbol was coded.
bool TPpmdModel::EncodeInMasked(TPpmdRangeEncoder& rc, TMask& mask, unsigned numMasked,
                                int symbol) {
  uint32_t mc = minContext_;
  uint32_t escFreq;
  TSee* see = MakeEscFreq(numMasked, escFreq);
  uint32_t sum = 0;
  uint32_t low = 0;
  uint32_t found = 0;
  uint32_t s = Stats(mc);
  for (unsigned i = 0; i <= NumStats(mc); i++, s += 6) {
    unsigned cur = Sym(s);
    if (mask.excluded[cur]) continue;
    if (static_cast<int>(cur) == symbol) {
      low = sum;
      found = s;
    }
    sum += Freq(s);
    mask.excluded[cur] = true;
  }
  if (found != 0) {
    rc.Encode(low, Freq(found), sum + escFreq);
    see->Update();
    foundState_ = found;
    Update2();
    return true;
  }
  rc.Encode(sum, escFreq, sum + escFreq);
  see->summ = static_cast<uint16_t>(see->summ + sum + escFreq);
  return false;
}

}  // namespace tarvex
