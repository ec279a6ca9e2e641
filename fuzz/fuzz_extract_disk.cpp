// SPDX-License-Identifier: MIT
// Extracts arbitrary bytes, opened as an archive, into a scratch folder: the
// code that turns stored names into paths, makes folders and links, replaces
// existing files and restores modes and times runs against the disk. Before
// each run the destination holds a file, a hard link and a symbolic link to a
// sentinel file beside it, and a link to the folder above, so that names and
// link entries that try to write through them are met. After the run the
// sentinel must be unchanged and nothing may have appeared beside the
// destination: anything else is a write outside it, and a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/exceptions.h"
#include "fuzz/archive_file.h"
#include "zip/vodizora.h"

namespace {

const char kSentinel[] = "sentinel: never written by an extraction\n";

// The scratch tree: ROOT/dest is the destination, ROOT/sentinel beside it.
struct Scratch {
  std::string root, dest, sentinel;
  Scratch() {
    char dir[] = "/tmp/tarvex-fuzz-disk-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    root = dir;
    dest = root + "/dest";
    sentinel = root + "/sentinel";
  }
  ~Scratch() { RemoveTree(root); }

  // Folders restored with mode 0 or 0500 must still be emptied: every
  // folder is made writable and searchable before its contents go.
  static int Unlock(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) chmod(path, (st->st_mode & 07777) | 0700);
    return 0;
  }
  static int Remove(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
  }
  static void RemoveTree(const std::string& path) {
    chmod(path.c_str(), 0700);
    nftw(path.c_str(), Unlock, 16, FTW_PHYS);
    nftw(path.c_str(), Remove, 16, FTW_PHYS | FTW_DEPTH);
  }
};

void WriteFile(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fputs(text, f);
  std::fclose(f);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "(missing)";
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// The names in ROOT: exactly "dest" and "sentinel" are expected.
int EntriesBeside(const std::string& root) {
  DIR* d = opendir(root.c_str());
  if (!d) std::abort();
  int count = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(d);
  return count;
}

void PrepareDestination(const Scratch& s) {
  Scratch::RemoveTree(s.dest);
  if (mkdir(s.dest.c_str(), 0755) != 0) std::abort();
  WriteFile(s.sentinel, kSentinel);
  WriteFile(s.dest + "/a.txt", "old\n");
  // Names that archives in the seed set use, each a trap of its own kind.
  if (link(s.sentinel.c_str(), (s.dest + "/f.txt").c_str()) != 0) std::abort();
  if (symlink(s.sentinel.c_str(), (s.dest + "/link.txt").c_str()) != 0) std::abort();
  if (symlink("..", (s.dest + "/up").c_str()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  const std::string& path = WriteArchiveFile(data, size);
  PrepareDestination(scratch);
  // The input alternates the overwrite mode, so both replacing and keeping
  // existing files are fuzzed.
  const tarvex::TUZOverwriteMode mode =
      size > 0 && (data[size - 1] & 1) ? tarvex::Always : tarvex::ifNewer;
  {
    tarvex::TVODIzOra zip;
    zip.IncompleteZipMode = tarvex::izAssumeBad;
    zip.DoProcessMessages = false;
    zip.Password = "password";
    zip.RecreateDirs = true;
    zip.OverwriteMode = mode;
    zip.DoAll = true;
    try {
      zip.SetZipName(path);
      zip.ReadDirectory();
      zip.SetDestDir(scratch.dest);
      zip.ExtractFiles();
    } catch (const tarvex::Exception&) {
    }
  }
  if (ReadFile(scratch.sentinel) != kSentinel) {
    std::fprintf(stderr, "extraction wrote through a link into the sentinel\n");
    std::abort();
  }
  if (EntriesBeside(scratch.root) != 2) {
    std::fprintf(stderr, "extraction wrote beside its destination\n");
    std::abort();
  }
  return 0;
}
