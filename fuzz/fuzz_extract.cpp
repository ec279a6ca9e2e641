// Opens arbitrary bytes as an archive (damaged archives rebuilt from their
// local headers), selects every entry and tests them all: every decoder runs
// with its output going to memory only, so nothing is stored. Any engine
// exception is a refusal and fine; a crash, leak or sanitizer report is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/exceptions.h"
#include "zip/vodizora.h"

namespace {

// One private directory per process, so no configuration file or volume of
// a set can be found next to the archive.
const std::string& ArchivePath() {
  static const std::string path = [] {
    char dir[] = "/tmp/tarvex-fuzz-extract-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return std::string(dir) + "/in.zip";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ArchivePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  tarvex::TVODIzOra zip;
  zip.IncompleteZipMode = tarvex::izAssumeBad;
  zip.DoProcessMessages = false;
  zip.Password = "password";
  try {
    zip.SetZipName(path);
    zip.ReadDirectory();
    for (int i = 0; i < zip.EntryCount(); ++i) zip.SetEntrySelected(i, true);
    if (zip.EntryCount() > 0) zip.TestEntry(-1);
  } catch (const tarvex::Exception&) {
  }
  return 0;
}
