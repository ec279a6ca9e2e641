// Checking each entry's local header against its central record: test and
// extract did that by reading the central record again for every entry, two
// seeks and two reads per entry on top of the local header's (130,000 of each
// to test 65,535 small entries). The name bytes of the central record are
// known from the directory read; the record is read again only when the two
// names are not byte for byte alike.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/stream.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/read/integrity.h"
#include "zip/vodizora.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Remembers where it was asked to seek.
class SeekLog : public TMemoryStream {
 public:
  explicit SeekLog(const std::string& bytes)
      : TMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end())) {}
  int64_t Seek(int64_t offset, int origin) override {
    int64_t at = TMemoryStream::Seek(offset, origin);
    targets.insert(at);
    return at;
  }
  std::set<int64_t> targets;
};

TEST(LocalHeaderCheck, CentralRecordIsNotReadAgainWhenTheNamesAreAlike) {
  TempDir dir;
  WriteFile(dir / "one.txt", "first");
  WriteFile(dir / "two.txt", "second");
  {
    TZORAzi zip;
    zip.SetZipName(dir / "a.zip");
    zip.FilesList().Add(dir / "one.txt");
    zip.FilesList().Add(dir / "two.txt");
    ASSERT_EQ(zip.CompressFiles(), 2);
  }
  TVODIzOra zip;
  zip.SetZipName(dir / "a.zip");
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 2);
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const TZipHeaderInfo& e = zip.Entry(i);
    SeekLog s(ReadFile(dir / "a.zip"));
    std::string extra, problem;
    const int64_t dataStart = VerifyLocalHeader(s, e, true, extra, problem);
    EXPECT_GT(dataStart, 0) << problem;
    EXPECT_EQ(s.Position(), dataStart);
    EXPECT_EQ(s.targets.count(static_cast<int64_t>(e.CentralRecordOffset)), 0u)
        << "the central record of entry " << i << " was read again";
  }
}

// A one-entry stored archive whose local header carries an extra field of
// `extraLength` bytes (one padding block), which the central record lacks.
std::string ArchiveWithLocalExtra(const std::string& name, size_t extraLength) {
  std::string zip = testing::StoredZip({{name, "some data"}});
  std::string extra;
  if (extraLength >= 4) {
    testing::Put16(extra, 0xCAFE);
    testing::Put16(extra, static_cast<uint32_t>(extraLength - 4));
    extra.append(extraLength - 4, 'x');
  }
  zip[28] = static_cast<char>(extra.size() & 0xff);
  zip[29] = static_cast<char>(extra.size() >> 8);
  zip.insert(kLocalHeaderSize + name.size(), extra);
  // The end record (no comment) gives where the central directory starts.
  const size_t end = zip.size() - 22;
  uint32_t central = 0;
  for (int i = 3; i >= 0; --i) central = central << 8 | static_cast<uint8_t>(zip[end + 16 + i]);
  central += static_cast<uint32_t>(extra.size());
  for (int i = 0; i < 4; ++i) zip[end + 16 + i] = static_cast<char>(central >> (8 * i));
  return zip;
}

struct TLocalFieldsCase {
  const char* name;
  size_t extraLength;
  size_t keptBytes;  // of the archive, from the local header on; 0: all of it
  bool sound;
};

class LocalNameAndExtra : public ::testing::TestWithParam<TLocalFieldsCase> {};

// The name and the extra field after the local header are read together
// when they are short: whatever their lengths, the data starts right after
// them and the extra field is handed on whole; fields that the end of the
// file cuts short are damage, not a crash or a read past the end.
TEST_P(LocalNameAndExtra, AreReadWholeOrReportedAsDamage) {
  const TLocalFieldsCase& c = GetParam();
  const std::string name = "dir/file.txt";
  TempDir dir;
  const std::string bytes = ArchiveWithLocalExtra(name, c.extraLength);
  WriteFile(dir / "a.zip", bytes);
  TVODIzOra zip;
  zip.SetZipName(dir / "a.zip");
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 1);
  ASSERT_TRUE(zip.EntryDamage(0).empty()) << zip.EntryDamage(0);
  const std::string kept = c.keptBytes ? bytes.substr(0, c.keptBytes) : bytes;
  TMemoryStream s(std::vector<uint8_t>(kept.begin(), kept.end()));
  std::string extra, problem;
  const int64_t dataStart = VerifyLocalHeader(s, zip.Entry(0), true, extra, problem);
  if (!c.sound) {
    EXPECT_EQ(dataStart, -1);
    EXPECT_NE(problem.find("local header does not match"), std::string::npos) << problem;
    return;
  }
  EXPECT_TRUE(problem.empty()) << problem;
  EXPECT_EQ(dataStart, static_cast<int64_t>(kLocalHeaderSize + name.size() + c.extraLength));
  EXPECT_EQ(extra, bytes.substr(kLocalHeaderSize + name.size(), c.extraLength));
  EXPECT_EQ(bytes.substr(static_cast<size_t>(dataStart), 9), "some data");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalNameAndExtra,
    ::testing::Values(TLocalFieldsCase{"NoExtraField", 0, 0, true},
                      TLocalFieldsCase{"ShortExtraField", 28, 0, true},
                      TLocalFieldsCase{"FieldsFillingTheOneRead", 512 - 12, 0, true},
                      TLocalFieldsCase{"FieldsOneByteLongerThanTheOneRead", 512 - 11, 0, true},
                      TLocalFieldsCase{"LongExtraField", 3000, 0, true},
                      TLocalFieldsCase{"NameCutByTheEndOfTheFile", 28, kLocalHeaderSize + 5, false},
                      TLocalFieldsCase{"ShortExtraCutByTheEndOfTheFile", 28,
                                       kLocalHeaderSize + 12 + 20, false},
                      TLocalFieldsCase{"LongExtraCutByTheEndOfTheFile", 3000,
                                       kLocalHeaderSize + 12 + 2000, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
