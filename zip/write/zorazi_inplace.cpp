// SPDX-License-Identifier: MIT
// Rewriting an archive in place, for an archive whose folder admits no new
// file and a caller that asked for it (RewriteInPlace). The new archive is
// complete in the temporary folder first. Before the archive is touched it
// gets a name of its own there, one no later run removes; it goes only once
// the archive has been overwritten and read back equal to it. Every failure
// says where it is and whether the archive may be damaged.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/zip_errors.h"
#include "zip/io/in_place.h"
#include "zip/write/rewrite_run.h"

namespace tarvex {

namespace {

// SIGINT, SIGTERM and SIGHUP wait while the archive is overwritten in place:
// a process ended in the middle of that copy would leave neither archive.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t previous_;
};

// "a.new-Ab12Cd.zip" for "a.zip": still opened as what it is, and plainly
// the new version of that archive.
std::string KeptCopyName(const std::string& archiveName, const std::string& tag) {
  const std::string ext = ExtractFileExt(archiveName);
  const std::string stem = archiveName.substr(0, archiveName.size() - ext.size());
  return stem + ".new-" + tag + ext;
}

}  // namespace

// Gives the complete new archive its kept name beside the temporary file.
// Should that name be taken, it stays under the temporary name, which its
// lock protects while this process lives.
std::string TRewriteRun::KeepNewArchive() {
  const std::string kept =
      ExtractFilePath(outPath_) + KeptCopyName(ExtractFileName(target_), temp_.Tag());
  std::string path = outPath_;
  if (::renameat2(AT_FDCWD, outPath_.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
    path = kept;
  if (zip_.OnTemporaryFile) zip_.OnTemporaryFile(outPath_, false);
  outPath_.clear();  // no longer removed when the run fails
  zip_.summary_.KeptCopy = path;
  return path;
}

void TRewriteRun::CopyIntoPlace() {
  HoldSignals hold;
  const std::string kept = KeepNewArchive();
  const TInPlaceResult r = OverwriteInPlace(kept, target_);
  if (r.ok) {
    platform::DeleteFile(kept);
    zip_.summary_.KeptCopy.clear();
    placed_ = true;
    return;
  }
  zip_.summary_.MayBeDamaged = r.started;
  const std::string what = "Could not overwrite " + target_ + " in place (" + r.step +
                           "): " + std::strerror(r.error) + ". ";
  const std::string state = r.started ? "The archive may be damaged: it was being overwritten. "
                                      : "The archive was left as it was. ";
  const std::string message = what + state + "The complete new archive was kept as " + kept;
  if (r.error == ENOSPC || r.error == EDQUOT || r.error == EFBIG) throw ENotEnoughRoom(message);
  throw EFCreateError(message);
}

}  // namespace tarvex
