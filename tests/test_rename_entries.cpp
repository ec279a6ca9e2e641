// SPDX-License-Identifier: MIT
// Renaming entries: the renamed entries carry their new names, every entry's
// data is copied byte for byte, peers read the result, and a refused name or
// a failed run leaves the archive as it was, on disk and in memory.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/zipfile_entries.h"
#include "zip/format/zip_errors.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Fixture: each test starts from an archive built by the zip tool from files_, and original_ keeps
// its bytes so a case can restore the file before it renames anything.
class RenameTest : public ::testing::Test {
 protected:
  // Skips the test unless all three tools are on the path. Each file is written under src/ and
  // zipped from there, so the stored names are relative, like "docs/c.txt".
  void SetUp() override {
    if (!HaveTool("zip") || !HaveTool("unzip") || !HaveTool("python3"))
      GTEST_SKIP() << "zip, unzip and python3 are needed";
    for (const auto& [name, data] : files_) WriteFile(t_ / ("src/" + name), data);
    std::string list;
    for (const auto& f : files_) list += " " + f.first;
    // password_ is empty here, or ends in a space (as in "-P secret "), so the archive name always
    // follows a separator.
    testing::Run("cd " + Quote(t_ / "src") + " && zip -q " + password_ + Quote(archive_) + list);
    original_ = ReadFile(archive_);
  }
  // Lists the archive on disk with the external helper. The helper's status must be 0, or the
  // listing itself is suspect.
  std::vector<testing::ZipfileEntry> Inspect() const {
    int status = -1;
    auto entries = testing::ZipfileEntries(archive_, &status);
    EXPECT_EQ(status, 0);
    return entries;
  }
  static std::vector<std::string> Names(const std::vector<testing::ZipfileEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
  }
  // Names as the component holds them in memory, in entry order. Tests compare these before and
  // after a call, apart from the disk listing.
  std::vector<std::string> ComponentNames(TZORAzi& zip) const {
    std::vector<std::string> names;
    for (int i = 0; i < zip.EntryCount(); ++i) names.push_back(zip.EntryFullName(i));
    return names;
  }
  // unzip -t exits 0 only if it reads and tests every entry without error. unzipOptions must end
  // in a space, like password_.
  bool PeersAgree(const std::string& unzipOptions = "") const {
    return testing::Run("unzip -tqq " + unzipOptions + Quote(archive_) + " >/dev/null 2>&1") == 0;
  }

  TempDir t_;
  // Initialised from t_, which works only because t_ is declared first.
  std::string archive_ = t_ / "test.zip";
  std::string password_;
  std::string original_;
  // The order here is the order zip stores the entries, which every expected name list below
  // follows. The large runs of one letter ensure some entries hold compressed data.
  std::vector<std::pair<std::string, std::string>> files_ = {{"a.txt", std::string(3000, 'a')},
                                                             {"b.log", "bravo bravo bravo"},
                                                             {"docs/c.txt", std::string(5000, 'c')},
                                                             {"docs/d.log", "delta"},
                                                             {"f.bin", "foxtrot"}};
};

TEST_F(RenameTest, RenamedEntriesKeepTheirDataAndOthersStayAsStored) {
  struct Case {
    std::vector<TEntryRename> renames;
    int renamed;
    std::vector<std::string> names;
  } cases[] = {
      {{{"a.txt", "z.txt"}}, 1, {"z.txt", "b.log", "docs/c.txt", "docs/d.log", "f.bin"}},
      {{{"docs\\c.txt", "docs\\neu.txt"}},
       1,
       {"a.txt", "b.log", "docs/neu.txt", "docs/d.log", "f.bin"}},
      // A folder takes everything under it along.
      {{{"docs\\", "papers"}}, 2, {"a.txt", "b.log", "papers/c.txt", "papers/d.log", "f.bin"}},
      {{{"docs\\", "deep\\er\\"}},
       2,
       {"a.txt", "b.log", "deep/er/c.txt", "deep/er/d.log", "f.bin"}},
      // Names swapped in one run: neither is taken once both have moved.
      {{{"a.txt", "b.log"}, {"b.log", "a.txt"}},
       2,
       {"b.log", "a.txt", "docs/c.txt", "docs/d.log", "f.bin"}},
      {{{"f.bin", "f\xC3\xBC.bin"}},
       1,
       {"a.txt", "b.log", "docs/c.txt", "docs/d.log", "f\xC3\xBC.bin"}},
  };
  // Each case starts from the pristine archive, because the case before it rewrote the file.
  for (const Case& c : cases) {
    WriteFile(archive_, original_);
    const auto before = Inspect();
    TZORAzi zip;
    zip.SetZipName(archive_);
    zip.ReadDirectory();
    // The count is the number of entries renamed, not the number of rename pairs. For example,
    // "docs\\" to "papers" moves c.txt and d.log, giving 2.
    EXPECT_EQ(zip.RenameEntries(c.renames), c.renamed) << c.renames[0].to;
    const auto after = Inspect();
    EXPECT_EQ(Names(after), c.names);
    // Renaming keeps entries in place, so entry i before and after is the same entry. Its digest,
    // CRC-32 and time must match byte for byte.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].digest, before[i].digest) << after[i].name;
      EXPECT_EQ(after[i].crc, before[i].crc) << after[i].name;
      EXPECT_EQ(after[i].dateTime, before[i].dateTime) << after[i].name;
    }
    EXPECT_TRUE(PeersAgree()) << c.renames[0].to;
    // The component describes the archive it wrote, and reads back the same.
    std::vector<std::string> inMemory = ComponentNames(zip);
    // Re-reading from disk must give the names the component already held after the run.
    zip.ReadDirectory();
    EXPECT_EQ(ComponentNames(zip), inMemory);
  }
}

