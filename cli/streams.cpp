// SPDX-License-Identifier: MIT
#include "cli/streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "platform/files.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

// Opening this path reopens the descriptor's file, even after that file has been unlinked.
std::string FdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Retries partial writes and EINTR. A write of 0 counts as failure so the loop cannot spin
// forever.
bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ArchiveInput::~ArchiveInput() {
  if (fd_ >= 0) ::close(fd_);
  // named_ is set only when the /proc name was unreadable, so an unlinked copy is never unlinked
  // twice.
  if (!named_.empty()) ::unlink(named_.c_str());
}

std::string ArchiveInput::Resolve(const std::string& given) {
  if (!IsStandardStream(given)) return given;
  if (::isatty(STDIN_FILENO)) throw EFOpenError("refusing to read an archive from a terminal");
  struct stat st {};
  // Regular-file input is read in place. Where /proc is missing, access fails and the input is
  // copied instead.
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
      ::access(FdPath(STDIN_FILENO).c_str(), R_OK) == 0)
    return FdPath(STDIN_FILENO);
  return CopyStandardInput();
}

std::string ArchiveInput::CopyStandardInput() {
  // mkstemp fills the X's in this string in place, so path becomes the real name.
  std::string path = platform::TempDirectory() + "/tarvex-stdin-XXXXXX";
  fd_ = ::mkstemp(path.data());
  if (fd_ < 0)
    throw EFOpenError("cannot make a temporary file in " + platform::TempDirectory() +
                      " for standard input: " + std::strerror(errno));
  std::string name = FdPath(fd_);
  // If the /proc name works, the temporary name is dropped at once. Otherwise the path is kept for
  // the destructor to remove.
  if (::access(name.c_str(), R_OK) == 0)
    ::unlink(path.c_str());
  else
    named_ = name = path;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    // Ctrl-C is looked for once per 1 MiB chunk, not during a blocked read.
    if (InterruptGuard::Interrupted())
      throw EUserCanceled("Interrupted while reading standard input");
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw EFOpenError(std::string("cannot read standard input: ") + std::strerror(errno));
    if (n == 0) break;
    if (!WriteAll(fd_, buffer.data(), static_cast<size_t>(n)))
      throw EFOpenError("cannot copy standard input to " + platform::TempDirectory() + ": " +
                        std::strerror(errno));
  }
  // The /proc name is valid only while fd_ stays open, which lasts as long as this object.
  return name;
}

std::string StreamAddRefusal(const Options& opts) {
  // The first matching option decides the message, so "--first-size" and "--save-config" get the
  // "--split" message.
  if (opts.Has("--split") || opts.Has("--first-size") || opts.Has("--save-config"))
    return "--split cannot write to standard output (a split set is several files)";
  if (opts.Has("--move"))
    return "--move cannot go with standard output: nothing tells that the archive arrived whole";
  if (opts.Has("--in-place")) return "--in-place has no archive to overwrite on standard output";
  if (opts.Has("--freshen")) return "--freshen has no archive to freshen on standard output";
  if (::isatty(STDOUT_FILENO)) return "refusing to write an archive to a terminal";
  return {};
}

// added is set only on success, and nothingToDo is only ever set to true. The caller must set both
// first.
int WriteArchiveToStdout(TZORAzi& zip, int& added, bool& nothingToDo) {
  THandleStream out(STDOUT_FILENO);
  try {
    added = zip.CompressFilesToStream(out);
    return kExitOk;
  } catch (const ENothingToDo&) {
    nothingToDo = true;
    return kExitOk;
  } catch (const Exception& e) {
    Error(e.Message() + "; the archive on standard output is incomplete");
    // A run counts as interrupted if the guard saw Ctrl-C or the writer raised EUserCanceled.
    return ExitStatus(OutcomeOf(e, InterruptGuard::Interrupted() ||
                                       dynamic_cast<const EUserCanceled*>(&e) != nullptr));
  }
}

}  // namespace tarvex::cli
