#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/stream.h"
#include "base/stringlist.h"
#include "platform/codepage.h"
#include "zip/format/crc32.h"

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
