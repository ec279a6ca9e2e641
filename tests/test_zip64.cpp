// SPDX-License-Identifier: MIT
// Archives past the classic limits: more than 65,535 entries, files of 4 GiB
// and more, and the records other tools write for them (Zip64 end record and
// locator, the 0x0001 extra field, 8-byte data descriptors). Peers make the
// fixtures at test time and check what we write: Info-ZIP zip and unzip,
// 7-Zip, Python's zipfile and bsdtar.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Python(const std::string& script, const std::string& args, int* status = nullptr) {
  return Capture("python3 -c " + Quote(script) + " " + args + " 2>&1", status);
}

// Python writes n one-byte entries (with Zip64 records past 65,535); then
// the Zip64 end record and locator are cut out and the classic end record
// keeps the count modulo 65,536, as writers without Zip64 leave it.
constexpr const char* kWrappedScript = R"PY(
import struct, sys, zipfile
path, n = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w") as z:
    for i in range(n):
        z.writestr("d%d/f%06d.txt" % (i % 7, i), b"x")
data = open(path, "rb").read()
eocd = data.rfind(b"PK\x05\x06")
loc = data.rfind(b"PK\x06\x07", 0, eocd)
z64 = data.rfind(b"PK\x06\x06", 0, eocd)
start = z64 if z64 >= 0 else eocd
(size, offset) = struct.unpack("<QQ", data[z64 + 40:z64 + 56]) if z64 >= 0 else \
    struct.unpack("<II", data[eocd + 12:eocd + 20])
tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n % 65536, n % 65536, size, offset, 0)
open(path, "wb").write(data[:start] + tail)
)PY";

constexpr const char* kCountScript = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
print(len(names), len(set(names)), z.testzip())
)PY";

inline int Shell(const std::string& command) {
  return testing::Run(command);
}

int PythonCount(const std::string& archive) {
  int status = -1;
  std::string out = Python(kCountScript, Quote(archive), &status);
  EXPECT_EQ(status, 0) << out;
  int total = -1, distinct = -2;
  char verdict[16] = {};
  EXPECT_EQ(std::sscanf(out.c_str(), "%d %d %15s", &total, &distinct, verdict), 3) << out;
  EXPECT_STREQ(verdict, "None") << "Python's zipfile found a bad entry";
  EXPECT_EQ(total, distinct);
  return total;
}

int TarvexCount(const std::string& archive) {
  TVODIzOra zip;
  zip.SetZipName(archive);
  zip.ReadDirectory();
  return zip.EntryCount();
}

// ---- More entries than the end record's 16-bit count holds ----

// Without Zip64 records the count wraps (65,536 reads as 0, 70,000 as
// 4,464): every entry the central directory holds is still listed, and an
// update keeps them all.

class WrappedCount : public ::testing::TestWithParam<int> {};

