// SPDX-License-Identifier: MIT
// A test of an entry runs on options of its own: when it fails (a cancel, a
// password the user refused to give, a handler that stops at a damaged
// entry), every setting of the component is as the caller left it, and the
// next ExtractFiles takes every entry. A test that borrowed DoAll and left it
// off made the next ExtractFiles take only what FilesList named.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Every public setting of the component.
auto Settings(TVODIzOra& zip) {
  std::vector<std::string> names(zip.FilesList().begin(), zip.FilesList().end());
  return std::make_tuple(
      zip.DestDir(), zip.RootDir(), names, zip.SortMode, zip.RecreateDirs, zip.OverwriteMode,
      zip.DoAll, zip.IncompleteZipMode, zip.KeepZipOpen, zip.DoProcessMessages,
      zip.RetainAttributes, zip.KeepSpecialBits, zip.ReplaceReadOnly, zip.FlushFilesOnClose,
      zip.Password, zip.StreamBufferSize, zip.Charset, zip.IgnoreCase, zip.WildcardStyle,
      zip.Threads(), zip.SelectedCount(), zip.GetMultiMode(), zip.GetCheckDiskLabels());
}

// Settings a caller chose for an ExtractFiles of everything, none of them
// the ones a test run uses.
void ChooseSettings(TVODIzOra& zip, const std::string& dest) {
  zip.SetDestDir(dest);
  zip.SetRootDir("top");
  zip.FilesList().Add("a.txt");
  zip.SortMode = ByName;
  zip.RecreateDirs = false;
  zip.OverwriteMode = Always;
  zip.DoAll = true;
  zip.RetainAttributes = false;
  zip.KeepSpecialBits = true;
  zip.ReplaceReadOnly = true;
  zip.FlushFilesOnClose = true;
  zip.Password = "wrong";
  zip.IgnoreCase = true;
  zip.WildcardStyle = TWildcardStyle::Unix;
  zip.SetThreads(3);
}

int IndexOf(TVODIzOra& zip, const std::string& name) {
  for (int i = 0; i < zip.EntryCount(); ++i)
    if (zip.EntryFullName(i) == name) return i;
  ADD_FAILURE() << name << " is not in the archive";
  return 0;
}

struct FailedTest {
  const char* what;
  const char* archive;  // plain.zip, secret.zip or damaged.zip
  // Arms the failure and runs the test that fails with it.
  std::function<void(TVODIzOra&)> fail;
};

const FailedTest kFailedTests[] = {
    {"TestEntry cancelled", "plain.zip",
     [](TVODIzOra& zip) {
       zip.Cancel();
       EXPECT_THROW(zip.TestEntry(IndexOf(zip, "b.txt")), EUserCanceled);
     }},
    {"TestEntry cancelled during the entry", "plain.zip",
     [](TVODIzOra& zip) {
       zip.OnStartUnZip = [](TVODIzOra& z, int, std::string&, bool&) { z.Cancel(); };
       EXPECT_THROW(zip.TestEntry(IndexOf(zip, "b.txt")), EUserCanceled);
     }},
    {"TestEntry with the password refused", "secret.zip",
     [](TVODIzOra& zip) {
       zip.OnBadPassword = [](TVODIzOra&, int, std::string&) {
         throw EUserCanceled("no password given");
       };
       EXPECT_THROW(zip.TestEntry(IndexOf(zip, "secret.txt")), EUserCanceled);
     }},
    {"TestEntry stopped at a damaged entry", "damaged.zip",
     [](TVODIzOra& zip) {
       zip.OnBadCRC = [](TVODIzOra&, uint32_t, uint32_t, int) {
         throw EFatalUnzipError("stopped at the first damaged entry");
       };
       EXPECT_THROW(zip.TestEntry(IndexOf(zip, "b.txt")), EFatalUnzipError);
     }},
    {"TestEveryEntry cancelled", "plain.zip",
     [](TVODIzOra& zip) {
       zip.Cancel();
       EXPECT_THROW(zip.TestEveryEntry(), EUserCanceled);
     }},
    {"TestEveryEntry with the password refused", "secret.zip",
     [](TVODIzOra& zip) {
       zip.OnBadPassword = [](TVODIzOra&, int, std::string&) {
         throw EUserCanceled("no password given");
       };
       EXPECT_THROW(zip.TestEveryEntry(), EUserCanceled);
     }},
    {"TestEveryEntry cancelled at a damaged entry", "damaged.zip",
     [](TVODIzOra& zip) {
       zip.OnBadCRC = [](TVODIzOra& z, uint32_t, uint32_t, int) { z.Cancel(); };
       EXPECT_THROW(zip.TestEveryEntry(), EUserCanceled);
     }},
};

void PrintTo(const FailedTest& c, std::ostream* out) {
  *out << c.what;
}

class FailedTestKeepsSettings : public ::testing::TestWithParam<FailedTest> {
 protected:
  void SetUp() override {
    WriteFile(dir / "plain.zip", testing::StoredZip({{"a.txt", "alpha"}, {"b.txt", "bravo"}}));
    // b.txt comes first: a cancel asked for at it stops the test of a.txt.
    std::string damaged = testing::StoredZip({{"b.txt", "bravo"}, {"a.txt", "alpha"}});
    damaged[damaged.find("bravo")] = 'x';
    WriteFile(dir / "damaged.zip", damaged);
    WriteFile(dir / "src/a.txt", "alpha");
    WriteFile(dir / "src/secret.txt", "the secret");
    ASSERT_EQ(
        testing::Run("cd " + Quote(dir / "src") +
                     " && zip -q -P right ../secret.zip secret.txt && zip -q ../secret.zip a.txt"),
        0);
  }
  TempDir dir;
};

TEST_P(FailedTestKeepsSettings, AndTheNextExtractFilesTakesEveryEntry) {
  const FailedTest& c = GetParam();
  TVODIzOra zip;
  zip.SetZipName(dir / c.archive);
  zip.ReadDirectory();
  ChooseSettings(zip, dir / "out");
  const auto before = Settings(zip);

  c.fail(zip);
  EXPECT_EQ(Settings(zip), before);

  zip.OnStartUnZip = nullptr;
  zip.OnBadPassword = nullptr;
  zip.OnBadCRC = nullptr;
  int selected = -1;
  zip.OnStartUnZipInfo = [&selected](TVODIzOra&, int files, int64_t, bool&) { selected = files; };
  zip.ExtractFiles();
  EXPECT_EQ(selected, zip.EntryCount());
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), "alpha");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedTestKeepsSettings, ::testing::ValuesIn(kFailedTests),
                         [](const ::testing::TestParamInfo<FailedTest>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace tarvex
