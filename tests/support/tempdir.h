// SPDX-License-Identifier: MIT
// A temporary directory for one test, removed with everything in it.
#pragma once

#include <string>

namespace tarvex::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; returns its exit status.
int Run(const std::string& command);
// Runs a shell command and returns its standard output.
std::string Capture(const std::string& command, int* status = nullptr);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// Quotes text for the shell.
std::string Quote(const std::string& text);
// Whether a peer tool is on the PATH.
bool HaveTool(const std::string& name);
// The regular files below dir, relative to it, sorted, joined by separator.
std::string FilesBelow(const std::string& dir, const std::string& separator);

}  // namespace tarvex::testing
