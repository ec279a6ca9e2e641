// SPDX-License-Identifier: MIT
// tarvex-cli sfx: makes a self-extracting executable from files and
// directories. The stub is the ZazAVU32.bin beside tarvex-cli or installed
// with it (platform/install_paths.h);
// directories are taken with all their subdirectories, and names are stored
// relative to the current directory so the tree comes out as it went in.
#include <cstdio>
#include <memory>

#include "base/format.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/rewrite.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "platform/install_paths.h"
#include "zip/format/sfx_config.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

namespace {

// Copies the option values into c, then checks the lengths, and builds the config block only when
// every check passes. On failure it returns false with the message in error.
bool Configure(const Options& opts, TSFXConfig& c, std::string& error) {
  if (auto v = opts.Value("--caption")) c.Caption = *v;
  if (auto v = opts.Value("--default-path")) c.DefaultPath = *v;
  if (auto v = opts.Value("--run")) c.CmdLine = *v;
  if (auto v = opts.Value("--info-title")) c.InfoTitle = *v;
  if (auto f = opts.Value("--info-file")) {
    // The comma expression sets error and returns false in one statement, as the other checks
    // below do.
    if (!platform::FileExists(*f)) return error = "cannot read the information file " + *f, false;
    TFileStream in(*f, fmOpenRead);
    // InfoText is sized to the file's length and then filled with the whole file.
    c.InfoText.resize(static_cast<size_t>(in.Size()));
    in.ReadBuffer(c.InfoText.data(), in.Size());
  }
  // AutoExtract is always assigned, so it is false when --auto is absent.
  c.AutoExtract = opts.Has("--auto");
  if (auto o = opts.Value("--overwrite")) {
    if (*o != "always" && *o != "never" && *o != "prompt")
      return error = "--overwrite takes always, never or prompt", false;
    // Each of the three accepted words maps to its own mode, for example "never" to omNever.
    c.OverwriteMode = *o == "always" ? omAlways : *o == "never" ? omNever : omPrompt;
  }
  // The loop goes through pointers to the four short strings, and each is held to
  // kSfxMaxShortString bytes.
  for (std::string* s : {&c.Caption, &c.DefaultPath, &c.CmdLine, &c.InfoTitle})
    if (s->size() > kSfxMaxShortString)
      return error = "caption, default path, command and title hold 255 bytes at most", false;
  if (c.InfoText.size() > 60000)
    return error = "the information text is too long (60,000 bytes at most)", false;
  // The block is built only after every check has passed.
  c.BuildConfigBlock();
  return true;
}

// Self-extracting installers on Linux are NAME.run; an extension the user
// gives (.exe, .bin, .sh) is kept.
std::string OutputName(const std::string& given) {
  // For example "setup" becomes "setup.run" and "setup.exe" stays as it is; the test is whether
  // ExtractFileExt finds an extension.
  std::string path = ExpandFileName(given);
  if (ExtractFileExt(path).empty()) path += ".run";
  return path;
}

void AddSources(TZORAzi& zip, const std::vector<std::string>& items) {
  zip.SetRootDir(platform::CurrentDirectory());
  zip.SetRelativePaths(true);
  zip.Recurse = true;
  for (const std::string& arg : items) {
    std::string path = ExpandFileName(arg);
    // Wildcards are tested first, so a pattern is never looked up as a directory.
    if (!HasWildcards(path) && platform::DirectoryExists(path))
      zip.FilesList().Add(">" + ExcludeTrailingSlash(path) + "/*");
    else
      zip.FilesList().Add(path);
  }
}

}  // namespace

int CmdSfx(const Args& args) {
  Options opts(
      {"--caption", "--info-file", "--info-title", "--default-path", "--overwrite", "--run"},
      {"--auto", "--in-place"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  // The first positional is the output name, and every later one is a source.
  if (opts.Positional().size() < 2)
    return UsageError("sfx takes an output name and at least one file");
  TSFXConfig config;
  std::string error;
  // Bad option values count as usage errors and are reported before the stub is looked for.
  if (!Configure(opts, config, error)) return UsageError(error);
  const std::string stub = platform::SfxStubPath();
  // A missing stub stops the command before any source is added.
  if (!platform::FileExists(stub)) {
    Error("the self-extractor stub " + stub + " is missing");
    return ExitStatus(Outcome::Failed);
  }
  TZORAzi zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  zip.SetPackLevel(9);
  zip.RewriteInPlace = opts.Has("--in-place");
  int skipped = 0;
  // Each source that cannot be found is reported and counted; the run goes on without it.
  zip.OnNoSuchFile = [&skipped](TZORAzi&, const std::string& name) {
    Error("skipped " + name + ": no such file");
    ++skipped;
  };
  // The sources are the positionals after the output name.
  AddSources(zip, {opts.Positional().begin() + 1, opts.Positional().end()});
  const std::string output = OutputName(opts.Positional()[0]);
  int added = 0;
  RewriteGuard guard(zip);
  int status = RunRewrite(zip, output, [&] {
    added =
        zip.MakeSelfExtractor(stub, output, config.ConfigBlockSize(), config.ConfigBlock.data());
  });
  if (status != kExitOk) return status;
  if (!opts.Quiet()) std::printf("added %d files to the self-extractor\n", added);
  // ReportRewrite is called even with -q; only the count line is left out.
  ReportRewrite(zip);
  // NothingToDo takes precedence over Skipped: when no file was added, any skipped files are not
  // reported as Skipped.
  if (added == 0) return ExitStatus(Outcome::NothingToDo);
  return skipped == 0 ? kExitOk : ExitStatus(Outcome::Skipped);
}

}  // namespace tarvex::cli
