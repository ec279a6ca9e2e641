// SPDX-License-Identifier: MIT
#include "cli/password_input.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/password_tty.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

constexpr int kTries = 3;

// A line from a file ends at LF; a CR before it belongs to the line end
// of a file written on Windows, not to the password.
void DropLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The first line of the file. Only that line counts: a password file may
// carry a comment or a second password below it for another tool.
bool ReadFirstLineOfFile(const std::string& name, std::string& line) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "rbe"), std::fclose);
  if (!file) {
    Error("cannot read the password file " + name + ": " + std::strerror(errno));
    return false;
  }
  for (int c; (c = std::getc(file.get())) != EOF && c != '\n';) line += static_cast<char>(c);
  if (std::ferror(file.get())) {
    Error("cannot read the password file " + name + ": " + std::strerror(errno));
    return false;
  }
  DropLineEnd(line);
  return true;
}

// The first line read from the descriptor, a byte at a time so that nothing
// after the line is taken from it: the rest may be meant for someone else
// (standard input carrying names after the password, say).
bool ReadFirstLineOfFd(int fd, std::string& line) {
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error("cannot read the password from descriptor " + std::to_string(fd) + ": " +
            std::strerror(errno));
      return false;
    }
    if (n == 0 || c == '\n') break;
    line += c;
  }
  DropLineEnd(line);
  return true;
}

bool ParseFd(const std::string& text, int& fd) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < 0 || value > INT_MAX) return false;
  fd = static_cast<int>(value);
  return true;
}

int FromFile(const std::string& name, std::string& password) {
  if (!ReadFirstLineOfFile(name, password)) return ExitStatus(Outcome::Failed);
  if (password.empty()) {
    Error("the password file " + name + " has no password on its first line");
    return ExitStatus(Outcome::Failed);
  }
  return kExitOk;
}

int FromFd(const std::string& text, std::string& password) {
  int fd = -1;
  if (!ParseFd(text, fd)) return UsageError("--password-fd takes a file descriptor number");
  if (!ReadFirstLineOfFd(fd, password)) return ExitStatus(Outcome::Failed);
  if (password.empty()) {
    Error("descriptor " + text + " gave no password on its first line");
    return ExitStatus(Outcome::Failed);
  }
  return kExitOk;
}

int Typed(PasswordUse use, std::string& password) {
  std::optional<std::string> typed = ReadPasswordFromTerminal("Enter password: ");
  if (!typed) {
    return UsageError(
        "no terminal to ask for the password on; give it with --password-file or --password-fd");
  }
  if (typed->empty()) return UsageError("no password was typed");
  if (use == PasswordUse::Encrypt) {
    std::optional<std::string> again = ReadPasswordFromTerminal("Verify password: ");
    if (!again || *again != *typed) {
      Error("the two passwords typed differ; nothing was written");
      return kExitUsage;
    }
  }
  password = std::move(*typed);
  return kExitOk;
}

}  // namespace

PasswordOptions PasswordOptionsFrom(const Options& opts) {
  PasswordOptions p;
  p.text = opts.Value("--password");
  p.file = opts.Value("--password-file");
  p.fd = opts.Value("--password-fd");
  p.ask = opts.Has("-e") || opts.Has("--encrypt");
  return p;
}

int ObtainPassword(const PasswordOptions& options, PasswordUse use, std::string& password) {
  password.clear();
  const int sources = options.text.has_value() + options.file.has_value() + options.fd.has_value();
  if (sources > 1) return UsageError("choose one of --password, --password-file and --password-fd");
  if (options.text) {
    if (options.text->empty()) return UsageError("--password needs a password");
    Error(
        "warning: --password is visible to other users of this machine; "
        "--password-file, --password-fd or -e (asks) are not");
    password = *options.text;
    return kExitOk;
  }
  if (options.file) return FromFile(*options.file, password);
  if (options.fd) return FromFd(*options.fd, password);
  if (!options.ask) return kExitOk;
  try {
    return Typed(use, password);
  } catch (const EUserCanceled&) {  // Ctrl-C at the question, taken by a run's guard
    Error("interrupted");
    return ExitStatus(Outcome::Interrupted);
  }
}

bool PasswordRetries::Wanted() {
  return (::isatty(0) == 1 || ::isatty(2) == 1) && HaveTerminal();
}

std::string PasswordRetries::Next(int index, const std::string& shownName,
                                  const std::string& failed) {
  if (givenUp_) return failed;
  if (index != index_) {
    index_ = index;
    tries_ = 0;
  }
  // The first question after a password that was given (or after a wrong
  // one for another entry) says the password failed; for a run without a
  // password it only asks.
  bool wrong = !failed.empty();
  while (tries_ < kTries) {
    ++tries_;
    std::string prompt = wrong
                             ? "Wrong password for " + shownName + "; try again (" +
                                   std::to_string(tries_) + " of " + std::to_string(kTries) + "): "
                             : "Password for " + shownName + ": ";
    std::optional<std::string> typed = ReadPasswordFromTerminal(prompt);
    if (!typed || typed->empty()) return failed;  // skip the entry
    // The engine stops asking when it gets the password that failed back.
    if (*typed != failed) return *typed;
    wrong = true;
  }
  givenUp_ = true;
  Error(std::to_string(kTries) +
        " wrong passwords: not asking again; entries no password opens are skipped");
  return failed;
}

}  // namespace tarvex::cli
