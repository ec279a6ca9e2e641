// SPDX-License-Identifier: MIT
// A small file system (tmpfs) mounted at a folder for as long as the object
// lives, for tests of a full disk. Mounting needs root: elsewhere the folder
// stays a plain one and Mounted() says so.
#pragma once

#include <string>

namespace tarvex::testing {

class SmallDisk {
 public:
  // options as mount(8) takes them for tmpfs ("size=256k,nr_inodes=100").
  explicit SmallDisk(const std::string& where, const std::string& options = "size=1m");
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace tarvex::testing
