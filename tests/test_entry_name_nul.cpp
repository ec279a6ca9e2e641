// SPDX-License-Identifier: MIT
// A stored name ends at its first NUL byte, as unzip reads it: the bytes
// after it are no part of the file name (nor a way out of the destination),
// and only a name that is empty up to the NUL is refused, by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::StoredZip;
using testing::TempDir;
using testing::WriteFile;

TEST(EntryNameNul, NameIsReadUpToItsNulAndOnlyAnEmptyOneIsRefused) {
  using namespace std::string_literals;
  struct Case {
    std::string stored;
    const char* extractedAs;  // empty: refused
    const char* refusal;
  } cases[] = {
      {"good.txt\0junk"s, "good.txt", ""},
      {"dir/f.txt\0/../../escape.txt"s, "dir/f.txt", ""},
      {"\0hidden.txt"s, "", "entry 1: its name is empty up to a NUL byte"},
      {""s, "", "entry 1 has an empty name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    TempDir dir;
    WriteFile(dir / "a.zip", StoredZip({{c.stored, "data"}, {"other.txt", "other"}}));
    TVODIzOra zip;
    zip.SetZipName(dir / "a.zip");
    zip.SetDestDir(dir / "out");
    zip.DoAll = true;
    zip.RecreateDirs = true;
    std::vector<std::string> errors;
    zip.OnEntryError = [&errors](TVODIzOra&, int, const std::string& m) { errors.push_back(m); };
    zip.OnSkippingFile = [&errors](TVODIzOra& z, TSkipReason, const std::string& name, int, bool&) {
      errors.push_back(name + ": " + z.SkipDetail());
    };
    const bool refused = std::string(c.extractedAs).empty();
    EXPECT_EQ(zip.ExtractFiles(), refused ? 1 : 2);
    EXPECT_EQ(ReadFile(dir / "out/other.txt"), "other");
    if (refused) {
      EXPECT_EQ(errors, std::vector<std::string>{c.refusal});
    } else {
      EXPECT_TRUE(errors.empty()) << errors[0];
      EXPECT_EQ(ReadFile(dir / (std::string("out/") + c.extractedAs)), "data");
    }
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
  }
}

// Testing reads the data of an entry whose name is empty up to its NUL, as
// unzip -t does; only a stored name of no bytes is damage.
TEST(EntryNameNul, DataOfANameEmptyUpToItsNulIsTested) {
  using namespace std::string_literals;
  TempDir dir;
  WriteFile(dir / "a.zip", StoredZip({{"\0\0"s, "data"}, {""s, "x"}}));
  TVODIzOra zip;
  zip.SetZipName(dir / "a.zip");
  zip.ReadDirectory();
  EXPECT_TRUE(zip.TestEntry(0));
  EXPECT_FALSE(zip.TestEntry(1));
}

}  // namespace
}  // namespace tarvex
