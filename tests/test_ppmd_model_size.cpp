// SPDX-License-Identifier: MIT
// The writer gives a PPMd entry no more model memory than its file can
// use: at level 9 a small file asked every reader for 256 MB. The header
// must name the smallest power of two in MB of at least 16 bytes per input
// byte, and the stream must still be the one an independent encoder writes
// with those parameters, which 7-Zip and that encoder's decoder read.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/codec/ppmd.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The data of the only entry of a stored-name archive we wrote.
std::string FirstEntryData(const std::string& zip) {
  auto u16 = [&zip](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(zip[at]) |
                               (static_cast<uint8_t>(zip[at + 1]) << 8));
  };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  const size_t start = 30 + u16(26) + u16(28);
  return zip.substr(start, u32(18));
}

std::string Text(size_t size) {
  std::mt19937 rng(7);
  static const char* kWords[] = {"model ", "order ", "memory ", "for ", "each ", "entry.\n"};
  std::string s;
  while (s.size() < size) s += kWords[rng() % 6];
  s.resize(size);
  return s;
}

struct SizeCase {
  const char* name;
  size_t bytes;
  int level;
  uint32_t memoryMB;  // what the header must name
};

class PpmdModelSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PpmdModelSize, HeaderAsksForWhatTheInputCanUse) {
  const SizeCase& c = GetParam();
  TempDir dir;
  const std::string data = Text(c.bytes);
  WriteFile(dir / "in.txt", data);
  int status = -1;
  const std::string log =
      Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) +
                  " add a.zip in.txt --method ppmd -l " + std::to_string(c.level) + " 2>&1",
              &status);
  ASSERT_EQ(status, 0) << log;
  const std::string stream = FirstEntryData(ReadFile(dir / "a.zip"));
  ASSERT_GE(stream.size(), kPpmdHeaderSize);
  const TPpmdParams p = ParsePpmdHeader(reinterpret_cast<const uint8_t*>(stream.data()));
  EXPECT_EQ(p.memoryMB, c.memoryMB);
  EXPECT_EQ(p.order, 3u + static_cast<unsigned>(c.level));
  if (HaveTool("7z")) {
    EXPECT_EQ(testing::Run("7z t " + Quote(dir / "a.zip") + " >/dev/null 2>&1"), 0);
  }

  // The same parameters in an independent encoder give the same bytes.
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    int have = -1;
    Capture(std::string(candidate) + " -c 'import ppmd' 2>/dev/null", &have);
    if (have == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) GTEST_SKIP() << "python3 with the ppmd module is not installed";
  WriteFile(dir / "ours.ppmd", stream.substr(kPpmdHeaderSize));
  const std::string script = R"(import io, sys, ppmd
order, mb, restore, src, ours = sys.argv[1:6]
data = open(src, 'rb').read()
out = io.BytesIO()
enc = ppmd.Ppmd8Encoder(out, int(order), int(mb) << 20, int(restore))
enc.encode(data)
enc.flush()
mine = open(ours, 'rb').read()
dec = ppmd.Ppmd8Decoder(io.BytesIO(mine), int(order), int(mb) << 20, int(restore))
print('same' if out.getvalue() == mine else 'differ', 'decoded' if dec.decode(len(data)) == data else 'wrong')
)";
  WriteFile(dir / "check.py", script);
  const std::string verdict =
      Capture(python + " " + Quote(dir / "check.py") + " " + std::to_string(p.order) + " " +
              std::to_string(p.memoryMB) + " " + std::to_string(p.restore) + " " +
              Quote(dir / "in.txt") + " " + Quote(dir / "ours.ppmd") + " 2>&1");
  EXPECT_EQ(verdict, "same decoded\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, PpmdModelSize,
                         ::testing::Values(SizeCase{"TinyFileLevel9", 300, 9, 1},
                                           SizeCase{"SixtyFourKiBLevel9", 65536, 9, 1},
                                           SizeCase{"JustOverOneMiBWorth", 65537, 9, 2},
                                           SizeCase{"HalfMiBLevel9", 512 << 10, 9, 8},
                                           SizeCase{"LevelBelowTheInputsNeed", 512 << 10, 3, 4},
                                           SizeCase{"CutOffModelStaysSmall", 3000, 7, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
