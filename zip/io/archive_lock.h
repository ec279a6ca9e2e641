// SPDX-License-Identifier: MIT
// An exclusive lock on an archive for the whole of a run that rewrites it,
// so that two runs on one archive never both read the old directory and
// then replace each other's result.
//
// The lock is a flock(2) on the archive itself. While the archive does not
// exist yet, it is on a lock file beside it, ".NAME.lock", which its holder
// removes when done (where that file cannot be made, on the directory the
// archive will be created in: new archives of that directory then wait for
// each other). Nothing outside the archive's directory takes part, so no
// other user can switch the lock off by taking a name first. A rewrite
// renames a new file over the archive, so a run that waited on the old file
// finds another file under the name once it gets the lock, and locks that
// one instead; so with the lock file.
//
// A run never goes on unlocked: where no lock can be taken (a file system
// without locks, an archive this process may not open), it is refused.
#pragma once

#include <atomic>
#include <string>

#include "base/exceptions.h"

namespace tarvex {

TARVEX_EXCEPTION(EArchiveInUse);
// No lock could be taken at all; the archive was not touched.
TARVEX_EXCEPTION(EArchiveLockFailed);

// The name of the lock file of the archive whose file name is archiveName,
// and its path for the archive at archivePath.
std::string LockFileName(const std::string& archiveName);
std::string LockFilePath(const std::string& archivePath);

class TArchiveLock {
 public:
  // Waits up to waitSeconds for the lock; raises EArchiveInUse when another
  // process still holds it then, EArchiveLockFailed when it cannot be taken
  // at all. A cancel (set by a signal handler, say) ends the wait with
  // EUserCanceled.
  TArchiveLock(const std::string& path, double waitSeconds,
               const std::atomic<bool>* cancel = nullptr);
  ~TArchiveLock();
  TArchiveLock(const TArchiveLock&) = delete;
  TArchiveLock& operator=(const TArchiveLock&) = delete;

 private:
  enum class On { Archive, LockFile, Directory };
  // One attempt: true once the lock is held on what the name now means.
  bool TryLock(bool& busy);
  void Open();
  void Release();

  std::string path_;
  int fd_ = -1;
  On on_ = On::Archive;
  std::string lockFile_;  // On::LockFile: where the lock of a name without a file is held
  bool held_ = false;
};

}  // namespace tarvex
