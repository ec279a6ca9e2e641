// SPDX-License-Identifier: MIT
#include "tests/support/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

namespace tarvex::testing {

SmallDisk::SmallDisk(const std::string& where, const std::string& options) : path_(where) {
  std::filesystem::create_directories(path_);
  // Mounts only when running as root; otherwise, or when mount fails, mounted_ stays false.
  mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files on it are still open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace tarvex::testing
