// SPDX-License-Identifier: MIT
// Archives made by other tools live outside the repository, in the folder
// given at configure time (-DTARVEX_TESTDATA=DIR, by default
// ../shared/testdata beside the project). Tests that read them belong to the
// interop suite: their suite names start with "Interop", or they live in
// tests/interop/. Both are left out of the build's test list when the folder
// is missing, so a fresh clone's tests pass on their own.
#pragma once

#include <string>

namespace tarvex::testing {

inline std::string TestData(const std::string& relative) {
  return std::string(TARVEX_TESTDATA) + "/" + relative;
}

}  // namespace tarvex::testing
