// SPDX-License-Identifier: MIT
#include "archive_ops.h"

#include "zip/format/sfx_config.h"

namespace tarvex::app {

int RemoveEntries(TZORAzi& zip) {
  return zip.RemoveEntries();
}

int RepairArchive(TZORAzi& zip, const std::string& damaged, const std::string& repaired) {
  return zip.RepairArchive(damaged, repaired);
}

int MakeSelfExtractor(TZORAzi& zip, const std::string& stub, const std::string& exeName,
                      const TSfxSettings& settings) {
  // The window's executables: no choices for the user, files always
  // overwritten, nothing run afterwards; caption and terms as the user gave
  // them.
  TSFXConfig config;
  config.UserCanDisableCmdLine = false;
  config.UserCanChooseFiles = false;
  config.UserCanChangeOverwrite = false;
  config.Caption = settings.Caption;
  config.InfoTitle = settings.InfoTitle;
  config.InfoText = settings.InfoText;
  config.BuildConfigBlock();
  return zip.MakeSelfExtractor(stub, exeName, config.ConfigBlockSize(), config.ConfigBlock.data());
}

}  // namespace tarvex::app
