// An exclusive lock on an archive for the whole of a run that rewrites it,
// so that two runs on one archive never both read the old directory and
// then replace each other's result.
//
// The lock is a flock(2) on the archive itself. While the archive does not
// exist yet, it is on a lock file for that name in a directory of the user's
// own ($XDG_RUNTIME_DIR, else $TMPDIR/tarvex-UID), which the holder
// removes when done; where there is no such directory, on the directory the archive
// will be created in (then new archives of one directory wait for each
// other). A rewrite renames a new file over the archive, so a run that
// waited on the old file finds another file under the name once it gets
// the lock, and locks that one instead; so with the lock file.
#pragma once

#include <atomic>
#include <string>

#include "base/exceptions.h"

namespace tarvex {

TARVEX_EXCEPTION(EArchiveInUse);

class TArchiveLock {
 public:
  // Waits up to waitSeconds for the lock; raises EArchiveInUse when another
  // process still holds it then. An archive this process may not even open
  // is not locked: reading or writing it fails on its own. A cancel (set
  // by a signal handler, say) ends the wait with EUserCanceled.
  TArchiveLock(const std::string& path, double waitSeconds,
               const std::atomic<bool>* cancel = nullptr);
  ~TArchiveLock();
  TArchiveLock(const TArchiveLock&) = delete;
  TArchiveLock& operator=(const TArchiveLock&) = delete;

 private:
  // One attempt: true once the lock is held on what the name now means.
  bool TryLock(bool& busy);
  void Release();

  std::string path_;
  int fd_ = -1;
  bool onDirectory_ = false;  // the archive did not exist
  std::string lockFile_;      // where the lock of a name without a file is held
  bool ownFolder_ = false;    // lockFile_ is in a folder of ours, removed once empty
  bool held_ = false;
};

}  // namespace tarvex
