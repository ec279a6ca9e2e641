// SPDX-License-Identifier: MIT
// Inflate and the decode-table builder: streams made by Python's zlib at every
// level and strategy, hand-built streams for the extremes (distance 32768,
// length 258, matches across the window's end) and for every kind of damage
// the decoder must survive without crashing, reading or writing out of
// bounds, or looping for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "fuzz/reference_inflate.h"
#include "tests/support/inflate_harness.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "zip/codec/decode_table.h"
#include "zip/codec/inflate.h"
#include "zip/codec/inflate_table.h"
#include "zip/format/zip_errors.h"

namespace tarvex {
namespace {

using testing::DecodeEntryWith;
using testing::RandomBytes;
using testing::TEntryFeed;
using testing::TEntryOutput;

// ---------------------------------------------------------------------------
// A small deflate writer for hand-built streams.

class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) PutBit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void PutCode(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) PutBit((code >> i) & 1);
  }
  void Align() {
    while (count_ != 0) PutBit(0);
  }
  void PutBytes(const std::string& bytes) {
    Align();
    out_ += bytes;
  }
  std::string Bytes() const {
    std::string s = out_;
    if (count_ != 0) s += static_cast<char>(acc_);
    return s;
  }

 private:
  void PutBit(uint32_t bit) {
    acc_ |= static_cast<uint8_t>(bit << count_);
    if (++count_ == 8) {
      out_ += static_cast<char>(acc_);
      acc_ = 0;
      count_ = 0;
    }
  }
  std::string out_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

// Canonical code for a set of lengths (RFC 1951 section 3.2.2).
struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  void Put(BitWriter& w, unsigned symbol) const {
    ASSERT_NE(lengths.at(symbol), 0) << "symbol " << symbol << " has no code";
    w.PutCode(codes[symbol], lengths[symbol]);
  }
};

Code MakeCode(const std::vector<uint8_t>& lengths) {
  unsigned count[17] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  Code c{lengths, std::vector<uint32_t>(lengths.size())};
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i] != 0) c.codes[i] = next[lengths[i]]++;
  return c;
}

std::vector<uint8_t> FixedLiteralLengths() {
  std::vector<uint8_t> l(288, 8);
  std::fill(l.begin() + 144, l.begin() + 256, 9);
  std::fill(l.begin() + 256, l.begin() + 280, 7);
  return l;
}

const uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                              33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Writes the symbols of a match through the given codes.
void PutMatch(BitWriter& w, const Code& lit, const Code& dist, unsigned length, unsigned distance) {
  int ls = 28;
  while (kLengthBase[ls] > length) --ls;
  lit.Put(w, 257 + ls);
  w.Put(length - kLengthBase[ls], kLengthExtra[ls]);
  int ds = 29;
  while (kDistBase[ds] > distance) --ds;
  dist.Put(w, ds);
  w.Put(distance - kDistBase[ds], kDistExtra[ds]);
}

// A fixed-code block writer.
struct FixedBlock {
  BitWriter& w;
  Code lit = MakeCode(FixedLiteralLengths());
  Code dist = MakeCode(std::vector<uint8_t>(30, 5));
  FixedBlock(BitWriter& writer, bool last) : w(writer) {
    w.Put(last ? 1 : 0, 1);
    w.Put(1, 2);
  }
  void Literals(const std::string& s) {
    for (unsigned char c : s) lit.Put(w, c);
  }
  void Match(unsigned length, unsigned distance) { PutMatch(w, lit, dist, length, distance); }
  void End() { lit.Put(w, 256); }
};

// Dynamic block header: the code lengths go through the code-length code
// clen (19 lengths), as the given items (symbol, extra-bit value) say.
struct LengthItem {
  unsigned symbol;
  unsigned extra = 0;
};
void PutDynamicHeaderRaw(BitWriter& w, bool last, unsigned hlit, unsigned hdist,
                         const std::vector<uint8_t>& clen, const std::vector<LengthItem>& items) {
  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  w.Put(last ? 1 : 0, 1);
  w.Put(2, 2);
  w.Put(hlit - 257, 5);
  w.Put(hdist - 1, 5);
  unsigned hclen = 19;
  while (hclen > 4 && clen[kOrder[hclen - 1]] == 0) --hclen;
  w.Put(hclen - 4, 4);
  for (unsigned i = 0; i < hclen; ++i) w.Put(clen[kOrder[i]], 3);
  Code cl = MakeCode(clen);
  for (const LengthItem& item : items) {
    cl.Put(w, item.symbol);
    if (item.symbol == 16) w.Put(item.extra, 2);
    if (item.symbol == 17) w.Put(item.extra, 3);
    if (item.symbol == 18) w.Put(item.extra, 7);
  }
}

// Dynamic block header that sends every length as itself (code-length
// symbols 0..15, 4 bits each).
void PutDynamicHeader(BitWriter& w, bool last, const std::vector<uint8_t>& lit,
                      const std::vector<uint8_t>& dist) {
  std::vector<uint8_t> clen(19, 0);
  std::fill(clen.begin(), clen.begin() + 16, 4);
  std::vector<LengthItem> items;
  for (uint8_t l : lit) items.push_back({l});
  for (uint8_t l : dist) items.push_back({l});
  PutDynamicHeaderRaw(w, last, static_cast<unsigned>(lit.size()),
                      static_cast<unsigned>(dist.size()), clen, items);
}

// A complete literal/length code for symbols 0..258 (all of 8 bits, with
// symbols 0..2 left out so that 256 codes remain).
std::vector<uint8_t> EightBitLiteralLengths() {
  std::vector<uint8_t> l(259, 8);
  l[0] = l[1] = l[2] = 0;
  return l;
}

// ---------------------------------------------------------------------------
// Running the decoder.

TEntryFeed Feed(const std::string& compressed, uint32_t declaredSize) {
  TEntryFeed feed;
  feed.input = compressed;
  feed.declaredSize = declaredSize;
  return feed;
}

TEntryOutput Inflate(const std::string& compressed, uint32_t declaredSize) {
  return DecodeEntryWith(InflateEntry, Feed(compressed, declaredSize));
}

// Decodes block by block and returns the results, the last one first... in
// order, until a block fails or the last block is done.
std::vector<int> BlockResults(const std::string& compressed, uint32_t declaredSize = 1 << 20) {
  TEntryFeed feed;
  feed.input = compressed;
  feed.declaredSize = declaredSize;
  ExtractionState state;
  TEntryOutput out;
  testing::PrepareEntry(state, feed, out);
  TInflater inflater(state);
  std::vector<int> results;
  bool last = false;
  for (int guard = 0; guard < 1000 && !last; ++guard) {
    results.push_back(inflater.DecodeBlock(last));
    if (results.back() != blOk) break;
  }
  return results;
}

// ---------------------------------------------------------------------------
// BuildDecodeTable.

