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

}  // namespace
}  // namespace tarvex
