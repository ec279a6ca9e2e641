// SPDX-License-Identifier: MIT
#include "archive_ops.h"

#include "zip/format/sfx_config.h"

namespace tarvex::app {

std::string SelfExtractorInfoText() {
  return "The files are extracted only if you agree to the terms below.\r\n"
         "\r\n"
         "Halvern's Tarvex\r\n"
         "Written by Halvern\r\n"
         "\r\n"
         "END-USER LICENCE AGREEMENT\r\n"
         "The files in this archive are provided as they are, without warranty of any kind. "
         "By extracting them you accept that the author of this archive and the author of "
         "the program that made it are not liable for any damage or loss that results from "
         "their use.\r\n";
}

int RemoveEntries(TZORAzi& zip) {
  return zip.RemoveEntries();
}

int RepairArchive(TZORAzi& zip, const std::string& damaged, const std::string& repaired) {
  return zip.RepairArchive(damaged, repaired);
}

int MakeSelfExtractor(TZORAzi& zip, const std::string& stub, const std::string& exeName,
                      const TSfxSettings& settings) {
  // The window's executables: no choices for the user, files always
  // overwritten, nothing run afterwards.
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
