// The fuzz input as an archive file on disk, for targets that open archives
// by name. One private directory per process, so no configuration file or
// volume of a set can be found next to the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& WriteArchiveFile(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char dir[] = "/tmp/tarvex-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return std::string(dir) + "/in.zip";
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}
