// SPDX-License-Identifier: MIT
// PPMd entries (method 98) between us and the peers: what 7-Zip writes at
// several orders, memory sizes and restoration methods extracts byte for
// byte, also when the model fills its memory; what `add --method ppmd`
// writes at levels 1, 5 and 9 passes `7z t`, bsdtar and Python's ppmd
// module (python3-ppmd) reading the entry's raw stream; a damaged entry
// fails its test by name.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::kCli;

// Text with a large vocabulary: a 1 MB model fills several times over.
std::string Text(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 5000; i++) {
    std::string w;
    for (int n = 1 + rng() % 10; n > 0; --n) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  std::string s;
  while (s.size() < size) s += words[rng() % words.size()] + (rng() % 9 ? " " : ".\n");
  s.resize(size);
  return s;
}

struct TSevenZipCase {
  const char* name;
  const char* options;  // after 7z a -tzip -mm=PPMd
  size_t size;
};

const TSevenZipCase kSevenZip[] = {
    {"Order2", "-mo=2 -mmem=16m", 300000},
    {"Order4", "-mo=4 -mmem=4m", 300000},
    {"Order8", "-mo=8 -mmem=32m", 300000},
    {"Order16", "-mo=16 -mmem=64m", 300000},
    {"FullModelRestart", "-mo=8 -mmem=1m", 3000000},
    {"FullModelCutOff", "-mx=9 -mo=10 -mmem=1m", 3000000},
    {"Level9", "-mx=9", 1000000},
};

class PpmdFromSevenZip : public ::testing::TestWithParam<TSevenZipCase> {};

TEST_P(PpmdFromSevenZip, ExtractsByteForByte) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const TSevenZipCase& c = GetParam();
  TempDir dir;
  const std::string text = Text(c.size, 3);
  WriteFile(dir / "in/text.txt", text);
  WriteFile(dir / "in/short.txt", "a few words, too short to fill anything\n");
  ASSERT_EQ(testing::Run("cd " + Quote(dir / "in") + " && 7z a -tzip -mm=PPMd " + c.options +
                         " ../p.zip text.txt short.txt >/dev/null"),
            0);
  int status = -1;
  std::string out = Capture(Quote(kCli) + " extract " + Quote(dir / "p.zip") + " -d " +
                                Quote(dir / "out") + " </dev/null 2>&1",
                            &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadFile(dir / "out/text.txt") == text);
  EXPECT_EQ(ReadFile(dir / "out/short.txt"), "a few words, too short to fill anything\n");
}

INSTANTIATE_TEST_SUITE_P(Table, PpmdFromSevenZip, ::testing::ValuesIn(kSevenZip),
                         [](const auto& info) { return std::string(info.param.name); });

// Decodes every PPMd entry of the archive from its raw data (the 2-byte
// header's order, memory and restoration method, then the stream) with
// Python's ppmd module and compares it with what zipfile reports.
constexpr const char* kModuleCheck = R"(import sys, struct, zipfile, io, ppmd
path = sys.argv[1]
raw = open(path, 'rb').read()
seen = 0
for info in zipfile.ZipFile(path).infolist():
    if info.compress_type != 98:
        continue
    at = info.header_offset
    n, m = struct.unpack('<HH', raw[at + 26:at + 30])
    data = raw[at + 30 + n + m:at + 30 + n + m + info.compress_size]
    head = data[0] | data[1] << 8
    order, mb, restore = (head & 15) + 1, ((head >> 4) & 255) + 1, head >> 12
    out = ppmd.Ppmd8Decoder(io.BytesIO(data[2:]), order, mb << 20, restore).decode(info.file_size)
    expected = open(sys.argv[2] + '/' + info.filename, 'rb').read()
    if out != expected:
        sys.exit('%s differs (order %d, %d MB, restore %d)' % (info.filename, order, mb, restore))
    seen += 1
print(seen)
)";

std::string ModulePython() {
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    int status = -1;
    Capture(std::string(candidate) + " -c 'import ppmd; ppmd.Ppmd8Decoder' 2>/dev/null", &status);
    if (status == 0) return candidate;
  }
  return "";
}

class PpmdToPeers : public ::testing::TestWithParam<int> {};

