// SPDX-License-Identifier: MIT
// Split sets whose Zip64 end record lies on an earlier volume than its
// locator: a writer that starts a new volume when the locator and the end
// record no longer fit leaves the record behind. Such a set must open, and
// a locator that points at a missing volume or past the end of one must
// fail with an error, never read out of bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/format/crc32.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::HaveTool;
using testing::Put16;
using testing::Put32;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"a.txt", std::string(300, 'a')}, {"b.txt", "second file\n"}, {"c.txt", "third\n"}};

struct SetLayout {
  const char* name;
  int directoryCut;      // central record before which a new volume starts (-1: none)
  bool markers;          // the classic end record sends readers to the Zip64 one
  bool recordOwnVolume;  // the Zip64 record names the volume it lies on as its disk
};

struct BuiltSet {
  std::vector<std::string> volumes;
  uint64_t recordOffset = 0;  // of the Zip64 end record in its volume
};

// Stored entries on the first volume, the directory after them (cut where
// the layout says), the Zip64 end record at the end of the volume the
// directory ends on, and the locator and the classic end record alone on
// a last volume.
BuiltSet BuildSet(const SetLayout& layout, uint64_t locatorTarget = UINT64_MAX) {
  BuiltSet set;
  set.volumes.emplace_back();
  std::string central;
  std::vector<std::string> records;
  for (const auto& [name, data] : kFiles) {
    const uint32_t crc =
        ~UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string common;
    Put16(common, 20);
    Put16(common, 0);
    Put16(common, 0);
    Put32(common, 0x50210000);
    Put32(common, crc);
    Put32(common, static_cast<uint32_t>(data.size()));
    Put32(common, static_cast<uint32_t>(data.size()));
    Put16(common, static_cast<uint32_t>(name.size()));
    Put16(common, 0);
    std::string record;
    Put32(record, 0x02014b50);
    Put16(record, 0x031E);
    record += common;
    Put16(record, 0);  // comment
    Put16(record, 0);  // disk
    Put16(record, 0);
    Put32(record, 0100644u << 16);
    Put32(record, static_cast<uint32_t>(set.volumes[0].size()));
    records.push_back(record + name);
    Put32(set.volumes[0], 0x04034b50);
    set.volumes[0] += common + name + data;
  }
  const uint64_t directoryOffset = set.volumes[0].size();
  uint64_t directorySize = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (static_cast<int>(i) == layout.directoryCut) set.volumes.emplace_back();
    set.volumes.back() += records[i];
    directorySize += records[i].size();
  }
  const auto recordDisk = static_cast<uint32_t>(set.volumes.size() - 1);
  const auto lastDisk = recordDisk + 1;
  set.recordOffset = set.volumes.back().size();
  std::string& zip64 = set.volumes.back();
  Put32(zip64, 0x06064b50);
  Put64(zip64, 44);
  Put16(zip64, 0x031E);
  Put16(zip64, 45);
  Put32(zip64, layout.recordOwnVolume ? recordDisk : lastDisk);
  Put32(zip64, 0);  // the directory starts on the first volume
  Put64(zip64, 0);  // no record on the last volume
  Put64(zip64, kFiles.size());
  Put64(zip64, directorySize);
  Put64(zip64, directoryOffset);
  std::string last;
  Put32(last, 0x07064b50);
  Put32(last, recordDisk);
  Put64(last, locatorTarget == UINT64_MAX ? set.recordOffset : locatorTarget);
  Put32(last, lastDisk + 1);
  Put32(last, 0x06054b50);
  Put16(last, lastDisk);
  Put16(last, 0);
  Put16(last, layout.markers ? 0xFFFF : 0);
  Put16(last, layout.markers ? 0xFFFF : static_cast<uint32_t>(kFiles.size()));
  Put32(last, layout.markers ? 0xFFFFFFFF : static_cast<uint32_t>(directorySize));
  Put32(last, layout.markers ? 0xFFFFFFFF : static_cast<uint32_t>(directoryOffset));
  Put16(last, 0);
  set.volumes.push_back(last);
  return set;
}

// set.z01, set.z02, ..., set.zip as Info-ZIP names a split set.
std::string WriteSet(const TempDir& dir, const BuiltSet& set) {
  for (size_t i = 0; i + 1 < set.volumes.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    WriteFile(dir / ("set.z" + std::string(number.size() < 2 ? "0" : "") + number), set.volumes[i]);
  }
  WriteFile(dir / "set.zip", set.volumes.back());
  return dir / "set.zip";
}

class Zip64RecordOnEarlierVolume : public ::testing::TestWithParam<SetLayout> {};

TEST_P(Zip64RecordOnEarlierVolume, SetOpensAndExtractsEveryFile) {
  TempDir dir;
  const std::string last = WriteSet(dir, BuildSet(GetParam()));
  TVODIzOra zip;
  zip.SetZipName(last);
  ASSERT_NO_THROW(zip.ReadDirectory());
  ASSERT_EQ(zip.EntryCount(), static_cast<int>(kFiles.size()));
  EXPECT_EQ(zip.NumberOfDisks(), static_cast<int>(BuildSet(GetParam()).volumes.size()));
  zip.SetDestDir(dir / "out");
  zip.DoAll = true;
  zip.OverwriteMode = Always;
  zip.ExtractFiles();
  for (const auto& [name, data] : kFiles) EXPECT_EQ(ReadFile(dir / ("out/" + name)), data) << name;
}

// Info-ZIP zip reads such sets too (7-Zip refuses them as "not
// implemented", unzip reads no split sets): joined by it, the set tests
// clean, which shows the fixture is a set peers accept.
TEST_P(Zip64RecordOnEarlierVolume, InfoZipJoinsTheSameSet) {
  if (!HaveTool("zip") || !HaveTool("unzip")) GTEST_SKIP() << "no zip/unzip";
  TempDir dir;
  const std::string last = WriteSet(dir, BuildSet(GetParam()));
  const std::string joined = dir / "joined.zip";
  ASSERT_EQ(testing::Run("zip -q -s 0 " + Quote(last) + " --out " + Quote(joined)), 0);
  EXPECT_EQ(testing::Run("unzip -tqq " + Quote(joined)), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Zip64RecordOnEarlierVolume,
                         ::testing::Values(SetLayout{"RecordEndsTheFirstVolume", -1, true, false},
                                           SetLayout{"DirectorySpansTwoVolumes", 1, true, false},
                                           SetLayout{"RecordNamesItsOwnVolume", 2, true, true},
                                           SetLayout{"ClassicFieldsHoldTheValues", -1, false,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadLocatorCase {
  const char* name;
  // Where the locator points, given the size of the volume it names.
  uint64_t (*target)(uint64_t volumeSize);
  bool removeVolume;
  const char* message;  // part of the error
};

class Zip64LocatorOnLastVolume : public ::testing::TestWithParam<BadLocatorCase> {};

TEST_P(Zip64LocatorOnLastVolume, BadTargetIsAnErrorNotARead) {
  const SetLayout layout{"", -1, true, false};
  const BuiltSet plain = BuildSet(layout);
  TempDir dir;
  const std::string last =
      WriteSet(dir, BuildSet(layout, GetParam().target(plain.volumes[0].size())));
  if (GetParam().removeVolume) fs::remove(dir / "set.z01");
  TVODIzOra zip;
  zip.SetZipName(last);
  try {
    zip.ReadDirectory();
    FAIL() << "the set opened";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Zip64LocatorOnLastVolume,
    ::testing::Values(BadLocatorCase{"PastTheEndOfTheVolume",
                                     [](uint64_t size) { return size + 100; }, false,
                                     "Zip64 end record is damaged"},
                      BadLocatorCase{"RecordRunsPastTheEnd", [](uint64_t size) { return size - 4; },
                                     false, "Zip64 end record is damaged"},
                      BadLocatorCase{"FarBeyondAnyFile", [](uint64_t) { return ~uint64_t{0} - 10; },
                                     false, "Zip64 end record is damaged"},
                      BadLocatorCase{"NotAtARecord", [](uint64_t) { return uint64_t{0}; }, false,
                                     "Zip64 end record is damaged"},
                      BadLocatorCase{"VolumeMissing", [](uint64_t size) { return size - 56; }, true,
                                     "Volume not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// A single file whose locator names an earlier volume of a set its classic
// end record knows nothing of opened before and must still open: there is
// no volume to look for.
TEST(Zip64LocatorOnSingleFile, VolumeCountOfTheLocatorAloneSendsNowhere) {
  for (const uint32_t volumes : {2u, 0x03000000u}) {
    SCOPED_TRACE(volumes);
    std::string zip = testing::StoredZip({{"a.txt", "alone\n"}});
    const size_t end = zip.size() - 22;
    std::string locator;
    Put32(locator, 0x07064b50);
    Put32(locator, 0);
    Put64(locator, 0);
    Put32(locator, volumes);
    zip.insert(end, locator);
    // The classic record's directory offset is unchanged: the locator sits
    // between the directory and the record.
    TempDir dir;
    WriteFile(dir / "one.zip", zip);
    TVODIzOra reader;
    reader.SetZipName(dir / "one.zip");
    ASSERT_NO_THROW(reader.ReadDirectory());
    EXPECT_EQ(reader.EntryCount(), 1);
  }
}

}  // namespace
}  // namespace tarvex
