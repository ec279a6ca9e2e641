// SPDX-License-Identifier: MIT
// Tests of the legacy decoders (unshrink, expand, explode).
//
// Archives made by other tools are read with a small central-directory parser
// of their own here, so these tests do not depend on the archive reader. Each
// entry's data goes through an ExtractionState whose input comes from memory
// and whose sink collects the output and, like the driver's sink, refuses
// bytes beyond the declared size. Hand-built streams, written with a small
// LSB-first bit writer, pin down single features and the corrupt cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/codec/legacy.h"
#include "zip/codec/legacy_bits.h"
#include "zip/format/crc32.h"
#include "zip/format/zip_errors.h"
#include "zip/read/extract_state.h"

namespace tarvex {
namespace {

using testing::ReadFile;

const std::string kLegacyDir = testing::TestData("legacy/");

// ---- A bounds-checked reader of the archives' directories ----

struct ArchiveEntry {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  std::string data;
};

class Bytes {
 public:
  explicit Bytes(const std::string& s) : s_(s) {}
  bool Has(size_t offset, size_t n) const { return offset <= s_.size() && n <= s_.size() - offset; }
  uint32_t U16(size_t offset) const { return Byte(offset) | Byte(offset + 1) << 8; }
  uint32_t U32(size_t offset) const { return U16(offset) | U16(offset + 2) << 16; }
  std::string Slice(size_t offset, size_t n) const {
    if (!Has(offset, n)) throw std::out_of_range("field beyond the archive");
    return s_.substr(offset, n);
  }

