// SPDX-License-Identifier: MIT
// PPMd variant I on 10 MB of text with the largest model the header can
// name (256 MB) and with a small one that restores itself many times: our
// encoder and Python's ppmd module (python3-ppmd) write the same bytes, and
// our decoder reads them back. The module's half is skipped where it is not
// installed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/ppmd_encode.h"
#include "tests/support/tempdir.h"
#include "zip/codec/ppmd.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The script reads order, memory in MB, restoration method, input path and output path from
// sys.argv[1:6]. It shifts MB left by 20 to get bytes, so 256 becomes 268435456. It writes the
// module's raw stream with no zip header, which is compared directly with PpmdEncode's output.
constexpr const char* kEncode = R"(import io, sys, ppmd
order, mb, restore, src, dst = sys.argv[1:6]
out = io.BytesIO()
enc = ppmd.Ppmd8Encoder(out, int(order), int(mb) << 20, int(restore))
enc.encode(open(src, 'rb').read())
enc.flush()
open(dst, 'wb').write(out.getvalue())
)";

// Returns the first interpreter for which both the import and the Ppmd8Encoder lookup exit with
// status 0, or "" when neither does.
std::string OraclePython() {
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    int status = -1;
    Capture(std::string(candidate) + " -c 'import ppmd; ppmd.Ppmd8Encoder' 2>/dev/null", &status);
    if (status == 0) return candidate;
  }
  return "";
}

// Seed 17 makes the text the same on every run. There are 20000 words of 1 to 11 letters, joined
// by a space, or by ".\n" when rng() % 13 is 0. The large vocabulary fills a 1 MB model many times
// over.
std::string TenMegabytes() {
  std::mt19937 rng(17);
  std::vector<std::string> words;
  for (int i = 0; i < 20000; i++) {
    std::string w;
    for (int n = 1 + rng() % 11; n > 0; --n) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  std::string s;
  s.reserve(10 << 20);
  while (s.size() < (10u << 20)) s += words[rng() % words.size()] + (rng() % 13 ? " " : ".\n");
  // The loop can overshoot by one word and its separator, so resize cuts the text to exactly
  // 10485760 bytes.
  s.resize(10 << 20);
  return s;
}

struct TLargeCase {
  const char* name;
  unsigned order;
  uint32_t mb;
  unsigned restore;
};

class PpmdLarge : public ::testing::TestWithParam<TLargeCase> {};

TEST_P(PpmdLarge, TenMegabytesRoundTripAndMatchTheModule) {
  const TLargeCase& c = GetParam();
  const std::string input = TenMegabytes();
  TPpmdParams p;
  p.order = c.order;
  p.memoryMB = c.mb;
  p.restore = c.restore;

  const std::vector<uint8_t> packed = testing::PpmdEncode(input.data(), input.size(), p, false);
  // If PpmdEncode recorded a failure, decoding its output would only add noise.
  if (::testing::Test::HasFailure()) return;

  TPpmdDecoder d;
  ASSERT_EQ(d.StartRaw(p), TPpmdResult::kMore) << d.Problem();
  // One byte more than the input, so a decoder that writes too much still has room, resize keeps
  // the extra byte, and the comparison fails instead of hiding it.
  std::string back(input.size() + 1, '\0');
  const uint8_t* in = packed.data();
  size_t inLeft = packed.size();
  uint8_t* out = reinterpret_cast<uint8_t*>(back.data());
  size_t outLeft = back.size();
  // A single Step with the whole stream must reach kEnd. outLeft is then the unused room, so
  // back.size() - outLeft is the number of bytes written.
  EXPECT_EQ(d.Step(in, inLeft, out, outLeft, true), TPpmdResult::kEnd) << d.Problem();
  back.resize(back.size() - outLeft);
  EXPECT_TRUE(back == input);

  const std::string python = OraclePython();
  // The skip comes after the round trip, so our encoder and decoder are still checked where the
  // module is missing.
  if (python.empty()) GTEST_SKIP() << "python3 with the ppmd module is not installed";
  TempDir dir;
  WriteFile(dir / "encode.py", kEncode);
  WriteFile(dir / "input", input);
  int status = -1;
  Capture(python + " " + Quote(dir / "encode.py") + " " + std::to_string(c.order) + " " +
              std::to_string(c.mb) + " " + std::to_string(c.restore) + " " + Quote(dir / "input") +
              " " + Quote(dir / "theirs"),
          &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(ReadFile(dir / "theirs") == std::string(packed.begin(), packed.end()));
}

// The 256 MB case uses restore 1. Both 1 MB cases fill their model with 10 MB of input, one with
// restore 1 and one with restore 0. Each test is named by its row's name.
INSTANTIATE_TEST_SUITE_P(Table, PpmdLarge,
                         ::testing::Values(TLargeCase{"Order8_256MB_CutOff", 8, 256, 1},
                                           TLargeCase{"Order16_1MB_CutOff", 16, 1, 1},
                                           TLargeCase{"Order4_1MB_Restart", 4, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
