// SPDX-License-Identifier: MIT
// tarvex-cli add: creates an archive or adds files to one through the
// writer component. Directories named on the command line stand for their
// files; Ctrl-C cancels through the writer's cancel flag, so an interrupted
// update leaves the archive as it was (cli/rewrite.h).
//
// Names are taken as zip takes them on Unix: a name that exists is that
// file, anything else may be a pattern (*, ?, [set], \ to escape). What
// cannot be added is named on standard error and counted; the exit status
// follows zip's: 12 when there was nothing to do (no archive is written or
// changed), 18 when some files could not be read (the rest is added).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/comments.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "cli/rewrite.h"
#include "cli/streams.h"
#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "platform/files.h"
#include "zip/format/zip_errors.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

namespace {

struct AddSettings {
  int level = 6;
  bool recurse = false;
  bool dirEntries = true;
  // Names are stored as given on the command line (the default, as zip
  // does); --junk-paths, --paths and --relative give absolute host paths
  // to the writer, which stores bare names or names relative to its root.
  bool asGiven = true;
};

// A password (however given) encrypts with AES-256 unless --encrypt chooses
// another strength or traditional zip encryption (which anyone can break; it
// is there for readers that know nothing else). --encrypt or -e without a
// password asks for one on the terminal (cli/password_input.h).
bool ApplyEncryption(const Options& opts, TZORAzi& zip, std::string& error) {
  static const std::pair<const char*, TEncryption> kChoices[] = {
      {"zipcrypto", TEncryption::ZipCrypto},
      {"aes128", TEncryption::Aes128},
      {"aes192", TEncryption::Aes192},
      {"aes256", TEncryption::Aes256}};
  zip.Encryption = TEncryption::Aes256;
  if (auto e = opts.Value("--encrypt")) {
    auto it = std::find_if(std::begin(kChoices), std::end(kChoices),
                           [&e](const auto& c) { return *e == c.first; });
    if (it == std::end(kChoices)) {
      error = "--encrypt takes zipcrypto, aes128, aes192 or aes256";
      return false;
    }
    zip.Encryption = it->second;
  }
  return true;
}

// SOURCE_DATE_EPOCH (reproducible builds): no stored time is later than it,
// and names found in folders go in sorted, so that the same tree gives the
// same archive wherever and whenever it is zipped.
bool ApplySourceDateEpoch(TZORAzi& zip, std::string& error) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return true;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(epoch, &end, 10);
  if (*end != '\0' || value < 0 || errno == ERANGE) {
    error = "SOURCE_DATE_EPOCH must be a number of seconds since 1970";
    return false;
  }
  zip.LatestTime = value;
  zip.SortNames = true;
  return true;
}

bool ApplyOptions(const Options& opts, TZORAzi& zip, AddSettings& s, std::string& error) {
  // -l 9, --level=9 and -9 say the same, and --best is -l 12; the last given counts.
  auto level = opts.Value("--level");
  if (auto l = opts.Value("-l")) level = l;
  if (level) {
    char* end = nullptr;
    long value = std::strtol(level->c_str(), &end, 10);
    if (level->empty() || *end != '\0' || value < 0 || value > TZORAzi::kHighestPackLevel) {
      error = "-l takes a level from 0 to 12 (as do --level, -0 ... -9 and --best)";
      return false;
    }
    s.level = static_cast<int>(value);
  }
  int modes = opts.Has("--update") + opts.Has("--replace") + opts.Has("--freshen");
  bool junk = opts.Has("-j") || opts.Has("--junk-paths");
  int pathModes = opts.Has("--paths") + opts.Has("--relative") + junk;
  if (modes > 1 || pathModes > 1) {
    error = modes > 1 ? "choose one of --update, --replace and --freshen"
                      : "choose one of --paths, --relative and --junk-paths";
    return false;
  }
  s.asGiven = pathModes == 0;
  s.recurse = opts.Has("-r");
  // --dir-entries is the default now; it stays accepted.
  s.dirEntries = !(opts.Has("-D") || opts.Has("--no-dir-entries"));
  zip.SetPackLevel(s.level);
  zip.ZipAction = opts.Has("--replace") ? zaReplace : opts.Has("--freshen") ? zaFreshen : zaUpdate;
  std::string root = platform::CurrentDirectory();
  if (auto r = opts.Value("--relative")) root = ExpandFileName(*r);
  zip.SetRootDir(root);
  if (opts.Has("--paths") || opts.Has("--relative")) zip.SetRelativePaths(true);
  if (s.asGiven) zip.SetStorePaths(true);
  zip.StoreSymLinks = opts.Has("--symlinks");
  zip.Recurse = s.recurse;  // after RelativePaths, which turns recursion on
  zip.AddDirEntriesOnRecurse = s.dirEntries;
  zip.WildcardStyle = TWildcardStyle::Unix;
  zip.SortNames = opts.Has("--sort-names");
  if (!ApplySourceDateEpoch(zip, error)) return false;
  zip.Dispose = opts.Has("--move");
  for (const std::string& p : opts.Values("--exclude")) zip.ExcludeList().Add(p);
  for (const std::string& p : opts.Values("--store")) zip.NoCompressList().Add(p);
  if (auto m = opts.Value("--method"); m && !ParseWriteMethod(*m, zip.Method)) {
    error = "--method takes store, deflate, bzip2, lzma, xz, zstd or ppmd";
    return false;
  }
  return ApplyEncryption(opts, zip, error);
}