struct TableCase {
  const char* name;
  std::vector<uint8_t> lengths;
  int requested;
  int result;
  int width;
};

class BuildDecodeTableResults : public ::testing::TestWithParam<TableCase> {};

TEST_P(BuildDecodeTableResults, ReportsResultAndClampedWidth) {
  const TableCase& c = GetParam();
  DecodeEntry* root = reinterpret_cast<DecodeEntry*>(1);
  int bits = c.requested;
  int r = BuildDecodeTable(c.lengths.data(), static_cast<unsigned>(c.lengths.size()),
                           static_cast<unsigned>(c.lengths.size()), nullptr, nullptr, &root, &bits);
  EXPECT_EQ(r, c.result);
  if (r <= brIncomplete) {
    EXPECT_EQ(bits, c.width);
    EXPECT_EQ(root == nullptr, c.width == 0);
  }
  FreeDecodeTable(r <= brIncomplete ? root : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, BuildDecodeTableResults,
    ::testing::Values(
        TableCase{"AllZeroGivesEmptyRoot", {0, 0, 0}, 7, brComplete, 0},
        TableCase{"SingleCodeOfLengthOneIsComplete", {0, 1, 0}, 7, brComplete, 1},
        TableCase{"TwoCodesOfLengthOne", {1, 1}, 9, brComplete, 1},
        TableCase{"OneAndTwoIsIncomplete", {1, 2}, 6, brIncomplete, 2},
        TableCase{"ThreeOfLengthOneIsOverSubscribed", {1, 1, 1}, 7, brOverSubscribed, 0},
        TableCase{"OverSubscribedAtLongestLength", {1, 2, 2, 2}, 7, brOverSubscribed, 0},
        TableCase{"FixedDistanceCodeIsIncomplete", std::vector<uint8_t>(30, 5), 5, brIncomplete, 5},
        TableCase{"WidthClampedDownToLongest", {2, 2, 2, 2}, 9, brComplete, 2},
        TableCase{"WidthClampedUpToShortest", {3, 3, 3, 3, 3, 3, 3, 3}, 1, brComplete, 3},
        TableCase{"LongCodesKeepRequestedWidth",
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16},
                  6,
                  brComplete,
                  6}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks the tables as the decoder does, for a code given as its bits in
// reading order; returns the final slot and the bits consumed.
const DecodeEntry* Walk(const DecodeEntry* root, int width, uint32_t bits, int* used) {
  const DecodeEntry* t = root + (bits & ((1u << width) - 1));
  *used = 0;
  while (t->Extra > kExtraLiteral && t->Extra != kExtraInvalid) {
    *used += t->Bits;
    bits >>= t->Bits;
    int e = t->Extra - kExtraLinkBase;
    t = t->Next + (bits & ((1u << e) - 1));
  }
  *used += t->Bits;
  return t;
}

uint32_t Reverse(uint32_t code, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((code >> i) & 1) << (bits - 1 - i);
  return r;
}

// Random complete codes with lengths up to maxLength: split a random leaf
// until there are n leaves, then deal the depths out to symbols at random.
std::vector<uint8_t> RandomCompleteLengths(unsigned n, std::mt19937& rng, int maxLength) {
  std::vector<uint8_t> depths{0};
  while (depths.size() < n) {
    size_t i = rng() % depths.size();
    if (depths[i] >= maxLength) continue;
    ++depths[i];
    depths.push_back(depths[i]);
  }
  std::shuffle(depths.begin(), depths.end(), rng);
  return depths;
}

TEST(BuildDecodeTable, EveryCodeOfRandomTreesDecodesToItsSymbolAtAnyWidth) {
  std::mt19937 rng(1951);
  for (int round = 0; round < 60; ++round) {
    unsigned n = 2 + rng() % 287;
    std::vector<uint8_t> lengths = RandomCompleteLengths(n, rng, 16);
    Code code = MakeCode(lengths);
    for (int requested : {1, 5, 6, 7, 9, 16}) {
      DecodeEntry* root = nullptr;
      int width = requested;
      ASSERT_EQ(BuildDecodeTable(lengths.data(), n, n, nullptr, nullptr, &root, &width),
                brComplete);
      for (unsigned s = 0; s < n; ++s) {
        int used = 0;
        // Bits beyond the code are random: they must not change the result.
        uint32_t bits = Reverse(code.codes[s], lengths[s]) | (rng() << lengths[s]);
        const DecodeEntry* slot = Walk(root, width, bits, &used);
        ASSERT_EQ(used, lengths[s]) << "round " << round << " symbol " << s << " width " << width;
        ASSERT_EQ(slot->Value, s);
        ASSERT_EQ(slot->Extra, s < 256 ? kExtraLiteral : kExtraEndOfBlock);
      }
      FreeDecodeTable(root);
    }
  }
}

TEST(BuildDecodeTable, UnusedPatternsOfIncompleteCodeAreInvalidSlots) {
  // Lengths 1 and 3: patterns 0 (1 bit) and 100 are codes; 101, 110, 111 are not.
  std::vector<uint8_t> lengths{1, 3};
  for (int requested : {1, 2, 3}) {
    DecodeEntry* root = nullptr;
    int width = requested;
    ASSERT_EQ(BuildDecodeTable(lengths.data(), 2, 2, nullptr, nullptr, &root, &width),
              brIncomplete);
    int used;
    EXPECT_EQ(Walk(root, width, 0b0, &used)->Value, 0);
    EXPECT_EQ(Walk(root, width, 0b001, &used)->Value, 1);  // code 100 read LSB first
    for (uint32_t bits : {0b101u, 0b011u, 0b111u})
      EXPECT_EQ(Walk(root, width, bits, &used)->Extra, kExtraInvalid) << bits;
    FreeDecodeTable(root);
  }
}

TEST(BuildDecodeTable, SymbolsFromSTakeBaseAndExtraBits) {
  std::vector<uint8_t> lengths{1, 2, 2};
  const uint16_t bases[] = {100, 200};
  const uint8_t extras[] = {3, 7};
  DecodeEntry* root = nullptr;
  int width = 7;
  ASSERT_EQ(BuildDecodeTable(lengths.data(), 3, 1, bases, extras, &root, &width), brComplete);
  int used;
  const DecodeEntry* e = Walk(root, width, 0b01, &used);  // code 10
  EXPECT_EQ(e->Value, 100);
  EXPECT_EQ(e->Extra, 3);
  e = Walk(root, width, 0b11, &used);
  EXPECT_EQ(e->Value, 200);
  EXPECT_EQ(e->Extra, 7);
  FreeDecodeTable(root);
  FreeDecodeTable(nullptr);
}

// ---------------------------------------------------------------------------
// BuildInflateTable: the tables of inflate itself.

// Walks the inflate tables as the fast path does, for a code given as its
// bits in reading order; returns the final slot and the bits consumed.
uint32_t WalkInflate(const THuffmanTable& t, uint64_t bits, unsigned* used) {
  uint32_t slot = t.slots[bits & ((1u << t.rootBits) - 1)];
  *used = 0;
  if (SlotKind(slot) == kSlotLink) {
    *used = SlotBits(slot);
    bits >>= SlotBits(slot);
    slot = t.slots[SlotValue(slot) + (bits & ((1u << SlotExtra(slot)) - 1))];
  }
  *used += SlotBits(slot);
  return slot;
}

// The bits the chained tables of BuildDecodeTable examine for a code: the
// root's width plus the width of every sub-table on the way.
int ChainedWidth(const DecodeEntry* root, int width, uint32_t bits) {
  const DecodeEntry* t = root + (bits & ((1u << width) - 1));
  int examined = width;
  while (t->Extra > kExtraLiteral && t->Extra != kExtraInvalid) {
    bits >>= t->Bits;
    int e = t->Extra - kExtraLinkBase;
    examined += e;
    t = t->Next + (bits & ((1u << e) - 1));
  }
  return examined;
}

// A slip in the root/sub-table split mis-decodes the long codes; a wrong
// lookahead makes the careful path read the next piece of input (or stand in
// repeated bytes) at another symbol than the reader always did. Random
// complete codes, also with one code removed (incomplete: fillers), for the
// three fetch widths the decoder uses.
TEST(BuildInflateTable, EveryCodeDecodesToItsSymbolWithTheChainedTablesLookahead) {
  std::mt19937 rng(1951);
  std::vector<uint32_t> storage(kLiteralTableSlots);
  for (int round = 0; round < 80; ++round) {
    unsigned n = 2 + rng() % 285;
    std::vector<uint8_t> lengths = RandomCompleteLengths(n, rng, 15);  // as deflate allows
    if (round % 2) lengths[rng() % n] = 0;  // incomplete: unused patterns
    Code code = MakeCode(lengths);
    for (unsigned fetch : {6u, 7u, 9u}) {
      for (unsigned rootBits : {7u, 8u, 11u}) {
        THuffmanTable t;
        int r = BuildInflateTable({lengths.data(), n, n, nullptr, nullptr, rootBits, fetch},
                                  storage.data(), kLiteralTableSlots, t);
        DecodeEntry* old = nullptr;
        int oldWidth = static_cast<int>(fetch);
        ASSERT_EQ(r, BuildDecodeTable(lengths.data(), n, n, nullptr, nullptr, &old, &oldWidth));
        ASSERT_EQ(t.firstFetch, static_cast<unsigned>(oldWidth));
        for (unsigned s = 0; s < n; ++s) {
          if (lengths[s] == 0) continue;
          uint64_t bits = Reverse(code.codes[s], lengths[s]) | (uint64_t{rng()} << lengths[s]);
          unsigned used = 0;
          uint32_t slot = WalkInflate(t, bits, &used);
          ASSERT_EQ(used, lengths[s]) << "round " << round << " symbol " << s;
          ASSERT_EQ(SlotValue(slot), s);
          ASSERT_EQ(SlotKind(slot), s == 256 ? kSlotEndOfBlock : kSlotLiteral);
          ASSERT_EQ(SlotLookahead(slot),
                    static_cast<unsigned>(ChainedWidth(old, oldWidth, static_cast<uint32_t>(bits))))
              << "round " << round << " symbol " << s << " fetch " << fetch;
        }
        FreeDecodeTable(old);
      }
    }
  }
}

TEST(BuildInflateTable, ResultsMatchTheChainedBuilder) {
  std::vector<uint32_t> storage(kLiteralTableSlots);
  const std::vector<std::vector<uint8_t>> codes = {
      {0, 0, 0},
      {0, 1, 0},
      {1, 1},
      {1, 2},
      {1, 1, 1},
      {1, 2, 2, 2},
      {2, 2, 2, 2},
      std::vector<uint8_t>(30, 5),
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}};
  for (const auto& lengths : codes) {
    const unsigned n = static_cast<unsigned>(lengths.size());
    THuffmanTable t;
    int r = BuildInflateTable({lengths.data(), n, n, nullptr, nullptr, 11, 9}, storage.data(),
                              kLiteralTableSlots, t);
    DecodeEntry* old = nullptr;
    int width = 9;
    EXPECT_EQ(r, BuildDecodeTable(lengths.data(), n, n, nullptr, nullptr, &old, &width))
        << ::testing::PrintToString(lengths);
    if (r <= brIncomplete) {
      EXPECT_EQ(t.slots == nullptr, old == nullptr);
    }
    FreeDecodeTable(r <= brIncomplete ? old : nullptr);
  }
}

TEST(BuildInflateTable, UnusedPatternsOfIncompleteCodeAreInvalidSlots) {
  // Lengths 1 and 3: patterns 0 (1 bit) and 100 are codes; 101, 110, 111 are not.
  std::vector<uint8_t> lengths{1, 3};
  std::vector<uint32_t> storage(64);
  for (unsigned rootBits : {1u, 2u, 3u}) {
    THuffmanTable t;
    ASSERT_EQ(BuildInflateTable({lengths.data(), 2, 2, nullptr, nullptr, rootBits, 9},
                                storage.data(), 64, t),
              trIncomplete);
    unsigned used;
    EXPECT_EQ(SlotValue(WalkInflate(t, 0b0, &used)), 0u);
    EXPECT_EQ(SlotValue(WalkInflate(t, 0b001, &used)), 1u);  // code 100 read LSB first
    for (uint64_t bits : {0b101u, 0b011u, 0b111u})
      EXPECT_EQ(SlotKind(WalkInflate(t, bits, &used)), kSlotInvalid) << bits;
  }
}

// The fixed code's tables are built once for the process: every fixed code
// must decode to its symbol, length base or distance base, and the codes
// without a meaning (lengths 286, 287; distances 30, 31) must be invalid.
TEST(FixedTables, EveryFixedCodeDecodesToItsSymbol) {
  Code lit = MakeCode(FixedLiteralLengths());
  const THuffmanTable& lt = FixedLiteralTable();
  for (unsigned s = 0; s < 288; ++s) {
    unsigned used;
    uint32_t slot = WalkInflate(lt, Reverse(lit.codes[s], lit.lengths[s]), &used);
    EXPECT_EQ(used, lit.lengths[s]) << s;
    EXPECT_EQ(SlotLookahead(slot), 9u) << s;
    if (s < 256) {
      EXPECT_EQ(SlotKind(slot), kSlotLiteral) << s;
      EXPECT_EQ(SlotValue(slot), s);
    } else if (s == 256) {
      EXPECT_EQ(SlotKind(slot), kSlotEndOfBlock);
    } else if (s < 286) {
      EXPECT_EQ(SlotKind(slot), kSlotLengthOrDistance) << s;
      EXPECT_EQ(SlotValue(slot), kLengthBase[s - 257]) << s;
      EXPECT_EQ(SlotExtra(slot), kLengthExtra[s - 257]) << s;
    } else {
      EXPECT_EQ(SlotKind(slot), kSlotInvalid) << s;
    }
  }
  Code dist = MakeCode(std::vector<uint8_t>(32, 5));
  const THuffmanTable& dt = FixedDistanceTable();
  for (unsigned s = 0; s < 32; ++s) {
    unsigned used;
    uint32_t slot = WalkInflate(dt, Reverse(dist.codes[s], 5), &used);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(SlotLookahead(slot), 5u);
    if (s < 30) {
      EXPECT_EQ(SlotValue(slot), kDistBase[s]) << s;
      EXPECT_EQ(SlotExtra(slot), kDistExtra[s]) << s;
    } else {
      EXPECT_EQ(SlotKind(slot), kSlotInvalid) << s;
    }
  }
}

// ---------------------------------------------------------------------------
// Streams made by Python's zlib.

// The streams and the data they came from are made once by the build
// (tests/support/make_zlib_streams.py): NAME.deflate and NAME.raw.
class ZlibStreams : public ::testing::TestWithParam<std::string> {
 public:
  static std::string Stream(const std::string& name, const char* suffix) {
    return testing::ReadFile(std::string(TARVEX_ZLIB_STREAMS) + "/" + name + suffix);
  }
  static std::string Names() {
    return testing::ReadFile(std::string(TARVEX_ZLIB_STREAMS) + "/names.txt");
  }
};

TEST_P(ZlibStreams, DecodesToTheOriginalInFullWindowPieces) {
  std::string raw = Stream(GetParam(), ".raw");
  std::string comp = Stream(GetParam(), ".deflate");
  ASSERT_FALSE(comp.empty()) << "stream missing; made are: " << Names();
  TEntryOutput out = Inflate(comp, static_cast<uint32_t>(raw.size()));
  ASSERT_EQ(out.data.size(), raw.size());
  EXPECT_TRUE(out.data == raw);
  // The output stage sees whole 32 KiB pieces except for the last one.
  for (size_t i = 0; i + 1 < out.pieces.size(); ++i) ASSERT_EQ(out.pieces[i], kOutputBufferSize);
}

std::vector<std::string> StreamNames() {
  std::vector<std::string> names;
  for (const char* d : {"empty", "byte", "text", "mixed", "random"}) {
    for (int level = 0; level <= 9; ++level)
      names.push_back(std::string(d) + "_level" + std::to_string(level));
    for (const char* s : {"filtered", "huffman", "rle", "fixed"})
      names.push_back(std::string(d) + "_" + s);
  }
  names.insert(names.end(), {"mixed_flushes", "big_level1", "big_level9"});
  return names;
}

class ZlibStreamsTruncated : public ZlibStreams {};

INSTANTIATE_TEST_SUITE_P(Python, ZlibStreams, ::testing::ValuesIn(StreamNames()),
                         [](const auto& info) { return info.param; });

TEST_F(ZlibStreamsTruncated, EndWithinTheDeclaredSize) {
  for (const char* name :
       {"text_level1", "text_level6", "text_level9", "mixed_fixed", "mixed_flushes"}) {
    std::string raw = Stream(name, ".raw");
    std::string comp = Stream(name, ".deflate");
    ASSERT_FALSE(comp.empty()) << name;
    for (size_t cut = 0; cut < comp.size(); cut += 1 + comp.size() / 23) {
      TEntryOutput out = Inflate(comp.substr(0, cut), static_cast<uint32_t>(raw.size()));
      ASSERT_LE(out.data.size(), raw.size()) << name << " cut at " << cut;
    }
  }
}

// ---------------------------------------------------------------------------
// Extremes of the format, hand-built.

// A last fixed-code block of literals and matches, with the bytes it stands
// for copied byte by byte, as the format defines a match.
class MatchBlock {
 public:
  explicit MatchBlock(const std::string& literals) : expected_(literals) { b_.Literals(literals); }
  void Literals(const std::string& s) {
    b_.Literals(s);
    expected_ += s;
  }
  void Match(unsigned length, unsigned distance) {
    b_.Match(length, distance);
    for (unsigned i = 0; i < length; ++i) expected_ += expected_[expected_.size() - distance];
  }
  const std::string& Expected() const { return expected_; }
  // The stream, its block ended.
  std::string End() {
    b_.End();
    return w_.Bytes();
  }

 private:
  BitWriter w_;
  FixedBlock b_{w_, true};
  std::string expected_;
};

// The block decodes to exactly its bytes.
void ExpectDecodes(MatchBlock& block) {
  const std::string stream = block.End();
  TEntryOutput out = Inflate(stream, static_cast<uint32_t>(block.Expected().size()));
  ASSERT_EQ(out.data.size(), block.Expected().size());
  EXPECT_TRUE(out.data == block.Expected());
}

TEST(InflateMatches, LongestDistanceAndLongestLength) {
  const std::string lits = RandomBytes(kWindowSize, 7);
  MatchBlock block(lits);
  block.Match(258, 32768);  // reaches exactly one window back
  block.Match(258, 1);      // repeats the previous byte 258 times
  std::string expected = lits + lits.substr(0, 258);
  expected += std::string(258, expected.back());
  EXPECT_EQ(block.Expected(), expected);
  ExpectDecodes(block);
}

TEST(InflateMatches, DistanceShorterThanLengthRepeatsThePattern) {
  MatchBlock block("0123456789");
  for (unsigned distance = 1; distance <= 10; ++distance)
    for (unsigned length : {3u, 7u, 8u, 9u, 17u, 258u}) block.Match(length, distance);
  ExpectDecodes(block);
}

// Matches are copied in 8- and 16-byte pieces with a last piece that
// overlaps the one before: a slip at those seams repeats the wrong period or
// leaves stale bytes. Every distance up to 40 with every length up to 40,
// and long ones, must equal the byte-by-byte copy.
TEST(InflateMatches, PieceCopiesEqualByteCopiesAtEveryShortDistanceAndLength) {
  MatchBlock block(RandomBytes(64, 16));
  for (unsigned distance = 1; distance <= 40; ++distance) {
    std::vector<unsigned> lengths;
    for (unsigned length = 3; length <= 40; ++length) lengths.push_back(length);
    for (unsigned length : {63u, 64u, 65u, 127u, 255u, 257u, 258u}) lengths.push_back(length);
    for (unsigned length : lengths) {
      block.Match(length, distance);
      const std::string& sofar = block.Expected();
      block.Literals(sofar.substr(sofar.size() - 50 - distance % 7, 3));  // shift the phase
    }
  }
  ExpectDecodes(block);
}

// A match longer than its distance (16 or more) is copied period by period
// from the bytes before it; a slip at a period's seam or in the last, partial
// period repeats the wrong bytes. Every distance up to the longest match.
TEST(InflateMatches, PeriodCopiesEqualByteCopiesAtEveryDistanceShorterThanTheMatch) {
  MatchBlock block(RandomBytes(300, 18));
  for (unsigned distance = 16; distance < 258; ++distance) {
    for (unsigned length : {distance + 1, distance + 8, distance + 17, 2 * distance + 3, 258u})
      if (length <= 258) block.Match(length, distance);
    const std::string& sofar = block.Expected();
    block.Literals(sofar.substr(sofar.size() - 100, 1 + distance % 5));  // shift the phase
  }
  ExpectDecodes(block);
}

// With a distance just short of the window, the source lies a few bytes
// ahead of the destination in the window: the copy must read each source
// byte before the destination overwrites it.
TEST(InflateMatches, SourceJustAheadInTheWindowIsReadBeforeItIsOverwritten) {
  for (unsigned gap = 1; gap <= 24; ++gap) {
    SCOPED_TRACE(gap);
    MatchBlock block(RandomBytes(kWindowSize + 500, gap));
    for (unsigned length : {3u, 8u, 9u, 15u, 16u, 17u, 33u, 258u})
      block.Match(length, kWindowSize - gap);
    ExpectDecodes(block);
  }
}

// A stream that ends with a match must deliver exactly its bytes when the
// declared size ends there, and never more than the declared size when it
// ends inside the match: a piece copy's tail must not leak into the output.
TEST(InflateLimits, StreamEndingInAMatchStopsAtTheDeclaredSize) {
  MatchBlock block(RandomBytes(100, 5));
  block.Match(258, 17);
  const std::string full = block.Expected();
  const std::string stream = block.End();
  TEntryOutput exact = Inflate(stream, static_cast<uint32_t>(full.size()));
  EXPECT_FALSE(exact.overLimit);
  EXPECT_TRUE(exact.data == full);
  for (size_t declared : {size_t{100}, size_t{101}, size_t{116}, full.size() - 1}) {
    TEntryOutput out = Inflate(stream, static_cast<uint32_t>(declared));
    EXPECT_TRUE(out.overLimit) << declared;
    EXPECT_LE(out.data.size(), declared);
    EXPECT_TRUE(out.data == full.substr(0, out.data.size())) << declared;
  }
}

TEST(InflateMatches, MatchesCrossingTheWindowEndAreSplit) {
  struct Case {
    unsigned literalsBefore;
    unsigned length;
    unsigned distance;
  };
  // Destination crosses 32768; source crosses 32768 after the write position
  // has wrapped; both positions near the end; distance 32768 across the end.
  for (Case c : {Case{32700, 258, 20000}, Case{32768 + 10, 200, 100}, Case{32760, 258, 5},
                 Case{32767, 258, 1}, Case{32768 + 100, 258, 32768}, Case{65536 - 3, 100, 40}}) {
    SCOPED_TRACE(c.literalsBefore);
    MatchBlock block(RandomBytes(c.literalsBefore, c.literalsBefore));
    block.Match(c.length, c.distance);
    ExpectDecodes(block);
  }
}

// Short matches are copied in 16-byte pieces that write past the match and
// then put those bytes back: they are the oldest history, which the next
// match reaches at distance 32768 - k. Every short length, then a match that
// reads exactly the bytes past the previous one.
TEST(InflateMatches, ShortMatchCopiesLeaveTheOldestHistoryAsItWas) {
  MatchBlock block(RandomBytes(kWindowSize + 1000, 21));
  for (unsigned length = 3; length <= 40; ++length) {
    for (unsigned distance : {16u, 17u, 40u, 1000u}) {
      block.Match(length, distance);
      block.Match(16, kWindowSize - (length % 16));
    }
  }
  ExpectDecodes(block);
}

TEST(InflateMatches, DistanceBeforeTheEntryStartCopiesWhatTheWindowHolds) {
  // The window is shared by the entries of a run and not cleared: the
  // second entry's match reaches back into the first entry's bytes.
  std::string first = RandomBytes(1000, 3);
  BitWriter w1;
  FixedBlock b1(w1, true);
  b1.Literals(first);
  b1.End();
  BitWriter w2;
  FixedBlock b2(w2, true);
  b2.Match(10, 32768);  // the second entry starts at window position 0 again
  b2.End();
  ExtractionState state;
  TEntryFeed feed1 = Feed(w1.Bytes(), 1000);
  TEntryOutput out1;
  testing::PrepareEntry(state, feed1, out1);
  InflateEntry(state);
  EXPECT_TRUE(out1.data == first);
  TEntryFeed feed2 = Feed(w2.Bytes(), 10);
  TEntryOutput out2;
  testing::PrepareEntry(state, feed2, out2);
  InflateEntry(state);
  EXPECT_EQ(out2.data, first.substr(0, 10));
}

TEST(InflateBlocks, StoredBlocksOfEverySizeAcrossTheWindow) {
  std::string data = RandomBytes(100000, 11);
  BitWriter w;
  size_t pos = 0;
  for (unsigned len : {0u, 1u, 65535u, 7u, 0u}) {
    w.Put(0, 1);
    w.Put(0, 2);
    w.Align();
    w.Put(len, 16);
    w.Put(~len & 0xffff, 16);
    w.PutBytes(data.substr(pos, len));
    pos += len;
  }
  FixedBlock tail(w, true);  // a Huffman block after stored ones, bits unaligned again
  tail.Literals(data.substr(pos, 3));
  tail.End();
  pos += 3;
  TEntryOutput out = Inflate(w.Bytes(), static_cast<uint32_t>(pos));
  EXPECT_TRUE(out.data == data.substr(0, pos));
}

TEST(InflateBlocks, RepeatCodeFirstRepeatsLengthZeroAndSingleDistanceCodeDecodes) {
  // Code-length code: 16, 0 and 8 of 2 bits, 7 and 1 of 3 bits.
  std::vector<uint8_t> clen(19, 0);
  clen[16] = clen[0] = clen[8] = 2;
  clen[7] = clen[1] = 3;
  std::vector<LengthItem> items{{16, 0}};  // literals 0..2 get length 0
  for (int i = 3; i < 259; ++i) items.push_back({8});
  items.push_back({1});  // one distance code, of length 1
  BitWriter w;
  PutDynamicHeaderRaw(w, true, 259, 1, clen, items);
  Code lit = MakeCode(EightBitLiteralLengths());
  Code dist = MakeCode({1});
  lit.Put(w, 'A');
  PutMatch(w, lit, dist, 3, 1);
  lit.Put(w, 256);
  EXPECT_EQ(BlockResults(w.Bytes()), std::vector<int>{blOk});
  EXPECT_EQ(Inflate(w.Bytes(), 100).data, "AAAA");
}

// ---------------------------------------------------------------------------
// Damaged streams.

struct DamageCase {
  const char* name;
  std::string (*build)();
  std::vector<int> results;  // block results, in order
};

std::string BadStoredComplement() {
  BitWriter w;
  w.Put(1, 1);
  w.Put(0, 2);
  w.Align();
  w.Put(5, 16);
  w.Put(5, 16);
  w.PutBytes("hello");
  return w.Bytes();
}

std::string BlockType3() {
  BitWriter w;
  w.Put(1, 1);
  w.Put(3, 2);
  w.Put(0, 16);
  return w.Bytes();
}

std::string DynamicCounts(unsigned hlitField, unsigned hdistField) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(2, 2);
  w.Put(hlitField, 5);
  w.Put(hdistField, 5);
  w.Put(15, 4);
  for (int i = 0; i < 19; ++i) w.Put(4, 3);
  w.Put(0, 32);
  return w.Bytes();
}

