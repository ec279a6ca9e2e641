// SPDX-License-Identifier: MIT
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
#include "zip/format/crc32.h"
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

// A one-entry stored archive with the local header's name bytes given apart
// from the central record's, and an extra field in the central record.
std::string ArchiveWithNames(const std::string& centralName, const std::string& centralExtra,
                             const std::string& localName) {
  const std::string data = "some data";
  const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  auto header = [&](std::string sig, const std::string& name, size_t extra, bool central) {
    std::string h = std::move(sig);
    if (central) testing::Put16(h, 0x031E);
    testing::Put16(h, 10);
    testing::Put16(h, 0);
    testing::Put16(h, 0);
    testing::Put32(h, 0x5A210000);
    testing::Put32(h, crc);
    testing::Put32(h, static_cast<uint32_t>(data.size()));
    testing::Put32(h, static_cast<uint32_t>(data.size()));
    testing::Put16(h, static_cast<uint32_t>(name.size()));
    testing::Put16(h, static_cast<uint32_t>(extra));
    if (central) {
      for (int i = 0; i < 3; ++i) testing::Put16(h, 0);  // comment, disk, attributes
      testing::Put32(h, 0x81A40000);
      testing::Put32(h, 0);
    }
    return h + name;
  };
  std::string zip = header("PK\x03\x04", localName, 0, false) + data;
  const auto central = static_cast<uint32_t>(zip.size());
  zip += header("PK\x01\x02", centralName, centralExtra.size(), true) + centralExtra;
  std::string end = "PK\x05\x06";
  for (int i = 0; i < 2; ++i) testing::Put16(end, 0);
  for (int i = 0; i < 2; ++i) testing::Put16(end, 1);
  testing::Put32(end, static_cast<uint32_t>(zip.size()) - central);
  testing::Put32(end, central);
  testing::Put16(end, 0);
  return zip + end;
}

// A Unicode Path field (0x7075) naming the entry, made for the given bytes.
std::string UnicodePath(const std::string& forBytes, const std::string& name) {
  std::string field;
  testing::Put16(field, 0x7075);
  testing::Put16(field, static_cast<uint32_t>(5 + name.size()));
  field += '\x01';
  testing::Put32(field, Crc32(reinterpret_cast<const uint8_t*>(forBytes.data()), forBytes.size()));
  return field + name;
}

// Local name bytes that read as the entry's name hold the central record's
// bytes only when those bytes are the name too: a name taken from a Unicode
// Path field is not what the central bytes say, and a local header that
// holds it holds other bytes than the central record.
TEST(LocalHeaderCheck, LocalBytesAreComparedWithTheCentralBytesNotOnlyWithTheName) {
  struct Case {
    const char* what;
    std::string centralName, centralExtra, localName;
    bool sound;
  } cases[] = {
      {"the same bytes", "d/f.txt", "", "d/f.txt", true},
      {"a backslash for a slash", "d/f.txt", "", "d\\f.txt", true},
      {"one byte other", "d/f.txt", "", "d/g.txt", false},
      {"the central stand-in in both", "xx.txt", UnicodePath("xx.txt", "ab.txt"), "xx.txt", true},
      {"the name of the Unicode Path field, not the central bytes", "xx.txt",
       UnicodePath("xx.txt", "ab.txt"), "ab.txt", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string bytes = ArchiveWithNames(c.centralName, c.centralExtra, c.localName);
    WriteFile(dir / "a.zip", bytes);
    TVODIzOra zip;
    zip.SetZipName(dir / "a.zip");
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 1) << c.what;
    TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::string extra, problem;
    const int64_t dataStart = VerifyLocalHeader(s, zip.Entry(0), true, extra, problem);
    EXPECT_EQ(dataStart > 0, c.sound) << c.what << ": " << problem;
    EXPECT_EQ(problem.empty(), c.sound) << c.what << ": " << problem;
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
