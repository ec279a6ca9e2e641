// SPDX-License-Identifier: MIT
// Where a run writes and how the result takes the archive's place.
//
// The output is a temporary file in the archive's own directory, so that the
// final step is one rename(2): at every moment the name holds either the old
// archive or the complete new one, never a partial file, and never a copy
// across file systems. The new file takes the old one's permissions and, as
// far as this process may give them, its owner and group; a new archive gets
// what the umask allows. The name is followed through symbolic links, so a
// link keeps pointing at the updated archive.
//
// Temporary files are named after their archive and locked while they live
// (zip/io/temp_files.h); each run first removes those of its archive that a
// process which died left behind.
//
// An archive whose directory is not writable (the archive itself being
// writable) has no such safe path: it is refused unless RewriteInPlace is
// set, and then written to TempPath and copied over the archive in place
// (zorazi_inplace.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/zip_errors.h"
#include "zip/io/kernel_copy.h"
#include "zip/io/temp_files.h"
#include "zip/write/rewrite_run.h"

namespace tarvex {

namespace {

// The name with every symbolic link resolved, when it exists.
std::string Resolved(const std::string& name) {
  char buffer[PATH_MAX];
  if (::realpath(name.c_str(), buffer)) return buffer;
  return ExpandFileName(name);
}

std::string DirectoryOf(const std::string& path) {
  std::string dir = ExcludeTrailingSlash(ExtractFilePath(path));
  return dir.empty() ? "/" : dir;
}

bool DirectoryWritable(const std::string& dir) {
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string TZORAzi::OutputTarget(const std::string& destination) const {
  return Resolved(destination.empty() ? ZipName() : destination);
}

void TRewriteRun::CreateOutput() {
  target_ = zip_.OutputTarget(plan_.destination);
  struct stat st {};
  targetExists_ = ::stat(target_.c_str(), &st) == 0;
  if (targetExists_) {
    if (!S_ISREG(st.st_mode)) throw EFCreateError("Not a file: " + target_);
    // A file nobody may write was made read-only on purpose; even root, whom
    // access() lets write anything, leaves it alone.
    if (::access(target_.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
      throw EFCreateError("The archive is read-only: " + target_);
    targetMode_ = st.st_mode & 07777;
    targetUid_ = st.st_uid;
    targetGid_ = st.st_gid;
  }
  const std::string dir = DirectoryOf(target_);
  const std::string name = ExtractFileName(target_);
  const bool volumes = zip_.multiZipInfo_.MultiMode != mmNone;
  beside_ = !volumes && DirectoryWritable(dir);
  if (!beside_ && !volumes) {
    if (!targetExists_)
      throw EFCreateError("Cannot create " + target_ + ": the directory is not writable");
    if (!zip_.RewriteInPlace)
      throw EFolderNotWritable("Cannot write in the folder of " + target_ +
                               ", where the new archive is made before it replaces the old one");
  }
  const std::string tempDir = beside_ ? dir : zip_.TemporaryDirectory();
  // Until it is complete, the copy of an existing archive is for its owner only.
  const mode_t mode = beside_ && !targetExists_ ? 0666 : 0600;
  if (!temp_.Create(tempDir, name, mode))
    throw EFCreateError("Cannot create a temporary file in " + tempDir + ": " +
                        std::strerror(errno));
  outPath_ = temp_.Path();
  if (zip_.OnTemporaryFile) zip_.OnTemporaryFile(outPath_, true);
  outFile_ = std::make_unique<TCheckedFileStream>(outPath_, fmOpenReadWrite);
}

// What runs on this archive that died left: their temporary files beside it
// and in the temporary folder (where split and in-place runs write), and its
// lock file when nobody holds it. Done under the lock and before the files
// to add are gathered, which a search of the archive's folder would find.
void TZORAzi::RemoveAbandonedFiles(const std::string& target) const {
  const std::string dir = DirectoryOf(target);
  const std::string name = ExtractFileName(target);
  RemoveAbandonedTempFiles(dir, name);
  const std::string temp = TemporaryDirectory();
  if (temp != dir) RemoveAbandonedTempFiles(temp, name);
}

// TempPath when it names a directory, else the system's.
std::string TZORAzi::TemporaryDirectory() const {
  if (!TempPath.empty() && platform::DirectoryExists(TempPath))
    return ExcludeTrailingSlash(TempPath);
  return platform::TempDirectory();
}

// Gives the new file the old one's owner, group and permissions. chown may
// be refused (only root gives files away; a user may pick only own groups),
// and it clears set-id bits, so the mode comes last.
void TRewriteRun::KeepTargetAttributes() {
  if (!targetExists_ || !beside_) return;
  const int fd = outFile_->Handle();
  if (::fchown(fd, targetUid_, targetGid_) != 0) {
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), targetGid_);
  }
  if (::fchmod(fd, targetMode_) != 0)
    throw EFCreateError("Cannot set the permissions of " + outPath_ + ": " + std::strerror(errno));
}

// A new archive must not replace a file another process made under its name
// during the run (two runs making one new archive do not lock each other out
// when their lock folders differ): the later run fails instead of silently
// undoing the earlier one. File systems without RENAME_NOREPLACE get a plain
// rename.
void TRewriteRun::MoveIntoPlace() {
  if (!targetExists_) {
    if (::renameat2(AT_FDCWD, outPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
      return;
    if (errno == EEXIST)
      throw EFCreateError("Cannot create " + target_ +
                          ": another process created it while this archive was written");
    if (errno != EINVAL && errno != ENOSYS)
      throw EFCreateError("Could not move " + outPath_ + " -> " + target_ + ": " +
                          std::strerror(errno));
  }
  if (::rename(outPath_.c_str(), target_.c_str()) != 0)
    throw EFCreateError("Could not move " + outPath_ + " -> " + target_ + ": " +
                        std::strerror(errno));
}

void TRewriteRun::SwapIntoPlace() {
  if (Streaming()) return;                             // the archive went out as it was written
  if (zip_.multiZipInfo_.MultiMode != mmNone) return;  // the volumes are laid out from it
  if (!plan_.MakesSelfExtractor()) zip_.archiveStream_.reset();
  if (!beside_) {
    CopyIntoPlace();
    return;
  }
  MoveIntoPlace();
  placed_ = true;
  if (zip_.OnTemporaryFile) zip_.OnTemporaryFile(outPath_, false);
}

void TRewriteRun::DropOutput() {
  if (outFile_) outFile_->Quiet = true;
  out_.reset();
  outFile_.reset();
  if (!placed_ && !outPath_.empty()) {
    platform::DeleteFile(outPath_);
    if (zip_.OnTemporaryFile) zip_.OnTemporaryFile(outPath_, false);
    outPath_.clear();
  }
  temp_.Close();  // its lock goes, also where the file has become the archive
}

// Everything in front of the first entry: a self-extractor's program and
// its configuration block, or whatever else a peer put there.
int64_t TZORAzi::PrefixSize() const {
  int64_t first = static_cast<int64_t>(endRecord_.CentralDirOffset) + offsetDelta_;
  if (masterList_)
    for (int i = 0; i < masterList_->Count(); ++i)
      first = std::min<int64_t>(first, masterList_->Get(i)->LocalHeaderOffset);
  return first;
}

void TRewriteRun::CopyPrefix() {
  if (plan_.MakesSelfExtractor() || plan_.Repairs() || !zip_.archiveStream_) return;
  const int64_t size = zip_.PrefixSize();
  if (size <= 0) return;
  zip_.archiveStream_->Seek(0, soBeginning);
  CopyRange(*zip_.archiveStream_, *out_, size);
  prefixSize_ = size;
}

}  // namespace tarvex
