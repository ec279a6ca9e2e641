// SPDX-License-Identifier: MIT
// An intact archive behind a stub put in front with `cat` (every offset short
// by the stub's length) is sound: list, test and extract say once how many
// bytes were in front and succeed, as Python, 7-Zip, Go and Java do, rather
// than call it damaged and fail. Damage behind such a stub is still
// damage, and our own self-extractors, whose offsets count the stub, read
// without any warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::CliStatus;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kStub = "#!/bin/sh\necho unpacking\nexit 0\n";  // 32 bytes

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PrefixedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string names, out;
    for (int i = 0; i < 22; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      WriteFile(dir_ / name, std::string(100 + i, static_cast<char>('a' + i)));
      names += " " + name;
    }
    ASSERT_EQ(CliStatus("add x.zip" + names, out, dir_.path()), 0) << out;
    WriteFile(dir_ / "x.run", kStub + ReadFile(dir_ / "x.zip"));
  }
  TempDir dir_;
};

TEST_F(PrefixedArchive, IntactArchiveBehindAStubIsSoundWithOneWarning) {
  const std::string warning = "32 bytes before the archive, offsets adjusted";
  std::string out;
  EXPECT_EQ(CliStatus("test x.run", out, dir_.path()), 0) << out;
  EXPECT_NE(out.find("No errors detected in x.run (22 files tested)"), std::string::npos) << out;
  EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
  EXPECT_EQ(Count(out, warning), 1u) << out;
  EXPECT_EQ(CliStatus("list x.run", out, dir_.path()), 0) << out;
  EXPECT_EQ(Count(out, warning), 1u) << out;
  EXPECT_EQ(CliStatus("extract x.run -d out", out, dir_.path()), 0) << out;
  EXPECT_EQ(Count(out, warning), 1u) << out;
  EXPECT_EQ(ReadFile(dir_ / "out/f21.txt"), std::string(121, 'a' + 21));
}

TEST_F(PrefixedArchive, DamagedEntryBehindAStubStillFails) {
  std::string bytes = ReadFile(dir_ / "x.run");
  const size_t second = bytes.find("PK\x03\x04", kStub.size() + 4);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 30] ^= 1;  // the first byte of its name
  WriteFile(dir_ / "x.run", bytes);
  std::string out;
  EXPECT_EQ(CliStatus("test x.run", out, dir_.path()), 2) << out;
  EXPECT_NE(out.find("local header does not match"), std::string::npos) << out;
}

// Bytes between the entries and the directory that the end record's offset
// does not count look like a prefix too, but the entries' offsets were
// right: adjusted, they miss their local headers. That is damage.
TEST_F(PrefixedArchive, OffsetsWrongOtherwiseThanByAPrefixAreDamage) {
  std::string bytes = ReadFile(dir_ / "x.zip");
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bytes.insert(central, std::string(16, '\0'));
  WriteFile(dir_ / "y.zip", bytes);  // the end record, now 16 bytes on, still names central
  std::string out;
  EXPECT_EQ(CliStatus("list y.zip", out, dir_.path()), 2) << out;
  EXPECT_EQ(out.find("offsets adjusted"), std::string::npos) << out;
  EXPECT_EQ(CliStatus("test y.zip", out, dir_.path()), 2) << out;
}

TEST_F(PrefixedArchive, OurSelfExtractorReadsWithoutWarning) {
  if (!std::filesystem::exists(std::string(TARVEX_BIN_DIR) + "/ZazAVU32.bin"))
    GTEST_SKIP() << "the self-extractor stub is not built";
  std::string out;
  ASSERT_EQ(CliStatus("sfx self.run f0.txt f1.txt", out, dir_.path()), 0) << out;
  EXPECT_EQ(CliStatus("test self.run", out, dir_.path()), 0) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
