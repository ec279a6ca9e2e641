// SPDX-License-Identifier: MIT
// Zip64 archives of other projects' test suites, and archives that only look
// like Zip64 (a locator signature inside a name or comment). Entry counts and
// sizes are compared with what Python's zipfile reports where it reads the
// archive, with fixed values where it refuses one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::Quote;
using testing::TestData;

struct PeerCase {
  const char* file;
  int entries;         // -1: as Python's zipfile counts them
  uint64_t totalSize;  // sum of the sizes, when entries is given
  bool testEntries;    // decompress every entry (not for gigabytes of zeros)
};

// Count and summed size as Python's zipfile reads them.
std::pair<int, uint64_t> PythonView(const std::string& path) {
  std::string out = Capture(
      "python3 -c 'import sys, zipfile; l = zipfile.ZipFile(sys.argv[1]).infolist(); "
      "print(len(l), sum(i.file_size for i in l))' " +
      Quote(path));
  int count = -1;
  unsigned long long size = 0;
  EXPECT_EQ(std::sscanf(out.c_str(), "%d %llu", &count, &size), 2) << out;
  return {count, size};
}

class InteropZip64 : public ::testing::TestWithParam<PeerCase> {};

TEST_P(InteropZip64, ReadsAsItsPeersDo) {
  const PeerCase& c = GetParam();
  const std::string path = TestData(c.file);
  auto [count, size] =
      c.entries >= 0 ? std::pair<int, uint64_t>{c.entries, c.totalSize} : PythonView(path);
  TVODIzOra zip;
  zip.SetZipName(path);
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), count);
  uint64_t total = 0;
  for (int i = 0; i < zip.EntryCount(); ++i) total += zip.EntrySize(i);
  EXPECT_EQ(total, size);
  if (!c.testEntries) return;
  for (int i = 0; i < zip.EntryCount(); ++i) EXPECT_TRUE(zip.TestEntry(i)) << zip.EntryFullName(i);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, InteropZip64,
    ::testing::Values(
        PeerCase{"peers/commons-compress/zip64support/100k_Files_WindowsCompressedFolders.zip", -1,
                 0, false},
        PeerCase{"peers/commons-compress/zip64support/5GB_of_Zeros.zip", -1, 0, false},
        PeerCase{"peers/commons-compress/zip64support/5GB_of_Zeros_7ZIP.zip", -1, 0, false},
        PeerCase{"peers/go/zip64.zip", -1, 0, true}, PeerCase{"peers/go/zip64-2.zip", -1, 0, true},
        // Not Zip64: "PK\6\7" stands in a name 20 bytes before the end record.
        // Python's zipfile takes it for a locator and refuses them; unzip
        // reads them as these counts.
        PeerCase{"peers/go/go_inline_issue12449_not_zip64.zip", 1, 7, true},
        PeerCase{"peers/zip2/zip64_magic_in_filename_1.zip", -1, 0, true},
        PeerCase{"peers/zip2/zip64_magic_in_filename_2.zip", -1, 0, true},
        PeerCase{"peers/zip2/zip64_magic_in_filename_3.zip", 2, 0, true},
        PeerCase{"peers/zip2/zip64_magic_in_filename_4.zip", -1, 0, true},
        // Five of its entries have empty names, which the reader reports as
        // damage of their own; only the count matters here.
        PeerCase{"peers/zip2/zip64_magic_in_filename_5.zip", -1, 0, false}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(name.find_last_of('/') + 1);
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Go's CVE-2021-33196 archive claims an entry count no directory could hold.
TEST(InteropZip64Refused, HugeEntryCountFailsBeforeAllocating) {
  TVODIzOra zip;
  zip.SetZipName(TestData("peers/go/go_inline_cve_2021_33196_huge_count.zip"));
  try {
    zip.ReadDirectory();
    ADD_FAILURE() << "opened with " << zip.EntryCount() << " entries";
  } catch (const EBadZipFile& e) {
    EXPECT_NE(e.Message().find("go_inline_cve_2021_33196_huge_count.zip"), std::string::npos)
        << e.Message();
  }
}

}  // namespace
}  // namespace tarvex
