// SPDX-License-Identifier: MIT
// Archive and entry comments set with tarvex-cli add and comment: read back
// through list -v, unzip -z and Python's zipfile; an archive whose comments
// alone change keeps every entry's bytes; what the format cannot hold is
// refused with the archive left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliStatus;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class CliComments : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("python3") || !HaveTool("unzip")) GTEST_SKIP() << "python3 or unzip missing";
    WriteFile(dir / "a.txt", "alpha\n");
    WriteFile(dir / "sub/b.txt", std::string(5000, 'b'));
  }

  // Python's view: the archive comment, then "name: comment" per entry,
  // each as the bytes decoded from UTF-8.
  std::string PythonComments(const std::string& archive) {
    WriteFile(dir / "show.py",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "print(z.comment.decode())\n"
              "for i in z.infolist(): print(i.filename + ': ' + i.comment.decode())\n"
              "sys.exit(z.testzip() is not None)\n");
    int status = -1;
    std::string out =
        Capture("python3 " + Quote(dir / "show.py") + " " + Quote(dir / archive), &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  std::string Run(const std::string& args, int expected) {
    std::string out;
    EXPECT_EQ(CliStatus(args, out, dir.path()), expected) << args << "\n" << out;
    return out;
  }

  TempDir dir;
};

TEST_F(CliComments, AddSetsTheArchiveAndEntryCommentsThatPeersRead) {
  Run("add x.zip a.txt sub/b.txt --comment 'Grüße, archive' "
      "--entry-comment 'sub/b.txt=the b file ✓'",
      0);
  EXPECT_EQ(PythonComments("x.zip"), "Grüße, archive\na.txt: \nsub/b.txt: the b file ✓\n");
  const std::string listed = Run("list -v x.zip", 0);
  EXPECT_NE(listed.find("comment: the b file ✓"), std::string::npos) << listed;
  EXPECT_NE(listed.find("archive comment:\n  Grüße, archive"), std::string::npos) << listed;
  int status = -1;
  const std::string z = Capture("unzip -z " + Quote(dir / "x.zip"), &status);
  EXPECT_EQ(status, 0) << z;
  EXPECT_NE(z.find("Grüße, archive"), std::string::npos) << z;
  EXPECT_EQ(testing::Run("unzip -tq " + Quote(dir / "x.zip") + " >/dev/null"), 0);
}

// Only the comments change: the entries (local headers and data) are the
// bytes they were, and a comment taken away is gone.
TEST_F(CliComments, CommentCommandKeepsEveryEntryByte) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip missing";
  ASSERT_EQ(testing::Run("cd " + Quote(dir.path()) + " && zip -q -r z.zip a.txt sub"), 0);
  const std::string before = ReadFile(dir / "z.zip");
  const size_t central = before.find("PK\x01\x02");
  WriteFile(dir / "note.txt", "line one\nline two\n");
  Run("comment z.zip --comment-file note.txt --entry-comment a.txt=first", 0);
  const std::string after = ReadFile(dir / "z.zip");
  EXPECT_EQ(after.substr(0, central), before.substr(0, central));
  EXPECT_EQ(PythonComments("z.zip"), "line one\nline two\n\na.txt: first\nsub/: \nsub/b.txt: \n");
  Run("comment z.zip --comment '' --entry-comment a.txt=", 0);
  EXPECT_EQ(ReadFile(dir / "z.zip").substr(0, central), before.substr(0, central));
  EXPECT_EQ(PythonComments("z.zip"), "\na.txt: \nsub/: \nsub/b.txt: \n");
}

TEST_F(CliComments, LongestCommentTheFormatHoldsIsKeptWhole) {
  Run("add x.zip a.txt", 0);
  WriteFile(dir / "long.txt", std::string(65535, 'c'));
  Run("comment x.zip --comment-file long.txt", 0);
  EXPECT_EQ(PythonComments("x.zip"), std::string(65535, 'c') + "\na.txt: \n");
}

// Refused before anything is written: the archive keeps its bytes (or is
// not made), and the exit status says why, as zip's would.
TEST_F(CliComments, WhatCannotBeStoredIsRefusedAndTheArchiveLeftAsItWas) {
  Run("add x.zip a.txt sub/b.txt --comment before", 0);
  const std::string before = ReadFile(dir / "x.zip");
  WriteFile(dir / "huge.txt", std::string(65536, 'h'));
  struct Refusal {
    const char* what;
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"archive comment too long", "comment x.zip --comment-file huge.txt", 7, "65,535"},
      {"entry comment too long", "comment x.zip --entry-comment a.txt=" + std::string(65536, 'e'),
       7, "65,535"},
      {"too long on add", "add x.zip a.txt --comment-file huge.txt", 7, "65,535"},
      {"no such entry", "comment x.zip --comment new --entry-comment nothere.txt=x", 11,
       "no entry named nothere.txt"},
      {"no comment given", "comment x.zip", 2, "--comment"},
      {"both sources", "comment x.zip --comment a --comment-file huge.txt", 2, "choose one"},
      {"no name", "comment x.zip --entry-comment =x", 2, "NAME=TEXT"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = Run(c.args, c.status);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(ReadFile(dir / "x.zip") == before);
  }
  std::string out;
  EXPECT_EQ(CliStatus("add new.zip a.txt --comment-file huge.txt", out, dir.path()), 7) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "new.zip"));
  EXPECT_EQ(CliStatus("comment missing.zip --comment x", out, dir.path()), 13) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.zip"));
}

}  // namespace
}  // namespace tarvex
