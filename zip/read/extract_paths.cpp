// SPDX-License-Identifier: MIT
#include "zip/read/extract_paths.h"

#include "base/format.h"
#include "fsutil/pathutil.h"

namespace tarvex {

namespace {

// "C:" in front of a name made on MS-DOS or Windows. Further down a path a
// colon is an ordinary character of a Linux name.
bool IsDriveLetter(const std::string& part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The directory part of a stored name as a relative host path: separators
// and drive letters at the start are dropped and "." and ".." components
// removed, so that no entry can reach outside the destination.
std::string SafeRelativeDir(const std::string& stored) {
  std::string out;
  size_t start = 0;
  while (start < stored.size()) {
    size_t end = stored.find('\\', start);
    if (end == std::string::npos) end = stored.size();
    std::string part = stored.substr(start, end - start);
    if (start == 0 && IsDriveLetter(part)) part.clear();
    SwapSlashes(part);  // a backslash that is part of the name
    if (!part.empty() && part != "." && part != "..") out += part + "/";
    start = end + 1;
  }
  return out;
}

}  // namespace

TDestinationPaths::TDestinationPaths(const TExtractOptions& options)
    : root_(options.destDir.empty() ? std::string() : IncludeTrailingSlash(options.destDir)),
      recreateDirs_(options.recreateDirs),
      ignoreCase_(options.ignoreCase) {
  // RootDir is a host path ('/'); the stored directory it is stripped from
  // has backslashes, so both are compared in their safe relative form.
  std::string root = options.rootDir;
  SwapSlashes(root);
  strip_ = Key(SafeRelativeDir(root));
}

std::string TDestinationPaths::Key(const std::string& name) const {
  return ignoreCase_ ? LowerCase(name) : name;
}

std::string TDestinationPaths::EntryDir(const TZipHeaderInfo& entry) const {
  if (!recreateDirs_ || entry.DirectoryName().empty()) return root_;
  std::string dir = SafeRelativeDir(std::string(entry.DirectoryName()));
  if (!strip_.empty() && dir.size() >= strip_.size() && Key(dir.substr(0, strip_.size())) == strip_)
    dir = dir.substr(strip_.size());
  return root_ + dir;
}

std::string TDestinationPaths::RelativeToRoot(const std::string& path) const {
  return path.compare(0, root_.size(), root_) == 0 ? path.substr(root_.size()) : path;
}

}  // namespace tarvex
