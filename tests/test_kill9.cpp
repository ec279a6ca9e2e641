// SPDX-License-Identifier: MIT
// A short run of tools/kill9_loop.sh: tarvex-cli killed with SIGKILL at
// random moments of add, update, delete and repair leaves the archive with
// either its old or its new entries, and the next run on it leaves no file
// of the writer behind. The full run (30 kills each) is the script alone.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

TEST(KillNine, ArchiveIsWholeAndNothingIsLeftAfterKillsAtRandomMoments) {
  for (const char* tool : {"unzip", "python3"})
    if (!testing::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string script = std::string(TARVEX_SOURCE_DIR) + "/tools/kill9_loop.sh";
  int status = -1;
  const std::string out = testing::Capture("bash " + testing::Quote(script) + " -n 4 -s 2 -b " +
                                               testing::Quote(TARVEX_BIN_DIR) + " 2>&1",
                                           &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(" 0 failed"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
