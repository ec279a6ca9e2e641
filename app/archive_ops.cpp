#include "archive_ops.h"

#include "zip/zip_errors.h"

namespace tarvex::app {

std::string SelfExtractorInfoText() {
  return "If you agree to these terms, click OK to extract the files or CANCEL to abort\r\n"
         "\r\n"
         "Halvern's Tarvex\r\n"
         "Written by Halvern\r\n"
         "https://tarvex.example.org/\r\n"
         "tarvex@example.org\r\n"
         "\r\n"
         "END-USER LICENCE AGREEMENT\r\n"
         "The files in this archive are provided as they are, without warranty of any kind. "
         "By extracting them you accept that the author of this archive and the author of "
         "the program that made it are not liable for any damage or loss that results from "
         "their use.\r\n";
}

// The writer does not offer these operations yet; until it does, the
// commands end with a clear message instead of doing something else.
static int NotYetAvailable(const char* what) {
  throw EFatalUnzipError(std::string(what) + " is not available in this version.");
}

int RemoveEntries(TZORAzi&) {
  return NotYetAvailable("Deleting entries");
}

int RepairArchive(TZORAzi&, const std::string&, const std::string&) {
  return NotYetAvailable("Repairing an archive");
}

int MakeSelfExtractor(TZORAzi&, const std::string&, const std::string&, const TSfxSettings&) {
  return NotYetAvailable("Making a self-extracting archive");
}

}  // namespace tarvex::app
