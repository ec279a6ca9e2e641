// SPDX-License-Identifier: MIT
// Repair keeps what it cannot prove damaged: an encrypted entry whose data
// is all there stays even without its password (its CRC-32 is of the
// decrypted data), a password lets it be checked, and a large archive is
// tested in one pass over its directory. With nothing intact, no file is
// written.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kSecretName = "secret.txt";

// secret.txt encrypted with "pw" first, then plain.txt without a password.
// The encryption header's random bytes are fixed: with random ones a wrong
// password passed the header's one-byte check once in 256 runs, and the
// entry then failed its CRC-32 as if damaged.
std::string MakeMixed(const TempDir& dir) {
  const std::string archive = dir / "mixed.zip";
  WriteFile(dir / kSecretName, std::string(2000, 's') + "secret end\n");
  WriteFile(dir / "plain.txt", "plain\n");
  {
    TZORAzi zip;
    zip.SetZipName(archive);
    zip.RandomSource = [](uint8_t* bytes, size_t count) {
      for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(7 * i + 1);
    };
    zip.Password = "pw";
    zip.FilesList().Add(dir / kSecretName);
    zip.CompressFiles();
  }
  TZORAzi zip;
  zip.SetZipName(archive);
  zip.FilesList().Add(dir / "plain.txt");
  zip.CompressFiles();
  return archive;
}

// Flips a byte of the encrypted entry's data, behind its 12-byte header.
void DamageSecret(const std::string& archive) {
  std::string bytes = ReadFile(archive);
  bytes[30 + kSecretName.size() + 12 + 20] ^= 0x55;
  WriteFile(archive, bytes);
}

struct RepairCase {
  const char* name;
  std::string password;
  bool damage;
  int written;
  int unchecked;
};

class RepairEncrypted : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairEncrypted, KeepsWhatMayBeIntact) {
  const RepairCase& c = GetParam();
  TempDir dir;
  const std::string archive = MakeMixed(dir);
  if (c.damage) DamageSecret(archive);
  TZORAzi zip;
  zip.Password = c.password;
  int unchecked = 0;
  zip.OnUncheckedEntry = [&](TZORAzi& z, int index) {
    EXPECT_EQ(z.EntryFullName(index), kSecretName);
    ++unchecked;
  };
  const std::string repaired = dir / "repaired.zip";
  EXPECT_EQ(zip.RepairArchive(archive, repaired), c.written);
  EXPECT_EQ(unchecked, c.unchecked);
  const std::string listing = Capture("unzip -Z1 " + Quote(repaired) + " | sort | tr '\\n' ' '");
  EXPECT_EQ(listing, c.written == 2 ? "plain.txt secret.txt " : "plain.txt ");
  if (c.written == 2 && !c.damage) {
    EXPECT_EQ(testing::Run("unzip -tqq -P pw " + Quote(repaired) + " >/dev/null 2>&1"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairEncrypted,
    ::testing::Values(RepairCase{"NoPasswordKeepsItUnchecked", "", false, 2, 1},
                      RepairCase{"RightPasswordChecksIt", "pw", false, 2, 0},
                      RepairCase{"WrongPasswordKeepsItUnchecked", "nope", false, 2, 1},
                      RepairCase{"RightPasswordDropsDamagedData", "pw", true, 1, 0},
                      RepairCase{"NoPasswordCannotSeeTheDamage", "", true, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepairKeeps, NothingIntactWritesNoFile) {
  TempDir dir;
  WriteFile(dir / "only.txt", std::string(5000, 'o'));
  const std::string archive = dir / "one.zip";
  {
    TZORAzi zip;
    zip.SetZipName(archive);
    zip.SetPackLevel(0);
    zip.FilesList().Add(dir / "only.txt");
    zip.CompressFiles();
  }
  std::string bytes = ReadFile(archive);
  bytes[30 + 8 + 100] ^= 0x01;  // stored data: the CRC-32 no longer matches
  WriteFile(archive, bytes);
  TZORAzi zip;
  EXPECT_EQ(zip.RepairArchive(archive, dir / "repaired.zip"), 0);
  EXPECT_FALSE(fs::exists(dir / "repaired.zip"));
}

// 65,535 entries are tested in one pass: one test run over the directory,
// each entry visited once (a test per entry walked the whole directory
// every time).
TEST(RepairKeeps, FullEntryCountIsTestedInOnePass) {
  TempDir dir;
  const std::string archive = dir / "many.zip";
  ASSERT_EQ(testing::Run("python3 -c \"import zipfile,sys\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    for i in range(65535): z.writestr('d/f%05d' % i, str(i))\" " +
                         Quote(archive)),
            0);
  TZORAzi zip;
  int runs = 0, visits = 0;
  zip.OnStartUnZipInfo = [&](TVODIzOra&, int, int64_t, bool&) { ++runs; };
  zip.OnUnZipComplete = [&](TVODIzOra&, int) { ++runs; };
  zip.OnStartUnZip = [&](TVODIzOra&, int, const std::string&, bool&) { ++visits; };
  EXPECT_EQ(zip.RepairArchive(archive, dir / "repaired.zip"), 65535);
  EXPECT_LE(runs, 2);
  EXPECT_EQ(visits, 65535);
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(dir / "repaired.zip") + " | wc -l"), "65535\n");
}

}  // namespace
}  // namespace tarvex
