// SPDX-License-Identifier: MIT
// Where a command gets its password, so that it need not stand on the
// command line, where every user of the machine can read it (ps,
// /proc/PID/cmdline):
//   typed on the terminal (-e, or --encrypt without a password): twice
//     when encrypting, and the two must match;
//   --password-file FILE: the file's first line, without its line end;
//   --password-fd N: the first line read from descriptor N (no further);
//   --password P: still taken, with a warning on standard error.
// A reading command that meets an entry its password does not open asks
// on the terminal, again after a wrong answer, three times at most.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"

namespace tarvex::cli {

struct PasswordOptions {
  std::optional<std::string> text;  // --password P
  std::optional<std::string> file;  // --password-file FILE
  std::optional<std::string> fd;    // --password-fd N
  bool ask = false;                 // ask on the terminal when none of the above is given
};

// --password, --password-file, --password-fd, and -e (or, for add, --encrypt).
PasswordOptions PasswordOptionsFrom(const Options& opts);

enum class PasswordUse { Encrypt, Decrypt };

// The password the options give: empty when none is given and none is to
// be asked for. Says what went wrong on standard error and returns the exit
// status: kExitOk; kExitUsage when more than one source is given, a fd is
// no number, there is no terminal to ask on, or the typed passwords differ
// or are empty; kExitFailure when the file or descriptor cannot be read or
// holds no password; kExitInterrupted after Ctrl-C at the question (when a
// run's InterruptGuard takes the signal; else the signal ends the process).
int ObtainPassword(const PasswordOptions& options, PasswordUse use, std::string& password);

// The reader's question after a wrong password (TVODIzOra::OnBadPassword),
// asked on the terminal. An entry gets three tries; after three wrong ones
// the run asks no more and the entries no password opens are skipped. An
// empty answer skips the entry.
class PasswordRetries {
 public:
  // Whether to install it: a terminal to ask on, and someone at it (the
  // standard input or error is the terminal), so that a script with both
  // redirected never waits for an answer.
  static bool Wanted();
  // The password to try next for the entry (index, name as shown), given
  // the one that failed; the one that failed when it gives up.
  std::string Next(int index, const std::string& shownName, const std::string& failed);

 private:
  int index_ = -1;
  int tries_ = 0;
  bool givenUp_ = false;
};

}  // namespace tarvex::cli
