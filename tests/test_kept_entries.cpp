// SPDX-License-Identifier: MIT
// Entries carried over by an update or a removal keep the name bytes they
// were stored with, in the local and the central header, whatever the name
// reads as (a code page, backslashes of a Windows tool, UTF-8 without the
// flag): the writer keeps the old bytes only where they differ from the
// name as the entry gives it, and must still find them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/format/crc32.h"
#include "zip/format/le.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Put16;
using testing::Put32;
using testing::ReadFile;
using testing::StoredZip;
using testing::TempDir;
using testing::TStoredEntry;
using testing::WriteFile;

struct NameBytes {
  std::string local, central;
};

// The name bytes of the archive's first central record and of the local
// header it points to (an archive without a comment).
NameBytes FirstNameBytes(const std::string& zip) {
  const auto* b = reinterpret_cast<const uint8_t*>(zip.data());
  const size_t end = zip.size() - 22;
  const size_t central = GetU32(b + end + 16);
  const size_t local = GetU32(b + central + 42);
  return {zip.substr(local + 30, GetU16(b + local + 26)),
          zip.substr(central + 46, GetU16(b + central + 28))};
}

TEST(KeptEntries, NameBytesAreWrittenAgainAsTheyWereStored) {
  struct Case {
    const char* what;
    std::string name;
    uint16_t madeBy;
  } cases[] = {
      {"ASCII with a folder", "d/a.txt", 0x031E},
      {"code page 437 from MS-DOS", "caf\x82.txt", 0x0014},
      {"backslashes from a Windows tool", "w\\x.txt", 0x0B14},
      {"UTF-8 without the flag from Unix", "caf\xC3\xA9.txt", 0x031E},
  };
  enum Operation { kRemove, kUpdate };
  TempDir t;
  WriteFile(t / "new.txt", "new");
  for (const Case& c : cases) {
    for (Operation op : {kRemove, kUpdate}) {
      const std::string what = std::string(c.what) + (op == kRemove ? ", removal" : ", update");
      TStoredEntry kept{c.name, "kept data"};
      kept.madeBy = c.madeBy;
      const std::string archive = t / "a.zip";
      WriteFile(archive, StoredZip({kept, TStoredEntry{"other.txt", "x"}}));
      TZORAzi zip;
      zip.SetZipName(archive);
      zip.ReadDirectory();
      if (op == kRemove) {
        zip.FilesList().Add("other.txt");
        EXPECT_EQ(zip.RemoveEntries(), 1) << what;
      } else {
        zip.FilesList().Add(t / "new.txt");
        EXPECT_EQ(zip.CompressFiles(), 1) << what;
      }
      const NameBytes got = FirstNameBytes(ReadFile(archive));
      EXPECT_EQ(got.local, c.name) << what;
      EXPECT_EQ(got.central, c.name) << what;
    }
  }
}

// Some writers put other bytes in the local header's name than in the
// central record (a placeholder beside a Unicode Path field, a stale name).
// Readers follow the central record, so a kept entry must keep that name:
// taking the local bytes renamed the entry in silence.
TEST(KeptEntries, LocalNameThatDiffersFromTheCentralOneDoesNotRenameTheEntry) {
  enum Operation { kRemove, kUpdate };
  TempDir t;
  WriteFile(t / "new.txt", "new");
  for (Operation op : {kRemove, kUpdate}) {
    const char* what = op == kRemove ? "removal" : "update";
    TStoredEntry kept{"caf\x82.txt", "kept data"};  // code page 437 from MS-DOS
    kept.madeBy = 0x0014;
    std::string bytes = StoredZip({kept, TStoredEntry{"other.txt", "x"}});
    bytes.replace(30, 8, "cafx.txt");  // the first local header's name, same length
    const std::string archive = t / "a.zip";
    WriteFile(archive, bytes);
    TZORAzi zip;
    zip.SetZipName(archive);
    zip.ReadDirectory();
    const std::string before = zip.EntryFullName(0);
    ASSERT_EQ(before, "caf\xC3\xA9.txt");
    if (op == kRemove) {
      zip.FilesList().Add("other.txt");
      EXPECT_EQ(zip.RemoveEntries(), 1) << what;
    } else {
      zip.FilesList().Add(t / "new.txt");
      EXPECT_EQ(zip.CompressFiles(), 1) << what;
    }
    TVODIzOra check;
    check.SetZipName(archive);
    check.ReadDirectory();
    EXPECT_EQ(check.EntryFullName(0), before) << what;
    const NameBytes got = FirstNameBytes(ReadFile(archive));
    EXPECT_EQ(got.local, got.central) << what;
    EXPECT_EQ(check.TestEveryEntry(), check.EntryCount()) << what;
  }
}

