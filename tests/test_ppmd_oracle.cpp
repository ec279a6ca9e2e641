// SPDX-License-Identifier: MIT
// PPMd variant I against an independent implementation, Python's ppmd
// module (Debian's python3-ppmd, Ppmd8Encoder/Ppmd8Decoder): for every
// order, memory size and restoration method in the table our encoder writes
// the very bytes it writes, and our decoder reads what it writes, also when
// the model fills its memory and restarts or cuts itself off. Skipped where
// the module is not installed.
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

// raw streams (no zip header), as the module's classes read and write them
constexpr const char* kOracle = R"(import io, sys, ppmd
mode, order, mb, restore, src, dst = sys.argv[1:7]
data = open(src, 'rb').read()
if mode == 'encode':
    out = io.BytesIO()
    enc = ppmd.Ppmd8Encoder(out, int(order), int(mb) << 20, int(restore))
    enc.encode(data)
    enc.flush()
    result = out.getvalue()
else:
    dec = ppmd.Ppmd8Decoder(io.BytesIO(data), int(order), int(mb) << 20, int(restore))
    result = dec.decode(int(sys.argv[7]))
open(dst, 'wb').write(result)
)";

// The interpreter that has the module, or "" when none has.
const std::string& OraclePython() {
  // The static local runs the probes once, on the first call. Later calls, including those from
  // skipped cases, return the cached result. Both the encoder and the decoder must be present.
  static const std::string python = [] {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
      int status = -1;
      Capture(std::string(candidate) +
                  " -c 'import ppmd; ppmd.Ppmd8Encoder; ppmd.Ppmd8Decoder' 2>/dev/null",
              &status);
      if (status == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python;
}

// Seed 5 and ten fixed words make the text reproducible. resize may cut the last word. A size of 0
// gives "", which is the Empty_o6 case.
std::string Text(size_t size) {
  std::mt19937 rng(5);
  static const char* kWords[] = {"the ",  "zip ",  "format ", "stores ", "each ",
                                 "file ", "with ", "its ",    "own ",    "method.\n"};
  std::string s;
  while (s.size() < size) s += kWords[rng() % 10];
  s.resize(size);
  return s;
}

// Each byte is the low 8 bits of a 32-bit draw from seed 9, so the data has almost no context the
// model can predict.
std::string Random(size_t size) {
  std::mt19937 rng(9);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// There are 3000 words of 1 to 9 letters, each followed by a space. At 2000000 bytes the text
// gives enough distinct contexts to fill the 1 and 2 MB models in the table.
std::string ManyContexts(size_t size) {
  std::mt19937 rng(2);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; i++) {
    std::string w;
    for (int n = 1 + rng() % 9; n > 0; --n) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  std::string s;
  while (s.size() < size) s += words[rng() % words.size()] + ' ';
  s.resize(size);
  return s;
}

// Long runs: binary contexts reach the highest frequency class.
std::string Runs(size_t size) {
  // Repeats "ab" and trims to size, so an odd size ends in 'a'. Runs_o3 uses 10000 bytes, which
  // ends in 'b'.
  std::string s;
  while (s.size() < size) s += "ab";
  s.resize(size);
  return s;
}

struct TOracleCase {
  const char* name;
  // The generator is called with the size field to build the input.
  std::string (*input)(size_t);
  size_t size;
  unsigned order;
  uint32_t mb;
  unsigned restore;
};

// Columns are name, generator, size, order, MB and restore. Each FullModel row puts 2000000 bytes
// of ManyContexts through 1 or 2 MB. The Restart rows use restore 0 and the CutOff rows restore 1.
const TOracleCase kCases[] = {
    {"Empty_o6", Text, 0, 6, 16, 0},
    {"OneByte_o2", Text, 1, 2, 1, 0},
    {"Text_o2", Text, 200000, 2, 16, 0},
    {"Text_o3", Text, 200000, 3, 16, 1},
    {"Text_o6", Text, 200000, 6, 16, 0},
    {"Text_o8", Text, 200000, 8, 8, 1},
    {"Text_o12", Text, 200000, 12, 32, 0},
    {"Text_o16", Text, 200000, 16, 256, 1},
    {"Random_o2", Random, 150000, 2, 1, 0},
    {"Random_o16", Random, 150000, 16, 16, 0},
    {"Runs_o3", Runs, 10000, 3, 1, 0},
    {"FullModelRestart_o6", ManyContexts, 2000000, 6, 1, 0},
    {"FullModelCutOff_o6", ManyContexts, 2000000, 6, 1, 1},
    {"FullModelCutOff_o16", ManyContexts, 2000000, 16, 1, 1},
    {"FullModelRestart_o16", ManyContexts, 2000000, 16, 2, 0},
    {"FullModelCutOff_o4", ManyContexts, 2000000, 4, 1, 1},
};

class PpmdOracle : public ::testing::TestWithParam<TOracleCase> {};

std::string OurEncoding(const std::string& data, const TOracleCase& c) {
  TPpmdParams p;
  p.order = c.order;
  p.memoryMB = c.mb;
  p.restore = c.restore;
  const std::vector<uint8_t> out = testing::PpmdEncode(data.data(), data.size(), p, false);
  return std::string(out.begin(), out.end());
}

// The output buffer holds exactly size bytes. Step is called while it returns kMore and room is
// left, so decoding stops once size bytes are out even without kEnd. A size of 0 makes no Step
// call and returns "". The resize to the bytes actually written makes a short decode fail the
// comparison.
std::string OurDecoding(const std::string& packed, const TOracleCase& c, size_t size) {
  TPpmdParams p;
  p.order = c.order;
  p.memoryMB = c.mb;
  p.restore = c.restore;
  TPpmdDecoder d;
  // EXPECT rather than ASSERT, because gtest's fatal assertions can be used only in functions
  // returning void.
  EXPECT_EQ(d.StartRaw(p), TPpmdResult::kMore) << d.Problem();
  std::string out(size, '\0');
  const uint8_t* in = reinterpret_cast<const uint8_t*>(packed.data());
  size_t inLeft = packed.size();
  uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
  size_t outLeft = size;
  TPpmdResult r = TPpmdResult::kMore;
  while (r == TPpmdResult::kMore && outLeft > 0) r = d.Step(in, inLeft, o, outLeft, true);
  out.resize(size - outLeft);
  return out;
}

TEST_P(PpmdOracle, OurStreamIsTheModulesStreamAndDecodesBothWays) {
  if (OraclePython().empty()) GTEST_SKIP() << "python3 with the ppmd module is not installed";
  const TOracleCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "oracle.py", kOracle);
  std::string input = c.input(c.size);
  WriteFile(dir / "input", input);
  // The spaces on both sides let the mode word before and the path after join without further
  // separators.
  std::string args = " " + std::to_string(c.order) + " " + std::to_string(c.mb) + " " +
                     std::to_string(c.restore) + " ";
  int status = -1;
  Capture(OraclePython() + " " + Quote(dir / "oracle.py") + " encode" + args +
              Quote(dir / "input") + " " + Quote(dir / "theirs"),
          &status);
  ASSERT_EQ(status, 0);
  std::string theirs = ReadFile(dir / "theirs");
  std::string ours = OurEncoding(input, c);
  // The sizes are compared on their own so that a length mismatch prints both lengths. The
  // equality check below prints only its message.
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs) << "the streams differ";
  // Our decoder must read the module's stream back to the input.
  EXPECT_TRUE(OurDecoding(theirs, c, input.size()) == input);

  WriteFile(dir / "ours", ours);
  // The decode mode also needs the input size as sys.argv[7], because the script passes that count
  // to Ppmd8Decoder.decode.
  Capture(OraclePython() + " " + Quote(dir / "oracle.py") + " decode" + args + Quote(dir / "ours") +
              " " + Quote(dir / "back") + " " + std::to_string(input.size()),
          &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(ReadFile(dir / "back") == input);
}

// Each instance is named by its row, for example
// Table/PpmdOracle.OurStreamIsTheModulesStreamAndDecodesBothWays/Text_o8.
INSTANTIATE_TEST_SUITE_P(Table, PpmdOracle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
