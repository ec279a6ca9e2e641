// SPDX-License-Identifier: MIT
// tarvex-cli extract and test.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "base/format.h"
#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry_patterns.h"
#include "cli/interrupt.h"
#include "cli/password_input.h"
#include "cli/streams.h"
#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

// What went wrong in a run, by the exit status it leads to. An existing
// file left alone (--overwrite never, or "no" to the question) is none of it.
struct RunReport {
  int failed = 0;         // CRC errors, damaged entries
  int wrongPassword = 0;  // entries no password given opened
  int unsupported = 0;    // methods or encryptions not supported
  int skipped = 0;        // others: files that could not be written, unsafe links
  int Problems() const { return failed + wrongPassword + unsupported + skipped; }
};

// The status of a run, as unzip gives it: damage first, then entries that
// could not be decoded, then wrong passwords (only when no entry was done at
// all; else a warning), then other skipped entries.
int RunStatus(const RunReport& r, bool damaged, bool unmatched, int done) {
  if (r.failed || damaged) return ExitStatus(Outcome::Damaged);
  if (r.unsupported) return ExitStatus(Outcome::Unsupported);
  if (r.wrongPassword) return ExitStatus(done == 0 ? Outcome::BadPassword : Outcome::Skipped);
  if (r.skipped) return ExitStatus(Outcome::Skipped);
  return unmatched ? ExitStatus(Outcome::NoMatch) : kExitOk;
}

// Selects the entries the patterns choose (cli/entry_patterns.h); all of
// them when there are none; without those that --exclude names.
TEntryChoice SelectEntries(TVODIzOra& zip, const Options& opts) {
  const std::vector<std::string> patterns(opts.Positional().begin() + 1, opts.Positional().end());
  TEntryChoice choice = ChooseEntries(zip, patterns, opts.Values("--exclude"));
  zip.FilesList().Clear();
  zip.DoAll = false;
  for (int i = 0; i < zip.EntryCount(); ++i)
    if (choice.chosen[static_cast<size_t>(i)]) zip.SetEntrySelected(i, true);
  return choice;
}

void CountSkip(RunReport& report, TSkipReason reason) {
  if (reason == skWrongPassword)
    ++report.wrongPassword;
  else if (reason == skUnsupportedMethod || reason == skUnsupportedEncryption)
    ++report.unsupported;
  else if (reason == skDamaged)
    ++report.failed;
  else if (reason != skFileExists)
    ++report.skipped;
}

// Events shared by extract and test: skipped entries, CRC errors, passwords.
void WireReports(TVODIzOra& zip, RunReport& report, ProgressBar& bar, bool askPassword) {
  zip.OnSkippingFile = [&](TVODIzOra& z, TSkipReason reason, const std::string& given, int, bool&) {
    bar.Interrupt();
    // Reasons about the file on disk name its path; the others the entry.
    const bool onDisk = reason == skFileExists || reason == skCreateFailed ||
                        reason == skOpenFailed || reason == skUnsafeLink;
    const std::string name = onDisk ? EscapeControls(given) : DisplayPath(given);
    if (reason == skWrongPassword && z.Password.empty())
      std::fprintf(stderr, "password required: %s\n", name.c_str());
    else if (reason == skCreateFailed)  // the name and the system's reason after the words
      std::fprintf(stderr, "skipped %s: %s %s: %s\n", name.c_str(),
                   SkipReasonText(z, reason).c_str(), name.c_str(),
                   EscapeControls(z.SkipDetail()).c_str());
    else
      std::fprintf(stderr, "skipped %s: %s\n", name.c_str(), SkipReasonText(z, reason).c_str());
    CountSkip(report, reason);
  };
  zip.OnBadCRC = [&](TVODIzOra& z, uint32_t calc, uint32_t stored, int index) {
    bar.Interrupt();
    std::fprintf(stderr, "CRC error %s: computed %08x, stored %08x\n",
                 DisplayPath(z.EntryFullName(index)).c_str(), calc, stored);
    ++report.failed;
  };
  zip.OnEntryError = [&](TVODIzOra&, int, const std::string& message) {
    bar.Interrupt();
    std::fprintf(stderr, "error: %s\n", EscapeControls(message).c_str());
    ++report.failed;
  };
  zip.OnTotalPercentDone = [&](TVODIzOra&, int percent) { bar.Update(percent); };
  if (askPassword && PasswordRetries::Wanted()) {
    auto retries = std::make_shared<PasswordRetries>();
    zip.OnBadPassword = [&bar, retries](TVODIzOra& z, int index, std::string& password) {
      bar.Interrupt();
      password = retries->Next(index, DisplayPath(z.EntryFullName(index)), password);
    };
  }
}

