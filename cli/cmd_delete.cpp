// tarvex-cli delete: removes the entries that match patterns. The archive is
// rewritten through a temporary file, so a failure leaves it as it was.
#include <cstdio>
#include <memory>

#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/rewrite.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

int CmdDelete(const Args& args) {
  Options opts({"--charset"}, {"--ignore-case"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().size() < 2)
    return UsageError("delete takes an archive and at least one pattern");
  const std::string name = opts.Positional()[0];
  // Removing from a missing archive would create an empty one.
  if (!platform::FileExists(name)) {
    Error("no such archive: " + name);
    return kExitFailure;
  }
  TZORAzi zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  std::string error;
  if (!ApplyNameOptions(opts, zip, error)) return UsageError(error);
  RewriteGuard guard(zip);
  int removed = 0;
  int status = RunRewrite(zip, ExpandFileName(name), [&] {
    zip.SetZipName(ExpandFileName(name));
    zip.LockArchive();  // from before the directory is read until it is replaced
    zip.ReadDirectory();
    for (size_t i = 1; i < opts.Positional().size(); ++i) {
      std::string pattern = opts.Positional()[i];
      SlashesToDos(pattern);  // typed with '/', stored with '\'
      zip.FilesList().Add(pattern);
    }
    zip.OnDeleteEntry = [](TZORAzi&, const std::string& entry, bool&) {
      std::printf("  deleting: %s\n", DisplayPath(entry).c_str());
    };
    removed = zip.RemoveEntries();
  });
  if (status != kExitOk) return status;
  std::printf("removed %d entries, %d remain\n", removed, zip.EntryCount());
  if (removed == 0) {
    Error("no entry matches the patterns; " + zip.LastSummary().Archive + " was not changed");
    return kExitFailure;
  }
  ReportRewrite(zip);
  return kExitOk;
}

}  // namespace tarvex::cli
