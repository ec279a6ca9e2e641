// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <random>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

TEST(Percent, RoundsToNearestEvenAndCaps) {
  struct Case {
    int32_t total, part;
    int expected;
  };
  for (const Case& c : {Case{0, 5, 0}, Case{-3, 1, 0}, Case{3, 2, 67}, Case{3, 5, 100},
                        Case{200, 1, 0}, Case{200, 3, 2}, Case{8, 1, 12}, Case{100, -5, -5}})
    EXPECT_EQ(PercentDone(c.total, c.part), c.expected) << c.total << " " << c.part;
  EXPECT_EQ(PercentDone64(1, 200), 0);  // 0.5 goes to the even neighbour
  EXPECT_EQ(PercentDone64(3, 200), 2);
  EXPECT_EQ(PercentDone64(5, 0), 0);
  EXPECT_EQ(PercentDone64(int64_t{1} << 40, 3), 100);
}

// Progress under way is counted in integers; ties must still go to the even
// neighbour, and every value must be the one the long double rounding gives.
TEST(Percent, ProgressInIntegersRoundsAsTheLongDoubleRule) {
  struct Case {
    int64_t part, total;
    int expected;
  };
  for (const Case& c : {Case{5, 200, 2}, Case{7, 200, 4}, Case{1, 3, 33}, Case{2, 3, 67},
                        Case{0, 7, 0}, Case{7, 7, 100}, Case{999, 1000, 100}, Case{199, 200, 100},
                        Case{197, 200, 98}, Case{1, 8, 12}})
    EXPECT_EQ(PercentDone64(c.part, c.total), c.expected) << c.part << "/" << c.total;
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const int64_t total = static_cast<int64_t>(random() % (int64_t{1} << (1 + i % 40))) + 1;
    const int64_t part = static_cast<int64_t>(random() % static_cast<uint64_t>(total + 1));
    const long double exact =
        std::nearbyint(static_cast<long double>(part) * 100.0L / static_cast<long double>(total));
    ASSERT_EQ(PercentDone64(part, total), static_cast<int>(exact)) << part << "/" << total;
  }
}

// A size past 2 GiB read as a signed 32-bit value is a large negative part;
// the percentage must stay an int instead of overflowing.
TEST(Percent, HugeNegativePartStaysRepresentable) {
  EXPECT_EQ(PercentDone(1, INT32_MIN), INT_MIN);
  EXPECT_LT(PercentDone(3, -2000000000), 0);
}

TEST(DosDates, ClampKeepsValidValuesAndClampsEachField) {
  const uint32_t valid = PartsToDos({2024, 2, 29, 13, 45, 58, 0});
  EXPECT_EQ(ClampDosDateTime(valid), valid);
  // month 0, day 0 -> 1 January of the same year, time unchanged
  uint32_t noMonthDay = (static_cast<uint32_t>(44) << 25) | (valid & 0xFFFF);
  TDateParts p = DosToParts(ClampDosDateTime(noMonthDay));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.hour, 13);
  // 31:63:62 -> 23:59:58
  uint32_t wild = (valid & 0xFFFF0000u) | (31u << 11) | (63u << 5) | 31u;
  p = DosToParts(ClampDosDateTime(wild));
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 58);
  // A missing file's all-ones time clamps to the last moment of 2107.
  p = DosToParts(ClampDosDateTime(0xFFFFFFFFu));
  EXPECT_EQ(p.year, 2107);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 31);
}

TEST(Texts, SmallHelpers) {
  EXPECT_EQ(RightStr("abc", 5), "abc");
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(LeftStr("abc", 5), "abc");
  EXPECT_TRUE(HasWildcards("a|b"));
  EXPECT_TRUE(HasWildcards("<ab>"));
  EXPECT_FALSE(HasWildcards("[ab]"));
  std::string name = "a/b\\c";
  SlashesToDos(name);
  EXPECT_EQ(name, "a\\b\\c");
  SlashesToZip(name);
  EXPECT_EQ(name, "a/b/c");
  EXPECT_EQ(ChangeFileExt("/x/arc.zip", ".zfc"), "/x/arc.zfc");
  EXPECT_EQ(ChangeFileExt("/x.d/arc", ".001"), "/x.d/arc.001");
  EXPECT_EQ(ExtractFileExt("/x.d/arc"), "");
  EXPECT_EQ(ExpandFileName("/a/./b/../c/"), "/a/c/");
}

TEST(Files, MoveReplacesTheTargetAndLeavesNoBackup) {
  testing::TempDir t;
  testing::WriteFile(t / "src", "new");
  testing::WriteFile(t / "dst", "old");
  MoveOrCopyFile(t / "src", t / "dst");
  EXPECT_EQ(testing::ReadFile(t / "dst"), "new");
  EXPECT_FALSE(FileExists(t / "src"));
  EXPECT_FALSE(FileExists(t / "dst$$$"));
}

// When the rename fails and the copy cannot be completed, the move must fail:
// the caller would otherwise drop the source as if it had arrived.
TEST(Files, MoveThatCannotCopyEverythingFailsAndKeepsTheSource) {
  testing::TempDir t;
  struct stat dev {
  }, tmp{};
  if (::stat("/dev/full", &dev) != 0 || !S_ISCHR(dev.st_mode) ||
      ::stat(t.path().c_str(), &tmp) != 0 || dev.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no /dev/full on another file system";
  testing::WriteFile(t / "src", std::string(100000, 'x'));
  EXPECT_THROW(MoveOrCopyFile(t / "src", "/dev/full"), EStreamError);
  EXPECT_EQ(testing::ReadFile(t / "src").size(), 100000u);
}

TEST(Files, TempNamesAreNewEmptyFilesWithThePrefix) {
  testing::TempDir t;
  std::string a = MakeTempFileName(t.path()), b = MakeTempFileName(t.path());
  EXPECT_NE(a, b);
  EXPECT_EQ(ExtractFileName(a).substr(0, 3), "ARZ");
  EXPECT_EQ(ExtractFilePath(a), t.path() + "/");
  EXPECT_TRUE(FileExists(a));
  EXPECT_EQ(testing::ReadFile(a), "");
}

}  // namespace
}  // namespace tarvex
