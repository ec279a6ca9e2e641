// SPDX-License-Identifier: MIT
// Writer runs a test makes in one call, and the files they add.
#pragma once

#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "zip/zorazi.h"

namespace tarvex::testing {

// A folder with two files to add, one.txt (a line) and two.txt (3,000
// bytes), and the path of an archive a.zip not made yet.
struct Scratch {
  TempDir dir;
  std::string archive = dir / "a.zip";
  std::string one = dir / "one.txt";
  std::string two = dir / "two.txt";
  Scratch() {
    WriteFile(one, "first file\n");
    WriteFile(two, std::string(3000, 'x'));
  }
};

// Adds files to the archive with a writer of its own, or with configured
// (settings and events the test has set); returns what CompressFiles
// returns, the number of files added.
int AddFiles(const std::string& archive, const std::vector<std::string>& files,
             TZORAzi* configured = nullptr);

}  // namespace tarvex::testing
