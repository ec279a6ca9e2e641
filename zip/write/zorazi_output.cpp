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
#include "zip/write/zorazi_run.h"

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

void TZORAzi::CreateOutput(TRunState& run) {
  run.target = OutputTarget(run.plan.destination);
  struct stat st {};
  run.targetExists = ::stat(run.target.c_str(), &st) == 0;
  if (run.targetExists) {
    if (!S_ISREG(st.st_mode)) throw EFCreateError("Not a file: " + run.target);
    // A file nobody may write was made read-only on purpose; even root, whom
    // access() lets write anything, leaves it alone.
    if (::access(run.target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
      throw EFCreateError("The archive is read-only: " + run.target);
    run.targetMode = st.st_mode & 07777;
    run.targetUid = st.st_uid;
    run.targetGid = st.st_gid;
  }
  const std::string dir = DirectoryOf(run.target);
  const std::string name = ExtractFileName(run.target);
  const bool volumes = multiZipInfo_.MultiMode != mmNone;
  run.beside = !volumes && DirectoryWritable(dir);
  if (!run.beside && !volumes) {
    if (!run.targetExists)
      throw EFCreateError("Cannot create " + run.target + ": the directory is not writable");
    if (!RewriteInPlace)
      throw EFolderNotWritable("Cannot write in the folder of " + run.target +
                               ", where the new archive is made before it replaces the old one");
  }
  const std::string tempDir = run.beside ? dir : TemporaryDirectory();
  // Until it is complete, the copy of an existing archive is for its owner only.
  const mode_t mode = run.beside && !run.targetExists ? 0666 : 0600;
  if (!run.temp.Create(tempDir, name, mode))
    throw EFCreateError("Cannot create a temporary file in " + tempDir + ": " +
                        std::strerror(errno));
  run.outPath = run.temp.Path();
  if (OnTemporaryFile) OnTemporaryFile(run.outPath, true);
  run.outFile = std::make_unique<TCheckedFileStream>(run.outPath, fmOpenReadWrite);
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
void TZORAzi::KeepTargetAttributes(TRunState& run) {
  if (!run.targetExists || !run.beside) return;
  const int fd = run.outFile->Handle();
  if (::fchown(fd, run.targetUid, run.targetGid) != 0) {
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), run.targetGid);
  }
  if (::fchmod(fd, run.targetMode) != 0)
    throw EFCreateError("Cannot set the permissions of " + run.outPath + ": " +
                        std::strerror(errno));
}

// A new archive must not replace a file another process made under its name
// during the run (two runs making one new archive do not lock each other out
// when their lock folders differ): the later run fails instead of silently
// undoing the earlier one. File systems without RENAME_NOREPLACE get a plain
// rename.
void TZORAzi::MoveIntoPlace(TRunState& run) {
  if (!run.targetExists) {
    if (::renameat2(AT_FDCWD, run.outPath.c_str(), AT_FDCWD, run.target.c_str(),
                    RENAME_NOREPLACE) == 0)
      return;
    if (errno == EEXIST)
      throw EFCreateError("Cannot create " + run.target +
                          ": another process created it while this archive was written");
    if (errno != EINVAL && errno != ENOSYS)
      throw EFCreateError("Could not move " + run.outPath + " -> " + run.target + ": " +
                          std::strerror(errno));
  }
  if (::rename(run.outPath.c_str(), run.target.c_str()) != 0)
    throw EFCreateError("Could not move " + run.outPath + " -> " + run.target + ": " +
                        std::strerror(errno));
}

void TZORAzi::SwapIntoPlace(TRunState& run) {
  if (multiZipInfo_.MultiMode != mmNone) return;  // the volumes are laid out from it
  if (!run.plan.MakesSelfExtractor()) archiveStream_.reset();
  if (!run.beside) {
    CopyIntoPlace(run);
    return;
  }
  MoveIntoPlace(run);
  run.placed = true;
  if (OnTemporaryFile) OnTemporaryFile(run.outPath, false);
}

void TZORAzi::DropOutput(TRunState& run) {
  if (run.outFile) run.outFile->Quiet = true;
  run.out.reset();
  run.outFile.reset();
  if (!run.placed && !run.outPath.empty()) {
    platform::DeleteFile(run.outPath);
    if (OnTemporaryFile) OnTemporaryFile(run.outPath, false);
    run.outPath.clear();
  }
  run.temp.Close();  // its lock goes, also where the file has become the archive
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

void TZORAzi::CopyPrefix(TRunState& run) {
  if (run.plan.MakesSelfExtractor() || run.plan.Repairs() || !archiveStream_) return;
  const int64_t size = PrefixSize();
  if (size <= 0) return;
  archiveStream_->Seek(0, soBeginning);
  CopyRange(*archiveStream_, *run.out, size);
  run.prefixSize = size;
}

}  // namespace tarvex
