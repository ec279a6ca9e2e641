// SPDX-License-Identifier: MIT
// ReadEntryData: one entry decoded into the caller's memory by a test run
// that keeps what it decodes. The bytes are handed over only once the run
// has checked them as a test does, so a caller never sees data that fails
// its CRC-32, its declared size or its authentication code.
#include <cstdint>
#include <vector>

#include "zip/read/extract_options.h"
#include "zip/read/extract_run.h"
#include "zip/vodizora.h"

namespace tarvex {

// The entry alone, as TestEveryEntry takes each entry: marking the entries
// of the whole directory for every one read would make reading a large
// archive entry by entry quadratic.
bool TVODIzOra::ReadEntryData(int index, std::vector<uint8_t>& data) {
  CheckIndex(index);
  data.clear();
  TRunScope scope(*this);
  ThrowIfCancelled();
  TExtractOptions options = RunOptions(true);
  options.threads = 1;
  options.onData = [&data, index](int i, std::vector<uint8_t>& bytes) {
    if (i == index) data.swap(bytes);
  };
  OpenArchiveFile();
  struct Release {
    TVODIzOra* self;
    ~Release() { self->ReleaseArchiveFile(); }
  } release{this};
  TArchiveHold hold(*this);
  TExtractRun run(TRunArchive(*this), options);
  run.ExtractEntry(index);
  return run.ResultCount() > 0;
}

}  // namespace tarvex
