// SPDX-License-Identifier: MIT
// The whole of data through our PPMd encoder in one piece, as the PPMd
// suites compare it with other coders.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zip/codec/ppmd.h"

namespace tarvex::testing {

// header: with the method's 2-byte parameter header in front, as zip stores it.
inline std::vector<uint8_t> PpmdEncode(const void* data, size_t size, const TPpmdParams& p,
                                       bool header) {
  TPpmdEncoder e;
  EXPECT_EQ(e.Start(p, header), TPpmdResult::kMore) << e.Problem();
  std::vector<uint8_t> out;
  e.Encode(static_cast<const uint8_t*>(data), size, out);
  e.Finish(out);
  return out;
}

}  // namespace tarvex::testing
