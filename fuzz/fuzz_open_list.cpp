// Opens arbitrary bytes as an archive and asks every accessor about every
// entry. The reader takes the file as a damaged archive when it has no end
// record, so the local-header scan runs too. Any engine exception is a
// refusal and fine; a crash, leak or sanitizer report is a fault.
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
    char dir[] = "/tmp/tarvex-fuzz-open-XXXXXX";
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
  try {
    zip.SetZipName(path);
    zip.ReadDirectory();
    size_t sink = zip.ArchiveComment().size() + static_cast<size_t>(zip.ArchiveSize());
    for (int i = 0; i < zip.EntryCount(); ++i) {
      sink += zip.EntryName(i).size() + zip.EntryPath(i).size() + zip.EntryFullName(i).size();
      sink += zip.EntrySize(i) + zip.EntryCompressedSize(i) + zip.Entry(i).CRC32;
      sink += static_cast<size_t>(zip.EntryDateTime(i) > 0);
      sink += zip.EntryComment(i).size();
    }
    zip.ApplySortMode(tarvex::ByRate);
    zip.ApplySortMode(tarvex::ByName);
    for (int i = 0; i < zip.EntryCount(); ++i) sink += zip.EntryFullName(i).size();
    if (sink == 1) std::fputc(' ', stderr);  // keep the reads
  } catch (const tarvex::Exception&) {
  }
  return 0;
}
