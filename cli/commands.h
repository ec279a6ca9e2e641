// SPDX-License-Identifier: MIT
// The commands of tarvex-cli. Each takes its arguments (after the command
// name) and returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "cli/exit_status.h"

namespace tarvex::cli {

using Args = std::vector<std::string>;

// Every other status comes from the table in cli/exit_status.h.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;  // the command line is wrong, for every command

int CmdList(const Args& args);
int CmdExtract(const Args& args);
int CmdTest(const Args& args);
int CmdAdd(const Args& args);
int CmdSfx(const Args& args);
int CmdDelete(const Args& args);
int CmdRepair(const Args& args);
int CmdComment(const Args& args);

// Prints "tarvex-cli: message" on standard error.
void Error(const std::string& message);
int UsageError(const std::string& message);

}  // namespace tarvex::cli