 private:
  uint32_t Byte(size_t offset) const {
    if (!Has(offset, 1)) throw std::out_of_range("field beyond the archive");
    return static_cast<uint8_t>(s_[offset]);
  }
  const std::string& s_;
};

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;

size_t FindEndRecord(const Bytes& b, size_t size) {
  for (size_t pos = size >= 22 ? size - 22 : 0;; --pos) {
    if (b.Has(pos, 22) && b.U32(pos) == kEndSignature) return pos;
    if (pos == 0) throw std::runtime_error("no end record");
  }
}

std::vector<ArchiveEntry> ReadArchive(const std::string& path) {
  std::string file = ReadFile(path);
  Bytes b(file);
  size_t end = FindEndRecord(b, file.size());
  uint32_t count = b.U16(end + 10);
  size_t pos = b.U32(end + 16);
  std::vector<ArchiveEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    if (b.U32(pos) != kCentralSignature) throw std::runtime_error("bad central record");
    ArchiveEntry e;
    e.flags = static_cast<uint16_t>(b.U16(pos + 8));
    e.method = static_cast<uint16_t>(b.U16(pos + 10));
    e.crc = b.U32(pos + 16);
    e.compressedSize = b.U32(pos + 20);
    e.uncompressedSize = b.U32(pos + 24);
    uint32_t nameLength = b.U16(pos + 28);
    e.name = b.Slice(pos + 46, nameLength);
    size_t local = b.U32(pos + 42);
    if (b.U32(local) != kLocalSignature) throw std::runtime_error("bad local header");
    size_t data = local + 30 + b.U16(local + 26) + b.U16(local + 28);
    e.data = b.Slice(data, e.compressedSize);
    entries.push_back(std::move(e));
    pos += 46 + nameLength + b.U16(pos + 30) + b.U16(pos + 32);
  }
  return entries;
}

// ---- Running a decoder over memory ----

constexpr int kDefaultLookup = -1;

// Decodes data as the given method into a string.
std::string Decode(const std::string& data, uint16_t method, uint16_t flags, uint32_t declared,
                   int distanceLookupBits = kDefaultLookup) {
  ExtractionState state;
  std::string out;
  size_t readPos = 0;
  state.ReadPiece = [&](uint8_t* dst, int max) {
    size_t n = std::min(static_cast<size_t>(max), data.size() - readPos);
    std::memcpy(dst, data.data() + readPos, n);
    readPos += n;
    return static_cast<int>(n);
  };
  state.Sink = [&](const uint8_t* bytes, int count) {
    if (out.size() + static_cast<size_t>(count) > declared)
      throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  };
  state.StartEntry(static_cast<int64_t>(data.size()), declared);
  if (method == 1) {
    UnshrinkEntry(state);
  } else if (method >= 2 && method <= 5) {
    ExpandEntry(state, method - 1);
  } else if (method == 6 && distanceLookupBits == kDefaultLookup) {
    ExplodeEntry(state, flags, static_cast<uint32_t>(data.size()));
  } else if (method == 6) {
    ExplodeEntryWithLookup(state, flags, distanceLookupBits);
  }
  return out;
}

uint32_t CrcOf(const std::string& s) {
  return Crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

bool IsLegacy(uint16_t method) {
  return method >= 1 && method <= 6;
}

// ---- Every entry of every archive made by other tools ----

struct ArchiveCase {
  const char* file;
  const char* expectedFile;  // original of every entry, or null
  size_t expectedLength;     // bytes of expectedFile that the entry holds (0: all)
};

const ArchiveCase kArchives[] = {
    {"cc_SHRUNK.ZIP", nullptr, 0},
    {"cc_imploding-4Kdict-2trees.zip", nullptr, 0},
    {"cc_imploding-8Kdict-3trees.zip", nullptr, 0},
    {"cc_lorem-ipsum-implode.zip", nullptr, 0},
    {"zip2_shrink.zip", nullptr, 0},
    {"zip2_reduce.zip", nullptr, 0},
    {"zip2_implode.zip", nullptr, 0},
    {"wrapped_zip2_implode_hamlet_256.zip", "expected_hamlet_head_2048.txt", 256},
    {"wrapped_zip2_reduce4_hamlet_2048.zip", "expected_hamlet_head_2048.txt", 0},
    {"wrapped_zip2_reduce4_pkzip092_zeros.zip", nullptr, 0},
    {"hw_shrink.zip", nullptr, 0},
    {"hw_reduce1.zip", nullptr, 0},
    {"hw_reduce3.zip", nullptr, 0},
    {"hw_implode_4k_lit.zip", nullptr, 0},
    {"hw_implode_8k_nolit.zip", nullptr, 0},
};

class LegacyArchiveTest : public ::testing::TestWithParam<ArchiveCase> {};

// The hw_* archives were made from the files in inputs/, under the same names.
std::string ExpectedBytes(const ArchiveCase& c, const ArchiveEntry& e) {
  if (c.expectedFile) {
    std::string all = ReadFile(kLegacyDir + c.expectedFile);
    return c.expectedLength ? all.substr(0, c.expectedLength) : all;
  }
  if (std::string(c.file).rfind("hw_", 0) == 0) return ReadFile(kLegacyDir + "inputs/" + e.name);
  return {};
}

TEST_P(LegacyArchiveTest, EveryEntryDecodesToItsStoredCrc) {
  const ArchiveCase& c = GetParam();
  int decoded = 0;
  for (const ArchiveEntry& e : ReadArchive(kLegacyDir + c.file)) {
    if (!IsLegacy(e.method)) continue;
    SCOPED_TRACE(e.name);
    std::string out = Decode(e.data, e.method, e.flags, e.uncompressedSize);
    EXPECT_EQ(out.size(), e.uncompressedSize);
    EXPECT_EQ(CrcOf(out), e.crc);
    std::string expected = ExpectedBytes(c, e);
    if (!expected.empty()) {
      EXPECT_TRUE(out == expected) << "bytes differ from the original";
    }
    ++decoded;
  }
  EXPECT_GT(decoded, 0);
}

// Cut-off data must end decoding quietly, short or wrong, never overrun.
TEST_P(LegacyArchiveTest, TruncatedEntriesEndCleanly) {
  for (const ArchiveEntry& e : ReadArchive(kLegacyDir + GetParam().file)) {
    if (!IsLegacy(e.method)) continue;
    SCOPED_TRACE(e.name);
    for (size_t keep : {size_t{0}, size_t{1}, e.data.size() / 2, e.data.size() - 1}) {
      std::string out;
      EXPECT_NO_THROW(out = Decode(e.data.substr(0, keep), e.method, e.flags, e.uncompressedSize));
      EXPECT_LE(out.size(), e.uncompressedSize);
      // The last byte may hold nothing but a code's look-ahead.
      if (keep <= e.data.size() / 2) {
        EXPECT_NE(CrcOf(out), e.crc) << "kept " << keep << " bytes";
      }
    }
  }
}

// A declared size below the real one stops decoding there: the output is
// the real data's prefix and the sink never sees a byte too many.
TEST_P(LegacyArchiveTest, StopsAtTheDeclaredSize) {
  for (const ArchiveEntry& e : ReadArchive(kLegacyDir + GetParam().file)) {
    if (!IsLegacy(e.method) || e.uncompressedSize < 2) continue;
    SCOPED_TRACE(e.name);
    std::string full = Decode(e.data, e.method, e.flags, e.uncompressedSize);
    uint32_t shorter = e.uncompressedSize / 2 + 1;
    std::string out;
    EXPECT_NO_THROW(out = Decode(e.data, e.method, e.flags, shorter));
    EXPECT_TRUE(out == full.substr(0, shorter));
  }
}

INSTANTIATE_TEST_SUITE_P(Interop, LegacyArchiveTest, ::testing::ValuesIn(kArchives),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The two lookup widths of the distance tree must decode the same data.
TEST(InteropExplode, BothDistanceLookupWidthsDecodeTheSame) {
  int compared = 0;
  for (const char* file : {"cc_imploding-4Kdict-2trees.zip", "cc_imploding-8Kdict-3trees.zip",
                           "cc_lorem-ipsum-implode.zip", "hw_implode_4k_lit.zip",
                           "hw_implode_8k_nolit.zip", "zip2_implode.zip"}) {
    for (const ArchiveEntry& e : ReadArchive(kLegacyDir + file)) {
      if (e.method != 6) continue;
      SCOPED_TRACE(std::string(file) + ":" + e.name);
      std::string seven = Decode(e.data, 6, e.flags, e.uncompressedSize, 7);
      std::string eight = Decode(e.data, 6, e.flags, e.uncompressedSize, 8);
      EXPECT_EQ(CrcOf(seven), e.crc);
      EXPECT_TRUE(seven == eight);
      ++compared;
    }
  }
  EXPECT_GE(compared, 10);
}

TEST(Explode, DistanceLookupWidthFollowsCompressedSize) {
  EXPECT_EQ(ExplodeDistanceLookupBits(0), 7);
  EXPECT_EQ(ExplodeDistanceLookupBits(200000), 7);
  EXPECT_EQ(ExplodeDistanceLookupBits(200001), 8);
}

// ---- Hand-built streams ----

// Packs values least significant bit first, as all three formats do.
class BitWriter {
 public:
  void Put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if (count_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (count_ % 8)));
      ++count_;
    }
  }
  void PutByte(uint8_t b) { Put(b, 8); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t count_ = 0;
};

// A shrunk stream: a list of codes, -1 standing for the width-changing
// control code 256 followed by 1, -2 for 256 followed by 2 (partial clear).
constexpr int kGrow = -1;
constexpr int kClear = -2;

std::string Shrunk(const std::vector<int>& codes) {
  BitWriter w;
  int size = 9;
  for (int code : codes) {
    if (code == kGrow) {
      w.Put(256, size);
      w.Put(1, size);
      ++size;
    } else if (code == kClear) {
      w.Put(256, size);
      w.Put(2, size);
    } else {
      w.Put(static_cast<uint32_t>(code), size);
    }
  }
  return w.bytes();
}

struct ShrinkCase {
  const char* what;
  std::vector<int> codes;
  uint32_t declared;
  std::string expected;
};

TEST(Unshrink, HandBuiltStreams) {
  const ShrinkCase cases[] = {
      {"plain bytes and a defined code", {'A', 'B', 257}, 4, "ABAB"},
      // 259 is the code about to be defined: the previous string plus its own first byte.
      {"code about to be defined", {'A', 'B', 257, 259}, 7, "ABABABA"},
      {"width grows to 13 bits", {'A', kGrow, 'B', kGrow, kGrow, kGrow, 257, 'C'}, 5, "ABABC"},
      // The clear frees the leaves 258 (BA) and 260 (ABAA) but keeps 257 and
      // 259, parents of other codes; 258 is then reused first.
      {"partial clear reuses freed codes",
       {'A', 'B', 257, kGrow, 259, 'A', kClear, 258, 259, 260},
       16,
       "ABABABAAAAABAAAA"},
      {"stops at the declared size", {'A', 'B', 257, 259}, 5, "ABABA"},
      {"empty input", {}, 10, ""},
      // Corrupt streams end decoding, keeping what was decoded before.
      {"width beyond 13 bits", {'A', kGrow, kGrow, kGrow, kGrow, kGrow, 'B'}, 10, "A"},
      {"first code not a byte", {300, 'A'}, 10, ""},
      // After the clear, 257 is free and becomes the next code while it is
      // still the previous code: it is defined as its own parent.
      {"self-referencing chain after a clear",
       {'A', 'B', 257, kClear, 'A', 257, 'C'},
       100,
       "ABABA"},
  };
  for (const ShrinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_NO_THROW(out = Decode(Shrunk(c.codes), 1, 0, c.declared));
    EXPECT_EQ(out, c.expected);
  }
}

// The reduce stream's second stage, before follower-set coding.
struct ReduceToken {
  int literal;  // -1 for a copy
  uint32_t length;
  uint32_t distance;
};

// Codes the tokens with all follower sets empty, so every byte is 8 plain bits.
std::string Reduced(int factor, const std::vector<ReduceToken>& tokens) {
  const uint32_t lengthMask[] = {127, 63, 31, 15};
  const int distanceShift[] = {7, 6, 5, 4};
  BitWriter w;
  for (int set = 0; set < 256; ++set) w.Put(0, 6);
  for (const ReduceToken& t : tokens) {
    if (t.literal == 144) {
      w.PutByte(144);
      w.PutByte(0);
    } else if (t.literal >= 0) {
      w.PutByte(static_cast<uint8_t>(t.literal));
    } else {
      uint32_t mask = lengthMask[factor - 1];
      uint32_t len = t.length - 3;
      uint32_t d = t.distance - 1;
      w.PutByte(144);
      w.PutByte(
          static_cast<uint8_t>(((d >> 8) << distanceShift[factor - 1]) | std::min(len, mask)));
      if (len >= mask) w.PutByte(static_cast<uint8_t>(len - mask));
      w.PutByte(static_cast<uint8_t>(d & 0xFF));
    }
  }
  return w.bytes();
}

// What the tokens mean: a copy from before the start reads zero bytes.
std::string Reference(const std::vector<ReduceToken>& tokens) {
  std::string out;
  for (const ReduceToken& t : tokens) {
    if (t.literal >= 0) {
      out += static_cast<char>(t.literal);
      continue;
    }
    for (uint32_t i = 0; i < t.length; ++i)
      out += out.size() >= t.distance ? out[out.size() - t.distance] : '\0';
  }
  return out;
}

TEST(Expand, EveryFactorDecodesCopiesLiteralDleAndLongLengths) {
  for (int factor = 1; factor <= 4; ++factor) {
    SCOPED_TRACE(factor);
    uint32_t maxDistance = 256u << factor;
    std::vector<ReduceToken> tokens = {
        {-1, 5, 200},  // reaches before the start: zeros
        {'a', 0, 0},           {'b', 0, 0}, {144, 0, 0},
        {'c', 0, 0},           {-1, 40, 1},  // overlapping run
        {-1, 250, 7},                        // long lengths need the extra byte
        {-1, 3, 300},                        // shortest copy
        {-1, 20, maxDistance},               // farthest distance of the factor
    };
    std::string expected = Reference(tokens);
    std::string out = Decode(Reduced(factor, tokens), static_cast<uint16_t>(factor + 1), 0,
                             static_cast<uint32_t>(expected.size()));
    EXPECT_TRUE(out == expected);
  }
}

// A copy that crosses the end of the 16 KiB window continues at its start.
TEST(Expand, CopiesAcrossTheWindowEnd) {
  std::vector<ReduceToken> tokens;
  std::mt19937 rng(7);
  for (int i = 0; i < 16380; ++i) tokens.push_back({static_cast<int>(rng() % 128), 0, 0});
  tokens.push_back({-1, 200, 1000});
  tokens.push_back({-1, 50, 4096});
  std::string expected = Reference(tokens);
  EXPECT_TRUE(Decode(Reduced(4, tokens), 5, 0, static_cast<uint32_t>(expected.size())) == expected);
}

// A follower-set index past the end of its set cannot come from an encoder.
TEST(Expand, IndexBeyondFollowerSetEndsDecoding) {
  BitWriter w;
  for (int set = 255; set >= 0; --set) {
    int n = set == 'a' ? 5 : 0;
    w.Put(static_cast<uint32_t>(n), 6);
    for (int i = 0; i < n; ++i) w.PutByte(static_cast<uint8_t>('v' + i));
  }
  w.PutByte('a');  // set of byte 0 is empty: 8 plain bits
  w.Put(0, 1);     // from the set of 'a' ...
  w.Put(2, 3);     // ... member 2
  w.Put(0, 1);     // from the set of 'x' (empty: plain byte follows instead)
  std::string good = w.bytes();
  EXPECT_EQ(Decode(good, 5, 0, 2), "ax");
  BitWriter bad;
  for (int set = 255; set >= 0; --set) {
    int n = set == 'a' ? 5 : 0;
    bad.Put(static_cast<uint32_t>(n), 6);
    for (int i = 0; i < n; ++i) bad.PutByte(static_cast<uint8_t>('v' + i));
  }
  bad.PutByte('a');
  bad.Put(0, 1);
  bad.Put(7, 3);  // only 5 members
  bad.PutByte('z');
  EXPECT_EQ(Decode(bad.bytes(), 5, 0, 3), "a");
}

// An implode stream with flat trees: every length and distance code has 6
// bits, so symbol k's code is k itself, sent bit-reversed and inverted.
class ImplodeWriter {
 public:
  explicit ImplodeWriter(bool eightK) : eightK_(eightK) {
    FlatTree();  // lengths
    FlatTree();  // distances
  }
  void Literal(uint8_t b) {
    w_.Put(1, 1);
    w_.PutByte(b);
  }
  // Lengths 2..65 are codes 0..62 (two trees); longer ones use code 63.
  void Match(uint32_t distance, uint32_t length) {
    int lowBits = eightK_ ? 7 : 6;
    uint32_t d = distance - 1;
    w_.Put(0, 1);
    w_.Put(d & ((1u << lowBits) - 1), lowBits);
    Code(d >> lowBits);
    if (length - 2 >= 63) {
      Code(63);
      w_.PutByte(static_cast<uint8_t>(length - 2 - 63));
    } else {
      Code(length - 2);
    }
  }
  const std::string& bytes() const { return w_.bytes(); }
  BitWriter& raw() { return w_; }

