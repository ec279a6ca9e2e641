// SPDX-License-Identifier: MIT
// tarvex-cli comment: sets or removes the archive comment and entries'
// comments of an existing archive. The entries are copied as they are
// stored (nothing is decompressed again), through a temporary file, so that
// a failure leaves the archive as it was.
#include <cstdio>
#include <memory>

#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/comments.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/rewrite.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

int WriteComments(const std::string& archive, const CommentChanges& changes, bool inPlace,
                  bool quiet) {
  TZORAzi zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  zip.RewriteInPlace = inPlace;
  RewriteGuard guard(zip);
  std::vector<std::string> missing;
  const std::string name = ExpandFileName(archive);
  int status = RunRewrite(zip, name, [&] {
    zip.SetZipName(name);
    zip.LockArchive();  // from before the directory is read until it is replaced
    // A file without an end record is no archive to change (zip says so
    // too); the reader would otherwise find it empty.
    zip.IncompleteZipMode = izAssumeNotAZip;
    zip.ReadDirectory();
    missing = ApplyComments(zip, changes);
    if (missing.empty()) zip.SaveModifiedArchive();
  });
  if (status != kExitOk) return status;
  if (!missing.empty()) {
    for (const std::string& entry : missing) Error("no entry named " + DisplayPath(entry));
    Error("the comments were not changed: " + archive + " is as it was");
    return ExitStatus(Outcome::NoMatch);
  }
  if (!quiet) ReportRewrite(zip);
  return kExitOk;
}

int CmdComment(const Args& args) {
  Options opts({"--comment", "--comment-file", "--entry-comment"}, {"--in-place"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().size() != 1) return UsageError("comment takes one archive");
  CommentChanges changes;
  std::string error;
  bool tooLong = false;
  if (!ParseCommentOptions(opts, changes, error, tooLong)) {
    if (!tooLong) return UsageError(error);
    Error(error + "; " + opts.Positional()[0] + " was not changed");
    return ExitStatus(Outcome::CommentTooLong);
  }
  if (!changes.Any())
    return UsageError("comment takes --comment, --comment-file or --entry-comment");
  // A comment for a missing archive would create an archive of no entries.
  if (!platform::FileExists(opts.Positional()[0])) {
    Error("no such archive: " + opts.Positional()[0]);
    return ExitStatus(Outcome::NoArchive);
  }
  return WriteComments(opts.Positional()[0], changes, opts.Has("--in-place"), opts.Quiet());
}

}  // namespace tarvex::cli
