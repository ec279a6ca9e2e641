// SPDX-License-Identifier: MIT
// The writer's maintenance operations as the window uses them: deleting
// entries, repairing an archive and making a self-extracting executable
// with the caption and terms the user gave.
#pragma once

#include <string>

#include "zip/zorazi.h"

namespace tarvex::app {

// What the window puts into the self-extractor's configuration block.
struct TSfxSettings {
  std::string Caption;
  std::string InfoTitle;
  std::string InfoText;
};

// Removes the entries named in FilesList; the number removed.
int RemoveEntries(TZORAzi& zip);
// Rebuilds a damaged archive; the number of entries written.
int RepairArchive(TZORAzi& zip, const std::string& damaged, const std::string& repaired);
// Makes an executable from the stub, the settings and the files of FilesList;
// the number of files in it.
int MakeSelfExtractor(TZORAzi& zip, const std::string& stub, const std::string& exeName,
                      const TSfxSettings& settings);

}  // namespace tarvex::app
