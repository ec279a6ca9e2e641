// SPDX-License-Identifier: MIT
// The stream that worker threads read the archive through keeps a window of
// the file for small reads: reads that start or end at the window's edges,
// run past the end of the file or jump back before the window must still
// give the file's own bytes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "zip/io/pread_stream.h"

namespace tarvex {
namespace {

using testing::RandomBytes;
using testing::TempDir;
using testing::WriteFile;

constexpr int64_t kWindow = 64 << 10;  // the stream's window

struct ReadCase {
  const char* name;
  std::vector<std::pair<int64_t, int64_t>> reads;  // offset, count
};

class PreadStreamReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PreadStreamReads, GiveTheFilesBytes) {
  TempDir dir;
  const std::string bytes = RandomBytes(3 * kWindow + 1234, 7);
  WriteFile(dir / "f", bytes);
  platform::TFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.Valid());
  TPreadStream stream(fd.Get());
  ASSERT_TRUE(stream.Valid());
  const auto size = static_cast<int64_t>(bytes.size());
  for (const auto& [offset, count] : GetParam().reads) {
    SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(count));
    std::string got(static_cast<size_t>(count), '\0');
    stream.Seek(offset, soBeginning);
    const int64_t expected = std::max<int64_t>(0, std::min(count, size - offset));
    ASSERT_EQ(stream.Read(got.data(), count), expected);
    EXPECT_EQ(
        got.substr(0, static_cast<size_t>(expected)),
        bytes.substr(static_cast<size_t>(std::min(offset, size)), static_cast<size_t>(expected)));
    EXPECT_EQ(stream.Seek(0, soCurrent), offset + expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PreadStreamReads,
    ::testing::Values(
        ReadCase{"headersInOrder", {{0, 30}, {30, 12}, {42, 200}, {242, 30}, {272, 9}}},
        ReadCase{"acrossTheWindowsEnd", {{100, 30}, {kWindow + 90, 30}, {kWindow + 99, 2}}},
        ReadCase{"endingAtTheWindowsEnd", {{0, 10}, {kWindow - 10, 10}, {kWindow, 10}}},
        ReadCase{"backBeforeTheWindow", {{2 * kWindow, 50}, {kWindow + 7, 50}, {3, 50}}},
        ReadCase{"pastTheEnd",
                 {{3 * kWindow + 1200, 100}, {3 * kWindow + 1234, 10}, {4 * kWindow, 10}}},
        ReadCase{"largeBesideSmall", {{10, 20}, {5, kWindow + 3}, {40, 20}, {0, 3 * kWindow}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
