// SPDX-License-Identifier: MIT
// After a rewrite that fails or is cancelled, the component's entry list
// still describes the archive on disk, and after one that succeeds it
// describes the new archive. While the run writes, a kept entry's record
// carries its place in the new archive (saved and put back on failure):
// copying 65,535 records for every update made updating one file 15 to 20 %
// slower.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

struct TEntryPlace {
  uint64_t offset;
  uint16_t flags;
  bool operator==(const TEntryPlace&) const = default;
};

void PrintTo(const TEntryPlace& p, std::ostream* os) {
  *os << "offset " << p.offset << " flags " << p.flags;
}

std::vector<TEntryPlace> Places(const TZORAzi& zip) {
  std::vector<TEntryPlace> places;
  for (int i = 0; i < zip.EntryCount(); ++i)
    places.push_back({zip.Entry(i).LocalHeaderOffset, zip.Entry(i).Flags});
  return places;
}

// a.txt grows and is newer than its entry, so it is replaced and every entry
// kept behind it moves in the new archive.
struct TGrownFirstEntry {
  TempDir dir;
  std::string archive = dir / "t.zip";
  TGrownFirstEntry() {
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "b.txt", "bbbb");
    WriteFile(dir / "c.txt", "cccc");
    TZORAzi zip;
    zip.SetZipName(archive);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) zip.FilesList().Add(dir / name);
    zip.CompressFiles();
    WriteFile(dir / "a.txt", std::string(5000, 'a') + "grown");
    fs::last_write_time(dir / "a.txt", fs::file_time_type::clock::now() + std::chrono::hours(2));
    WriteFile(dir / "z.txt", "new");
  }
};

TEST(RewriteOldList, TheNewDirectoryReplacesTheOldOnceTheRunIsDone) {
  TGrownFirstEntry s;
  TZORAzi zip;
  zip.SetZipName(s.archive);
  zip.ReadDirectory();
  const std::vector<TEntryPlace> before = Places(zip);
  zip.FilesList().Add(s.dir / "a.txt");
  zip.FilesList().Add(s.dir / "z.txt");
  ASSERT_EQ(zip.CompressFiles(), 2);
  ASSERT_EQ(zip.EntryCount(), 4);  // the new directory once the run is done
  EXPECT_NE(zip.Entry(1).LocalHeaderOffset, before[1].offset);
}

TEST(RewriteOldList, ACancelledRunLeavesTheListAsTheArchiveIs) {
  TGrownFirstEntry s;
  TZORAzi zip;
  zip.SetZipName(s.archive);
  zip.ReadDirectory();
  const std::vector<TEntryPlace> before = Places(zip);
  zip.OnStartZip = [](TZORAzi& sender, const std::string& name, TZipHeaderInfo&, bool& skip) {
    if (!name.ends_with("z.txt")) return;
    sender.Cancel();
    skip = false;
  };
  zip.FilesList().Add(s.dir / "a.txt");
  zip.FilesList().Add(s.dir / "z.txt");
  EXPECT_ANY_THROW(zip.CompressFiles());
  EXPECT_EQ(Places(zip), before);
}

}  // namespace
}  // namespace tarvex