TEST_P(WrappedCount, AllEntriesListedAndKeptByAnUpdate) {
  const int n = GetParam();
  TempDir dir;
  const std::string archive = dir / "w.zip";
  int status = -1;
  std::string out = Python(kWrappedScript, Quote(archive) + " " + std::to_string(n), &status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_EQ(PythonCount(archive), n);
  EXPECT_EQ(TarvexCount(archive), n);

  WriteFile(dir / "new.txt", "new");
  out = Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add w.zip new.txt 2>&1",
                &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(PythonCount(archive), n + 1);
  EXPECT_EQ(TarvexCount(archive), n + 1);
}

// 65,536 wraps to a count of 0, which must not read as an empty archive.
INSTANTIATE_TEST_SUITE_P(Entries, WrappedCount, ::testing::Values(65536, 70000));

// ---- More than 65,535 entries written by us ----

TEST(Zip64Write, SeventyThousandEntriesReadByEveryPeer) {
  const int n = 70000;
  TempDir dir;
  ASSERT_EQ(
      Shell("cd " + Quote(dir.path()) + " && mkdir t && python3 -c 'import os\nfor i in range(" +
            std::to_string(n) + "): open(\"t/f%05d\" % i, \"w\").write(str(i))'"),
      0);
  int status = -1;
  std::string out = Capture(
      "cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add -l 1 -D many.zip t 2>&1 | tail -3",
      &status);
  const std::string archive = dir / "many.zip";
  ASSERT_EQ(PythonCount(archive), n) << out;
  EXPECT_EQ(TarvexCount(archive), n);
  if (HaveTool("unzip")) {
    EXPECT_EQ(Shell("unzip -tqq " + Quote(archive)), 0) << "unzip rejects the archive";
  }
  if (HaveTool("7z")) {
    EXPECT_EQ(Shell("7z t " + Quote(archive) + " >/dev/null"), 0);
  }
  if (HaveTool("bsdtar")) {
    EXPECT_EQ(Capture("bsdtar -tf " + Quote(archive) + " | wc -l"), std::to_string(n) + "\n");
  }
}

// ---- Reading the records of other writers ----

// Info-ZIP zip reading from a pipe does not know the size: a Zip64 local
// header; writing to a pipe it cannot seek back: a data descriptor with
// 8-byte sizes behind the data.
class PipedArchive : public ::testing::TestWithParam<const char*> {};

TEST_P(PipedArchive, ReadsAndExtracts) {
  if (!HaveTool("zip")) GTEST_SKIP() << "no Info-ZIP zip";
  TempDir dir;
  std::string data;
  for (int i = 0; i < 20000; ++i) data += std::to_string(i * 7919) + "\n";
  WriteFile(dir / "file", data);
  ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && " + GetParam()), 0);
  TVODIzOra zip;
  zip.SetZipName(dir / "piped.zip");
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 1);
  EXPECT_EQ(zip.EntrySize(0), data.size());
  EXPECT_TRUE(zip.TestEntry(0));
  ASSERT_EQ(Shell("mkdir " + Quote(dir / "out")), 0);
  zip.SetDestDir(dir / "out");
  zip.RecreateDirs = true;
  zip.DoAll = true;
  zip.OverwriteMode = Always;
  EXPECT_EQ(zip.ExtractFiles(), 1);
  EXPECT_EQ(ReadFile(dir / "out/-"), data);
}

INSTANTIATE_TEST_SUITE_P(Zip64Read, PipedArchive,
                         ::testing::Values("cat file | zip -q - - > piped.zip",
                                           "cat file | zip -q - - | cat > piped.zip"));

// "PK\6\7" 20 bytes before the end record, at the end of the last name, is
// a chance match and not a locator: the archive is the classic one it is.
TEST(Zip64Read, LocatorSignatureInANameIsNoZip64) {
  TempDir dir;
  const std::string archive = dir / "magic.zip";
  ASSERT_EQ(Shell("python3 -c " +
                  Quote("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('a.txt', b'a')\n"
                        "    z.writestr('b' + 'PK\\x06\\x07' + '\\x00' * 4 + '\\x01' * 8 + 'c' * 4,"
                        " b'b')\n") +
                  " " + Quote(archive)),
            0);
  ASSERT_NE(ReadFile(archive).find("PK\x06\x07"), std::string::npos);
  TVODIzOra zip;
  zip.SetZipName(archive);
  zip.ReadDirectory();
  EXPECT_EQ(zip.EntryCount(), 2);
  EXPECT_FALSE(zip.EndRecord().Zip64);
  for (int i = 0; i < zip.EntryCount(); ++i) EXPECT_TRUE(zip.TestEntry(i)) << i;
}

// A Zip64 end record with an entry count no directory could hold fails
// with a clear error before anything is set aside for the entries.
TEST(Zip64Read, AbsurdEntryCountFailsClearly) {
  TempDir dir;
  const std::string archive = dir / "absurd.zip";
  ASSERT_EQ(Shell("python3 -c " + Quote(R"PY(
import struct, sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path, "w") as z:
    z.writestr("a.txt", b"a")
data = open(path, "rb").read()
eocd = data.rfind(b"PK\x05\x06")
size, offset = struct.unpack("<II", data[eocd + 12:eocd + 20])
count = 1 << 62
z64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
loc = struct.pack("<IIQI", 0x07064B50, 0, eocd, 1)
tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, size, offset, 0)
open(path, "wb").write(data[:eocd] + z64 + loc + tail)
)PY") + " " + Quote(archive)),
            0);
  TVODIzOra zip;
  zip.SetZipName(archive);
  try {
    zip.ReadDirectory();
    ADD_FAILURE() << "opened with " << zip.EntryCount() << " entries";
  } catch (const EBadZipFile& e) {
    EXPECT_NE(e.Message().find("Zip64"), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace tarvex
