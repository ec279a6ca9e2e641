// SPDX-License-Identifier: MIT
// What every command that writes an archive shares: temporary files removed
// when the process is ended by a signal, Ctrl-C turned into a clean stop,
// and the closing line that says what happened to the archive.
#pragma once

#include <functional>
#include <string>

#include "zip/zorazi.h"

namespace tarvex::cli {

// For as long as it lives: SIGTERM and SIGHUP remove the writer's temporary
// files and end the process as the signal would; the first SIGINT asks the
// writer to stop at its next write (the run then cleans up itself), a
// second one ends the process like SIGTERM.
class RewriteGuard {
 public:
  explicit RewriteGuard(TZORAzi& writer);
  ~RewriteGuard();
  RewriteGuard(const RewriteGuard&) = delete;
  RewriteGuard& operator=(const RewriteGuard&) = delete;
};

// Runs the rewrite; a failure is reported with what became of the archive
// (left as it was, or, after a failed overwrite in place, what the writer
// said of it) and gives kExitFailure, else kExitOk.
// archive names the file the run writes, for a failure before the writer
// has worked that out itself.
int RunRewrite(TZORAzi& writer, const std::string& archive, const std::function<void()>& run);

// "updated /a/b.zip: 1 added, 2 replaced, 0 removed, 5 kept" and the like.
void ReportRewrite(const TZORAzi& writer);

}  // namespace tarvex::cli