TEST_F(RenameTest, RefusedNameLeavesTheArchiveAndTheDirectoryAsTheyWere) {
  struct Case {
    TEntryRename rename;
    bool badName;  // else nothing to do
  } cases[] = {
      {{"a.txt", ""}, true},
      {{"a.txt", "..\\a.txt"}, true},
      {{"a.txt", "docs\\..\\..\\a.txt"}, true},
      {{"a.txt", ".\\a.txt"}, true},
      {{"a.txt", "\\etc\\a.txt"}, true},
      {{"a.txt", "c:a.txt"}, true},
      {{"a.txt", "docs\\\\a.txt"}, true},
      {{"a.txt", "b.log"}, true},        // taken
      {{"a.txt", "docs\\d.log"}, true},  // taken in a folder
      {{"docs\\", "a.txt"}, true},       // "a.txt/c.txt" is free, but a.txt
      {{"a.txt", "x\\"}, true},          // a file cannot become a folder
      {{"docs\\", ""}, true},
      {{"nothing.txt", "z.txt"}, false},
      {{"docs\\c", "z.txt"}, false},  // a folder is named with its separator
  };
  for (const Case& c : cases) {
    TZORAzi zip;
    zip.SetZipName(archive_);
    zip.ReadDirectory();
    const std::vector<std::string> names = ComponentNames(zip);
    // An invalid or taken target throws EBadEntryName. A source that matches no entry throws
    // ENothingToDo. The archive is never restored in this loop, so every case must leave it
    // unwritten.
    if (c.badName)
      EXPECT_THROW(zip.RenameEntries({c.rename}), EBadEntryName) << c.rename.to;
    else
      EXPECT_THROW(zip.RenameEntries({c.rename}), ENothingToDo) << c.rename.from;
    EXPECT_EQ(ReadFile(archive_), original_) << c.rename.to;
    EXPECT_EQ(ComponentNames(zip), names) << c.rename.to;
  }
}

TEST_F(RenameTest, RunThatFailsAfterRenamingPutsTheOldNamesBack) {
  // The last entry's local header is gone: the run fails after the first
  // entry was given its new name.
  const auto entries = Inspect();
  std::string damaged = original_;
  // Spoils the first byte of the last entry's local header signature, at the offset the listing
  // reports. Reading that entry then fails.
  damaged[static_cast<size_t>(entries.back().headerOffset)] = 'X';
  WriteFile(archive_, damaged);
  TZORAzi zip;
  zip.SetZipName(archive_);
  zip.ReadDirectory();
  const std::vector<std::string> names = ComponentNames(zip);
  // Any Exception will do here. What matters is that the bytes and the in-memory names are
  // unchanged afterwards.
  EXPECT_THROW(zip.RenameEntries({{"a.txt", "z.txt"}}), Exception);
  EXPECT_EQ(ReadFile(archive_), damaged);
  EXPECT_EQ(ComponentNames(zip), names);
}

class EncryptedRenameTest : public RenameTest {
 protected:
  // password_ must be set before the base SetUp runs zip, so every entry is encrypted with
  // "secret".
  void SetUp() override {
    password_ = "-P secret ";
    RenameTest::SetUp();
  }
};

TEST_F(EncryptedRenameTest, RenamedEncryptedEntryStillOpensWithItsPassword) {
  TZORAzi zip;
  zip.SetZipName(archive_);
  zip.ReadDirectory();
  // 3 counts a.txt plus the two entries under docs.
  EXPECT_EQ(zip.RenameEntries({{"a.txt", "z.txt"}, {"docs\\", "papers\\"}}), 3);
  EXPECT_EQ(Names(Inspect()),
            (std::vector<std::string>{"z.txt", "b.log", "papers/c.txt", "papers/d.log", "f.bin"}));
  EXPECT_TRUE(PeersAgree("-P secret "));
  // Decrypts z.txt to stdout. cmp -s exits 0 only if it is identical to the a.txt it came from.
  EXPECT_EQ(testing::Run("unzip -p -P secret " + Quote(archive_) + " z.txt | cmp -s - " +
                         Quote(t_ / "src/a.txt")),
            0);
}

}  // namespace
}  // namespace tarvex