 private:
  void FlatTree() {
    w_.PutByte(3);  // four run bytes of sixteen 6-bit codes
    for (int i = 0; i < 4; ++i) w_.PutByte(0xF5);
  }
  void Code(uint32_t symbol) {
    uint32_t reversed = 0;
    for (int i = 0; i < 6; ++i) reversed |= ((symbol >> i) & 1) << (5 - i);
    w_.Put(~reversed & 63, 6);
  }
  bool eightK_;
  BitWriter w_;
};

TEST(Explode, HandBuiltStreamWithoutLiteralTree) {
  for (bool eightK : {false, true}) {
    SCOPED_TRACE(eightK ? "8K" : "4K");
    ImplodeWriter w(eightK);
    std::vector<ReduceToken> tokens = {
        {'x', 0, 0},
        {-1, 5, 100},  // before the start: zeros
        {'y', 0, 0},
        {-1, 2, 2},    // shortest copy without a literal tree
        {-1, 300, 1},  // length code 63 with its extra byte
        {-1, 10, eightK ? 8192u : 4096u},
    };
    for (const ReduceToken& t : tokens) {
      if (t.literal >= 0) {
        w.Literal(static_cast<uint8_t>(t.literal));
      } else {
        w.Match(t.distance, t.length);
      }
    }
    std::string expected = Reference(tokens);
    uint16_t flags = eightK ? 2 : 0;
    EXPECT_TRUE(Decode(w.bytes(), 6, flags, static_cast<uint32_t>(expected.size())) == expected);
  }
}

// Tree descriptions that do not describe a complete tree end decoding before
// anything is written.
TEST(Explode, BadTreesEndDecoding) {
  struct TreeCase {
    const char* what;
    std::string lengths;  // the length tree's description
  };
  const TreeCase cases[] = {
      {"one code short", std::string("\x03\xF5\xF5\xF5\xE5", 5)},
      {"one code too many", std::string("\x04\xF5\xF5\xF5\xF5\x05", 6)},
      {"over-subscribed", std::string("\x03\xF4\xF4\xF4\xF4", 5)},  // 64 codes of 5 bits
      {"incomplete", std::string("\x03\xF6\xF6\xF6\xF6", 5)},       // 64 codes of 7 bits
      {"runs missing", std::string("\x03\xF5", 2)},
      {"nothing at all", std::string()},
  };
  const std::string flatTree("\x03\xF5\xF5\xF5\xF5", 5);
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string stream = c.lengths + flatTree + std::string(64, '\xFF');
    std::string out;
    EXPECT_NO_THROW(out = Decode(stream, 6, 0, 100));
    EXPECT_EQ(out, "");
  }
}

