// SPDX-License-Identifier: MIT
#include "zip/read/extract_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tarvex {

namespace {

// Splits on '/' and drops empty parts, so "a//b/" gives {"a","b"} and "" gives nothing; the loop
// runs until start passes the end so the last part is taken.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

bool IsLinkOnDisk(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool IsLinkEntry(const TZipHeaderInfo& entry) {
  // A high byte of 3 in VersionMadeBy marks a Unix host, whose mode sits in the upper 16 bits of
  // ExternalAttributes.
  return (entry.VersionMadeBy >> 8) == 3 && S_ISLNK(entry.ExternalAttributes >> 16);
}

bool LinkTargetStaysInside(const std::string& root, const std::string& linkDir,
                           const std::string& target, const std::set<std::string>& madeLinks) {
  // An embedded NUL would cut the target short when c_str() hands it to the system.
  if (target.empty() || target[0] == '/' || target.find('\0') != std::string::npos) return false;
  std::vector<std::string> at = Components(linkDir);
  bool descended = false;
  for (const std::string& part : Components(target)) {
    if (part == ".") continue;
    if (part == "..") {
      // After a step down the step up would start from wherever a link took
      // it; before any, it climbs the real directories the link lies in.
      if (descended || at.empty()) return false;
      at.pop_back();
      continue;
    }
    descended = true;
    at.push_back(part);
    const std::string rel = Join(at);
    // Each path reached going down is checked with lstat unless this run made it; for linkDir "a/"
    // and target "../b/c", "b" and then "b/c" are checked.
    if (!madeLinks.count(rel) && IsLinkOnDisk(root + rel)) return false;
  }
  return true;
}

bool MakeSymlinkAt(int dirFd, const std::string& name, const std::string& target, int64_t seconds) {
  struct stat st;
  // symlinkat fails on an existing name, so a file or link there is unlinked first.
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) return false;
  }
  if (::symlinkat(target.c_str(), dirFd, name.c_str()) != 0) return false;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return true;
}

}  // namespace tarvex