// Reads the archive's directory, which takes a while for many entries, with
// Ctrl-C stopping the read (and the copy of standard input before it);
// kExitOk when it was read. The caller holds an InterruptGuard from before
// the read until its run ends, so that no signal in between ends the
// process by its default action.
int OpenCancellable(TVODIzOra& zip, ArchiveInput& input, const std::string& name,
                    TIncompleteZipMode mode) {
  try {
    OpenArchive(zip, input.Resolve(name), mode);
  } catch (const EUserCanceled& e) {
    if (!InterruptGuard::Interrupted()) throw;
    Error(e.Message());
    return ExitStatus(Outcome::Interrupted);
  }
  return kExitOk;
}

// Runs an extraction or a test with Ctrl-C and SIGTERM routed to the
// reader's cancel flag; kExitOk when it ran to its end. A cancelled run has
// removed the file it was writing.
int RunCancellable(TVODIzOra& zip, ProgressBar& bar, const std::function<void()>& run) {
  InterruptGuard guard(zip.CancelFlag());
  try {
    run();
  } catch (const EUserCanceled& e) {
    bar.Finish();
    Error(e.Message());
    return ExitStatus(OutcomeOf(e, InterruptGuard::Interrupted()));
  }
  return kExitOk;
}

// extract --stdout (-p, as unzip): the data of the chosen entries, one after
// another in archive order, is all that goes to standard output; messages
// go to standard error. An entry that fails has gone out as far as it was
// decoded (as with unzip -p) and makes the status a failure.
int WriteEntriesToStdout(TVODIzOra& zip, const TEntryChoice& choice, RunReport& report,
                         ProgressBar& bar, bool verbose) {
  THandleStream out(STDOUT_FILENO);
  zip.TestOutput = &out;
  int done = 0;
  zip.OnEndUnZip = [&bar, &done, verbose](TVODIzOra& z, int index, const std::string&) {
    ++done;
    if (!verbose) return;
    bar.Interrupt();
    std::fprintf(stderr, "  extracting: %s\n", DisplayPath(z.Entry(index).FullName()).c_str());
  };
  const bool warned = ReportDirectoryWarnings(zip);
  int status = kExitOk;
  if (zip.SelectedCount() > 0) status = RunCancellable(zip, bar, [&] { zip.TestEntry(-1); });
  zip.TestOutput = nullptr;
  bar.Finish();
  if (status != kExitOk) return status;
  return RunStatus(report, warned, ReportUnmatched(choice), done);
}

// Options that name where files go mean nothing with --stdout.
bool RefuseFileOptions(const Options& opts) {
  return opts.Has("-d") || opts.Has("--flat") || opts.Has("--overwrite") || opts.Has("-K") ||
         opts.Has("--keep-special-bits");
}

bool ParseOverwrite(const std::string& text, TUZOverwriteMode& mode) {
  static const std::map<std::string, TUZOverwriteMode> kModes = {{"prompt", Prompt},
                                                                 {"always", Always},
                                                                 {"never", Never},
                                                                 {"newer", ifNewer},
                                                                 {"older", ifOlder}};
  auto it = kModes.find(text);
  if (it == kModes.end()) return false;
  mode = it->second;
  return true;
}

}  // namespace

