// SPDX-License-Identifier: MIT
// Adding files into a folder of an archive (ArchiveFolder): the new entries
// are stored below that folder with their own paths, the old entries stay
// where they were, and the next run without a folder adds at the top again.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/zipfile_entries.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> Names(const std::string& archive) {
  std::vector<std::string> names;
  for (const auto& e : testing::ZipfileEntries(archive)) names.push_back(e.name);
  return names;
}

TEST(ArchiveFolderTest, NewFilesGoBelowTheFolderWithTheirPaths) {
  TempDir t;
  WriteFile(t / "src/top.txt", "top");
  WriteFile(t / "src/new.txt", "new");
  WriteFile(t / "src/tree/deep/x.txt", "x");
  WriteFile(t / "src/deep.txt", "d");
  const std::string archive = t / "a.zip";
  struct Run {
    std::string folder;
    std::vector<std::string> items;
    bool paths;
  } runs[] = {
      {"", {"top.txt"}, true},
      {"docs\\", {"new.txt", t / "src/tree/", ">" + t / "src/tree/*"}, true},
      // Without paths the name alone goes below the folder.
      {"flat\\", {"deep.txt"}, false},
      {"", {"new.txt"}, true},
  };
  for (const Run& r : runs) {
    TZORAzi zip;
    zip.SetZipName(archive);
    zip.SetRootDir(t / "src/");
    zip.SetRelativePaths(true);
    zip.SetStorePaths(r.paths);
    zip.Recurse = false;
    zip.ArchiveFolder = r.folder;
    for (const auto& item : r.items) zip.FilesList().Add(item);
    EXPECT_GT(zip.CompressFiles(), 0) << r.folder << r.items[0];
  }
  EXPECT_EQ(Names(archive),
            (std::vector<std::string>{"top.txt", "docs/new.txt", "docs/tree/", "docs/tree/deep/",
                                      "docs/tree/deep/x.txt", "flat/deep.txt", "new.txt"}));
  EXPECT_EQ(testing::Run("unzip -tqq " + testing::Quote(archive) + " >/dev/null 2>&1"), 0);
}

}  // namespace
}  // namespace tarvex