std::string Hlit287() {
  return DynamicCounts(30, 0);
}
std::string Hlit288() {
  return DynamicCounts(31, 0);
}
std::string Hdist31() {
  return DynamicCounts(0, 30);
}
std::string Hdist32() {
  return DynamicCounts(0, 31);
}

std::string IncompleteDynamicDistanceCode() {
  BitWriter w;
  PutDynamicHeader(w, true, EightBitLiteralLengths(), {1, 2});
  Code lit = MakeCode(EightBitLiteralLengths());
  lit.Put(w, 'a');
  lit.Put(w, 256);
  return w.Bytes();
}

std::string EmptyDistanceCodeWithMatch() {
  BitWriter w;
  PutDynamicHeader(w, true, EightBitLiteralLengths(), {0});
  Code lit = MakeCode(EightBitLiteralLengths());
  lit.Put(w, 'a');
  lit.Put(w, 257);  // a match: there is no distance code to decode it with
  w.Put(0, 16);
  return w.Bytes();
}

std::string EmptyLiteralCode() {
  BitWriter w;
  PutDynamicHeader(w, true, std::vector<uint8_t>(257, 0), {1});
  w.Put(0, 16);
  return w.Bytes();
}

std::string OverSubscribedLiteralCode() {
  BitWriter w;
  std::vector<uint8_t> lit(257, 0);
  lit[0] = lit[1] = lit[256] = 1;
  PutDynamicHeader(w, true, lit, {1});
  return w.Bytes();
}

