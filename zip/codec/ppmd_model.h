// SPDX-License-Identifier: MIT
// The model of PPMd variant I, revision 1 (Dmitry Shkarin's "PPMd var.I"),
// as zip's compression method 98 uses it.
//
// PPM (prediction by partial matching) codes each byte with the statistics
// of the longest context, the bytes just before it, that has been seen
// before. A context lists the symbols that followed it and how often. When
// the next byte is among them it is coded with its frequency; when it is
// not, an escape is coded and the coder drops to the next shorter context
// (the suffix, one byte less), leaving out the symbols already ruled out.
// The order-0 context knows all 256 symbols; an escape from it marks the
// end of the stream.
//
// Structures (in the block of TPpmdHeap, 12-byte units):
// - a context: NumStats (symbols - 1), Flags, SummFreq (sum of its
//   frequencies plus the escape's), Stats (its array of states), Suffix.
//   A context with one symbol keeps that state in place of SummFreq and
//   Stats ("binary context": it codes one yes/no decision);
// - a state: Symbol, Freq, Successor (the context one order longer that
//   the symbol leads to, or a position in the text area when that context
//   has not been built yet).
// The update after each byte (UpdateModel) adds the symbol to the
// contexts it escaped from and builds the missing longer contexts from the
// text (CreateSuccessors), up to the maximum order. Frequencies halve once
// one exceeds 124 (Rescale), which keeps every total below 2^15.
//
// Two adaptive refinements: binary contexts code their decision with a
// 14-bit probability picked from BinSumm by the state's frequency, the
// suffix's size, the last coding's success and the context's flags; escape
// frequencies of larger contexts come from SEE contexts (secondary escape
// estimation) picked by the context's size, its totals and its flags.
//
// When the block is full the model restores itself by the stream's
// restoration method: restart (empty the model) or cut off (drop the
// oldest branches until a quarter of the block is free).
//
// Encoder and decoder must make the same decisions on the same bytes, so
// every rounding below is part of the format.
#pragma once

#include <cstdint>

#include "zip/codec/ppmd_alloc.h"
#include "zip/codec/ppmd_range.h"

namespace tarvex {

constexpr unsigned kPpmdMinOrder = 2;
constexpr unsigned kPpmdMaxOrder = 16;
enum TPpmdRestore : unsigned { kPpmdRestart = 0, kPpmdCutOff = 1 };

// Results of DecodeSymbol besides a byte.
constexpr int kPpmdEndMark = -1;
constexpr int kPpmdDataError = -2;

class TPpmdModel {
 public:
  TPpmdModel();
  TPpmdModel(const TPpmdModel&) = delete;
  TPpmdModel& operator=(const TPpmdModel&) = delete;

  // Allocates the block (memBytes, checked by the caller); false when the
  // system refuses.
  bool Allocate(uint32_t memBytes) { return heap_.Allocate(memBytes); }
  // Starts an empty model. order: kPpmdMinOrder..kPpmdMaxOrder.
  void Init(unsigned maxOrder, TPpmdRestore restore);

  // A byte (0..255), kPpmdEndMark, or kPpmdDataError.
  int DecodeSymbol(TPpmdRangeDecoder& rc);
  // A byte, or kPpmdEndMark (-1) for the end mark.
  void EncodeSymbol(TPpmdRangeEncoder& rc, int symbol);

 private:
  struct TSee {
    uint16_t summ = 0;
    uint8_t shift = 0;
    uint8_t count = 0;
    void Update();
  };
  // Symbols already ruled out in the current coding step.
  struct TMask {
    bool excluded[256];
    void Clear();
  };

