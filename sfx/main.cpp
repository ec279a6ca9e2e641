// SPDX-License-Identifier: MIT
// ZazAVU32.bin: the self-extractor stub. Copied to the front of a
// self-extracting archive, it reads the configuration block that follows its
// own bytes and extracts the zip archive behind it with the engine's reader.
//
// Questions are asked on a terminal, or without one (started from a file
// manager) through the desktop's dialogs when zenity or kdialog is there
// (sfx/ui.h). With nobody to ask, with --auto, or when the block asks for
// automatic extraction, the stub goes ahead without questions: the
// destination is the argument, else the block's default path, else the
// current directory, and a "prompt" overwrite mode keeps existing files. An
// information text is a text to agree to, and an agreement cannot be given
// automatically: it is asked whenever someone can answer (also with
// automatic extraction), and otherwise counts as refused unless --yes says
// the user agrees. Nothing is extracted without it. Without a terminal the
// outcome is also told as a desktop notification.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/version.h"
#include "fsutil/pathutil.h"
#include "sfx/self_image.h"
#include "sfx/ui.h"
#include "zip/vodizora.h"

namespace tarvex::sfx {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDeclined = 3;
const char kSelf[] = "/proc/self/exe";

struct StubArgs {
  std::optional<std::string> dir;
  std::optional<std::string> overwrite;
  std::vector<std::string> only;
  bool autoMode = false, yes = false, list = false, noRun = false, help = false, version = false;
};

void Usage(const char* name, const TSFXOptions& o) {
  std::printf("Usage: %s [DIRECTORY] [options]\n\n", name);
  std::printf("Extracts the archive in this file into DIRECTORY (default: %s).\n\n",
              o.DefaultPath.empty() ? "the current directory" : o.DefaultPath.c_str());
  std::printf("  --auto        ask no questions\n");
  std::printf("  --yes         agree to the information text without being asked\n");
  std::printf("  --list        list the archive's entries and extract nothing\n");
  std::printf("  --version     show the version of Tarvex that made this stub\n");
  if (!(o.Flags & sfxCannotChangeOverwrite))
    std::printf("  --overwrite always|never|prompt   what to do with existing files\n");
  if ((o.Flags & sfxCanDisableCmdLine) && !o.CmdLine.empty())
    std::printf("  --no-run      do not run the archive's command after extracting\n");
  if (o.Flags & sfxCanChooseFiles)
    std::printf("  --only PATTERN  extract only matching entries (repeatable)\n");
  std::printf(
      "\nExit status: 0 success, 1 failure, 2 usage error, 3 information text not agreed to\n"
      "or extraction cancelled.\n");
}

bool ParseArgs(int argc, char** argv, StubArgs& a, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) return error = arg + " needs a value", false;
      into = argv[++i];
      return true;
    };
    std::optional<std::string> pattern;
    if (arg == "--auto")
      a.autoMode = true;
    else if (arg == "--yes")
      a.yes = true;
    else if (arg == "--list")
      a.list = true;
    else if (arg == "--no-run")
      a.noRun = true;
    else if (arg == "--help" || arg == "-h")
      a.help = true;
    else if (arg == "--version")
      a.version = true;
    else if (arg == "--overwrite") {
      if (!value(a.overwrite)) return false;
    } else if (arg == "--only") {
      if (!value(pattern)) return false;
      a.only.push_back(*pattern);
    } else if (arg.starts_with("-"))
      return error = "unknown option " + arg, false;
    else if (a.dir)
      return error = "only one destination directory may be given", false;
    else
      a.dir = arg;
  }
  return true;
}

// Refuses the options that the archive's maker did not grant the user.
bool CheckGranted(const StubArgs& a, const TSFXOptions& o, std::string& error) {
  if (a.overwrite && (o.Flags & sfxCannotChangeOverwrite))
    return error = "this archive fixes its overwrite mode", false;
  if (a.overwrite && *a.overwrite != "always" && *a.overwrite != "never" &&
      *a.overwrite != "prompt")
    return error = "--overwrite takes always, never or prompt", false;
  if (a.noRun && !(o.Flags & sfxCanDisableCmdLine))
    return error = "this archive's command cannot be switched off", false;
  if (!a.only.empty() && !(o.Flags & sfxCanChooseFiles))
    return error = "this archive is extracted whole", false;
  return true;
}

// ---- Steps --------------------------------------------------------------------

