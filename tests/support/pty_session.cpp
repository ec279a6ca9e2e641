// SPDX-License-Identifier: MIT
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace tarvex::testing {

// The char* array is built before fork, so between fork and execv the child only makes system
// calls.
PtySession::PtySession(const std::vector<std::string>& argv, const std::string& dir) {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A session of its own, with the terminal as its controlling one.
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    // Standard input, output and error all become the terminal.
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
    ::close(master_);
    ::close(slave_);
    // Wait reports 126 when the folder cannot be entered and 127 when execv fails.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

PtySession::~PtySession() {
  // Only a started child whose status is not yet collected is killed and reaped; slave_ stays open
  // until here, so EchoIsOn can still read the terminal's settings after the program ends.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(master_);
  ::close(slave_);
}

bool PtySession::ReadSome(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  // A timeout, a poll error or an event other than readable input (such as hang-up) all count as
  // nothing read.
  if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return false;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  return true;
}

bool PtySession::Expect(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Searching from found_ uses each match up: with output "a b a", two Expect("a") calls succeed
    // and a third waits.
    if (size_t at = output_.find(text, found_); at != std::string::npos) {
      found_ = at + text.size();
      return true;
    }
    // Output already read is searched before an ended program makes this give up.
    if (status_ >= 0 || std::chrono::steady_clock::now() > deadline) return false;
    if (!ReadSome(100)) CheckEnded();
  }
}

void PtySession::CheckEnded() {
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
  // A death by signal maps to 128 + its number: SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Drains what is left without waiting, so Output holds the program's final text.
  while (ReadSome(0)) {
  }
}

void PtySession::Send(const std::string& bytes) {
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("writing to the terminal failed");
}

int PtySession::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (status_ < 0) {
    if (!ReadSome(50)) CheckEnded();
    // After 60 seconds the program is killed on each pass until CheckEnded collects it, so Wait
    // then returns 137.
    if (status_ < 0 && std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
  }
  return status_;
}

bool PtySession::EchoIsOn() const {
  termios t{};
  return ::tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

int CountOf(const std::string& haystack, const std::string& text) {
  int n = 0;
  // Matches do not overlap: "aa" occurs twice in "aaaaa".
  for (size_t at = haystack.find(text); at != std::string::npos;
       at = haystack.find(text, at + text.size()))
    ++n;
  return n;
}

}  // namespace tarvex::testing
