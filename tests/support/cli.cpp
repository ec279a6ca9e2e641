// SPDX-License-Identifier: MIT
#include "tests/support/cli.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/tempdir.h"

// Passed to posix_spawn so the child runs with the test process's environment.
extern char** environ;

namespace tarvex::testing {

CliResult RunCli(const std::string& args, const std::string& dir, const std::string& prefix) {
  CliResult r;
  const std::string cd = dir.empty() ? "" : "cd " + Quote(dir) + " && ";
  // Input comes from /dev/null and standard error is merged into standard output, so out holds
  // both streams in the order printed; the cd only affects this one shell command.
  r.out = Capture(cd + prefix + Quote(kCli) + " " + args + " </dev/null 2>&1", &r.status);
  return r;
}

int CliStatus(const std::string& args, std::string& out, const std::string& dir) {
  CliResult r = RunCli(args, dir);
  out = r.out;
  return r.status;
}

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& outFile) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kCli.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads from /dev/null, and standard output truncates or creates outFile.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // This must come after the open of descriptor 1, so that standard error shares the same open
  // file as standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // When the spawn fails, pid_ is -1, so Started is false and Ended, Signal, Wait and the
  // destructor all do nothing.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

CliProcess::~CliProcess() {
  if (pid_ <= 0 || Ended()) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

bool CliProcess::Ended() {
  if (pid_ <= 0 || ended_) return true;
  // WNOHANG only polls. Once the process is reaped, ended_ stays true, so later calls never wait
  // on that pid again.
  ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
  return ended_;
}

void CliProcess::Pause() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool CliProcess::Catches(int sig) const {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid_) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // SigCgt is a hex mask with bit sig-1 for signal sig. For example, SIGINT (2) is bit 1, so a
    // mask of 0x2 means it is caught.
    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (mask >> (sig - 1)) & 1;
  }
  return false;
}

void CliProcess::Signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}

int CliProcess::Wait(struct rusage* usage) {
  if (pid_ <= 0 || ended_) return status_;
  struct rusage ignored {};
  // The wait is retried only when a signal interrupts it; any other error leaves the loop with
  // status_ unchanged.
  while (::wait4(pid_, &status_, 0, usage ? usage : &ignored) < 0 && errno == EINTR) {
  }
  ended_ = true;
  return status_;
}

HeldLock::HeldLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // LOCK_NB makes this fail at once, instead of blocking, when another process already holds the
  // lock. Closing fd_ in the destructor releases it.
  held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

HeldLock::~HeldLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarvex::testing
