// SPDX-License-Identifier: MIT
#include "tests/support/writer_files.h"

#include <filesystem>
#include <regex>

#include "tests/support/tempdir.h"

namespace tarvex::testing {

bool IsWriterFile(const std::string& fileName) {
  // regex_match needs the whole name to match: ".a.zip.Ab12Cd.tmp" does, "a.zip.tmp" does not.
  static const std::regex kPattern(R"(ARZ.*|\..+\.[A-Za-z0-9]{6}\.tmp|\..+\.lock)");
  return std::regex_match(fileName, kPattern);
}

int WriterFiles(const std::string& dir) {
  int n = 0;
  // Throws when dir cannot be listed.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (IsWriterFile(e.path().filename().string())) ++n;
  return n;
}

bool HasTemporaryFile(const std::string& dir) {
  static const std::regex kPattern(R"(\..+\.[A-Za-z0-9]{6}\.tmp)");
  std::error_code ec;
  // The error_code makes a missing dir read as holding no temporary file.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (std::regex_match(e.path().filename().string(), kPattern)) return true;
  return false;
}

std::string ShellHasTemporaryFile(const std::string& dir) {
  // Returns the command text; ls -A includes dot files and grep -q exits 0 on the first match.
  return "ls -A " + Quote(dir) + " | grep -Eq '^\\..+\\.[A-Za-z0-9]{6}\\.tmp$'";
}

}  // namespace tarvex::testing