// The block found behind the stub's ELF image, else just before the first
// entry; the defaults of a fresh configuration when there is none.
TSFXOptions LoadOptions(TVODIzOra& zip) {
  TSFXOptions o;
  if (ReadBlockAt(kSelf, ElfImageEnd(kSelf), o)) return o;
  int64_t firstEntry = -1;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    int64_t at = zip.Entry(i).LocalHeaderOffset;
    if (firstEntry < 0 || at < firstEntry) firstEntry = at;
  }
  if (firstEntry > 0 && ReadBlockEndingAt(kSelf, firstEntry, o)) return o;
  TSFXConfig defaults;
  defaults.BuildConfigBlock();
  size_t start = 0;
  ParseConfigBlock(defaults.ConfigBlock.data(), defaults.ConfigBlock.size(), o, start);
  return o;
}

// What the user sees and answers: who can answer, and whether questions
// beyond the agreement are wanted.
struct Session {
  std::unique_ptr<TStubUi> ui;
  bool canAsk = false;       // someone can answer (no --auto)
  bool interactive = false;  // and the block does not ask for automatic extraction
};

bool Agreed(const StubArgs& a, const TSFXOptions& o, Session& s) {
  if (o.InfoText.empty() || a.yes) return true;
  if (!s.canAsk) {
    std::fprintf(stderr,
                 "This archive asks you to agree to its information text; run it on a terminal or "
                 "give --yes.\n");
    s.ui->Tell(o.Caption,
               "Nothing was extracted: this archive asks you to agree to its terms. Start it in a "
               "terminal, or install zenity or kdialog to be asked here.",
               true);
    return false;
  }
  if (s.ui->Agree(o.InfoTitle, o.InfoText)) return true;
  s.ui->Tell(o.Caption, "Nothing was extracted: the terms were not agreed to.", true);
  return false;
}

std::optional<std::string> ChooseDestination(const StubArgs& a, const TSFXOptions& o, Session& s) {
  std::string fallback = o.DefaultPath.empty() ? "." : o.DefaultPath;
  SlashesToZip(fallback);  // a path written on Windows keeps its backslashes
  if (a.dir) return *a.dir;
  if (!s.interactive) return fallback;
  return s.ui->AskDestination(fallback);
}

// Nobody can answer a prompt without a terminal; existing files are kept then.
TUZOverwriteMode OverwriteModeOf(const StubArgs& a, const TSFXOptions& o, bool interactive) {
  std::string mode = a.overwrite.value_or(o.OverwriteMode() == omAlways  ? "always"
                                          : o.OverwriteMode() == omNever ? "never"
                                                                         : "prompt");
  if (mode == "prompt" && !interactive) mode = "never";
  return mode == "always" ? Always : mode == "never" ? Never : Prompt;
}

struct Report {
  int extracted = 0;
  int failed = 0;
};

void WireEvents(TVODIzOra& zip, Report& report, Session& s) {
  zip.OnEndUnZip = [&report](TVODIzOra&, int, const std::string& name) {
    std::printf("  extracted: %s\n", name.c_str());
    ++report.extracted;
  };
  zip.OnSkippingFile = [&report](TVODIzOra& z, TSkipReason reason, const std::string& name, int,
                                 bool&) {
    static const char* kReasons[] = {"wrong password", "file exists", "cannot open",
                                     "cannot create"};
    std::string why = reason <= skCreateFailed ? kReasons[reason] : z.SkipDetail();
    std::fprintf(stderr, "  skipped: %s (%s)\n", name.c_str(), why.c_str());
    report.failed += reason != skFileExists;
  };
  zip.OnBadCRC = [&report](TVODIzOra& z, uint32_t, uint32_t, int index) {
    std::fprintf(stderr, "  damaged: %s (CRC error)\n", z.EntryFullName(index).c_str());
    ++report.failed;
  };
  if (!s.interactive) return;
  TStubUi* ui = s.ui.get();
  zip.OnPromptForOverwrite = [ui](TVODIzOra&, bool& overwrite, int, std::string& name) {
    overwrite = ui->AskYesNo("Replace existing file " + name + "?", false);
  };
  zip.OnBadPassword = [ui](TVODIzOra& z, int index, std::string& password) {
    password = ui->AskPassword("Password for " + z.EntryFullName(index) + ": ");
  };
}