std::string IncompleteLiteralCode() {
  BitWriter w;
  std::vector<uint8_t> lit(257, 0);
  lit['a'] = 1;
  lit[256] = 2;
  PutDynamicHeader(w, true, lit, {1});
  return w.Bytes();
}

std::string EmptyCodeLengthCode() {
  BitWriter w;
  w.Put(1, 1);
  w.Put(2, 2);
  w.Put(0, 5);
  w.Put(0, 5);
  w.Put(0, 4);
  w.Put(0, 12);  // four lengths of 0
  w.Put(0, 16);
  return w.Bytes();
}

std::string UnusedPatternOfOneCodeLengthCode() {
  std::vector<uint8_t> clen(19, 0);
  clen[8] = 1;  // the code-length code is the single code "0"; "1" is unused
  BitWriter w;
  PutDynamicHeaderRaw(w, true, 257, 1, clen, {});
  w.Put(0xffff, 16);
  return w.Bytes();
}

std::string RepeatPastTheEnd() {
  std::vector<uint8_t> clen(19, 0);
  clen[18] = clen[8] = 1;
  std::vector<LengthItem> items;
  for (int i = 0; i < 250; ++i) items.push_back({8});
  items.push_back({18, 127});  // 138 zeros where 8 are left
  BitWriter w;
  PutDynamicHeaderRaw(w, true, 257, 1, clen, items);
  return w.Bytes();
}

