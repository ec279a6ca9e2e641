// SPDX-License-Identifier: MIT
// Running the tarvex-cli of this build from a test: in the foreground with
// its exit status and everything it printed, or in the background as a
// process the test signals and waits for.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvex::testing {

// The path of the built program. Inline, so that it is made before any
// constant of a suite that includes this header and builds on it.
inline const std::string kCli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";

struct CliResult {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out;  // standard output and standard error, in the order printed
};

// Runs tarvex-cli with args (shell words, quoted by the caller where
// needed) from the folder dir ("" for the current one), with no input.
// prefix goes before the program: variables ("TZ=UTC ") or a command that
// runs it ("setpriv ... ").
CliResult RunCli(const std::string& args, const std::string& dir = "",
                 const std::string& prefix = "");
// The same for a check in one expression: the exit status, with what the
// program printed in out.
int CliStatus(const std::string& args, std::string& out, const std::string& dir = "");

// A tarvex-cli started in the background with its output in a file. The
// destructor kills a process still running and waits for it, so that no
// test leaves one behind.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const std::string& outFile = "/dev/null");
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  // Waits until ready() holds (true) or the process has ended (false).
  template <typename Ready>
  bool WaitUntil(Ready ready);
  // Whether the process has its own handler for sig: it has taken over
  // Ctrl-C and the like and will stop cleanly on them.
  bool Catches(int sig) const;
  void Signal(int sig) const;
  // Waits for the end; the status as waitpid(2) gives it (WIFEXITED, ...),
  // and what the process used when usage is given.
  int Wait(struct rusage* usage = nullptr);

 private:
  bool Ended();
  void Pause() const;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

template <typename Ready>
bool CliProcess::WaitUntil(Ready ready) {
  for (int i = 0; i < 60000; ++i) {
    if (ready()) return true;
    if (Ended()) return false;
    Pause();
  }
  return false;
}

// An exclusive flock(2) on a file, held by this test process for as long as
// the object lives: another process holding the archive, taken before any
// program under test starts.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace tarvex::testing
