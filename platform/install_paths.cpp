// SPDX-License-Identifier: MIT
#include "platform/install_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

// Relative paths from the installed bin folder, set by the build; the usual
// layout when built without them.
#ifndef TARVEX_STUB_DIR_FROM_BIN
#define TARVEX_STUB_DIR_FROM_BIN "../libexec/tarvex"
#endif
#ifndef TARVEX_DOC_DIR_FROM_BIN
#define TARVEX_DOC_DIR_FROM_BIN "../share/doc/tarvex"
#endif

namespace tarvex::platform {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) {
  // An empty folder leaves the name alone, relative to the current directory.
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string ProgramDirectory() {
  char self[PATH_MAX];
  // readlink adds no terminator, so n bounds the text; a failure or an empty result gives empty
  // text.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  // An executable at the root, "/prog", gives "/" rather than empty text.
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string FindProgramFile(const std::string& programDir, const std::string& name,
                            const std::vector<std::string>& installedDirs) {
  const std::string beside = Join(programDir, name);
  if (IsRegularFile(beside)) return beside;
  for (const std::string& dir : installedDirs) {
    const std::string folder = !dir.empty() && dir[0] == '/' ? dir : Join(programDir, dir);
    const std::string candidate = Join(folder, name);
    // Only a found installed path is normalized: "/usr/bin" with "../libexec/tarvex" gives
    // "/usr/libexec/tarvex/ZazAVU32.bin"; the fallback beside the program stays as joined.
    if (IsRegularFile(candidate))
      return std::filesystem::path(candidate).lexically_normal().string();
  }
  return beside;
}

std::string SfxStubPath() {
  // lib/tarvex is where some distributions keep helper programs instead.
  return FindProgramFile(ProgramDirectory(), kSfxStubName,
                         {TARVEX_STUB_DIR_FROM_BIN, "../lib/tarvex", "../libexec/tarvex"});
}

// Folders are tried in list order, so the configured one wins over the two fallbacks.
std::string HelpDocumentPath() {
  return FindProgramFile(ProgramDirectory(), kHelpDocumentName,
                         {TARVEX_DOC_DIR_FROM_BIN, "../share/tarvex", "../share/doc/tarvex"});
}

std::string ReadmeDocumentPath() {
  return FindProgramFile(ProgramDirectory(), kReadmeName,
                         {TARVEX_DOC_DIR_FROM_BIN, "../share/tarvex", "../share/doc/tarvex"});
}

}  // namespace tarvex::platform
