// SPDX-License-Identifier: MIT
// The temporary files of a rewrite. Each is named after the archive it is
// for, ".NAME.XXXXXX.tmp" (NAME the archive's file name), so that whoever
// finds one can tell whose it is, and each is held under an exclusive
// flock(2) by the process that made it for as long as that process has it
// open. A file of such a name that nobody holds was left by a process that
// died before it could remove it (kill -9, a crash, a power cut); the next
// run on the same archive removes it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/beneath.h"

namespace tarvex {

// ".NAME." for the temporary files of the archive whose file name is
// archiveName; a name too long for one more component is cut.
std::string TempFilePrefix(const std::string& archiveName);
// Whether fileName (a name in a directory, no path) is one of those files.
bool IsTempFileOf(const std::string& fileName, const std::string& archiveName);

// A temporary file for an archive, created new (never an existing file) and
// locked until this object goes. It does not remove the file: the run
// decides whether it is deleted, renamed into place or kept.
class TArchiveTempFile {
 public:
  TArchiveTempFile() = default;
  // Creates the file in dir with mode (less the umask); false, with errno
  // set, when that is not possible.
  bool Create(const std::string& dir, const std::string& archiveName, mode_t mode);
  const std::string& Path() const { return path_; }
  // The random part of the name, six characters.
  std::string Tag() const;
  bool Valid() const { return fd_.Valid(); }
  // Closes the holding descriptor: the lock goes with it.
  void Close() { fd_.Reset(); }

 private:
  std::string path_;
  platform::TFd fd_;
};

// Removes the temporary files of archiveName in dir that no process holds,
// and its lock file (archive_lock.h) when nobody holds that; the number
// removed. Files that cannot be opened or locked (another user's,
// a live run's) are left alone.
int RemoveAbandonedTempFiles(const std::string& dir, const std::string& archiveName);

}  // namespace tarvex
