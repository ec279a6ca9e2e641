// SPDX-License-Identifier: MIT
// Private to the deflate encoder: the state of the near-optimal levels 10 to
// 12 (deflate_optimal.cpp explains the algorithm) and the parts of it that
// deflate_parse.cpp implements.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zip/codec/deflate_bt.h"
#include "zip/codec/deflate_state.h"

namespace tarvex::deflate_optimal {

using deflate_bt::TMatch;

constexpr int kFirstOptimalLevel = 10;
constexpr int kLastOptimalLevel = 12;

// Input bytes parsed together: the match finder's results for all of them
// are kept, and the block boundaries are chosen among them.
constexpr unsigned kSegment = 1u << 18;
// The window's bytes kept in front of a segment.
constexpr unsigned kHistory = deflate_bt::kWindow;
// A segment's matches may look this far past its end.
constexpr unsigned kLookahead = deflate_bt::kMaxMatch;
constexpr unsigned kBufferSize = kHistory + kSegment + kLookahead;
// Word-wide compares read up to 7 bytes past the last byte they count.
constexpr unsigned kBufferSlack = 16;
// Matches kept per segment; a segment ends early when they would not fit.
constexpr unsigned kMatchCache = 1u << 20;
// The most matches one position can report: one per length from 3 to 258.
constexpr unsigned kMostMatchesPerPosition = deflate_bt::kMaxMatch - 2;
// Symbols one block may hold: the block coder's buffers hold one less than
// their size, and its frequencies are 16-bit.
constexpr unsigned kMaxBlockSymbols = deflate_const::kLitBufSize - 2;

// A step packs length and distance in 32 bits; a cost from any position to
// a segment's end (at most 48 bits a byte: a 15-bit code, 5 extra bits, a
// 15-bit code, 13 extra bits) fits 32 bits.
static_assert(deflate_bt::kMaxDistance < (1u << 16) && deflate_bt::kMaxMatch < (1u << 16));
static_assert(uint64_t{kSegment} * 48 < (uint64_t{1} << 32));

constexpr int kLitLenSymbols = deflate_const::kLCodes;  // 286
constexpr int kDistSymbols = deflate_const::kDCodes;    // 30

// What one symbol costs, in bits, under one pair of Huffman codes: a literal
// by its byte, a match by its length (code plus extra bits) and its distance
// code (code plus extra bits).
struct TCostModel {
  std::array<uint32_t, 256> literal{};
  std::array<uint32_t, deflate_bt::kMaxMatch + 1> length{};
  std::array<uint32_t, kDistSymbols> distance{};
};

// Symbol counts of a stretch of parsed input, and the extra bits it needs.
struct TFrequencies {
  std::array<uint32_t, kLitLenSymbols> litlen{};
  std::array<uint32_t, kDistSymbols> dist{};
  uint64_t extra_bits = 0;
  uint32_t symbols = 0;

  void AddLiteral(uint8_t byte) {
    litlen[byte]++;
    symbols++;
  }
  void AddMatch(unsigned length, unsigned distance);
};

// The level's effort.
struct TOptimalLevel {
  uint16_t depth;          // tree nodes examined per position
  uint16_t nice;           // a match this long ends the search and is taken
  uint8_t segment_passes;  // parses of a whole segment, each under the last one's codes
  uint8_t block_passes;    // further parses of each block under its own codes
};

// Allocated once per operation, at the first file of levels 10 to 12.
struct TOptimalState {
  deflate_bt::TBinaryTrees trees;
  // Number of buffer byte 0 in the finder's position numbering.
  uint32_t base = deflate_bt::TBinaryTrees::kFirstNumber;

  uint8_t buffer[kBufferSize + kBufferSlack] = {};
  // The matches of the segment's positions: those of position i are
  // cache[first[i]] up to cache[first[i + 1]].
  TMatch cache[kMatchCache];
  uint32_t first[kSegment + 1];
  // The parse: the cheapest cost from each position to the end of the
  // stretch parsed, and the step taken there (length << 16 | distance; a
  // literal is length 1).
  uint32_t cost[kSegment + 1];
  uint32_t step[kSegment + 1];
  uint32_t saved[kSegment];
};

// Cost model from symbol counts: each symbol costs its code length in the
// Huffman codes built from the counts, plus its extra bits; a symbol not
// counted costs one bit more than the longest code.
void BuildModel(const TFrequencies& f, TCostModel& model);

// The block's size in bits under Huffman codes built from the counts: codes,
// extra bits and an estimate of the code description in front.
uint64_t EstimatedBits(const TFrequencies& f);

// The min-cost parse of segment positions [begin, end): fills cost and step
// for them, with no match running past end. `bytes` is the segment's first
// byte.
void Parse(TOptimalState& o, const uint8_t* bytes, unsigned begin, unsigned end,
           const TCostModel& model);

// The counts of the parse's symbols from begin to end.
TFrequencies CountSteps(const TOptimalState& o, const uint8_t* bytes, unsigned begin, unsigned end);

// A first parse to build the first model from: at each position the longest
// match, or a literal.
TFrequencies CountGreedy(const TOptimalState& o, const uint8_t* bytes, unsigned end);

// Block boundaries for segment positions [0, end) with the parse in step:
// positions where blocks start, ending with end. Each block holds at most
// kMaxBlockSymbols symbols of the parse.
std::vector<unsigned> SplitBlocks(const TOptimalState& o, const uint8_t* bytes, unsigned end);

// Compresses the current input (s.io, after s.ct_init) at level 10 to 12,
// its matches reaching back into the dictionary (the bytes just before the
// input; the last 32 KiB of them are used); returns the compressed length
// in bytes.
uint64_t DeflateOptimal(TDeflateState& s, int level, const uint8_t* dict = nullptr,
                        unsigned dict_len = 0);

}  // namespace tarvex::deflate_optimal
