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
// Only when the archive's directory is not writable (the archive itself
// being writable) does the run write to TempPath and copy the result over
// the archive in place; signals are held back during that copy.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/zip_errors.h"
#include "zip/io/kernel_copy.h"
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

// Creates a new file ARZxxxxxx in dir with the given permissions (less the
// umask); empty when that is not possible.
std::string CreateUniqueFile(const std::string& dir, mode_t mode) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = (dir == "/" ? "" : dir) + "/ARZ";
    for (int i = 0; i < 6; ++i) name += kChars[pick(random)];
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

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

// Overwrites target with the bytes of source, in place.
void CopyInPlace(const std::string& source, const std::string& target) {
  HoldSignals hold;
  TFileStream in(source, fmOpenRead);
  TFileStream out(target, fmOpenReadWrite);
  const int64_t size = in.Size();
  if (size > 0) out.CopyFrom(in, size);
  if (::ftruncate(out.Handle(), size) != 0 || !platform::FlushFile(out.Handle()))
    throw ENotEnoughRoom("Not enough room to write archive " + target);
}

}  // namespace

std::string TZORAzi::OutputTarget() const {
  return Resolved(destOverride_.empty() ? ZipName() : destOverride_);
}

void TZORAzi::CreateOutput(TRunState& run) {
  run.target = OutputTarget();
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
  run.beside = multiZipInfo_.MultiMode == mmNone && DirectoryWritable(dir);
  if (run.beside) {
    // Until it is complete, the copy of an existing archive is for its owner only.
    run.outPath = CreateUniqueFile(dir, run.targetExists ? 0600 : 0666);
  } else if (run.targetExists || multiZipInfo_.MultiMode != mmNone) {
    const std::string temp = TempPath.empty() ? platform::TempDirectory() : TempPath;
    run.outPath = CreateUniqueFile(ExcludeTrailingSlash(temp), 0600);
  } else {
    throw EFCreateError("Cannot create " + run.target + ": the directory is not writable");
  }
  if (run.outPath.empty())
    throw EFCreateError("Cannot create a temporary file in " + dir + ": " + std::strerror(errno));
  if (OnTemporaryFile) OnTemporaryFile(run.outPath, true);
  run.outFile = std::make_unique<TCheckedFileStream>(run.outPath, fmOpenReadWrite);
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
  if (!sfxMode_) archiveStream_.reset();
  if (run.beside) {
    MoveIntoPlace(run);
  } else {
    CopyInPlace(run.outPath, run.target);
    platform::DeleteFile(run.outPath);
  }
  run.placed = true;
  if (OnTemporaryFile) OnTemporaryFile(run.outPath, false);
}

void TZORAzi::DropOutput(TRunState& run) {
  if (run.outFile) run.outFile->Quiet = true;
  run.out.reset();
  run.outFile.reset();
  if (run.placed || run.outPath.empty()) return;
  platform::DeleteFile(run.outPath);
  if (OnTemporaryFile) OnTemporaryFile(run.outPath, false);
  run.outPath.clear();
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
  if (sfxMode_ || repairing_ || !archiveStream_) return;
  const int64_t size = PrefixSize();
  if (size <= 0) return;
  archiveStream_->Seek(0, soBeginning);
  CopyRange(*archiveStream_, *run.out, size);
  run.prefixSize = size;
}

}  // namespace tarvex
