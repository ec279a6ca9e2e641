// SPDX-License-Identifier: MIT
// Tests of the range copy that rewrites use for kept entries: whether the
// kernel or the buffer copies, the bytes land behind what the target's
// buffer still holds, both streams end up after the range, and a source that
// ends early is an error, never a short copy.
#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "base/stream.h"
#include "tests/support/tempdir.h"
#include "zip/io/buffer_stream.h"
#include "zip/io/kernel_copy.h"

namespace tarvex {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

struct RangeCase {
  const char* name;
  size_t sourceSize;
  int64_t from;   // where the source is positioned by a read before the copy
  int64_t count;  // bytes to copy
};

class CopyRangeCases : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CopyRangeCases, BytesLandBehindTheTargetsPendingBytesAndBothStreamsEndAfterTheRange) {
  const RangeCase& c = GetParam();
  TempDir dir;
  const std::string data = Pattern(c.sourceSize);
  WriteFile(dir / "in", data);
  std::string written;
  {
    TLFNFileStream in(dir / "in", 1 << 16, false, fmOpenRead);
    TLFNFileStream out(dir / "out", 1 << 16, false, fmCreate);
    out.WriteBuffer("head", 4);  // still in the target's buffer
    std::string skipped(static_cast<size_t>(c.from), '\0');
    in.ReadBuffer(skipped.data(), c.from);  // the source has read ahead
    CopyRange(in, out, c.count);
    EXPECT_EQ(in.Position(), c.from + c.count);
    EXPECT_EQ(out.Position(), 4 + c.count);
    char next = 0;
    if (in.Read(&next, 1) == 1) {
      EXPECT_EQ(next, data[static_cast<size_t>(c.from + c.count)]);
    }
    out.WriteBuffer("tail", 4);
  }
  EXPECT_EQ(
      ReadFile(dir / "out"),
      "head" + data.substr(static_cast<size_t>(c.from), static_cast<size_t>(c.count)) + "tail");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CopyRangeCases,
    ::testing::Values(RangeCase{"small_through_the_buffer", 5000, 17, 3000},
                      RangeCase{"big_by_the_kernel", 3 << 20, 4099, (2 << 20) + 7},
                      RangeCase{"big_to_the_last_byte", 1 << 20, 100, (1 << 20) - 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyRange, SourceEndingBeforeTheRangeIsAnErrorNotAShortCopy) {
  TempDir dir;
  WriteFile(dir / "in", Pattern(1 << 20));
  TLFNFileStream in(dir / "in", 1 << 16, false, fmOpenRead);
  TLFNFileStream out(dir / "out", 1 << 16, false, fmCreate);
  EXPECT_THROW(CopyRange(in, out, (1 << 20) + 1), EStreamError);
}

TEST(CopyRange, SourceThatIsNotAFileIsCopiedThroughTheBuffer) {
  TempDir dir;
  const std::string data = Pattern(1 << 20);
  TMemoryStream mem;
  mem.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  mem.SetPosition(0);
  TS_BufferStream in(&mem, 1 << 16);
  {
    TLFNFileStream out(dir / "out", 1 << 16, false, fmCreate);
    CopyRange(in, out, static_cast<int64_t>(data.size()));
  }
  EXPECT_EQ(ReadFile(dir / "out"), data);
}

}  // namespace
}  // namespace tarvex
