// SPDX-License-Identifier: MIT
// Running the desktop's helper programs (dialogs, notifications) from the
// stub: found on PATH, started without a shell, their answer read from
// standard output.
#pragma once

#include <string>
#include <vector>

namespace tarvex::sfx {

// The full path of an executable program on PATH, or empty text.
std::string FindOnPath(const std::string& program);

struct TToolResult {
  int status = -1;     // exit status; -1 when the program could not run
  std::string output;  // standard output, without the final line break
};

// Runs argv[0] (a full path) with the other arguments and waits for it.
TToolResult RunTool(const std::vector<std::string>& argv);

}  // namespace tarvex::sfx
