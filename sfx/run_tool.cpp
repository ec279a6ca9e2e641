// SPDX-License-Identifier: MIT
#include "sfx/run_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarvex::sfx {

namespace {

// Closes a descriptor when it goes out of scope.
struct TFd {
  // A value of -1 means there is nothing to close; RunTool sets it after closing a descriptor by
  // hand so that the destructor does not close it a second time.
  int fd = -1;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

// A directory, or a file this process may not execute, does not count, so FindOnPath goes on to
// the later PATH directories.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Runs only in the forked child. The pipe's write end becomes standard output, and a failed execv
// ends the child with status 127. It uses _exit so the child does not flush stdio buffers it
// inherited from the parent.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, int out) {
  ::dup2(out, STDOUT_FILENO);
  // The helper must not read what was meant for the stub.
  const int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The `<=` lets the text after the last colon be tried. Empty elements are skipped, not taken as
  // the current directory: with "/usr/bin:", the second pass has start 9 == size and finds "".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && IsExecutableFile(dir + "/" + program)) return dir + "/" + program;
    start = end + 1;
  }
  return {};
}

TToolResult RunTool(const std::vector<std::string>& argv) {
  TToolResult result;
  // When the pipe or fork fails, status stays -1 and output stays empty.
  if (argv.empty()) return result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  // Both ends are closed on every return, including a failed fork.
  TFd readEnd{fds[0]}, writeEnd{fds[1]};
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::close(readEnd.fd);
    // ExecChild never returns, so the child never runs the parent's code below.
    ExecChild(argv, writeEnd.fd);
  }
  ::close(writeEnd.fd);
  // The parent's write end must be closed, or read would never see end of file while a writer
  // remains. Setting -1 keeps TFd from closing it again.
  writeEnd.fd = -1;
  char buffer[4096];
  ssize_t n;
  // Reads until end of file or a real error, and retries reads interrupted by a signal.
  while ((n = ::read(readEnd.fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that was ended by a signal is reported as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result;
}

}  // namespace tarvex::sfx