// A path as typed, for storing as given: the writer keeps the directories
// of the path without its leading '/' and its "." and ".." components, and a
// bare name gets "./" so that it is not taken for a name in the root.
std::string GivenPath(const std::string& arg) {
  if (arg.find('/') == std::string::npos) return "./" + arg;
  std::string path = arg;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A directory stands for its files ("|" keeps the search flat, ">" descends);
// with --dir-entries it also gets an entry of its own.
void AddItem(TZORAzi& zip, const AddSettings& s, const std::string& arg) {
  std::string path = s.asGiven ? GivenPath(arg) : ExpandFileName(arg);
  if (platform::DirectoryExists(path)) {
    path = ExcludeTrailingSlash(path);
    if (s.dirEntries && zip.StorePaths()) zip.FilesList().Add(path + "/");
    zip.FilesList().Add((s.recurse ? ">" : "|") + path + "/*");
    return;
  }
  zip.FilesList().Add(path);
}

// A name read with -@ is taken as find(1) lists it: a folder stands for
// itself (its entry), its files come on lines of their own; with -r it
// stands for its whole tree, as on the command line.
void AddListedItem(TZORAzi& zip, const AddSettings& s, const std::string& name) {
  const std::string path = s.asGiven ? GivenPath(name) : ExpandFileName(name);
  if (s.recurse || !platform::DirectoryExists(path)) return AddItem(zip, s, name);
  if (s.dirEntries && zip.StorePaths()) zip.FilesList().Add(ExcludeTrailingSlash(path) + "/");
}

// -@: the names to add from standard input, one a line, or each ended by a
// NUL byte with --null (find -print0); empty lines name nothing.
std::vector<std::string> ReadNameList(bool nul) {
  std::vector<std::string> names;
  std::string name;
  const char end = nul ? '\0' : '\n';
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw EFOpenError(std::string("cannot read the names on standard input: ") +
                        std::strerror(errno));
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != end) {
        name += buffer[i];
      } else if (!name.empty()) {
        names.push_back(std::move(name));
        name.clear();
      }
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

// "1440k", "2m", "50000": a size in bytes with an optional k or m suffix.
bool ParseSize(const std::string& text, int64_t& size) {
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || value <= 0 || end == text.c_str()) return false;
  std::string suffix = end;
  if (suffix == "k" || suffix == "K")
    value *= 1024;
  else if (suffix == "m" || suffix == "M")
    value *= 1024 * 1024;
  else if (!suffix.empty())
    return false;
  size = value;
  return true;
}

// --split SIZE [--first-size SIZE] [--save-config]: numbered block files.
bool ApplySplitOptions(const Options& opts, TZORAzi& zip, std::string& error) {
  auto split = opts.Value("--split");
  if (!split) {
    if (opts.Has("--first-size") || opts.Has("--save-config"))
      error = "--first-size and --save-config need --split";
    return error.empty();
  }
  TMultiZipInfo& m = zip.MultiZipInfo();
  if (!ParseSize(*split, m.BlockSize))
    return error = "--split takes a size such as 50000, 1440k or 2m", false;
  m.FirstBlockSize = m.BlockSize;
  if (auto first = opts.Value("--first-size"); first && !ParseSize(*first, m.FirstBlockSize))
    return error = "--first-size takes a size such as 50000, 1440k or 2m", false;
  m.MultiMode = mmBlocks;
  m.SaveZipInfoOnFirstDisk = opts.Has("--save-config");
  return true;
}

