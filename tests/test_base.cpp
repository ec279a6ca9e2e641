// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/format.h"
#include "base/stream.h"
#include "base/stringlist.h"
#include "platform/codepage.h"
#include "zip/format/crc32.h"
#include "zip/format/zip_records.h"

using namespace tarvex;

TEST(DateTime, EpochAndRoundTrip) {
  EXPECT_EQ(EncodeDateTime({1899, 12, 30}), 0.0);
  EXPECT_EQ(EncodeDateTime({1900, 1, 1}), 2.0);
  TDateParts p{2024, 2, 29, 13, 45, 58, 0};
  TDateParts back = DecodeDateTime(EncodeDateTime(p));
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 45);
  EXPECT_EQ(back.second, 58);
  EXPECT_FALSE(TryEncodeDateTime({2023, 2, 29}));
  EXPECT_THROW(DosDateTimeToDateTime(0), EConvertError);  // month 0 is not a date
}

TEST(GroupThousands, SeparatorsFallEveryThreeDigitsFromTheRightWithTheSignInFront) {
  const std::pair<int64_t, const char*> cases[] = {{0, "0"},
                                                   {999, "999"},
                                                   {1000, "1,000"},
                                                   {123456, "123,456"},
                                                   {1234567, "1,234,567"},
                                                   {-1234, "-1,234"},
                                                   {-999, "-999"},
                                                   {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (auto [value, text] : cases) EXPECT_EQ(GroupThousands(value), text) << value;
}

// The names the local headers carry are checked against the CRC-32 of the
// central record's name bytes with backslashes read as slashes.
TEST(Crc32, NameBytesCrcReadsBackslashesAsSlashes) {
  const char* cases[] = {"", "a", "\\", "d\\f.txt", "\\lead", "trail\\", "a\\\\b", "no/slash"};
  for (const char* raw : cases) {
    std::string slashed = raw;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    EXPECT_EQ(NameBytesCrc(raw),
              Crc32(reinterpret_cast<const uint8_t*>(slashed.data()), slashed.size()))
        << raw;
  }
}

TEST(Crc32, KnownValuesAndSlicingMatchesByteLoop) {
  const char* text = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t len : {0u, 1u, 7u, 8u, 9u, 999u}) {
    uint32_t slow = 0xFFFFFFFF;
    for (size_t i = 0; i < len; ++i) slow = CrcByte(slow, data[i]);
    EXPECT_EQ(UpdateCrc32(0xFFFFFFFF, data.data(), len), slow) << len;
  }
}

// Compares crc with the byte loop from each start value, at every offset
// below offsets and every length that ends within span bytes.
static void ExpectCrcMatchesByteLoop(uint32_t (*crc)(uint32_t, const uint8_t*, size_t),
                                     uint32_t seed, std::initializer_list<uint32_t> starts,
                                     size_t offsets, size_t span) {
  std::vector<uint8_t> data(span + offsets);
  for (auto& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  for (uint32_t start : starts) {
    for (size_t offset = 0; offset < offsets; ++offset) {
      for (size_t len = 0; len + offset <= span; ++len) {
        uint32_t slow = start;
        for (size_t i = 0; i < len; ++i) slow = CrcByte(slow, data[offset + i]);
        ASSERT_EQ(crc(start, data.data() + offset, len), slow)
            << "length " << len << " offset " << offset << " start " << start;
      }
    }
  }
}

// The table path takes eight bytes per step, then four, then single bytes:
// a slip at those seams shows at some short length or alignment.
TEST(Crc32, SlicingMatchesByteLoopAtEveryShortLengthAndAlignment) {
  ExpectCrcMatchesByteLoop(UpdateCrc32Sliced, 777, {0xFFFFFFFFu, 0u, 0x89ABCDEFu}, 8, 40);
}

// The folding path works on 64-byte blocks, then 16-byte steps, then the
// tables: a wrong constant or a slip at one of those seams shows at some
// length or alignment, so every length up to a few blocks and every
// misalignment is compared with the byte loop, from several start values.
TEST(Crc32, FoldingMatchesByteLoopAtEveryLengthAndAlignment) {
  if (!Crc32FoldingAvailable()) GTEST_SKIP() << "no carry-less multiply on this processor";
  ExpectCrcMatchesByteLoop(UpdateCrc32Folded, 12345, {0xFFFFFFFFu, 0u, 0x12345678u}, 16, 300);
  // Long runs through the four-lane loop, split anywhere.
  uint32_t seed = 54321;
  std::vector<uint8_t> big(100000);
  for (auto& b : big) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  uint32_t whole = UpdateCrc32Sliced(0xFFFFFFFF, big.data(), big.size());
  for (size_t cut : {0u, 1u, 63u, 64u, 4097u, 99999u}) {
    uint32_t c = UpdateCrc32Folded(0xFFFFFFFF, big.data(), cut);
    EXPECT_EQ(UpdateCrc32Folded(c, big.data() + cut, big.size() - cut), whole) << cut;
  }
}

TEST(CodePage437, RoundTripsAndRefusesWhatItLacks) {
  std::string oem;
  EXPECT_TRUE(platform::CharToOem("Müller ÄÖÜ ß é", oem));
  EXPECT_EQ(platform::OemToChar(oem), "Müller ÄÖÜ ß é");
  EXPECT_EQ(static_cast<unsigned char>(oem[1]), 0x81);  // ü
  EXPECT_FALSE(platform::CharToOem("日本", oem));
  EXPECT_EQ(oem, "??");
}

TEST(MemoryStream, ReadWriteSeek) {
  TMemoryStream s;
  s.WriteBuffer("hello", 5);
  EXPECT_EQ(s.Size(), 5);
  s.SetPosition(1);
  char buf[4] = {};
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "ello");
  EXPECT_THROW(s.ReadBuffer(buf, 1), EStreamError);
}

TEST(StringList, IndexErrors) {
  TStringList l;
  l.Add("a");
  EXPECT_EQ(l[0], "a");
  EXPECT_THROW(l[1], EListError);
}