// ---- Arbitrary bytes ----

// Random input must end every decoder within its buffers and the declared
// size, including a declared size far beyond what the input could hold.
TEST(LegacyDecoders, RandomBytesEndCleanly) {
  std::mt19937 rng(20240601);
  const uint16_t methods[] = {1, 2, 3, 4, 5, 6, 6, 6, 6};
  const uint16_t flags[] = {0, 0, 0, 0, 0, 0, 2, 4, 6};
  for (int round = 0; round < 40; ++round) {
    std::string data(1 + rng() % 3000, '\0');
    for (char& ch : data) ch = static_cast<char>(rng());
    for (size_t m = 0; m < std::size(methods); ++m) {
      for (uint32_t declared : {1000u, 0xFFFFFFFFu}) {
        std::string out;
        EXPECT_NO_THROW(out = Decode(data, methods[m], flags[m], declared))
            << "method " << methods[m] << " round " << round;
        EXPECT_LE(out.size(), declared);
      }
    }
  }
}

// Damage inside real streams reaches the decoders' deeper paths (long
// chains, cleared tables, copies) that random bytes rarely get to.
TEST(InteropLegacyDecoders, DamagedEntriesEndCleanly) {
  std::mt19937 rng(99);
  for (const char* file : {"hw_shrink.zip", "hw_reduce1.zip", "hw_reduce3.zip",
                           "hw_implode_4k_lit.zip", "hw_implode_8k_nolit.zip", "cc_SHRUNK.ZIP"}) {
    for (const ArchiveEntry& e : ReadArchive(kLegacyDir + file)) {
      if (!IsLegacy(e.method) || e.data.empty()) continue;
      SCOPED_TRACE(std::string(file) + ":" + e.name);
      for (int round = 0; round < 8; ++round) {
        std::string data = e.data;
        for (int flips = 0; flips < 1 + round; ++flips)
          data[rng() % data.size()] ^= static_cast<char>(1 + rng() % 255);
        std::string out;
        EXPECT_NO_THROW(out = Decode(data, e.method, e.flags, e.uncompressedSize));
        EXPECT_LE(out.size(), e.uncompressedSize);
      }
    }
  }
}

// Zero bytes are a valid start for all but explode, and a worst case for
// "keep reading zeros past the end": decoding must not run on to 4 GiB.
TEST(LegacyDecoders, ExhaustedInputDoesNotRunOnToTheDeclaredSize) {
  std::string zeros(400, '\0');
  for (uint16_t method : {1, 2, 5}) {
    SCOPED_TRACE(method);
    std::string out = Decode(zeros, method, 0, 0xFFFFFFFFu);
    EXPECT_LT(out.size(), 100000u);
  }
}

}  // namespace
}  // namespace tarvex
