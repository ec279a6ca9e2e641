// SPDX-License-Identifier: MIT
// The fuzz input as an archive file on disk, for targets that open archives
// by name. One private directory per process, so no configuration file or
// volume of a set can be found next to the archive. The directory is removed
// when the process exits normally (the end of a run, -runs, -max_total_time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// Owns the private directory; its destructor runs at exit.
class FuzzDirectory {
 public:
  FuzzDirectory() {
    char dir[] = "/tmp/tarvex-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    dir_ = dir;
    path_ = dir_ + "/in.zip";
  }
  ~FuzzDirectory() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  FuzzDirectory(const FuzzDirectory&) = delete;
  FuzzDirectory& operator=(const FuzzDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string dir_, path_;
};

inline const std::string& WriteArchiveFile(const uint8_t* data, size_t size) {
  static const FuzzDirectory directory;
  const std::string& path = directory.path();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}
