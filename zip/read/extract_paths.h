// SPDX-License-Identifier: MIT
// Where a run puts an entry: the destination and the folder below it that
// the entry's stored folder names, made safe (no drive letter, no leading
// separator, no "." or ".."), with RootDir taken off its front. Worked out
// from the run's options once, then for each entry.
#pragma once

#include <string>

#include "zip/format/zip_records.h"
#include "zip/read/extract_options.h"

namespace tarvex {

class TDestinationPaths {
 public:
  explicit TDestinationPaths(const TExtractOptions& options);

  // The destination with a trailing '/'; empty for the current directory.
  const std::string& Root() const { return root_; }
  // The folder an entry's file goes into: the root, and below it the
  // entry's stored folder when folders are recreated.
  std::string EntryDir(const TZipHeaderInfo& entry) const;
  // A path below the root without the root in front; any other as it is.
  std::string RelativeToRoot(const std::string& path) const;

 private:
  std::string Key(const std::string& name) const;

  std::string root_;
  std::string strip_;  // RootDir in safe relative form, compared as a key
  bool recreateDirs_;
  bool ignoreCase_;
};

}  // namespace tarvex
