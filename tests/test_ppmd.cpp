// SPDX-License-Identifier: MIT
// PPMd variant I (zip method 98): our encoder's streams decode to the input
// through every model order, memory size and restoration method, also when
// the model fills its memory and restores itself and when the decoder is fed
// in pieces of one byte; the header is read and refused by its fields; cut,
// flipped and hand-built damaged streams end with an error instead of
// running away or reading outside their buffers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ppmd_encode.h"
#include "zip/codec/ppmd.h"

namespace tarvex {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, unsigned seed = 7) {
  std::mt19937 rng(seed);
  static const char* kWords[] = {"zip ",    "archive ", "entry ", "model ",  "context ",
                                 "escape ", "symbol ",  "order ", "memory ", ".\n"};
  std::string s;
  while (s.size() < size) s += kWords[rng() % 10];
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

Bytes Random(size_t size, unsigned seed = 3) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

// Words made of many letters, so that high orders keep finding new contexts
// and a 1 MB model fills up several times.
Bytes ManyContexts(size_t size) {
  std::mt19937 rng(11);
  std::vector<std::string> words;
  for (int i = 0; i < 4000; i++) {
    std::string w;
    for (int n = 1 + rng() % 9; n > 0; --n) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  std::string s;
  while (s.size() < size) s += words[rng() % words.size()] + ' ';
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

TPpmdParams Params(unsigned order, uint32_t mb, unsigned restore) {
  TPpmdParams p;
  p.order = order;
  p.memoryMB = mb;
  p.restore = restore;
  return p;
}

Bytes Encode(const Bytes& data, const TPpmdParams& p, bool header = true) {
  return testing::PpmdEncode(data.data(), data.size(), p, header);
}

struct TDecoded {
  Bytes data;
  TPpmdResult result = TPpmdResult::kMore;
  size_t unusedInput = 0;
  std::string problem;
};

// Decodes a stream with its header, handing it over in pieces of inPiece
// bytes and taking output in pieces of outPiece bytes, up to limit bytes.
TDecoded Decode(const Bytes& packed, size_t inPiece, size_t outPiece, size_t limit,
                uint32_t maxMB = kPpmdMaxMemoryMB) {
  TPpmdDecoder d(maxMB);
  TDecoded r;
  size_t given = 0;
  Bytes piece(outPiece);
  const uint8_t* in = packed.data();
  size_t inLeft = 0;
  for (;;) {
    if (inLeft == 0 && given < packed.size()) {
      inLeft = std::min(inPiece, packed.size() - given);
      in = packed.data() + given;
      given += inLeft;
    }
    bool ended = given == packed.size();
    size_t room = std::min(outPiece, limit - r.data.size());
    uint8_t* out = piece.data();
    size_t outLeft = room;
    size_t before = inLeft;
    r.result = d.Step(in, inLeft, out, outLeft, ended);
    r.data.insert(r.data.end(), piece.data(), piece.data() + (room - outLeft));
    if (r.result != TPpmdResult::kMore) break;
    if (r.data.size() == limit) break;
    bool progress = outLeft != room || inLeft != before;
    if (!progress && ended) break;  // a stuck decoder would loop here
  }
  r.unusedInput = inLeft + (packed.size() - given) + d.BytesAfterEnd();
  r.problem = d.Problem();
  return r;
}

struct TRoundTripCase {
  const char* name;
  Bytes (*input)();
  unsigned order;
  uint32_t mb;
  unsigned restore;
};

Bytes EmptyInput() {
  return {};
}
Bytes OneByte() {
  return {'x'};
}
Bytes TextInput() {
  return Text(300000);
}
Bytes RandomInput() {
  return Random(100000);
}
Bytes RunInput() {
  return Bytes(200000, 'a');
}
Bytes FullModelInput() {
  return ManyContexts(1500000);
}

const TRoundTripCase kRoundTrips[] = {
    {"Empty_o6", EmptyInput, 6, 16, 0},
    {"OneByte_o2", OneByte, 2, 1, 0},
    {"OneByte_o16", OneByte, 16, 1, 1},
    {"Text_o2", TextInput, 2, 16, 0},
    {"Text_o3", TextInput, 3, 4, 1},
    {"Text_o6", TextInput, 6, 16, 0},
    {"Text_o8", TextInput, 8, 16, 1},
    {"Text_o16", TextInput, 16, 64, 0},
    {"Random_o2", RandomInput, 2, 1, 0},
    {"Random_o16", RandomInput, 16, 1, 1},
    {"Run_o4", RunInput, 4, 1, 0},
    {"FullModelRestart_o6", FullModelInput, 6, 1, 0},
    {"FullModelCutOff_o6", FullModelInput, 6, 1, 1},
    {"FullModelCutOff_o16", FullModelInput, 16, 1, 1},
    {"FullModelRestart_o16", FullModelInput, 16, 2, 0},
};

class PpmdRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(PpmdRoundTrip, DecodesToTheInputEndingAtTheEndMark) {
  const TRoundTripCase& c = GetParam();
  Bytes input = c.input();
  Bytes packed = Encode(input, Params(c.order, c.mb, c.restore));
  TDecoded r = Decode(packed, packed.size(), input.size() + 1, input.size() + 1);
  EXPECT_EQ(r.result, TPpmdResult::kEnd) << r.problem;
  EXPECT_TRUE(r.data == input);
  EXPECT_EQ(r.unusedInput, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, PpmdRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// A symbol is never left half decoded between two calls: feeding one byte
// at a time and taking one byte at a time gives the same result.
TEST(Ppmd, DecoderFedOneByteAtATimeGivesTheSameBytes) {
  Bytes input = Text(40000);
  Bytes packed = Encode(input, Params(6, 1, 1));
  TDecoded r = Decode(packed, 1, 1, input.size() + 1);
  EXPECT_EQ(r.result, TPpmdResult::kEnd) << r.problem;
  EXPECT_TRUE(r.data == input);
  TDecoded r2 = Decode(packed, 37, 13, input.size() + 1);
  EXPECT_EQ(r2.result, TPpmdResult::kEnd) << r2.problem;
  EXPECT_TRUE(r2.data == input);
}

TEST(Ppmd, BytesAfterTheEndMarkStayWithTheCaller) {
  Bytes input = Text(5000);
  Bytes packed = Encode(input, Params(4, 2, 0));
  for (char c : std::string("TAIL")) packed.push_back(static_cast<uint8_t>(c));
  TDecoded r = Decode(packed, packed.size(), 100000, 100000);
  EXPECT_EQ(r.result, TPpmdResult::kEnd);
  EXPECT_TRUE(r.data == input);
  EXPECT_EQ(r.unusedInput, 4u);
}

// Bytes after the end mark that an earlier piece brought are counted, not
// handed back in front of the caller's current buffer.
TEST(Ppmd, BytesAfterTheEndMarkInEarlierPiecesAreCounted) {
  Bytes input = Text(5000);
  Bytes packed = Encode(input, Params(4, 2, 0));
  for (int i = 0; i < 300; i++) packed.push_back(0x55);
  for (size_t piece : {1u, 7u, 64u, 200u}) {
    TDecoded r = Decode(packed, piece, 100000, 100000);
    EXPECT_EQ(r.result, TPpmdResult::kEnd);
    EXPECT_TRUE(r.data == input);
    EXPECT_EQ(r.unusedInput, 300u) << piece;
  }
}

TEST(Ppmd, DecoderStopsAtTheOutputRoomItIsGiven) {
  Bytes input = Text(10000);
  Bytes packed = Encode(input, Params(6, 16, 0));
  TDecoded r = Decode(packed, packed.size(), 4096, 1000);
  EXPECT_EQ(r.result, TPpmdResult::kMore);
  ASSERT_EQ(r.data.size(), 1000u);
  EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), input.begin()));
}

TEST(PpmdHeader, FieldsRoundTrip) {
  for (unsigned order : {2u, 6u, 16u})
    for (uint32_t mb : {1u, 16u, 255u, 256u})
      for (unsigned restore : {0u, 1u}) {
        uint8_t h[2];
        MakePpmdHeader(Params(order, mb, restore), h);
        TPpmdParams p = ParsePpmdHeader(h);
        EXPECT_EQ(p.order, order);
        EXPECT_EQ(p.memoryMB, mb);
        EXPECT_EQ(p.restore, restore);
      }
  // Order 6, 16 MB, restart: the header 7-Zip writes for -mo=6 -mmem=16m.
  uint8_t h[2];
  MakePpmdHeader(Params(6, 16, 0), h);
  EXPECT_EQ(h[0], 0xF5);
  EXPECT_EQ(h[1], 0x00);
}

// The levels of the command line choose what 7-Zip's -mx chooses for zip
// (measured with 7z a -tzip -mm=PPMd -mx=N on a 12 MB file, and on a 2.4 MB
// file for the lowered memory).
TEST(PpmdHeader, LevelsChooseWhat7ZipChooses) {
  struct {
    int level;
    uint64_t size;
    unsigned order;
    uint32_t mb;
    unsigned restore;
  } cases[] = {
      {0, 0, 4, 1, 0},           {1, 12040940, 4, 1, 0},  {3, 12040940, 6, 4, 0},
      {5, 12040940, 8, 16, 0},   {6, 12040940, 9, 32, 0}, {7, 12040940, 10, 64, 1},
      {8, 12040940, 11, 128, 1}, {9, 0, 12, 256, 1},      {9, 12040940, 12, 256, 1},
      {9, 2408188, 12, 64, 1},   {5, 17, 8, 1, 0},        {12, 0, 12, 256, 1},
  };
  for (const auto& c : cases) {
    TPpmdParams p = PpmdParamsForLevel(c.level, c.size);
    EXPECT_EQ(p.order, c.order) << c.level;
    EXPECT_EQ(p.memoryMB, c.mb) << c.level << " " << c.size;
    EXPECT_EQ(p.restore, c.restore) << c.level;
  }
}

struct TRefusedHeader {
  const char* name;
  uint8_t header[2];
  uint32_t maxMB;
  TPpmdResult result;
  const char* text;
};

const TRefusedHeader kRefusedHeaders[] = {
    {"OrderOne", {0xF0, 0x00}, 256, TPpmdResult::kBadParams, "PPMd model order 1 is not valid"},
    {"RestoreTwo",
     {0xF5, 0x20},
     256,
     TPpmdResult::kBadParams,
     "PPMd restoration method 2 is not supported"},
    {"RestoreFifteen",
     {0xF5, 0xF0},
     256,
     TPpmdResult::kBadParams,
     "PPMd restoration method 15 is not supported"},
    {"MemoryAboveLimit",
     {0xF5, 0x01},
     16,
     TPpmdResult::kTooMuchMemory,
     "PPMd memory size of 32 MB is above the limit of 16 MB"},
};

class PpmdRefusedHeader : public ::testing::TestWithParam<TRefusedHeader> {};

TEST_P(PpmdRefusedHeader, IsRefusedByNameBeforeAnyAllocation) {
  const TRefusedHeader& c = GetParam();
  Bytes packed(c.header, c.header + 2);
  packed.resize(64, 0x41);
  TDecoded r = Decode(packed, packed.size(), 100, 100, c.maxMB);
  EXPECT_EQ(r.result, c.result);
  EXPECT_NE(r.problem.find(c.text), std::string::npos) << r.problem;
  EXPECT_TRUE(r.data.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PpmdRefusedHeader, ::testing::ValuesIn(kRefusedHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PpmdDamaged, EveryCutOfAStreamIsReportedAsCutOrDamaged) {
  Bytes input = Text(3000);
  Bytes packed = Encode(input, Params(6, 1, 0));
  for (size_t cut = 0; cut < packed.size(); cut++) {
    Bytes part(packed.begin(), packed.begin() + cut);
    TDecoded r = Decode(part, part.size(), 8192, 8192);
    EXPECT_TRUE(r.result == TPpmdResult::kTruncated || r.result == TPpmdResult::kDamaged)
        << "cut at " << cut << ": result " << static_cast<int>(r.result);
  }
}

TEST(PpmdDamaged, FlippedBytesEndWithoutRunningAway) {
  Bytes input = Text(4000);
  Bytes packed = Encode(input, Params(8, 1, 1));
  for (size_t i = 2; i < packed.size(); i += 7) {
    Bytes bad = packed;
    bad[i] ^= 0x5A;
    TDecoded r = Decode(bad, bad.size(), 4096, 3 * input.size());
    EXPECT_LE(r.data.size(), 3 * input.size());
    EXPECT_NE(r.result, TPpmdResult::kMore) << "flip at " << i;
  }
}

Bytes WithHeader(std::initializer_list<uint8_t> start, size_t fill, uint8_t fillByte) {
  Bytes packed{0xF5, 0x00};  // order 6, 16 MB, restart
  packed.reserve(2 + start.size() + fill);
  for (uint8_t b : start) packed.push_back(b);
  for (size_t i = 0; i < fill; i++) packed.push_back(fillByte);
  return packed;
}

// Streams no encoder makes: a start the coder refuses, data that stops right
// after the header, a value in the escape range of the first symbol (which
// is the end mark), and a long run of zeros, whose every symbol is the most
// likely one: it decodes until the output room runs out, never past it.
TEST(PpmdDamaged, HandBuiltStreamsEndCleanly) {
  struct {
    const char* name;
    Bytes packed;
    TPpmdResult result;
    size_t output;
  } cases[] = {
      {"all ones at the start", WithHeader({}, 8, 0xFF), TPpmdResult::kDamaged, 0},
      {"nothing after the header", WithHeader({}, 0, 0), TPpmdResult::kTruncated, 0},
      {"end mark first", WithHeader({0xFF, 0x00, 0xFF, 0x00, 0x00}, 0, 0), TPpmdResult::kEnd, 0},
      {"zeros", WithHeader({}, 4000, 0x00), TPpmdResult::kMore, 1 << 20},
  };
  for (const auto& c : cases) {
    TDecoded r = Decode(c.packed, c.packed.size(), 1 << 16, 1 << 20);
    EXPECT_EQ(r.result, c.result) << c.name << ": " << r.problem;
    EXPECT_EQ(r.data.size(), c.output) << c.name;
  }
}

}  // namespace
}  // namespace tarvex
