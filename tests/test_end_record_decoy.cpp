// SPDX-License-Identifier: MIT
// An archive comment may hold "PK\5\6" and 18 more bytes: an end record of an
// empty archive. Taken for the real one it hid every entry (list and test
// showed none and succeeded) and the next update wrote an archive with only
// the new file. The end record whose comment reaches the end of the file and
// in front of which a directory really lies is the archive's; and a rewrite
// never starts from a directory that leaves out the local header at the
// start of the file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/format/le.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliStatus;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The end record of an empty archive: signature and 18 zero bytes, or with
// its directory offset set to where the record itself starts.
std::string EmptyEndRecord(uint32_t offset = 0) {
  std::string record("PK\x05\x06", 4);
  record += std::string(18, '\0');
  PutU32(reinterpret_cast<uint8_t*>(record.data()) + 16, offset);
  return record;
}

// archive with its comment set to comment (the archive has none).
std::string WithComment(const std::string& archive, const std::string& comment) {
  std::string bytes = archive;
  const size_t end = bytes.rfind("PK\x05\x06");
  PutU16(reinterpret_cast<uint8_t*>(bytes.data()) + end + 20,
         static_cast<uint16_t>(comment.size()));
  return bytes + comment;
}

class EndRecordDecoy : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "one.txt", "the entry\n");
    WriteFile(dir_ / "two.txt", "the new file\n");
    std::string out;
    ASSERT_EQ(CliStatus("add plain.zip one.txt", out, dir_.path()), 0) << out;
    plain_ = ReadFile(dir_ / "plain.zip");
  }
  TempDir dir_;
  std::string plain_;
};

TEST_F(EndRecordDecoy, DecoyInTheCommentHidesNoEntryAndUpdateKeepsThem) {
  const std::string filler(65535 - 22, 'c');
  struct Case {
    const char* where;
    std::string comment;
  } cases[] = {
      {"decoy at the end of the comment", filler + EmptyEndRecord()},
      {"decoy at the start of the comment", EmptyEndRecord() + filler},
      {"decoy in the middle of the comment",
       filler.substr(0, 30000) + EmptyEndRecord() + filler.substr(30000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_EQ(c.comment.size(), 65535u);
    WriteFile(dir_ / "t.zip", WithComment(plain_, c.comment));
    std::string out;
    EXPECT_EQ(CliStatus("list t.zip", out, dir_.path()), 0) << out;
    EXPECT_NE(out.find("one.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("1 entries"), std::string::npos) << out;
    EXPECT_EQ(CliStatus("test t.zip", out, dir_.path()), 0) << out;
    EXPECT_NE(out.find("(1 files tested)"), std::string::npos) << out;
    if (HaveTool("7z")) {
      int status = -1;
      out = Capture("7z l " + Quote(dir_ / "t.zip"), &status);
      EXPECT_NE(out.find("one.txt"), std::string::npos) << "7z, the control\n" << out;
    }
    ASSERT_EQ(CliStatus("add t.zip two.txt", out, dir_.path()), 0) << out;
    EXPECT_NE(out.find("1 kept"), std::string::npos) << out;
    EXPECT_EQ(CliStatus("test t.zip", out, dir_.path()), 0) << out;
    EXPECT_NE(out.find("(2 files tested)"), std::string::npos) << out;
  }
}

// A decoy that claims an empty directory ending where it starts looks like
// an archive's own end record. The directory it gives names no entry, yet a
// local header starts the file: the update is refused, nothing is lost.
TEST_F(EndRecordDecoy, RewriteRefusesADirectoryThatLeavesOutTheLocalHeaders) {
  const std::string filler(65535 - 22, 'c');
  const uint32_t decoyAt = static_cast<uint32_t>(plain_.size() + filler.size());
  const std::string archive = WithComment(plain_, filler + EmptyEndRecord(decoyAt));
  WriteFile(dir_ / "t.zip", archive);
  std::string out;
  EXPECT_NE(CliStatus("add t.zip two.txt", out, dir_.path()), 0) << out;
  EXPECT_NE(out.find("does not list the entry at the start of the file"), std::string::npos) << out;
  EXPECT_TRUE(ReadFile(dir_ / "t.zip") == archive) << "the archive was changed";
}

}  // namespace
}  // namespace tarvex