int CmdExtract(const Args& args) {
  Options opts({"-d", "--overwrite", "--password", "--password-file", "--password-fd",
                "--incomplete", "--charset", "--threads", "--exclude"},
               {"--flat", "--ignore-case", "-K", "--keep-special-bits", "-e", "-p", "--stdout"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().empty()) return UsageError("extract needs an archive");
  const bool toStdout = opts.Has("-p") || opts.Has("--stdout");
  if (toStdout && RefuseFileOptions(opts))
    return UsageError("--stdout writes no files: -d, --flat, --overwrite and -K do not go with it");
  TUZOverwriteMode overwrite = Prompt;
  if (auto o = opts.Value("--overwrite"); o && !ParseOverwrite(*o, overwrite))
    return UsageError("--overwrite takes prompt, always, never, newer or older");
  TIncompleteZipMode incomplete;
  std::string error;
  if (!ParseIncompleteMode(opts, incomplete, error)) return UsageError(error);

  TVODIzOra zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  if (!ApplyNameOptions(opts, zip, error) || !ApplyThreadOption(opts, zip, error))
    return UsageError(error);
  InterruptGuard guard(zip.CancelFlag());
  ArchiveInput input;
  if (int status = OpenCancellable(zip, input, opts.Positional()[0], incomplete)) return status;
  if (RefuseEmptyFile(zip, opts.Positional()[0])) return ExitStatus(Outcome::NoArchive);
  zip.SetDestDir(opts.Value("-d").value_or("."));
  zip.RecreateDirs = !opts.Has("--flat");
  zip.KeepSpecialBits = opts.Has("-K") || opts.Has("--keep-special-bits");
  zip.OverwriteMode = overwrite;
  if (int status = ObtainPassword(PasswordOptionsFrom(opts), PasswordUse::Decrypt, zip.Password))
    return status;
  const TEntryChoice choice = SelectEntries(zip, opts);
  if (choice.count == 0 && !choice.unmatched.empty()) {
    ReportUnmatched(choice);
    return ExitStatus(Outcome::NoMatch);
  }
  if (ReportAllExcluded(choice)) return ExitStatus(Outcome::NoMatch);
  RunReport report;
  ProgressBar bar("Extracting", opts.Quiet() || toStdout);
  WireReports(zip, report, bar, true);
  if (toStdout) return WriteEntriesToStdout(zip, choice, report, bar, opts.Verbose());
  OverwriteQuestion question;
  zip.OnPromptForOverwrite = [&bar, &question](TVODIzOra&, bool& overwriteIt, int,
                                               std::string& name) {
    bar.Interrupt();
    overwriteIt = question.Ask(name);
  };
  int wanted = 0;
  zip.OnStartUnZipInfo = [&wanted](TVODIzOra&, int files, int64_t, bool&) { wanted = files; };
  bool warned = ReportDirectoryWarnings(zip);
  if (opts.Verbose())
    zip.OnEndUnZip = [&bar](TVODIzOra& z, int index, const std::string&) {
      bar.Interrupt();
      std::printf("  extracting: %s\n", DisplayPath(z.Entry(index).FullName()).c_str());
    };
  int done = 0;
  if (int status = RunCancellable(zip, bar, [&] { done = zip.ExtractSelected(); })) return status;
  bar.Finish();
  if (!opts.Quiet()) std::printf("extracted %d entries (%d files selected)\n", done, wanted);
  const bool unmatched = ReportUnmatched(choice);
  return RunStatus(report, warned, unmatched, done);
}

int CmdTest(const Args& args) {
  Options opts({"--password", "--password-file", "--password-fd", "--incomplete", "--charset",
                "--threads", "--exclude"},
               {"--ignore-case", "-q", "--quiet", "-e"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().empty()) return UsageError("test needs an archive");
  const bool quiet = opts.Quiet();
  TIncompleteZipMode incomplete;
  std::string error;
  if (!ParseIncompleteMode(opts, incomplete, error)) return UsageError(error);
  TVODIzOra zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  if (!ApplyNameOptions(opts, zip, error) || !ApplyThreadOption(opts, zip, error))
    return UsageError(error);
  InterruptGuard guard(zip.CancelFlag());
  ArchiveInput input;
  if (int status = OpenCancellable(zip, input, opts.Positional()[0], incomplete)) return status;
  if (RefuseEmptyFile(zip, opts.Positional()[0])) return ExitStatus(Outcome::NoArchive);
  if (int status = ObtainPassword(PasswordOptionsFrom(opts), PasswordUse::Decrypt, zip.Password))
    return status;
  const TEntryChoice choice = SelectEntries(zip, opts);
  if (choice.count == 0 && !choice.unmatched.empty()) {
    ReportUnmatched(choice);
    return ExitStatus(Outcome::NoMatch);
  }
  if (ReportAllExcluded(choice)) return ExitStatus(Outcome::NoMatch);
  RunReport report;
  ProgressBar bar("Testing", quiet);
  WireReports(zip, report, bar, true);
  int tested = 0;
  // Directory entries hold no data, but their local headers are checked
  // with the files; only damaged ones count as tested.
  for (int i = 0; i < zip.EntryCount(); ++i)
    tested += choice.chosen[static_cast<size_t>(i)] &&
              (!zip.Entry(i).FileName().empty() || zip.Entry(i).FullNameView().empty() ||
               !zip.EntryDamage(i).empty());
  int good = 0;
  std::string line;  // one buffer for the lines of every entry
  zip.OnEndUnZip = [&](TVODIzOra& z, int index, const std::string&) {
    ++good;
    if (quiet) return;  // failures and the summary only
    bar.Interrupt();
    line = "    testing: ";
    const size_t start = line.size();
    AppendDisplayPath(line, z.Entry(index).FullName());
    if (line.size() < start + 50) line.append(start + 50 - line.size(), ' ');
    line += " OK\n";
    PrintLine(line);
  };
  auto badCrc = zip.OnBadCRC;
  zip.OnBadCRC = [&](TVODIzOra& z, uint32_t calc, uint32_t stored, int index) {
    badCrc(z, calc, stored, index);
    std::printf("    testing: %-50s FAILED\n", DisplayPath(z.EntryFullName(index)).c_str());
  };
  auto entryError = zip.OnEntryError;
  zip.OnEntryError = [&](TVODIzOra& z, int index, const std::string& message) {
    entryError(z, index, message);
    std::printf("    testing: %-50s FAILED\n", DisplayPath(z.EntryFullName(index)).c_str());
  };
  bool warned = ReportDirectoryWarnings(zip);
  if (zip.SelectedCount() > 0)
    if (int status = RunCancellable(zip, bar, [&] { zip.TestEntry(-1); })) return status;
  bar.Finish();
  // Every failing entry is reported once, as a CRC error, a damaged entry
  // or a skip; a damaged directory entry fails without being a tested file.
  int failed = std::max(tested - good, report.Problems());
  if (warned)
    std::printf("%s is damaged: %d of %d files tested good.\n", opts.Positional()[0].c_str(), good,
                tested);
  else if (failed == 0)
    std::printf("No errors detected in %s (%d files tested).\n", opts.Positional()[0].c_str(),
                tested);
  else
    std::printf("%d of %d files failed in %s.\n", failed, std::max(tested, failed),
                opts.Positional()[0].c_str());
  const bool unmatched = ReportUnmatched(choice);
  // An entry that failed without a report of its own counts as damaged.
  report.failed += failed - report.Problems();
  return RunStatus(report, warned, unmatched, good);
}

}  // namespace tarvex::cli