TEST_P(PpmdToPeers, OurArchivePassesSevenZipBsdtarAndTheModule) {
  const int level = GetParam();
  TempDir dir;
  const std::string text = Text(600000, 5);
  WriteFile(dir / "in/text.txt", text);
  WriteFile(dir / "in/small.txt", Text(3000, 7));
  int status = -1;
  std::string out = Capture("cd " + Quote(dir / "in") + " && " + Quote(kCli) +
                                " add ../ours.zip text.txt small.txt --method ppmd -l " +
                                std::to_string(level) + " 2>&1",
                            &status);
  ASSERT_EQ(status, 0) << out;
  out = Capture(Quote(kCli) + " test " + Quote(dir / "ours.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  if (HaveTool("7z")) {
    out = Capture("7z t " + Quote(dir / "ours.zip") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
  }
  if (HaveTool("bsdtar")) {
    EXPECT_EQ(testing::Run("mkdir " + Quote(dir / "b") + " && bsdtar -xf " +
                           Quote(dir / "ours.zip") + " -C " + Quote(dir / "b") + " && cmp " +
                           Quote(dir / "b/text.txt") + " " + Quote(dir / "in/text.txt")),
              0);
  }
  const std::string python = ModulePython();
  if (python.empty()) GTEST_SKIP() << "python3 with the ppmd module is not installed";
  WriteFile(dir / "check.py", kModuleCheck);
  out = Capture(python + " " + Quote(dir / "check.py") + " " + Quote(dir / "ours.zip") + " " +
                    Quote(dir / "in") + " 2>&1",
                &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "2\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, PpmdToPeers, ::testing::Values(1, 5, 9));

// A flipped byte in the middle of an entry's PPMd data: the test names the
// entry and fails.
TEST(PpmdDamagedEntry, FailsItsTestByName) {
  TempDir dir;
  WriteFile(dir / "in/text.txt", Text(200000, 9));
  ASSERT_EQ(testing::Run("cd " + Quote(dir / "in") + " && " + Quote(kCli) +
                         " add ../p.zip text.txt --method ppmd -l 5 >/dev/null 2>&1"),
            0);
  std::string zip = ReadFile(dir / "p.zip");
  const size_t at = zip.size() / 2;
  zip[at] = static_cast<char>(zip[at] ^ 0x21);
  WriteFile(dir / "bad.zip", zip);
  int status = -1;
  std::string out = Capture(Quote(kCli) + " test " + Quote(dir / "bad.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("text.txt"), std::string::npos) << out;
}

// The 2-byte header in front of the stream names an order of 1 or a
// restoration method that does not exist: the entry is refused by name, not
// decoded with a guess and reported as a CRC error.
TEST(PpmdDamagedEntry, HeaderOutOfRangeIsRefusedByName) {
  TempDir dir;
  WriteFile(dir / "in/text.txt", Text(20000, 4));
  ASSERT_EQ(testing::Run("cd " + Quote(dir / "in") + " && " + Quote(kCli) +
                         " add ../p.zip text.txt --method ppmd -l 3 >/dev/null 2>&1"),
            0);
  const std::string zip = ReadFile(dir / "p.zip");
  // The only entry's data follows its local header and name (8 bytes).
  const size_t data = 30 + 8 + (static_cast<uint8_t>(zip[28]) | static_cast<uint8_t>(zip[29]) << 8);
  ASSERT_EQ(static_cast<uint8_t>(zip[data]) & 0x0F, 5u);  // order 6
  struct {
    uint8_t low, high;
    const char* message;
  } cases[] = {{static_cast<uint8_t>(zip[data] & 0xF0), static_cast<uint8_t>(zip[data + 1]),
                "PPMd model order 1 is not valid: text.txt"},
               {static_cast<uint8_t>(zip[data]), static_cast<uint8_t>(zip[data + 1] | 0x20),
                "unsupported PPMd restoration method"}};
  for (const auto& c : cases) {
    std::string bad = zip;
    bad[data] = static_cast<char>(c.low);
    bad[data + 1] = static_cast<char>(c.high);
    WriteFile(dir / "bad.zip", bad);
    int status = -1;
    std::string out = Capture(Quote(kCli) + " test " + Quote(dir / "bad.zip") + " 2>&1", &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("CRC"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvex
