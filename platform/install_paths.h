// SPDX-License-Identifier: MIT
// Where the program's companion files are: the self-extractor stub and the
// help document.
//
// A build tree keeps every executable and the help in one folder, so each
// file is looked for beside the running executable first. An installed
// program keeps them in the usual places below its prefix (the stub among
// the helper programs, the help among the documents); those folders are
// reached from the executable's folder by the relative paths the build was
// configured with, so a prefix can be moved as a whole and still works.
#pragma once

#include <string>
#include <vector>

namespace tarvex::platform {

// The folder of the running executable (from /proc/self/exe); empty text
// when it cannot be read.
std::string ProgramDirectory();

// The first regular file called `name` beside `programDir`, then in each of
// `installedDirs` (relative to programDir unless absolute). When none
// exists: the path beside programDir, so that a message can name it.
std::string FindProgramFile(const std::string& programDir, const std::string& name,
                            const std::vector<std::string>& installedDirs);

// The self-extractor stub for the running program.
std::string SfxStubPath();
// The help document for the running program.
std::string HelpDocumentPath();
// The README installed with the help.
std::string ReadmeDocumentPath();

inline constexpr const char* kSfxStubName = "ZazAVU32.bin";
inline constexpr const char* kHelpDocumentName = "tarvexHelp.htm";
inline constexpr const char* kReadmeName = "README.md";

}  // namespace tarvex::platform
