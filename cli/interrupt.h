// SPDX-License-Identifier: MIT
// Ctrl-C and SIGTERM during a long run: the handler only sets the cancel
// flag of the component under way, which stops at its next read or write,
// removes what it was writing and throws EUserCanceled; the command then
// exits with the status of Outcome::Interrupted. A second signal gets the default action, so
// a run stuck in a prompt can still be stopped.
#pragma once

#include <atomic>
#include <csignal>

namespace tarvex::cli {

class InterruptGuard {
 public:
  // Routes SIGINT and SIGTERM to cancelFlag for as long as the guard lives.
  explicit InterruptGuard(std::atomic<bool>& cancelFlag);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // True once SIGINT or SIGTERM arrived while a guard was in place.
  static bool Interrupted();

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace tarvex::cli
