// SPDX-License-Identifier: MIT
// tarvex-cli started with no locale at all (env -i: no LANG, no LC_*, as on
// a fresh system or under cron) must do what it does under C.UTF-8: names
// are bytes in the archive and on disk, and what the program prints of them
// must not turn into question marks or escapes because the C locale knows no
// characters beyond ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::FilesBelow;
using testing::Quote;
using testing::ReadFile;
using testing::Run;
using testing::RunCli;
using testing::TempDir;
using testing::TStoredEntry;
using testing::WriteFile;

// What one command left behind in its folder and printed, under one locale.
struct Outcome {
  int status = -1;
  std::string out;
  std::string files;    // the files below the folder, by name
  std::string archive;  // the bytes of made.zip, when the command made one
};

struct Case {
  const char* what;
  const char* args;  // run in a folder holding src/ and names.zip
};

// Names a user in any language gives files, and one that is not UTF-8 at
// all (a file from an old system).
void MakeSources(const std::string& dir) {
  std::filesystem::create_directories(dir + "/src/日本語");
  std::filesystem::create_directories(dir + "/src/Ελληνικά");
  WriteFile(dir + "/src/日本語/ü.txt", "umlaut\n");
  WriteFile(dir + "/src/Ελληνικά/α β.txt", "alpha beta\n");
  WriteFile(dir + "/src/emoji 🎉.txt", "party\n");
  WriteFile(dir + "/src/caf\xe9.bin", "latin-1 name\n");
  // One time for all, so that archives made a second apart compare equal.
  Run("touch -h -d '2024-05-06 07:08:09' " + Quote(dir) + "/src/*/* " + Quote(dir) + "/src/* " +
      Quote(dir) + "/src");
}

// An archive as peers write them: UTF-8 names from a Unix host, and a name
// in code page 437 from MS-DOS ("\x82" is é there).
void MakeArchive(const std::string& path) {
  std::vector<TStoredEntry> entries;
  entries.push_back({"日本語/ü.txt", "umlaut\n"});
  entries.push_back({"Ελληνικά/α β.txt", "alpha beta\n"});
  entries.push_back(testing::StoredDosFile("CAF\x82.TXT", "dos\n", false));
  WriteFile(path, testing::StoredZip(entries));
}

Outcome RunIn(const std::string& dir, const Case& c, const std::string& env) {
  std::filesystem::remove_all(dir);
  MakeSources(dir);
  MakeArchive(dir + "/names.zip");
  Outcome o;
  auto r = RunCli(c.args, dir, env + " ");
  o.status = r.status;
  o.out = r.out;
  std::filesystem::remove_all(dir + "/src");
  std::filesystem::remove(dir + "/names.zip");
  if (std::filesystem::exists(dir + "/made.zip")) {
    o.archive = ReadFile(dir + "/made.zip");
    std::filesystem::remove(dir + "/made.zip");
  }
  o.files = FilesBelow(dir, "\n");
  return o;
}

const Case kCases[] = {
    {"add", "add -r made.zip src"},
    {"list", "list names.zip"},
    {"list of a pattern", "list names.zip '日本語/*'"},
    {"test", "test names.zip"},
    {"extract", "extract names.zip -d out"},
    {"extract of a pattern", "extract names.zip -d out 'Ελληνικά/*'"},
};

TEST(CliNoLocale, NamesComeOutAsUnderUtf8WithNoLocaleSet) {
  TempDir root;
  // The same folder for both runs: messages name it.
  const std::string dir = root / "work";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome bare = RunIn(dir, c, "env -i PATH=/usr/bin:/bin");
    const Outcome utf8 = RunIn(dir, c, "env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8");
    EXPECT_EQ(utf8.status, 0) << utf8.out;
    EXPECT_EQ(bare.status, utf8.status);
    EXPECT_EQ(bare.out, utf8.out);
    EXPECT_EQ(bare.files, utf8.files);
    EXPECT_EQ(bare.archive, utf8.archive);
  }
}

// The comparison above would pass if both runs mangled names the same way:
// these are the bytes a UTF-8 user must see.
TEST(CliNoLocale, ListAndExtractGiveTheUtf8NamesWithNoLocaleSet) {
  TempDir root;
  const std::string dir = root / "work";
  const Outcome listed = RunIn(dir, {"list", "list names.zip"}, "env -i PATH=/usr/bin:/bin");
  for (const char* name : {"日本語", "ü.txt", "Ελληνικά", "α β.txt", "CAFé.TXT"})
    EXPECT_NE(listed.out.find(name), std::string::npos) << name << " in\n" << listed.out;
  const Outcome out =
      RunIn(dir, {"extract", "extract names.zip -d out"}, "env -i PATH=/usr/bin:/bin");
  for (const char* name : {"out/日本語/ü.txt", "out/Ελληνικά/α β.txt", "out/CAFé.TXT"})
    EXPECT_NE(out.files.find(name), std::string::npos) << name << " in\n" << out.files;
}

}  // namespace
}  // namespace tarvex
