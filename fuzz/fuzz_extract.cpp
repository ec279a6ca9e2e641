// SPDX-License-Identifier: MIT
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
#include "fuzz/archive_file.h"
#include "zip/vodizora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteArchiveFile(data, size);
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
