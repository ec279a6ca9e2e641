// SPDX-License-Identifier: MIT
// Entries under PKWARE strong encryption, built here through libcrypto as
// the format lays them out: every algorithm decrypts with its password to
// the bytes that went in (7-Zip agrees where it reads the algorithm), a
// wrong password is told as such, and a damaged decryption header is
// damage, never a wrong password, a crash or a read past the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/stored_zip.h"
#include "tests/support/strong_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Put16;
using testing::Put32;
using testing::Quote;
using testing::ReadFile;
using testing::StrongZip;
using testing::TempDir;
using testing::TStrongEntrySpec;
using testing::WriteFile;

struct Algorithm {
  const char* name;
  uint16_t algId;
  uint16_t bits;
  bool sevenZipReads;
};

const Algorithm kAlgorithms[] = {
    {"Aes128", 0x660E, 128, true},        {"Aes192", 0x660F, 192, true},
    {"Aes256", 0x6610, 256, true},        {"TripleDes168", 0x6603, 168, false},
    {"TripleDes112", 0x6609, 112, false},
};

// Sizes around the cipher blocks: none, less than one, exactly one or two
// (a whole block of padding follows), and many.
std::vector<TStrongEntrySpec> Entries(const Algorithm& a) {
  std::vector<TStrongEntrySpec> entries;
  const std::vector<std::pair<const char*, std::string>> contents = {
      {"empty", ""},
      {"one", "x"},
      {"block8", "12345678"},
      {"block16", "0123456789abcdef"},
      {"text", std::string(5000, 'a') + "end\n"},
  };
  for (const auto& [name, data] : contents) {
    TStrongEntrySpec e;
    e.name = name;
    e.data = data;
    e.algId = a.algId;
    e.bitLength = a.bits;
    entries.push_back(e);
  }
  return entries;
}

class StrongAlgorithm : public ::testing::TestWithParam<Algorithm> {};

TEST_P(StrongAlgorithm, DecryptsEveryEntryWithThePassword) {
  TempDir dir;
  const auto entries = Entries(GetParam());
  WriteFile(dir / "a.zip", StrongZip(entries));
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(threads);
    const std::string out = dir / (std::string("out") + threads);
    int status = -1;
    const std::string log =
        Capture(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " -d " + Quote(out) +
                    " --password secret --threads " + threads + " </dev/null 2>&1",
                &status);
    EXPECT_EQ(status, 0) << log;
    for (const auto& e : entries) EXPECT_EQ(ReadFile(out + "/" + e.name), e.data) << e.name;
  }
}

// The fixtures are what 7-Zip reads as pkAES: a test that our reader and
// the fixture builder agree is worth nothing if both are wrong.
TEST_P(StrongAlgorithm, SevenZipReadsTheFixture) {
  if (!GetParam().sevenZipReads) GTEST_SKIP() << "7-Zip reads only AES of this encryption";
  if (!HaveTool("7z")) GTEST_SKIP() << "no 7z";
  TempDir dir;
  WriteFile(dir / "a.zip", StrongZip(Entries(GetParam())));
  EXPECT_EQ(testing::Run("7z t -psecret " + Quote(dir / "a.zip") + " >/dev/null 2>&1"), 0);
}