struct AddReport {
  int skipped = 0, kept = 0, replaced = 0, announced = 0;
  int notAdded = 0;  // told while gathering: never announced
  int missing = 0;   // of the skipped: names that match nothing
  int changed = 0;   // added as they were read
};

// A bare name was given to the writer as "./name".
std::string Shown(const std::string& name) {
  return name.rfind("./", 0) == 0 && name.size() > 2 ? name.substr(2) : name;
}

void InstallHandlers(TZORAzi& zip, ProgressBar& bar, AddReport& report) {
  auto say = [&bar](const std::string& text) {
    bar.Interrupt();
    Error(text);
  };
  zip.OnNoSuchFile = [say, &report](TZORAzi&, const std::string& name) {
    say(HasUnixWildcards(name) ? "name not matched: " + Shown(name)
                               : "skipped " + Shown(name) + ": no such file");
    ++report.skipped;
    ++report.notAdded;
    ++report.missing;
  };
  zip.OnSkippingFile = [say, &report](TVODIzOra&, TSkipReason reason, const std::string& name, int,
                                      bool&) {
    say("skipped " + Shown(name) +
        (reason == skFileExists ? ": its name is already in the archive"
                                : ": could not open for reading"));
    ++report.skipped;
  };
  zip.OnSourceProblem = [say, &report](TZORAzi&, const std::string& name, TSourceProblem p) {
    if (p == TSourceProblem::Changed) {
      say("warning: " + Shown(name) + ": " + SourceProblemText(p));
      ++report.changed;
      return;
    }
    say("skipped " + Shown(name) + ": " + SourceProblemText(p));
    ++report.skipped;
    // A file gone before it was read was announced; the others were not.
    if (p != TSourceProblem::Vanished) ++report.notAdded;
  };
  zip.OnUpdate = [&report](TZORAzi&, TUpdateAction action, int) {
    ++(action == udKeep ? report.kept : report.replaced);
  };
  zip.OnStartZipInfo = [&report](TZORAzi&, int numFiles, int64_t, TEndCentral&, bool&) {
    report.announced = numFiles;
  };
  zip.OnTotalPercentDone = [&bar](TVODIzOra&, int percent) { bar.Update(percent); };
}

// The closing line: how many of the files considered went in, and what
// became of the others.
// out is standard error when the archive goes to standard output.
void PrintClosingLine(std::FILE* out, const AddReport& report, int added) {
  const int considered = report.announced + report.kept + report.replaced + report.notAdded;
  std::fprintf(out, "added %d of %d files", added, considered);
  if (report.kept) std::fprintf(out, " (%d unchanged)", report.kept);
  if (report.skipped) std::fprintf(out, "; %d could not be added", report.skipped);
  if (report.changed) std::fprintf(out, "; %d changed while being read", report.changed);
  std::fprintf(out, "\n");
}

}  // namespace