  // Field access (offsets into the block).
  uint8_t Sym(uint32_t s) const { return heap_.mem.Get8(s); }
  void SetSym(uint32_t s, unsigned v) { heap_.mem.Set8(s, static_cast<uint8_t>(v)); }
  unsigned Freq(uint32_t s) const { return heap_.mem.Get8(s + 1); }
  void SetFreq(uint32_t s, unsigned v) { heap_.mem.Set8(s + 1, static_cast<uint8_t>(v)); }
  uint32_t Succ(uint32_t s) const { return heap_.mem.Get32(s + 2); }
  void SetSucc(uint32_t s, uint32_t v) { heap_.mem.Set32(s + 2, v); }
  unsigned NumStats(uint32_t c) const { return heap_.mem.Get8(c); }
  void SetNumStats(uint32_t c, unsigned v) { heap_.mem.Set8(c, static_cast<uint8_t>(v)); }
  unsigned Flags(uint32_t c) const { return heap_.mem.Get8(c + 1); }
  void SetFlags(uint32_t c, unsigned v) { heap_.mem.Set8(c + 1, static_cast<uint8_t>(v)); }
  unsigned SummFreq(uint32_t c) const { return heap_.mem.Get16(c + 2); }
  void SetSummFreq(uint32_t c, unsigned v) { heap_.mem.Set16(c + 2, static_cast<uint16_t>(v)); }
  uint32_t Stats(uint32_t c) const { return heap_.mem.Get32(c + 4); }
  void SetStats(uint32_t c, uint32_t v) { heap_.mem.Set32(c + 4, v); }
  uint32_t Suffix(uint32_t c) const { return heap_.mem.Get32(c + 8); }
  void SetSuffix(uint32_t c, uint32_t v) { heap_.mem.Set32(c + 8, v); }
  static uint32_t OneState(uint32_t c) { return c + 2; }
  static uint32_t StateAt(uint32_t stats, unsigned i) { return stats + 6 * i; }
  void CopyState(uint32_t dst, uint32_t src) { heap_.mem.Copy(dst, src, 6); }
  void SwapStates(uint32_t a, uint32_t b);
  uint32_t FindState(uint32_t c, unsigned symbol) const;
  unsigned HiFlag(unsigned symbol) const { return symbol >= 0x40 ? 0x08 : 0; }

  // Building and updating (ppmd_model.cpp).
  void RestartModel();
  void InitEstimates();
  void NextContext();
  void Update1();
  void Update1_0();
  void Update2();
  void UpdateBin();
  void UpdateModel();
  void UpdateSuffixState(uint32_t& s);
  bool AddSymbolTo(uint32_t c, unsigned ns, unsigned s0, unsigned fFreq, unsigned fSymbol,
                   uint32_t successor);
  uint32_t CreateSuccessors(bool skip, uint32_t s1, uint32_t c);
  uint32_t ReduceOrder(uint32_t s1, uint32_t c);
  void Rescale();
  void RescaleToBinary(uint32_t stats, unsigned numStats, unsigned escFreq);
  TSee* MakeEscFreq(unsigned numMasked, uint32_t& escFreq);
  uint16_t& BinSumm();

  // Restoring a full model (ppmd_restore.cpp).
  void RestoreModel(uint32_t c1);
  void UndoAddedSymbols(uint32_t c1);
  void Refresh(uint32_t ctx, unsigned oldNU, unsigned scale);
  uint32_t CutOff(uint32_t ctx, unsigned order);
  uint32_t CutOffBinary(uint32_t ctx, unsigned order);

  // Coding (ppmd_coding.cpp).
  int DecodeInMasked(TPpmdRangeDecoder& rc, TMask& mask, unsigned numMasked);
  bool EncodeInMasked(TPpmdRangeEncoder& rc, TMask& mask, unsigned numMasked, int symbol);
  bool EscapeToSuffix(unsigned numMasked);
  void EscapedFromBinary(uint16_t& prob, uint32_t one, TMask& mask);

  TPpmdHeap heap_;
  uint32_t minContext_ = 0;
  uint32_t maxContext_ = 0;
  uint32_t foundState_ = 0;
  unsigned orderFall_ = 0;
  unsigned initEsc_ = 0;
  unsigned prevSuccess_ = 0;
  unsigned maxOrder_ = 0;
  TPpmdRestore restore_ = kPpmdRestart;
  uint32_t runLength_ = 0;  // a signed count kept modulo 2^32
  uint32_t initRL_ = 0;

  uint8_t ns2Indx_[260];
  uint8_t ns2BSIndx_[256];
  TSee dummySee_;
  TSee see_[24][32];
  uint16_t binSumm_[25][64];
};

}  // namespace tarvex
