// SPDX-License-Identifier: MIT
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
#include "fuzz/archive_file.h"
#include "zip/vodizora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteArchiveFile(data, size);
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
