// SPDX-License-Identifier: MIT
// Legacy entries (shrink, reduce, implode) whose data is cut short: the
// decoders stop quietly when the input runs out, which is no CRC error
// ("computed 00000000, stored ..."): input that ran out before the declared
// size is "unexpected end of data".
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/format/le.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::TestData;
using testing::WriteFile;

uint16_t U16(const std::string& b, size_t at) {
  return GetU16(reinterpret_cast<const uint8_t*>(b.data()) + at);
}
uint32_t U32(const std::string& b, size_t at) {
  return GetU32(reinterpret_cast<const uint8_t*>(b.data()) + at);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  PutU32(reinterpret_cast<uint8_t*>(b.data()) + at, v);
}

// The first entry of archive alone, its compressed data cut to keep bytes.
std::string FirstEntryCut(const std::string& archive, double keep) {
  const size_t end = archive.rfind("PK\x05\x06");
  const size_t central = U32(archive, end + 16);
  const size_t centralLength =
      46 + U16(archive, central + 28) + U16(archive, central + 30) + U16(archive, central + 32);
  const size_t local = U32(archive, central + 42);
  const size_t data = local + 30 + U16(archive, local + 26) + U16(archive, local + 28);
  const auto cut = static_cast<uint32_t>(U32(archive, central + 20) * keep);
  std::string head = archive.substr(local, data - local);
  Put32(head, 18, cut);
  std::string record = archive.substr(central, centralLength);
  Put32(record, 20, cut);
  Put32(record, 42, 0);
  std::string tail = archive.substr(end, 22);
  tail[8] = tail[10] = 1;
  tail[9] = tail[11] = 0;
  Put32(tail, 12, static_cast<uint32_t>(record.size()));
  Put32(tail, 16, static_cast<uint32_t>(head.size() + cut));
  tail[20] = tail[21] = 0;
  return head + archive.substr(data, cut) + record + tail;
}

class InteropTruncatedLegacy : public ::testing::TestWithParam<const char*> {};

TEST_P(InteropTruncatedLegacy, CutDataIsAnUnexpectedEndNotACrcError) {
  TempDir dir;
  const std::string archive = ReadFile(TestData(std::string("legacy/") + GetParam()));
  ASSERT_FALSE(archive.empty());
  WriteFile(dir / "cut.zip", FirstEntryCut(archive, 0.5));
  int status = -1;
  const std::string out =
      Capture(Quote(kCli) + " test " + Quote(dir / "cut.zip") + " 2>&1 </dev/null", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("unexpected end of data"), std::string::npos) << out;
  EXPECT_EQ(out.find("CRC error"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Methods, InteropTruncatedLegacy,
                         ::testing::Values("hw_shrink.zip", "hw_reduce1.zip", "hw_reduce3.zip",
                                           "hw_implode_4k_lit.zip", "hw_implode_8k_nolit.zip"));

}  // namespace
}  // namespace tarvex
