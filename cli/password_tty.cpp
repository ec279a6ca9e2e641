// SPDX-License-Identifier: MIT
#include "cli/password_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>

#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

// The signals a person sends from the keyboard or a session sends when it
// ends: each would otherwise leave the terminal without echo.
constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_caught = 0;

extern "C" void OnSignalWhileAsking(int signal) {
  g_caught = signal;
}

// The controlling terminal, opened for the question and closed after it.
class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  int fd() const { return fd_; }
  void Write(const std::string& text) const {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
};

// Echo off from construction to Restore or destruction. Turning it off
// flushes what was typed ahead, so that nothing typed before the prompt
// appeared is taken for the password.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    active_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() { Restore(); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  void Restore() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    active_ = false;
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// Catches kSignals from construction to Restore or destruction. They are
// blocked except while waiting for input (ppoll lets them through), so one
// cannot slip in between a check and the wait.
class SignalsCaught {
 public:
  SignalsCaught() {
    g_caught = 0;
    sigset_t ours;
    sigemptyset(&ours);
    for (int s : kSignals) sigaddset(&ours, s);
    ::pthread_sigmask(SIG_BLOCK, &ours, &savedMask_);
    waitMask_ = savedMask_;
    for (int s : kSignals) sigdelset(&waitMask_, s);
    struct sigaction sa {};
    sa.sa_handler = OnSignalWhileAsking;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &saved_[i]);
  }
  ~SignalsCaught() { Restore(); }
  SignalsCaught(const SignalsCaught&) = delete;
  SignalsCaught& operator=(const SignalsCaught&) = delete;
  void Restore() {
    if (restored_) return;
    restored_ = true;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }
  const sigset_t& waitMask() const { return waitMask_; }

 private:
  sigset_t savedMask_{}, waitMask_{};
  struct sigaction saved_[std::size(kSignals)]{};
  bool restored_ = false;
};

enum class LineEnd { Line, Signal, Failed };

// Reads up to the newline. Other threads of the run may take a signal in
// the process's stead, so the wait wakes now and then to look for one.
LineEnd ReadLine(int fd, const sigset_t& waitMask, std::string& line) {
  const timespec kTick{0, 200'000'000};
  for (;;) {
    if (g_caught) return LineEnd::Signal;
    pollfd p{fd, POLLIN, 0};
    int ready = ::ppoll(&p, 1, &kTick, &waitMask);
    if (ready < 0 && errno != EINTR) return LineEnd::Failed;
    if (ready <= 0) continue;
    if (!(p.revents & POLLIN)) return LineEnd::Failed;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineEnd::Failed;
    if (n == 0) return LineEnd::Line;  // end of input (Ctrl-D) ends the line
    line.append(buffer, static_cast<size_t>(n));
    if (line.back() == '\n') {
      line.pop_back();
      return LineEnd::Line;
    }
  }
}

}  // namespace

bool HaveTerminal() {
  return Terminal().fd() >= 0;
}

std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt) {
  Terminal tty;
  if (tty.fd() < 0) return std::nullopt;
  std::string line;
  LineEnd end;
  int signal = 0;
  {
    EchoOff echoOff(tty.fd());
    SignalsCaught signals;
    tty.Write(prompt);
    end = ReadLine(tty.fd(), signals.waitMask(), line);
    signal = g_caught;
    echoOff.Restore();
    tty.Write("\n");  // the Enter that was not echoed
    signals.Restore();
  }
  if (end == LineEnd::Signal) {
    std::raise(signal);  // ends the process unless a handler takes it
    throw EUserCanceled("Interrupted while asking for the password");
  }
  if (end == LineEnd::Failed) return std::nullopt;
  return line;
}

}  // namespace tarvex::cli
