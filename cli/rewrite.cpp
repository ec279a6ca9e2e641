// SPDX-License-Identifier: MIT
#include "cli/rewrite.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

// The temporary files to remove when a signal ends the process. A signal
// handler may only touch lock-free atomics and fixed storage, so the paths
// live in fixed slots: a slot is claimed (busy), filled, then published.
constexpr int kSlots = 8;
enum : int { kFree = 0, kBusy = 1, kLive = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];
std::atomic<TZORAzi*> g_writer{nullptr};  // the writer the first Ctrl-C stops
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<TZORAzi*>::is_always_lock_free);

void Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (Slot& slot : g_slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(kLive);
    return;
  }
}

void Unregister(const std::string& path) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() != kLive || path != slot.path) continue;
    slot.state.store(kBusy);
    slot.path[0] = '\0';
    slot.state.store(kFree);
  }
}

extern "C" void OnEndingSignal(int sig) {
  if (sig == SIGINT && g_interrupts.fetch_add(1) == 0) {
    if (TZORAzi* writer = g_writer.load()) {
      writer->Cancel();  // only an atomic store
      return;
    }
  }
  for (Slot& slot : g_slots)
    if (slot.state.load() == kLive) ::unlink(slot.path);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  ::raise(sig);  // delivered when the handler returns: the status says which signal
}

void ReportFailure(const TZORAzi& writer, const std::string& archive, const Exception& e);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word;
}

}  // namespace

RewriteGuard::RewriteGuard(TZORAzi& writer) {
  writer.OnTemporaryFile = [](const std::string& path, bool live) {
    if (live)
      Register(path);
    else
      Unregister(path);
  };
  g_interrupts.store(0);
  g_writer.store(&writer);
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  sa.sa_flags = SA_RESTART;  // reads and writes go on; the cancel is seen at the next write
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &g_previous[i]);
}

RewriteGuard::~RewriteGuard() {
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_writer.store(nullptr);
}

int RunRewrite(TZORAzi& writer, const std::string& archive, const std::function<void()>& run) {
  try {
    run();
    return kExitOk;
  } catch (const EUserCanceled& e) {
    ReportFailure(writer, archive, e);
    return ExitStatus(OutcomeOf(e, g_interrupts.load() > 0));
  } catch (const Exception& e) {
    ReportFailure(writer, archive, e);
    return ExitStatus(OutcomeOf(e, false));
  }
}

namespace {

// An overwrite in place that failed has said itself what became of the
// archive and where the new one was kept; every other failure left the
// archive as it was.
void ReportFailure(const TZORAzi& writer, const std::string& archive, const Exception& e) {
  if (!writer.LastSummary().KeptCopy.empty()) {
    Error(e.Message());
    return;
  }
  std::string name = writer.LastSummary().Archive;
  if (name.empty()) name = archive;
  if (name.empty() || ::access(name.c_str(), F_OK) != 0)
    Error(e.Message() + "; no archive was written");
  else
    Error(e.Message() + "; the archive " + name + " was not changed (left as it was)");
  if (dynamic_cast<const EFolderNotWritable*>(&e))
    Error(
        "--in-place overwrites it where it is (the new archive is made in TMPDIR and kept "
        "there until the copy has been read back)");
}

}  // namespace

void ReportRewrite(const TZORAzi& writer) {
  const TRewriteSummary& s = writer.LastSummary();
  if (!s.Written) {
    std::printf("%s was not changed: nothing to add, replace or remove\n", s.Archive.c_str());
    return;
  }
  std::string line = (s.Created ? "created " : "updated ") + s.Archive + ": " +
                     Plural(s.Added, "added") + ", " + Plural(s.Replaced, "replaced") + ", " +
                     Plural(s.Removed, "removed") + ", " + Plural(s.Kept, "kept");
  if (s.Dropped) line += ", " + Plural(s.Dropped, "damaged left out");
  std::printf("%s\n", line.c_str());
}

}  // namespace tarvex::cli