int CmdAdd(const Args& args) {
  Options opts(
      {"-l", "--level", "--relative", "--exclude", "--store", "--password", "--password-file",
       "--password-fd", "--split", "--first-size", "--charset", "--method", "--encrypt",
       "--threads", "--comment", "--comment-file", "--entry-comment"},
      {"-r", "--paths", "--update", "--replace", "--freshen", "--dir-entries", "-D",
       "--no-dir-entries", "--sort-names", "--move", "--save-config", "-j", "--junk-paths",
       "--ignore-case", "--symlinks", "--in-place", "-e", "-@", "--null"});
  // -0 ... -9 are levels, as for zip; NUL-separated names are --null, as
  // for bsdtar.
  opts.DigitsAs("-l");
  opts.FlagAs("--best", "-l", std::to_string(TZORAzi::kHighestPackLevel));
  if (!opts.Parse(args)) return UsageError(opts.error());
  const bool nameList = opts.Has("-@");
  if (opts.Has("--null") && !nameList) return UsageError("--null goes with -@");
  if (opts.Positional().empty() || (opts.Positional().size() < 2 && !nameList))
    return UsageError("add takes an archive and at least one file (or -@)");
  const bool toStdout = IsStandardStream(opts.Positional()[0]);
  if (toStdout)
    if (std::string why = StreamAddRefusal(opts); !why.empty()) return UsageError(why);
  // Messages go to standard error when standard output is the archive.
  std::FILE* const say = toStdout ? stderr : stdout;
  TZORAzi zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  AddSettings settings;
  std::string error;
  if (!ApplyOptions(opts, zip, settings, error) || !ApplyNameOptions(opts, zip, error) ||
      !ApplyThreadOption(opts, zip, error))
    return UsageError(error);
  if (!ApplySplitOptions(opts, zip, error)) return UsageError(error);
  CommentChanges comments;
  bool tooLong = false;
  if (!ParseCommentOptions(opts, comments, error, tooLong)) {
    if (!tooLong) return UsageError(error);
    Error(error + "; nothing was added");
    return ExitStatus(Outcome::CommentTooLong);
  }
  if (comments.Any() && zip.MultiZipInfo().MultiMode != mmNone)
    return UsageError("a split archive takes no comments");
  if (int status = ObtainPassword(PasswordOptionsFrom(opts), PasswordUse::Encrypt, zip.Password))
    return status;
  zip.RewriteInPlace = opts.Has("--in-place");
  if (!toStdout) zip.SetZipName(ExpandFileName(opts.Positional()[0]));
  for (size_t i = 1; i < opts.Positional().size(); ++i)
    AddItem(zip, settings, opts.Positional()[i]);
  if (nameList)
    for (const std::string& name : ReadNameList(opts.Has("--null")))
      AddListedItem(zip, settings, name);
  if (zip.FilesList().Count() == 0) {
    Error("nothing to do: no names on standard input; no archive was written or changed");
    return ExitStatus(Outcome::NothingToDo);
  }

  ProgressBar bar("Adding", opts.Quiet());
  AddReport report;
  InstallHandlers(zip, bar, report);
  if (opts.Verbose())
    zip.OnEndZip = [&bar, say](TZORAzi&, const std::string& name, int64_t, int64_t, int64_t) {
      bar.Interrupt();
      std::fprintf(say, "  adding: %s\n", EscapeControls(Shown(name)).c_str());
    };
  int added = 0;
  int status;
  bool nothingToDo = false;
  {
    RewriteGuard guard(zip);
    status = toStdout ? WriteArchiveToStdout(zip, added, nothingToDo)
                      : RunRewrite(zip, zip.ZipName(), [&] {
                          try {
                            added = zip.CompressFiles();
                          } catch (const ENothingToDo&) {
                            nothingToDo = true;
                          }
                        });
  }
  bar.Finish();
  if (status != kExitOk) return status;
  const bool warnings = report.skipped > 0 || report.changed > 0;
  if (nothingToDo) {
    Error("nothing to do: no file to add was found; " +
          (platform::FileExists(zip.ZipName()) ? zip.ZipName() + " was not changed"
                                               : std::string("no archive was written")));
    // Names that match nothing are what "nothing to do" means; files found
    // and not readable are the warning zip gives them.
    return ExitStatus(report.skipped > report.missing ? Outcome::Skipped : Outcome::NothingToDo);
  }
  if (zip.MultiZipInfo().MultiMode != mmNone)
    std::printf("last volume: %s\n", zip.ZipName().c_str());
  if (!opts.Quiet()) PrintClosingLine(say, report, added);
  if (zip.MultiZipInfo().MultiMode == mmNone && !opts.Quiet() && !toStdout) {
    if (!zip.LastSummary().Written && zip.LastSummary().Created)
      std::printf("no archive was written: nothing could be added\n");
    else
      ReportRewrite(zip);
  }
  int considered = report.announced + report.kept + report.replaced;
  bool allDone = added + report.kept == considered;
  // The comments go on once the files are in, naming entries as stored.
  if (comments.Any() && platform::FileExists(zip.ZipName()))
    if (int status = WriteComments(zip.ZipName(), comments, opts.Has("--in-place"), true))
      return status;
  return warnings || !allDone ? ExitStatus(Outcome::Skipped) : kExitOk;
}

}  // namespace tarvex::cli
