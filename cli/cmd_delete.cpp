// SPDX-License-Identifier: MIT
// tarvex-cli delete: removes the entries that the patterns choose
// (cli/entry_patterns.h). The archive is rewritten through a temporary file,
// so a failure leaves it as it was; when no pattern chooses anything it is
// not written at all.
#include <cstdio>
#include <memory>

#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry_patterns.h"
#include "cli/options.h"
#include "cli/rewrite.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

int CmdDelete(const Args& args) {
  Options opts({"--charset"}, {"--ignore-case", "--in-place"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().size() < 2)
    return UsageError("delete takes an archive and at least one pattern");
  const std::string name = opts.Positional()[0];
  // Removing from a missing archive would create an empty one.
  if (!platform::FileExists(name)) {
    Error("no such archive: " + name);
    return ExitStatus(Outcome::NoArchive);
  }
  TZORAzi zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  std::string error;
  if (!ApplyNameOptions(opts, zip, error)) return UsageError(error);
  zip.RewriteInPlace = opts.Has("--in-place");
  RewriteGuard guard(zip);
  int removed = 0;
  TEntryChoice choice;
  int status = RunRewrite(zip, ExpandFileName(name), [&] {
    zip.SetZipName(ExpandFileName(name));
    zip.LockArchive();  // from before the directory is read until it is replaced
    // A file without an end record is no archive to change (zip says so
    // too); the reader would otherwise find it empty.
    zip.IncompleteZipMode = izAssumeNotAZip;
    zip.ReadDirectory();
    choice = ChooseEntries(zip, {opts.Positional().begin() + 1, opts.Positional().end()});
    if (choice.count == 0) return;  // nothing is written
    for (int i = 0; i < zip.EntryCount(); ++i)
      if (choice.chosen[static_cast<size_t>(i)]) zip.SetEntrySelected(i, true);
    zip.OnDeleteEntry = [&opts](TZORAzi&, const std::string& entry, bool&) {
      if (!opts.Quiet()) std::printf("  deleting: %s\n", DisplayPath(entry).c_str());
    };
    removed = zip.RemoveEntries();
  });
  if (status != kExitOk) return status;
  const bool unmatched = ReportUnmatched(choice);
  if (choice.count == 0) {
    Error("nothing to do: " + name + " was not changed");
    return ExitStatus(Outcome::NothingToDo);
  }
  if (!opts.Quiet()) {
    std::printf("removed %d entries, %d remain\n", removed, zip.EntryCount());
    ReportRewrite(zip);
  }
  return unmatched ? ExitStatus(Outcome::NoMatch) : kExitOk;
}

}  // namespace tarvex::cli
