// SPDX-License-Identifier: MIT
// The compressed size of an entry is its stream's: bytes left over when the
// stream ends (garbage after LZMA's end marker, a bzip2, xz, Zstandard or
// deflate stream followed by more data, an LZMA stream without end marker
// that runs on past the declared size) are damage, even when every byte the
// entry declares came out with the right CRC. Such entries tested "No
// errors"; 7-Zip calls them a data error.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/format/crc32.h"
#include "zip/format/le.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

uint8_t* At(std::string& bytes, size_t offset) {
  return reinterpret_cast<uint8_t*>(bytes.data()) + offset;
}

// The one entry of an archive we wrote, taken apart far enough to change
// its data and the fields that describe it in both headers.
struct OneEntry {
  std::string local, data, central, end;

  explicit OneEntry(const std::string& archive) {
    const size_t endAt = archive.rfind("PK\x05\x06");
    const size_t centralAt = GetU32(reinterpret_cast<const uint8_t*>(archive.data()) + endAt + 16);
    const auto* h = reinterpret_cast<const uint8_t*>(archive.data());
    const size_t dataAt = 30 + GetU16(h + 26) + GetU16(h + 28);
    local = archive.substr(0, dataAt);
    data = archive.substr(dataAt, centralAt - dataAt);
    central = archive.substr(centralAt, endAt - centralAt);
    end = archive.substr(endAt);
  }
  uint16_t Flags() const { return GetU16(reinterpret_cast<const uint8_t*>(local.data()) + 6); }
  void SetFlags(uint16_t flags) {
    PutU16(At(local, 6), flags);
    PutU16(At(central, 8), flags);
  }
  void SetCrcAndSize(uint32_t crc, uint32_t size) {
    PutU32(At(local, 14), crc);
    PutU32(At(central, 16), crc);
    PutU32(At(local, 22), size);
    PutU32(At(central, 24), size);
  }
  std::string Bytes() {
    PutU32(At(local, 18), static_cast<uint32_t>(data.size()));
    PutU32(At(central, 20), static_cast<uint32_t>(data.size()));
    PutU32(At(end, 16), static_cast<uint32_t>(local.size() + data.size()));
    return local + data + central + end;
  }
};

std::string Text() {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
  return text;
}

struct Case {
  const char* name;
  const char* method;
  bool pastDeclaredSize;  // LZMA without end marker, declared 100 bytes short
};

class DataAfterStream : public ::testing::TestWithParam<Case> {};

TEST_P(DataAfterStream, IsReportedAsDamage) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string text = Text();
  WriteFile(dir / "data.txt", text);
  int status = -1;
  std::string out = Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) +
                                " add sound.zip data.txt --method " + c.method + " 2>&1",
                            &status);
  ASSERT_EQ(status, 0) << out;
  Capture(Quote(kCli) + " test " + Quote(dir / "sound.zip"), &status);
  ASSERT_EQ(status, 0) << "the archive as written must test good";

  OneEntry entry(ReadFile(dir / "sound.zip"));
  if (c.pastDeclaredSize) {
    ASSERT_TRUE(entry.Flags() & 2) << "LZMA entries are written with an end marker";
    const std::string kept = text.substr(0, text.size() - 100);
    entry.SetFlags(entry.Flags() & ~2);
    entry.SetCrcAndSize(
        ~UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(kept.data()), kept.size()),
        static_cast<uint32_t>(kept.size()));
  } else {
    entry.data += "GARBAGE!";
  }
  WriteFile(dir / "bad.zip", entry.Bytes());
  out = Capture(Quote(kCli) + " test " + Quote(dir / "bad.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("data after the end of the stream: data.txt"), std::string::npos) << out;
  EXPECT_EQ(out.find("No errors"), std::string::npos) << out;
  out = Capture(
      Quote(kCli) + " extract " + Quote(dir / "bad.zip") + " -d " + Quote(dir / "x") + " 2>&1",
      &status);
  EXPECT_EQ(status, 2) << out;
  if (HaveTool("7z")) {
    Capture("7z t " + Quote(dir / "bad.zip") + " 2>&1", &status);
    EXPECT_NE(status, 0) << "7z, the control, passed it";
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, DataAfterStream,
                         ::testing::Values(Case{"deflate", "deflate", false},
                                           Case{"bzip2", "bzip2", false},
                                           Case{"lzma", "lzma", false},
                                           Case{"lzma_past_declared_size", "lzma", true},
                                           Case{"xz", "xz", false}, Case{"zstd", "zstd", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
