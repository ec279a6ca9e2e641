// SPDX-License-Identifier: MIT
#include "tests/support/writer_runs.h"

namespace tarvex::testing {

int AddFiles(const std::string& archive, const std::vector<std::string>& files,
             TZORAzi* configured) {
  TZORAzi local;
  // A given writer keeps the settings the test made; either way the archive name is set and the
  // files are added before CompressFiles runs.
  TZORAzi& zip = configured ? *configured : local;
  zip.SetZipName(archive);
  for (const std::string& f : files) zip.FilesList().Add(f);
  return zip.CompressFiles();
}

}  // namespace tarvex::testing
