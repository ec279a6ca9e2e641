// SPDX-License-Identifier: MIT
// tarvex-cli repair: writes the entries of a damaged archive that can still
// be found and pass their test into a new archive. The damaged file is only
// read.
#include <cstdio>
#include <memory>

#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "cli/rewrite.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

int CmdRepair(const Args& args) {
  // The first list holds the options read with Value (they take a value) and the second those
  // tested with Has.
  Options opts({"--password", "--password-file", "--password-fd"}, {"--in-place", "-e"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().size() != 2)
    return UsageError("repair takes the damaged archive and a name for the repaired one");
  const std::string damaged = ExpandFileName(opts.Positional()[0]);
  // The archive is checked before the password is asked, so a wrong name fails without prompting.
  if (!platform::FileExists(damaged)) {
    Error("no such archive: " + opts.Positional()[0]);
    return ExitStatus(Outcome::NoArchive);
  }
  TZORAzi zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  // A nonzero status from ObtainPassword is the command's exit status, and nothing is written.
  if (int status = ObtainPassword(PasswordOptionsFrom(opts), PasswordUse::Decrypt, zip.Password))
    return status;
  zip.RewriteInPlace = opts.Has("--in-place");
  int dropped = 0;
  // The callback runs for each entry whose CRC check fails; it prints the entry's name and counts
  // it in dropped.
  zip.OnBadCRC = [&dropped](TVODIzOra& z, uint32_t, uint32_t, int index) {
    std::printf("  dropping damaged entry: %s\n", DisplayPath(z.EntryFullName(index)).c_str());
    ++dropped;
  };
  // This is read after ObtainPassword has filled zip.Password and is copied into the callback,
  // which uses it to say why an encrypted entry went unchecked.
  const bool havePassword = !zip.Password.empty();
  zip.OnUncheckedEntry = [havePassword](TZORAzi& z, int index) {
    std::printf("  keeping encrypted entry unchecked: %s (%s)\n",
                DisplayPath(z.EntryFullName(index)).c_str(),
                havePassword ? "the password does not open it"
                             : "its CRC cannot be checked without a password");
  };
  int written = 0;
  RewriteGuard guard(zip);
  // written is set inside the callback that RunRewrite runs; a status other than kExitOk returns
  // before written is looked at.
  int status = RunRewrite(zip, ExpandFileName(opts.Positional()[1]), [&] {
    written = zip.RepairArchive(damaged, ExpandFileName(opts.Positional()[1]));
  });
  if (status != kExitOk) return status;
  // The rewrite can succeed and still keep no entry; that case is reported as Damaged.
  if (written == 0) {
    Error("no intact entry was found; no repaired archive was written");
    return ExitStatus(Outcome::Damaged);
  }
  // With -q, both the entry count and ReportRewrite are left out.
  if (!opts.Quiet()) {
    std::printf("repaired archive %s holds %d entries\n", opts.Positional()[1].c_str(), written);
    ReportRewrite(zip);
  }
  return kExitOk;
}

}  // namespace tarvex::cli
