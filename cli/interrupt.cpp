// SPDX-License-Identifier: MIT
#include "cli/interrupt.h"

namespace tarvex::cli {

namespace {

// What the handler may touch: lock-free atomics only.
std::atomic<std::atomic<bool>*> g_cancelFlag{nullptr};
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  g_interrupted.store(true);
  if (std::atomic<bool>* flag = g_cancelFlag.load()) flag->store(true);
}

}  // namespace

InterruptGuard::InterruptGuard(std::atomic<bool>& cancelFlag) {
  g_cancelFlag.store(&cancelFlag);
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // Reads and writes go on; the flag is seen at the next one. The handler
  // is reset by the first signal: a second one ends the process.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &previousInt_);
  sigaction(SIGTERM, &sa, &previousTerm_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  g_cancelFlag.store(nullptr);
}

bool InterruptGuard::Interrupted() {
  return g_interrupted.load();
}

}  // namespace tarvex::cli
