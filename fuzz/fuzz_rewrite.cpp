// SPDX-License-Identifier: MIT
// Rewrites arbitrary bytes, opened as an archive: a file is added to it, then
// its first entry is deleted. Each rewrite either refuses, leaving the file
// byte for byte as it was, or writes an archive in which every entry that
// tested good before still tests good (and the added file tests good). A
// rewrite that damages an entry it kept, loses one, or changes the file and
// then fails is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/exceptions.h"
#include "fuzz/archive_file.h"
#include "zip/vodizora.h"
#include "zip/zorazi.h"

namespace {

const char kAdded[] = "tarvex-fuzz-added.txt";

struct Scratch {
  std::string dir, archive, added;
  Scratch() {
    char d[] = "/tmp/tarvex-fuzz-rewrite-XXXXXX";
    if (!mkdtemp(d)) std::abort();
    dir = d;
    archive = dir + "/a.zip";
    added = dir + "/" + kAdded;
    FILE* f = std::fopen(added.c_str(), "wb");
    if (!f) std::abort();
    for (int i = 0; i < 200; ++i) std::fputs("a line of text that deflate shrinks\n", f);
    std::fclose(f);
  }
  ~Scratch() {
    std::remove(archive.c_str());
    std::remove(added.c_str());
    // Temporary files of a run that failed would be left here.
    rmdir(dir.c_str());
  }
};

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The names of the entries that test good, counted; empty when the archive
// cannot be opened. A name that also belongs to a bad entry is left out, as
// which of the two a later check meets is not fixed.
std::map<std::string, int> GoodEntries(const std::string& path, bool& opened) {
  std::map<std::string, int> good;
  std::set<std::string> bad;
  opened = false;
  tarvex::TVODIzOra zip;
  zip.DoProcessMessages = false;
  zip.Password = "password";
  auto fail = [&](int index) {
    if (index >= 0 && index < zip.EntryCount()) bad.insert(zip.EntryFullName(index));
  };
  zip.OnBadCRC = [&](tarvex::TVODIzOra&, uint32_t, uint32_t, int i) { fail(i); };
  zip.OnEntryError = [&](tarvex::TVODIzOra&, int i, const std::string&) { fail(i); };
  zip.OnSkippingFile = [&](tarvex::TVODIzOra&, tarvex::TSkipReason, const std::string&, int i,
                           bool&) { fail(i); };
  try {
    zip.SetZipName(path);
    zip.ReadDirectory();
    opened = true;
    zip.TestEveryEntry();
  } catch (const tarvex::Exception&) {
    return {};
  }
  for (int i = 0; i < zip.EntryCount(); ++i) ++good[zip.EntryFullName(i)];
  for (const std::string& name : bad) good.erase(name);
  return good;
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "rewrite fault: %s\n", what);
  std::abort();
}

// Runs one rewrite and checks its result against the entries before it.
// added: the name of the file an add stores; removed: the name a delete
// was given (names with pattern characters may match others too).
template <typename Run>
void CheckRewrite(const Scratch& s, Run run, const char* added, std::string* removed) {
  const std::string before = ReadFile(s.archive);
  bool opened = false;
  const std::map<std::string, int> good = GoodEntries(s.archive, opened);
  if (!opened) return;
  bool done = false;
  {
    tarvex::TZORAzi zip;
    zip.DoProcessMessages = false;
    zip.LockWaitSeconds = 0;
    try {
      zip.SetZipName(s.archive);
      run(zip);
      done = true;
    } catch (const tarvex::Exception&) {
    }
  }
  if (!done) {
    Require(ReadFile(s.archive) == before, "a refused rewrite changed the archive");
    return;
  }
  bool reopened = false;
  std::map<std::string, int> after = GoodEntries(s.archive, reopened);
  Require(reopened, "a rewrite wrote an archive that cannot be opened");
  if (added) Require(after[added] >= 1, "the added file does not test good");
  int lost = 0;
  for (const auto& [name, count] : good) {
    if (added && name == added) continue;
    if (removed && (name == *removed || removed->find_first_of("*?[]<>|\\") != std::string::npos))
      continue;
    if (after[name] < count) {
      std::fprintf(stderr, "entry \"%s\": %d good before, %d after\n", name.c_str(), count,
                   after[name]);
      ++lost;
    }
  }
  Require(lost == 0, "an entry that tested good was lost or damaged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  WriteFile(scratch.archive, data, size);
  CheckRewrite(
      scratch,
      [&](tarvex::TZORAzi& zip) {
        zip.SetRootDir(scratch.dir);
        zip.FilesList().Add(scratch.added);
        zip.CompressFiles();
      },
      kAdded, nullptr);
  std::string removed;
  CheckRewrite(
      scratch,
      [&](tarvex::TZORAzi& zip) {
        zip.ReadDirectory();
        if (zip.EntryCount() == 0) return;
        removed = zip.EntryFullName(0);
        zip.FilesList().Add(removed);
        zip.RemoveEntries();
      },
      nullptr, &removed);
  return 0;
}
