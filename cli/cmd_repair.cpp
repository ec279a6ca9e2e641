// tarvex-cli repair: writes the entries of a damaged archive that can still
// be found and pass their test into a new archive. The damaged file is only
// read.
#include <cstdio>

#include "cli/commands.h"
#include "cli/options.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

int CmdRepair(const Args& args) {
  Options opts({}, {});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().size() != 2)
    return UsageError("repair takes the damaged archive and a name for the repaired one");
  const std::string damaged = ExpandFileName(opts.Positional()[0]);
  if (!platform::FileExists(damaged)) {
    Error("no such archive: " + opts.Positional()[0]);
    return kExitFailure;
  }
  TZORAzi zip;
  int dropped = 0;
  zip.OnBadCRC = [&dropped](TVODIzOra& z, uint32_t, uint32_t, int index) {
    std::string shown = z.EntryFullName(index);
    SlashesToZip(shown);
    std::printf("  dropping damaged entry: %s\n", shown.c_str());
    ++dropped;
  };
  int written = zip.RepairArchive(damaged, ExpandFileName(opts.Positional()[1]));
  std::printf("repaired archive %s holds %d entries\n", opts.Positional()[1].c_str(), written);
  if (written == 0) {
    Error("no intact entry was found");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace tarvex::cli