TEST_P(StrongAlgorithm, WrongPasswordIsToldAsWrongPassword) {
  TempDir dir;
  WriteFile(dir / "a.zip", StrongZip(Entries(GetParam())));
  int status = -1;
  const std::string log =
      Capture(Quote(kCli) + " test " + Quote(dir / "a.zip") + " --password secreT </dev/null 2>&1",
              &status);
  EXPECT_EQ(status, 82) << log;  // as unzip: no entry opened with the password
  EXPECT_NE(log.find("skipped text: wrong password"), std::string::npos) << log;
  EXPECT_EQ(log.find("CRC error"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Algorithms, StrongAlgorithm, ::testing::ValuesIn(kAlgorithms),
                         [](const auto& info) { return std::string(info.param.name); });

// Offsets into the decryption header of an AES entry as StrongEntryParts
// builds it: IVSize, IV (16), Size, Format, AlgID, BitLen, Flags, ErdSize.
constexpr size_t kSizeAt = 18;
constexpr size_t kFormatAt = 22;
constexpr size_t kFlagsAt = 28;
constexpr size_t kErdSizeAt = 30;

void Set16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

void Set32(std::string& s, size_t at, uint32_t v) {
  Set16(s, at, static_cast<uint16_t>(v));
  Set16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

struct DamageCase {
  const char* name;
  void (*damage)(std::string& header, std::string& encrypted);
  const char* message;
  uint16_t algId = 0x6610;
  uint16_t fieldFlags = 1;
};

const DamageCase kDamage[] = {
    {"IvSizeBeyondTheData", [](std::string& h, std::string&) { Set16(h, 0, 0xFFFF); },
     "strong encryption header is damaged"},
    {"IvSizeNotTheBlock", [](std::string& h, std::string&) { Set16(h, 0, 8); },
     "strong encryption header is damaged"},
    {"NoIv",
     [](std::string& h, std::string&) {
       Set16(h, 0, 0);
       h.erase(2, 16);
     },
     "without an IV is not supported"},
    {"SizePastTheData", [](std::string& h, std::string&) { Set32(h, kSizeAt, 0xFFFFFFF0); },
     "strong encryption header is damaged (size out of range)"},
    {"SizeShortOfTheFields", [](std::string& h, std::string&) { Set32(h, kSizeAt, 6); },
     "strong encryption header is damaged"},
    {"UnknownFormat", [](std::string& h, std::string&) { Set16(h, kFormatAt, 9); },
     "strong encryption header is damaged (unknown format)"},
    {"RandomDataNotWholeBlocks", [](std::string& h, std::string&) { Set16(h, kErdSizeAt, 17); },
     "strong encryption header is damaged"},
    {"RandomDataPastTheHeader", [](std::string& h, std::string&) { Set16(h, kErdSizeAt, 0xFFF0); },
     "strong encryption header is damaged"},
    {"CertificateFlagsInTheHeader", [](std::string& h, std::string&) { Set16(h, kFlagsAt, 2); },
     "certificate-based keys is not supported"},
    {"RecipientList",
     [](std::string& h, std::string&) {
       const size_t at = kErdSizeAt + 2 + static_cast<uint8_t>(h[kErdSizeAt]);
       Set32(h, at, 1);
     },
     "certificate-based keys is not supported"},
    {"DataNotWholeBlocks", [](std::string&, std::string& d) { d.pop_back(); },
     "not a whole number of cipher blocks"},
    {"NoDataAtAll", [](std::string&, std::string& d) { d.clear(); },
     "not a whole number of cipher blocks"},
    {"CertificateOnlyField", nullptr, "certificate-based keys is not supported", 0x6610, 2},
    {"Rc4", nullptr, "with RC4 is not supported", 0x6801, 1},
};

class StrongHeaderDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(StrongHeaderDamage, FailsByNameNeverAsPasswordOrCrc) {
  const DamageCase& c = GetParam();
  TStrongEntrySpec bad;
  bad.name = "bad";
  bad.data = "the data of the damaged entry\n";
  bad.algId = c.algId == 0x6801 ? uint16_t{0x6610} : c.algId;
  bad.fieldFlags = c.fieldFlags;
  if (c.damage) bad.damage = c.damage;
  TStrongEntrySpec good;
  good.name = "good";
  good.data = "fine\n";
  std::string zip = StrongZip({bad, good});
  if (c.algId == 0x6801) {
    // The directory names RC4: the field's AlgID in the first central record.
    const size_t field = zip.find(std::string("\x17\x00\x0c\x00", 4));
    ASSERT_NE(field, std::string::npos);
    Set16(zip, field + 6, c.algId);
  }
  TempDir dir;
  WriteFile(dir / "a.zip", zip);
  int status = -1;
  const std::string log =
      Capture(Quote(kCli) + " test " + Quote(dir / "a.zip") + " --password secret </dev/null 2>&1",
              &status);
  // As unzip: 81 for an encryption not supported, 2 for a damaged entry.
  const bool unsupported = std::string(c.message).find("not supported") != std::string::npos;
  EXPECT_EQ(status, unsupported ? 81 : 2) << log;
  EXPECT_NE(log.find("skipped bad: "), std::string::npos) << log;
  EXPECT_NE(log.find(c.message), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong password"), std::string::npos) << log;
  EXPECT_EQ(log.find("CRC error"), std::string::npos) << log;
  EXPECT_NE(log.find("testing: good"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Fields, StrongHeaderDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Data changed after a header that checks out decrypts to other bytes:
// the entry fails (a CRC error or damage), it is never extracted as good.
TEST(StrongData, ChangedDataFailsTheEntry) {
  for (size_t at : {size_t{0}, size_t{20}, size_t{47}}) {
    SCOPED_TRACE(at);
    TStrongEntrySpec e;
    e.name = "e";
    e.data = std::string(40, 'q');
    e.damage = [at](std::string&, std::string& d) { d[at] = static_cast<char>(d[at] ^ 1); };
    TempDir dir;
    WriteFile(dir / "a.zip", StrongZip({e}));
    int status = -1;
    const std::string log = Capture(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " -d " +
                                        Quote(dir / "out") + " --password secret </dev/null 2>&1",
                                    &status);
    EXPECT_EQ(status, 2) << log;
    EXPECT_EQ(ReadFile(dir / "out/e"), "") << log;
  }
}

}  // namespace
}  // namespace tarvex
