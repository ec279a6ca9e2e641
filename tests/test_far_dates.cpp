// SPDX-License-Identifier: MIT
// The DOS date field holds the years 1980 to 2107, and zip and 7-Zip write
// all of them: a file from 2100 to 2107 keeps its date (it was written as
// 2099), and such a date reads back as it is. Past January 2038 the extended
// timestamp goes in unsigned, as the peers read it, and past February 2106,
// where no 32-bit reading holds it, it is left out.
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::TempDir;
using testing::WriteFile;

struct FarDate {
  const char* name;
  const char* touch;    // as touch -d takes it, in UTC
  const char* listed;   // as tarvex-cli list shows it
  const char* unzip;    // as unzip -l shows it
  const char* zipinfo;  // as zipinfo -T shows it
  const char* python;   // zipfile's date_time
};

const FarDate kDates[] = {
    {"first.txt", "1980-01-01 00:00:00", "1980-01-01 00:00:00", "1980-01-01 00:00",
     "19800101.000000", "(1980, 1, 1, 0, 0, 0)"},
    {"y2039.txt", "2039-06-01 12:00:00", "2039-06-01 12:00:00", "2039-06-01 12:00",
     "20390601.120000", "(2039, 6, 1, 12, 0, 0)"},
    {"y2100.txt", "2100-03-01 08:30:10", "2100-03-01 08:30:10", "2100-03-01 08:30",
     "21000301.083010", "(2100, 3, 1, 8, 30, 10)"},
    {"last.txt", "2107-12-31 23:59:58", "2107-12-31 23:59:58", "2107-12-31 23:59",
     "21071231.235958", "(2107, 12, 31, 23, 59, 58)"},
};

TEST(FarDates, YearsUpTo2107AreWrittenAndReadAsTheyAre) {
  TempDir dir;
  std::string names;
  for (const FarDate& d : kDates) {
    WriteFile(dir / d.name, d.name);
    ASSERT_EQ(testing::Run("TZ=UTC touch -d '" + std::string(d.touch) + "' " + Quote(dir / d.name)),
              0);
    names += std::string(" ") + d.name;
  }
  int status = -1;
  Capture("cd " + Quote(dir.path()) + " && TZ=UTC " + Quote(kCli) + " add out.zip" + names,
          &status);
  ASSERT_EQ(status, 0);
  const std::string archive = Quote(dir / "out.zip");
  const std::string ours = Capture("TZ=UTC " + Quote(kCli) + " list " + archive);
  const std::string python = Capture(
      "python3 -c \"import zipfile,sys; [print(i.filename, i.date_time) for i in "
      "zipfile.ZipFile(sys.argv[1]).infolist()]\" " +
      archive);
  const std::string unzip = HaveTool("unzip") ? Capture("TZ=UTC unzip -l " + archive) : "";
  const std::string zipinfo = HaveTool("zipinfo") ? Capture("TZ=UTC zipinfo -T " + archive) : "";
  for (const FarDate& d : kDates) {
    SCOPED_TRACE(d.name);
    EXPECT_NE(ours.find(d.listed), std::string::npos) << ours;
    EXPECT_NE(python.find(std::string(d.name) + " " + d.python), std::string::npos) << python;
    if (!unzip.empty()) {
      EXPECT_NE(unzip.find(d.unzip), std::string::npos) << unzip;
    }
    if (!zipinfo.empty()) {
      EXPECT_NE(zipinfo.find(d.zipinfo), std::string::npos) << zipinfo;
    }
  }
  // And back out: every file gets its own time again.
  Capture("TZ=UTC " + Quote(kCli) + " extract " + archive + " -d " + Quote(dir / "x"), &status);
  ASSERT_EQ(status, 0);
  for (const FarDate& d : kDates)
    EXPECT_EQ(Capture("TZ=UTC date -r " + Quote(dir / ("x/" + std::string(d.name))) +
                      " '+%Y-%m-%d %H:%M:%S'"),
              std::string(d.listed) + "\n")
        << d.name;
}

// A date of 2100 to 2107 that a peer wrote reads back as it is, in the
// directory and through the clamp every stored time goes through.
TEST(FarDates, PeerDatesFrom2100To2107ReadBackAsTheyAre) {
  TempDir dir;
  ASSERT_EQ(testing::Run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                         "z.writestr(zipfile.ZipInfo('a.txt',(2100,1,1,0,0,0)),'a'); "
                         "z.writestr(zipfile.ZipInfo('b.txt',(2107,12,31,23,59,58)),'b')\" " +
                         Quote(dir / "py.zip")),
            0);
  TVODIzOra zip;
  zip.SetZipName(dir / "py.zip");
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(DosToParts(zip.Entry(0).DosDateTime).year, 2100);
  const TDateParts last = DosToParts(zip.Entry(1).DosDateTime);
  EXPECT_EQ(last.year, 2107);
  EXPECT_EQ(last.month, 12);
  EXPECT_EQ(last.day, 31);
  EXPECT_EQ(last.second, 58);
  const std::string listed = Capture(Quote(kCli) + " list " + Quote(dir / "py.zip"));
  EXPECT_NE(listed.find("2100-01-01 00:00:00"), std::string::npos) << listed;
  EXPECT_NE(listed.find("2107-12-31 23:59:58"), std::string::npos) << listed;
}

}  // namespace
}  // namespace tarvex
