// SPDX-License-Identifier: MIT
// The commands of tarvex-cli. Each takes its arguments (after the command
// name) and returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace tarvex::cli {

using Args = std::vector<std::string>;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the operation failed, or some entries did
constexpr int kExitUsage = 2;    // the command line is wrong
// As unzip: a pattern chose no entry (the others were done).
constexpr int kExitNoMatch = 11;
// As zip: nothing to do (nothing matched; no archive written or changed).
constexpr int kExitNothingToDo = 12;
// As zip: some files could not be read; the archive holds the rest.
constexpr int kExitWarning = 18;

int CmdList(const Args& args);
int CmdExtract(const Args& args);
int CmdTest(const Args& args);
int CmdAdd(const Args& args);
int CmdSfx(const Args& args);
int CmdDelete(const Args& args);
int CmdRepair(const Args& args);

// Prints "tarvex-cli: message" on standard error.
void Error(const std::string& message);
int UsageError(const std::string& message);

}  // namespace tarvex::cli