std::string FixedSymbol(unsigned symbol) {
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals("ok");
  b.lit.Put(w, symbol);
  b.End();
  return w.Bytes();
}
std::string FixedSymbol286() {
  return FixedSymbol(286);
}
std::string FixedSymbol287() {
  return FixedSymbol(287);
}

std::string FixedDistanceSymbol30() {
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals("ok");
  b.lit.Put(w, 257);
  b.dist.Put(w, 29);  // make sure symbol 29 works ...
  w.Put(0, 13);
  b.lit.Put(w, 257);
  w.PutCode(30, 5);  // ... and 30 does not
  b.End();
  return w.Bytes();
}

std::string NonFinalBlockAtTheEndOfTheData() {
  // An empty fixed block that is not the last one, and nothing after it:
  // the next block would be made of repeated last bytes only.
  BitWriter w;
  FixedBlock b(w, false);
  b.End();
  return w.Bytes();
}

class DamagedStreams : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStreams, EndDecodingWithTheExpectedResult) {
  std::string stream = GetParam().build();
  EXPECT_EQ(BlockResults(stream), GetParam().results);
  // Through InflateEntry: nothing is flushed after a failed block.
  TEntryOutput out = Inflate(stream, 1 << 20);
  EXPECT_EQ(out.data.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStreams,
    ::testing::Values(
        DamageCase{"BadStoredComplement", BadStoredComplement, {blDataError}},
        DamageCase{"BlockType3", BlockType3, {blBadBlockType}},
        DamageCase{"Hlit287", Hlit287, {blDataError}},
        DamageCase{"Hlit288", Hlit288, {blDataError}},
        DamageCase{"Hdist31", Hdist31, {blDataError}},
        DamageCase{"Hdist32", Hdist32, {blDataError}},
        DamageCase{"IncompleteDynamicDistanceCode", IncompleteDynamicDistanceCode, {brIncomplete}},
        DamageCase{"EmptyDistanceCodeWithMatch", EmptyDistanceCodeWithMatch, {blDataError}},
        DamageCase{"EmptyLiteralCode", EmptyLiteralCode, {blDataError}},
        DamageCase{"OverSubscribedLiteralCode", OverSubscribedLiteralCode, {brOverSubscribed}},
        DamageCase{"IncompleteLiteralCode", IncompleteLiteralCode, {brIncomplete}},
        DamageCase{"EmptyCodeLengthCode", EmptyCodeLengthCode, {blDataError}},
        DamageCase{
            "UnusedPatternOfOneCodeLengthCode", UnusedPatternOfOneCodeLengthCode, {blDataError}},
        DamageCase{"RepeatPastTheEnd", RepeatPastTheEnd, {blDataError}},
        DamageCase{"FixedSymbol286", FixedSymbol286, {blDataError}},
        DamageCase{"FixedSymbol287", FixedSymbol287, {blDataError}},
        DamageCase{"FixedDistanceSymbol30", FixedDistanceSymbol30, {blDataError}},
        DamageCase{
            "NonFinalBlockAtTheEndOfTheData", NonFinalBlockAtTheEndOfTheData, {blOk, blDataError}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InflateLimits, OutputBeyondTheDeclaredSizeStopsAtTheLimit) {
  std::string data = RandomBytes(100000, 5);
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals(data);
  b.End();
  for (uint32_t declared : {0u, 1u, 32767u, 32768u, 50000u, 99999u}) {
    TEntryOutput out = Inflate(w.Bytes(), declared);
    EXPECT_TRUE(out.overLimit) << declared;
    EXPECT_LE(out.data.size(), declared);
    EXPECT_TRUE(out.data == data.substr(0, out.data.size()));
  }
}

TEST(InflateLimits, RepeatedLastByteEndsSoonAfterTheInput) {
  // After the input ends, 0xFF repeats: in a fixed block that is literal 255
  // over and over. Decoding must stop a few bytes past the end of the data,
  // not run on to the declared size (a hostile entry may declare 4 GiB).
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals("abc");
  std::string s = w.Bytes();
  s.back() = static_cast<char>(s.back() | static_cast<char>(0xff << 0));
  s += '\xff';
  TEntryOutput out = Inflate(s, 200000);
  EXPECT_FALSE(out.overLimit);
  EXPECT_LT(out.data.size(), 64u);
}

TEST(InflateInput, ArchiveEndingEarlyIsAbsorbed) {
  std::string data = RandomBytes(50000, 9);
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals(data);
  b.End();
  TEntryFeed feed;
  feed.input = w.Bytes().substr(0, 40000);
  feed.compressedSize = 60000;  // more than the archive holds
  feed.declaredSize = 50000;
  TEntryOutput out;
  EXPECT_NO_THROW(out = DecodeEntryWith(InflateEntry, feed));
  EXPECT_LT(out.data.size(), data.size());
}

TEST(InflateInput, DecliningTheNextVolumeLeavesTheDecoder) {
  std::string data = RandomBytes(100000, 13);
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals(data);
  b.End();
  TEntryFeed feed;
  feed.input = w.Bytes();
  feed.declaredSize = 100000;
  feed.beforeRead = [](int64_t offset) {
    if (offset > 0) throw EUserCanceled("declined");
  };
  EXPECT_THROW(DecodeEntryWith(InflateEntry, feed), EUserCanceled);
}

// A full disk or another write error is not damage in the data: it must
// reach the driver (which removes the partial file and ends the run) instead
// of being taken for a short entry and reported as a CRC error. Both the
// flush inside a block and the final flush are covered.
TEST(InflateInput, WriteErrorOfTheOutputStageIsNotTakenForACrcError) {
  for (size_t failAt : {0u, 2u}) {  // the first window, or the last flush
    BitWriter w;
    FixedBlock b(w, true);
    b.Literals(RandomBytes(70000, 17));
    b.End();
    SCOPED_TRACE(failAt);
    {
      ExtractionState state;
      TEntryFeed feed = Feed(w.Bytes(), 70000);
      TEntryOutput out;
      testing::PrepareEntry(state, feed, out);
      size_t calls = 0;
      state.Sink = [&calls, failAt](const uint8_t*, int) {
        if (calls++ == failAt) throw ENotEnoughRoom("not enough room to write x");
      };
      EXPECT_THROW(InflateEntry(state), ENotEnoughRoom);
    }
    {
      ExtractionState state;
      TEntryFeed feed = Feed(w.Bytes(), 70000);
      TEntryOutput out;
      testing::PrepareEntry(state, feed, out);
      size_t calls = 0;
      state.Sink = [&calls, failAt](const uint8_t*, int) {
        if (calls++ == failAt) throw ECantWriteUCF("Cant write uncompressed file x: I/O error");
      };
      EXPECT_THROW(InflateEntry(state), ECantWriteUCF);
    }
  }
}

// ---------------------------------------------------------------------------
// The end of the data. The last bytes of an entry are decoded by the fast
// loop from a copy that repeats the last byte after them, the way the
// byte-at-a-time reader feeds it once the data is exhausted. Wherever the
// stream ends, whatever its last byte, the result must be the one of the
// decoder inflate replaced (fuzz/reference_inflate.cpp, which reads the end
// byte by byte): the same bytes in the same pieces, and the same end.

struct TEndResult {
  TEntryOutput out;
  std::string thrown;
};

TEndResult RunEntry(void (*decode)(ExtractionState&), const TEntryFeed& feed) {
  TEndResult r;
  ExtractionState state;
  testing::PrepareEntry(state, feed, r.out);
  try {
    decode(state);
  } catch (const std::exception& e) {
    r.thrown = typeid(e).name();
  }
  return r;
}

// Ours and the reference over feed; a failure names what differed.
void ExpectSameEndAsReference(const TEntryFeed& feed, const std::string& what) {
  TEndResult ours = RunEntry(InflateEntry, feed);
  TEndResult reference = RunEntry(reference::InflateEntry, feed);
  ASSERT_TRUE(ours.out.data == reference.out.data)
      << what << ": " << ours.out.data.size() << " bytes against " << reference.out.data.size();
  ASSERT_EQ(ours.out.pieces, reference.out.pieces) << what;
  ASSERT_EQ(ours.out.overLimit, reference.out.overLimit) << what;
  ASSERT_EQ(ours.thrown, reference.thrown) << what;
}

// A few hundred bytes of repeated text: a handful of literals and matches
// longer than their distance, the whole stream about 30 bytes (the entries
// of a folder of small text files).
std::string TinyTextStream() {
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals("line 987 of a small file\n");
  b.Match(258, 25);
  b.Match(12, 25);
  b.End();
  return w.Bytes();
}

// Literals only: after the data, a repeated 0xff decodes as literal 255
// again and again, up to the limit of repeated bytes.
std::string LiteralsEndingInOnes() {
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals(RandomBytes(40, 3));
  b.End();
  std::string s = w.Bytes();
  s.back() = static_cast<char>(0xff);
  return s;
}

// The last match takes the longest extra bits of both codes.
std::string LongestExtraBitsLast() {
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals(RandomBytes(30, 4));
  b.Match(257, 30);
  b.Match(250, 24000);
  b.End();
  return w.Bytes();
}

// A block that ends a few bytes before the data does, then a stored block:
// the reader must hand the stored bytes over from where the codes ended.
std::string StoredBlockLast() {
  BitWriter w;
  {
    FixedBlock b(w, false);
    b.Literals("abcdefghij");
    b.Match(40, 10);
    b.End();
  }
  w.Put(1, 1);
  w.Put(0, 2);
  w.Align();
  w.Put(6, 16);
  w.Put(0xffff ^ 6, 16);
  w.PutBytes("stored");
  return w.Bytes();
}

// A fixed block near the end followed by a dynamic one: its header is read
// by the careful reader from where the fast loop stopped.
std::string DynamicBlockAfterFixedBlock() {
  BitWriter w;
  {
    FixedBlock b(w, false);
    b.Literals("first block ");
    b.End();
  }
  PutDynamicHeader(w, true, EightBitLiteralLengths(), {1, 1});
  Code lit = MakeCode(EightBitLiteralLengths());
  Code dist = MakeCode({1, 1});
  for (char c : std::string("second")) lit.Put(w, static_cast<unsigned char>(c));
  PutMatch(w, lit, dist, 4, 2);
  lit.Put(w, 256);
  return w.Bytes();
}

// Codes of 15 bits (sub-table links) and the longest lookahead at the end.
std::string LongCodesLast() {
  std::vector<uint8_t> lengths(286, 0);
  // 1, 2, ..., 14, 15, 15 bits: complete.
  for (unsigned i = 0; i < 15; ++i) lengths['a' + i] = static_cast<uint8_t>(i + 1);
  lengths[256] = 15;
  lengths[257] = 0;
  std::vector<uint8_t> lit(lengths.begin(), lengths.begin() + 257);
  BitWriter w;
  PutDynamicHeader(w, true, lit, {1});
  Code code = MakeCode(lit);
  for (unsigned i = 0; i < 15; ++i) code.Put(w, 'a' + (i * 7) % 15);
  code.Put(w, 'o');
  code.Put(w, 'n');
  code.Put(w, 256);
  return w.Bytes();
}

// Two fixed blocks, the second one empty and last.
std::string EmptyLastBlock() {
  BitWriter w;
  {
    FixedBlock b(w, false);
    b.Literals("xyz");
    b.Match(30, 3);
    b.End();
  }
  FixedBlock b(w, true);
  b.End();
  return w.Bytes();
}

struct TEndOfDataCase {
  const char* name;
  std::string (*build)();
};

class EndOfData : public ::testing::TestWithParam<TEndOfDataCase> {};

// Every cut of the stream, with its last byte as it is and changed to
// values whose repeats decode differently, against declared sizes that
// do and do not limit the output.
TEST_P(EndOfData, EndsAsTheByteAtATimeReaderAtEveryCutAndLastByte) {
  const std::string stream = GetParam().build();
  for (size_t cut = 1; cut <= stream.size(); ++cut) {
    for (int last : {-1, 0x00, 0xff, 0x55, 0xaa, 0x0f, 0xf0, 0x81}) {
      TEntryFeed feed;
      feed.input = stream.substr(0, cut);
      if (last >= 0) feed.input.back() = static_cast<char>(last);
      for (uint32_t declared : {1u << 20, 300u, 40u}) {
        feed.declaredSize = declared;
        ExpectSameEndAsReference(feed, "cut " + std::to_string(cut) + " last byte " +
                                           std::to_string(last) + " declared " +
                                           std::to_string(declared));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfData,
    ::testing::Values(TEndOfDataCase{"TinyTextStream", TinyTextStream},
                      TEndOfDataCase{"LiteralsEndingInOnes", LiteralsEndingInOnes},
                      TEndOfDataCase{"LongestExtraBitsLast", LongestExtraBitsLast},
                      TEndOfDataCase{"StoredBlockLast", StoredBlockLast},
                      TEndOfDataCase{"DynamicBlockAfterFixedBlock", DynamicBlockAfterFixedBlock},
                      TEndOfDataCase{"LongCodesLast", LongCodesLast},
                      TEndOfDataCase{"EmptyLastBlock", EmptyLastBlock}),
    [](const auto& info) { return std::string(info.param.name); });

// Output up to a little short of a full window, then data that ends in any
// byte: its repeats decode as literals or matches until the limit of
// repeated bytes, and whether they fill the window (which then goes to the
// output stage) depends on exactly where that limit stops them.
TEST(EndOfDataFillingTheWindow, StopsWhereTheByteAtATimeReaderStops) {
  for (unsigned missing = 1; missing < 1100; missing += 7) {
    BitWriter w;
    FixedBlock b(w, true);
    b.Literals("a");
    for (unsigned left = kWindowSize - missing - 1; left > 0;) {
      unsigned length = left < 258 ? left : left - 258 < 3 ? 200 : 258;
      b.Match(length, 1);
      left -= length;
    }
    const std::string stream = w.Bytes();
    for (int last = 0; last < 256; ++last) {
      TEntryFeed feed;
      feed.input = stream;
      feed.input += static_cast<char>(last);
      feed.declaredSize = 1 << 20;
      ExpectSameEndAsReference(
          feed, "missing " + std::to_string(missing) + " last byte " + std::to_string(last));
    }
  }
}

// The data's end near the end of the first 32 KiB piece of input, before
// it, and in the next piece: the careful reader crosses into the next piece
// and the copy of the end must start from wherever it stopped. Also with an
// archive that ends before the entry's recorded size.
TEST(EndOfDataAtAPieceBoundary, EndsAsTheByteAtATimeReader) {
  BitWriter w;
  FixedBlock b(w, true);
  b.Literals(RandomBytes(kInputBufferSize, 21));
  b.Match(258, 25);
  b.End();
  const std::string stream = w.Bytes();
  for (size_t cut = kInputBufferSize - 24; cut <= kInputBufferSize + 24; ++cut) {
    for (int64_t recorded : {int64_t{-1}, int64_t{kInputBufferSize} + 40}) {
      TEntryFeed feed;
      feed.input = stream.substr(0, cut);
      feed.compressedSize = recorded;
      feed.declaredSize = 1 << 20;
      ExpectSameEndAsReference(
          feed, "cut " + std::to_string(cut) + " recorded " + std::to_string(recorded));
    }
  }
}

// The last piece of an entry goes to the output stage straight from the
// window when nothing is pending: it must still be one piece of the same
// size, and count in the bytes written, whatever the entry's size.
TEST(InflateOutput, LastPieceFromTheWindowIsCountedAsWritten) {
  for (unsigned size : {0u, 1u, 300u, 32767u, 32768u, 32769u, 65536u, 70000u}) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(size, size);
    BitWriter w;
    FixedBlock b(w, true);
    b.Literals(data);
    b.End();
    ExtractionState state;
    TEntryFeed feed = Feed(w.Bytes(), size);
    TEntryOutput out;
    testing::PrepareEntry(state, feed, out);
    InflateEntry(state);
    EXPECT_TRUE(out.data == data);
    EXPECT_EQ(state.bytesWritten, size);
    std::vector<int> pieces(size / kWindowSize, kWindowSize);
    if (size % kWindowSize != 0) pieces.push_back(static_cast<int>(size % kWindowSize));
    EXPECT_EQ(out.pieces, pieces);
  }
}

TEST(InflateInput, RandomGarbageNeverCrashes) {
  std::mt19937 rng(42);
  for (int i = 0; i < 400; ++i) {
    std::string junk = RandomBytes(1 + rng() % 2000, static_cast<uint32_t>(i));
    // Steer some inputs to dynamic and fixed blocks.
    if (i % 3 == 1) junk[0] = static_cast<char>((junk[0] & ~6) | 4);
    if (i % 3 == 2) junk[0] = static_cast<char>((junk[0] & ~6) | 2);
    TEntryOutput out = Inflate(junk, 300000);
    ASSERT_LE(out.data.size(), 300000u);
  }
}

}  // namespace
}  // namespace tarvex
