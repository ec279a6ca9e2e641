// SPDX-License-Identifier: MIT
// The spellings of options that zip, unzip and bsdtar users type: bundled
// short options, attached values, --name=value, "--" ending the options and
// -0 ... -9 as levels. Each spelling must give the same archive, byte for
// byte, as the long-hand form; a parser that took "-rq9" for an unknown
// option or "-dDIR" for "-d" without a value fails here.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::FilesBelow;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::kCli;

class OptionSpellings : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "src/a.txt", std::string(5000, 'a') + "hello\n");
    WriteFile(dir / "src/sub/b.txt", "b\n");
    WriteFile(dir / "src/-dash", "a name that looks like an option\n");
    // Fixed times and sorted names: the archive depends on the options only.
    ASSERT_EQ(Run("find " + Quote(dir / "src") + " -exec touch -d '2024-01-02 03:04:05' {} +"), 0);
  }
  int Run(const std::string& command) { return testing::Run(command); }
  int Cli(const std::string& args, std::string* out = nullptr) {
    int status = -1;
    std::string text = Capture("cd " + Quote(dir.path()) + " && SOURCE_DATE_EPOCH=1800000000 " +
                                   Quote(kCli) + " " + args + " 2>&1",
                               &status);
    if (out) *out = text;
    return status;
  }
  TempDir dir;
};

TEST_F(OptionSpellings, EverySpellingOfAnAddGivesTheSameArchive) {
  struct Row {
    const char* reference;  // the long-hand form
    const char* spelled;    // the same options spelled otherwise
  } rows[] = {
      {"add -r -l 9 ref.zip src", "add -rq9 out.zip src"},
      {"add -r -l 9 ref.zip src", "add -r9 out.zip src"},
      {"add -r -l 9 ref.zip src", "add -rl9 out.zip src"},
      {"add -r -l 9 ref.zip src", "add -r -l9 out.zip src"},
      {"add -r -l 9 ref.zip src", "add -r --level=9 out.zip src"},
      {"add -r -l 9 ref.zip src", "add -r --level 9 out.zip src"},
      {"add -r -l 9 ref.zip src", "add out.zip src -r -9"},
      {"add -r -l 9 ref.zip src", "add -r -l 1 -9 out.zip src"},  // the last given counts
      {"add -r -l 0 ref.zip src", "add -r0 out.zip src"},
      {"add -r -l 0 ref.zip src", "add --level=0 -r out.zip src"},
      {"add -r -j -D ref.zip src", "add -rjD out.zip src"},
      {"add -r -j -D ref.zip src", "add -rjDv out.zip src"},
      {"add --method store ref.zip src/a.txt", "add --method=store out.zip src/a.txt"},
      {"add --exclude '*.txt' -r ref.zip src", "add --exclude='*.txt' -r out.zip src"},
      {"add -j ref.zip src/-dash", "add -j out.zip -- src/-dash"},
      {"add -j ref.zip src/a.txt", "add -j -- out.zip src/a.txt"},
  };
  for (const Row& row : rows) {
    std::string out;
    Run("rm -f " + Quote(dir / "ref.zip") + " " + Quote(dir / "out.zip"));
    ASSERT_EQ(Cli(row.reference, &out), 0) << row.reference << "\n" << out;
    ASSERT_EQ(Cli(row.spelled, &out), 0) << row.spelled << "\n" << out;
    EXPECT_EQ(ReadFile(dir / "out.zip"), ReadFile(dir / "ref.zip"))
        << row.spelled << " differs from " << row.reference;
  }
}

TEST_F(OptionSpellings, EverySpellingOfAnExtractWritesTheSameFiles) {
  ASSERT_EQ(Cli("add -r t.zip src"), 0);
  const char* rows[] = {
      "extract t.zip -d out", "extract t.zip -dout",    "extract -dout t.zip",
      "extract -qdout t.zip", "extract t.zip -Kqd out", "extract t.zip -vd out",
  };
  const std::string expected = "src/-dash\nsrc/a.txt\nsrc/sub/b.txt";
  for (const char* args : rows) {
    Run("rm -rf " + Quote(dir / "out"));
    std::string out;
    EXPECT_EQ(Cli(args, &out), 0) << args << "\n" << out;
    EXPECT_EQ(FilesBelow(dir / "out", "\n"), expected) << args << "\n" << out;
  }
}

TEST_F(OptionSpellings, WhatIsNoSpellingOfAnOptionIsRefused) {
  ASSERT_EQ(Cli("add -r t.zip src"), 0);
  const char* rows[] = {
      "extract t.zip --d=out",      // a short option has no long form
      "extract t.zip --flat=yes",   // a flag takes no value
      "extract t.zip -d",           // a value is missing
      "add -rx u.zip src",          // an unknown letter in a bundle
      "list -- --sort=name t.zip",  // after "--", an archive name
  };
  for (const char* args : rows) {
    std::string out;
    EXPECT_NE(Cli(args, &out), 0) << args << "\n" << out;
  }
}

TEST_F(OptionSpellings, QuietAndVerboseOnEveryCommand) {
  ASSERT_EQ(Cli("add -r t.zip src"), 0);
  struct Row {
    const char* args;
    const char* shown;   // in the output
    const char* absent;  // not in it
  } rows[] = {
      {"add -rv v.zip src", "  adding: src/sub/b.txt", "\x01"},
      {"add -rq q.zip src", "", "added"},
      {"extract -v t.zip -d o1", "  extracting: src/a.txt", "\x01"},
      {"extract -q t.zip -d o2", "", "extracted"},
      {"test -q t.zip", "No errors detected", "testing:"},
      {"test -v t.zip", "testing: src/a.txt", "\x01"},
      {"list -q t.zip", "a.txt", "entries"},
      {"list --verbose t.zip", "CRC-32", "\x01"},
      {"delete -q v.zip src/-dash", "", "removed"},
      {"delete --verbose v.zip src/a.txt", "deleting: src/a.txt", "\x01"},
      {"repair -q t.zip r.zip", "", "repaired"},
  };
  for (const Row& row : rows) {
    std::string out;
    EXPECT_EQ(Cli(row.args, &out), 0) << row.args << "\n" << out;
    EXPECT_NE(out.find(row.shown), std::string::npos) << row.args << "\n" << out;
    EXPECT_EQ(out.find(row.absent), std::string::npos) << row.args << "\n" << out;
  }
}

TEST_F(OptionSpellings, HelpOfEachCommandAndVersionExitZero) {
  const char* commands[] = {"list", "extract", "test", "add", "sfx", "delete", "repair"};
  for (const char* command : commands) {
    for (const char* form : {" --help", " x.zip --help", " -h"}) {
      std::string out;
      const std::string args = std::string(command) + form;
      EXPECT_EQ(Cli(args, &out), 0) << args << "\n" << out;
      EXPECT_EQ(out.rfind(std::string("Usage: tarvex-cli ") + command + " ", 0), 0) << args << "\n"
                                                                                    << out;
    }
  }
  std::string out;
  EXPECT_EQ(Cli("--version", &out), 0);
  EXPECT_EQ(out, std::string("tarvex-cli ") + TARVEX_PROJECT_VERSION + "\n");
  // After "--", --help is a name like any other.
  EXPECT_NE(Cli("list -- --help", &out), 0) << out;
}

}  // namespace
}  // namespace tarvex