int ListEntries(TVODIzOra& zip) {
  for (int i = 0; i < zip.EntryCount(); ++i) {
    std::string name = zip.EntryFullName(i);
    SlashesToZip(name);
    std::printf("%10llu  %s\n", static_cast<unsigned long long>(zip.EntrySize(i)), name.c_str());
  }
  return kExitOk;
}

int Extract(TVODIzOra& zip, const StubArgs& a, const TSFXOptions& o, Session& s) {
  const std::optional<std::string> dest = ChooseDestination(a, o, s);
  if (!dest) {
    s.ui->Tell(o.Caption, "Nothing was extracted: cancelled.", true);
    return kExitDeclined;
  }
  zip.SetDestDir(*dest);
  zip.RecreateDirs = true;
  zip.OverwriteMode = OverwriteModeOf(a, o, s.interactive);
  zip.FilesList().Clear();
  for (std::string p : a.only) {
    SlashesToDos(p);
    zip.FilesList().Add(p);
  }
  zip.DoAll = a.only.empty();
  Report report;
  WireEvents(zip, report, s);
  zip.ExtractFiles();
  std::printf("%d files extracted to %s\n", report.extracted, zip.DestDir().c_str());
  // A notification is read away from the current directory: name the
  // folder in full.
  std::string told =
      std::to_string(report.extracted) + " files extracted to " + ExpandFileName(zip.DestDir());
  if (report.failed) told += "; " + std::to_string(report.failed) + " could not be extracted";
  s.ui->Tell(o.Caption, told + ".", report.failed != 0);
  return report.failed ? kExitFailure : kExitOk;
}

// The archive's command runs in the destination directory, and only after
// every entry came out whole: a setup script must not run over half a tree.
int RunCommand(const StubArgs& a, const TSFXOptions& o, const std::string& dest, Session& s) {
  if (o.CmdLine.empty() || a.noRun) return kExitOk;
  if (s.interactive && (o.Flags & sfxCanDisableCmdLine) &&
      !s.ui->AskYesNo("Run \"" + o.CmdLine + "\"?", true))
    return kExitOk;
  std::string quoted = "'";
  for (char c : dest) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  std::fflush(stdout);
  int status = std::system(("cd " + quoted + "' && " + o.CmdLine).c_str());
  if (status == 0) return kExitOk;
  const std::string message =
      "The command \"" + o.CmdLine + "\" failed (status " + std::to_string(status) + ").";
  std::fprintf(stderr, "%s\n", message.c_str());
  s.ui->Tell(o.Caption, message, true);
  return kExitFailure;
}

int Run(int argc, char** argv) {
  StubArgs args;
  std::string error;
  if (!ParseArgs(argc, argv, args, error))
    return std::fprintf(stderr, "%s\n", error.c_str()), kExitUsage;
  // Before the archive is read: the stub alone answers too.
  if (args.version) return std::printf("Tarvex self-extractor %s\n", kVersion), kExitOk;
  TVODIzOra zip;
  zip.SetZipName(kSelf);
  zip.IncompleteZipMode = izAssumeNotAZip;
  zip.ReadDirectory();
  TSFXOptions o = LoadOptions(zip);
  if (args.help) return Usage(argv[0], o), kExitOk;
  if (!CheckGranted(args, o, error)) return std::fprintf(stderr, "%s\n", error.c_str()), kExitUsage;
  if (args.list) return ListEntries(zip);
  std::printf("%s\n", o.Caption.c_str());
  Session session;
  session.ui = HaveTerminal() ? MakeTerminalUi() : MakeDesktopUi(o.Caption);
  session.canAsk = session.ui->CanAsk() && !args.autoMode;
  session.interactive = session.canAsk && !o.AutoExtract();
  if (!Agreed(args, o, session)) return kExitDeclined;
  int status = Extract(zip, args, o, session);
  if (status != kExitOk) return status;
  return RunCommand(args, o, zip.DestDir(), session);
}

}  // namespace
}  // namespace tarvex::sfx

int main(int argc, char** argv) {
  std::string error;
  try {
    return tarvex::sfx::Run(argc, argv);
  } catch (const tarvex::Exception& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
  // Started from a file manager, the message above goes nowhere.
  if (!tarvex::sfx::HaveTerminal())
    tarvex::sfx::MakeDesktopUi("Self-extractor")->Tell("Self-extractor", error, true);
  return 1;
}
