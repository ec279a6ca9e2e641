// SPDX-License-Identifier: MIT
#include "tests/support/tempdir.h"

#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tarvex::testing {

TempDir::TempDir() {
  std::string templ = std::filesystem::temp_directory_path().string() + "/tarvex-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place and creates the folder, so path_ holds the real name.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // Every call takes an error_code, so the destructor never throws; whatever cannot be removed
  // stays behind.
  std::error_code ec;
  // Tests make files read-only on purpose; give write access back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  // -1 when the shell did not exit normally, for example when a signal ended it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Capture(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // When popen fails, out is empty and *status is left as it was.
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the command once its output has been read to the end.
  int st = pclose(pipe);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened gives an empty string.
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  // Missing parent folders are made first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << data;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  // Each ' closes the quote, adds an escaped one and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool HaveTool(const std::string& name) {
  return Run("command -v " + name + " >/dev/null 2>&1") == 0;
}

std::string FilesBelow(const std::string& dir, const std::string& separator) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) found.push_back(fs::relative(it->path(), dir).string());
  // Sorting makes the result independent of directory order: files b and a/c with "," give
  // "a/c,b"; a missing dir gives an empty string.
  std::sort(found.begin(), found.end());
  std::string text;
  for (const auto& f : found) text += (text.empty() ? "" : separator) + f;
  return text;
}

}  // namespace tarvex::testing
