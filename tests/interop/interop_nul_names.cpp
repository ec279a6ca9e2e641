// SPDX-License-Identifier: MIT
// Names with a NUL byte in other tools' archives: zip2's
// zip64_magic_in_filename_5.zip holds "PK\6\6" and five names that are
// empty up to their first NUL (one of them stores no byte at all). unzip and
// 7-Zip read it: the first entry extracts, the others are refused one by
// one, and the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::HaveTool;
using testing::Quote;
using testing::TempDir;
using testing::TestData;
namespace fs = std::filesystem;

TEST(InteropNulNames, NamesEndAtTheirNulAndOnlyEmptyOnesAreRefused) {
  const std::string archive = TestData("peers/zip2/zip64_magic_in_filename_5.zip");
  TempDir dir;
  TVODIzOra zip;
  zip.SetZipName(archive);
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 6);
  EXPECT_EQ(zip.EntryFullName(0), "PK\x06\x06");
  for (int i = 1; i < 6; ++i) EXPECT_EQ(zip.EntryFullName(i), "") << i;
  std::vector<std::string> errors;
  zip.OnEntryError = [&errors](TVODIzOra&, int, const std::string& m) { errors.push_back(m); };
  zip.OnSkippingFile = [&errors](TVODIzOra& z, TSkipReason, const std::string& name, int, bool&) {
    errors.push_back(name + ": " + z.SkipDetail());
  };
  zip.SetDestDir(dir / "out");
  zip.DoAll = true;
  EXPECT_EQ(zip.ExtractFiles(), 1);
  EXPECT_TRUE(fs::is_regular_file(dir / "out/PK\x06\x06"));
  const std::vector<std::string> expected = {
      "entry 2: its name is empty up to a NUL byte", "entry 3: its name is empty up to a NUL byte",
      "entry 4 has an empty name",  // no byte at all: damage of the record
      "entry 5: its name is empty up to a NUL byte", "entry 6: its name is empty up to a NUL byte"};
  EXPECT_EQ(errors, expected);
  if (!HaveTool("unzip")) return;
  // The control: unzip finds the same six entries and extracts the first.
  const std::string listing = testing::Capture("unzip -Z1 " + Quote(archive));
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6) << listing;
  testing::Run("cd " + Quote(dir.path()) + " && mkdir uz && cd uz && unzip -qo " + Quote(archive) +
               " >/dev/null 2>&1");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "uz"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tarvex
