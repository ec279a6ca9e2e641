// SPDX-License-Identifier: MIT
// The files a rewrite makes beside the archive while it runs: temporary
// files ".NAME.XXXXXX.tmp" and lock files ".NAME.lock" (older versions made
// "ARZxxxxxx"). Tests count them to see that none is left behind.
#pragma once

#include <string>

namespace tarvex::testing {

bool IsWriterFile(const std::string& fileName);
// How many such files dir holds.
int WriterFiles(const std::string& dir);
// Whether dir holds a temporary file of a run: the run is writing.
bool HasTemporaryFile(const std::string& dir);
// A shell test, true while dir holds a temporary file of a run: for a
// script that waits for a run to be under way.
std::string ShellHasTemporaryFile(const std::string& dir);

}  // namespace tarvex::testing