uint32_t Crc(const std::string& bytes) {
  return Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// One stored entry whose name comes from the Unicode Path field of its local
// header, and a central directory too damaged to read: the entry is found
// from its local header.
std::string UnicodePathOnlyInTheLocalHeader(const std::string& raw, const std::string& utf8) {
  std::string path = "\x01";
  Put32(path, Crc(raw));
  path += utf8;
  std::string extra;
  Put16(extra, 0x7075);
  Put16(extra, static_cast<uint32_t>(path.size()));
  extra += path;
  const std::string data = "hello\n";
  std::string zip;
  Put32(zip, 0x04034B50);
  for (uint32_t v : {20u, 0u, 0u, 0u, 0x5021u}) Put16(zip, v);
  for (uint32_t v : {Crc(data), 6u, 6u}) Put32(zip, v);
  Put16(zip, static_cast<uint32_t>(raw.size()));
  Put16(zip, static_cast<uint32_t>(extra.size()));
  zip += raw + extra + data;
  const uint32_t central = static_cast<uint32_t>(zip.size());
  zip += "XX-not-a-central-record";
  Put32(zip, 0x06054B50);
  for (uint32_t v : {0u, 0u, 1u, 1u}) Put16(zip, v);
  Put32(zip, static_cast<uint32_t>(zip.size()) - 4 - central);
  Put32(zip, central);
  Put16(zip, 0);
  return zip;
}

TEST(KeptEntries, NameFromALocalUnicodePathSurvivesTheRewriteOfARebuiltDirectory) {
  TempDir t;
  WriteFile(t / "new.txt", "new");
  const std::string archive = t / "a.zip";
  const std::string name = "\xC3\x96lf\xC3\xA4sser.txt";
  WriteFile(archive, UnicodePathOnlyInTheLocalHeader("%U00D6lf%U00E4sser.txt", name));
  TZORAzi zip;
  zip.SetZipName(archive);
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 1);
  ASSERT_EQ(zip.EntryFullName(0), name);
  zip.FilesList().Add(t / "new.txt");
  EXPECT_EQ(zip.CompressFiles(), 1);
  TVODIzOra check;
  check.SetZipName(archive);
  check.ReadDirectory();
  ASSERT_EQ(check.EntryCount(), 2);
  EXPECT_EQ(check.EntryFullName(0), name);
}

// The extra field of every local header in the archive, in file order (an
// archive of entries without data descriptors or a program in front).
std::vector<std::string> LocalExtras(const std::string& zip) {
  const auto* b = reinterpret_cast<const uint8_t*>(zip.data());
  std::vector<std::string> extras;
  for (size_t at = 0; at + 30 <= zip.size() && GetU32(b + at) == 0x04034B50;) {
    const size_t name = GetU16(b + at + 26), extra = GetU16(b + at + 28);
    extras.push_back(zip.substr(at + 30 + name, extra));
    at += 30 + name + extra + GetU32(b + at + 18);
  }
  return extras;
}

// A written entry leaves its local extra field out of memory once its local
// header is out. Later runs of the same component copy kept entries, local
// header and all, from the file, so the field must still be there after
// them: the time stamp of every file (the UT field, 9 bytes).
struct LaterRun {
  const char* name;
  int threads;
  bool removeOne;
};

class LocalExtraAfterLaterRuns : public ::testing::TestWithParam<LaterRun> {};

TEST_P(LocalExtraAfterLaterRuns, EveryLocalHeaderKeepsItsExtraField) {
  const LaterRun& c = GetParam();
  TempDir dir;
  const std::string archive = dir / "a.zip";
  for (const char* f : {"one.txt", "two.txt", "three.txt"})
    WriteFile(dir / f, std::string(300, *f));
  TZORAzi zip;
  zip.SetZipName(archive);
  zip.SetThreads(c.threads);
  zip.FilesList().Add(dir / "one.txt");
  zip.FilesList().Add(dir / "two.txt");
  ASSERT_EQ(zip.CompressFiles(), 2);
  if (c.removeOne) {
    zip.FilesList().Add("*one.txt");
    ASSERT_EQ(zip.RemoveEntries(), 1);
  }
  zip.FilesList().Add(dir / "three.txt");
  ASSERT_EQ(zip.CompressFiles(), 1);
  const std::vector<std::string> extras = LocalExtras(ReadFile(archive));
  ASSERT_EQ(extras.size(), c.removeOne ? 2u : 3u);
  for (const std::string& extra : extras) {
    ASSERT_EQ(extra.size(), 9u);
    EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(extra.data())), 0x5455);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, LocalExtraAfterLaterRuns,
                         ::testing::Values(LaterRun{"AddThenAdd", 1, false},
                                           LaterRun{"AddThenAddOnTwoThreads", 2, false},
                                           LaterRun{"AddRemoveThenAdd", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
