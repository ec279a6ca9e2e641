// SPDX-License-Identifier: MIT
// Measures how long the window's event loop goes without turning while a
// run works on an archive: a precise 1 ms timer ticks on the UI thread and
// the longest interval between two ticks is the longest time the window
// could not repaint or react to a click. Drives the real window through its
// actions, as a user does, offscreen.
//
//   event_loop_gaps ARCHIVE.zip DEST_DIR FILE_TO_ADD [MANY.zip]
//
// opens ARCHIVE.zip, extracts it into DEST_DIR (Unzip All), then adds
// FILE_TO_ADD to ARCHIVE.zip (Add Files to Current Zip), and, when given,
// opens MANY.zip (an archive of many entries: the list is filled from the
// snapshot on the UI thread); prints one line per run: its wall time, the
// number of loop turns and the longest gap.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "browser.h"
#include "tarvexu.h"

using namespace tarvex::app;

namespace {

struct TGaps {
  qint64 longestMs = 0;
  qint64 longestBusyMs = 0;  // of the longest gap, the time the UI thread ran
  qint64 longestAtMs = 0;    // when the longest gap ended, from the start
  qint64 turns = 0;
  qint64 wallMs = 0;
};

// CPU time of the calling thread: a gap in which the UI thread hardly ran
// was the scheduler's (other processes on the cores), not the window's.
qint64 ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Starts a run and turns the event loop until it has ended, timing every
// turn.
TGaps Measure(TForm1& form, const std::function<void()>& start) {
  TGaps gaps;
  QElapsedTimer wall;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  qint64 cpuAtTick = ThreadCpuMs();
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 gap = sinceTick.restart();
    const qint64 cpu = ThreadCpuMs();
    if (gap > gaps.longestMs) {
      gaps.longestMs = gap;
      gaps.longestBusyMs = cpu - cpuAtTick;
      gaps.longestAtMs = wall.elapsed();
    }
    cpuAtTick = cpu;
    ++gaps.turns;
  });
  wall.start();
  sinceTick.start();
  cpuAtTick = ThreadCpuMs();
  ticker.start(1);
  QEventLoop loop;
  QObject::connect(&form, &TForm1::RunningChanged, &loop, [&loop](bool running) {
    if (!running) loop.quit();
  });
  start();
  if (form.Running()) loop.exec();
  // What the window does when the run has ended (filling the list, say)
  // happens in the turn that ended it: keep timing a little longer.
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
  ticker.stop();
  gaps.wallMs = wall.elapsed();
  return gaps;
}

// Triggers the action, as a click does.
std::function<void()> Trigger(TForm1& form, QAction* action) {
  return [&form, action] {
    form.UpdateActions();
    if (!action->isEnabled()) std::fprintf(stderr, "%s is disabled\n", qPrintable(action->text()));
    action->trigger();
  };
}

void Print(const char* what, const TGaps& g) {
  std::printf(
      "%-9s %7.1f s  %8lld turns  longest gap %5lld ms (UI thread busy %lld ms of it, "
      "ended at %.1f s)\n",
      what, g.wallMs / 1000.0, static_cast<long long>(g.turns), static_cast<long long>(g.longestMs),
      static_cast<long long>(g.longestBusyMs), g.longestAtMs / 1000.0);
  std::fflush(stdout);
}

// Says what the window would show in a message box, on stderr, and answers
// with the default button: a bench has nobody to click.
class TPrintingHost : public tarvex::THost {
 public:
  int MessageBox(const std::string& text, const std::string&, tarvex::platform::TMsgButtons,
                 tarvex::platform::TMsgIcon, int defaultResult) override {
    std::fprintf(stderr, "  (message) %s\n", text.c_str());
    return defaultResult;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: event_loop_gaps ARCHIVE.zip DEST_DIR FILE_TO_ADD [MANY.zip]\n");
    return 2;
  }
  const QString archive = QFileInfo(argv[1]).absoluteFilePath();
  TForm1 form(std::make_shared<TPrintingHost>());
  form.resize(1000, 640);
  form.show();
  form.ShowUnzipPage();
  // The page may still be opening the last archive of an earlier start.
  Measure(form, [] {});
  Print("open", Measure(form, [&] { form.openTheZip(archive); }));
  form.DirectoryListBox2->SetDirectory(QFileInfo(argv[2]).absoluteFilePath());
  Print("extract", Measure(form, Trigger(form, form.a_unZipAll)));

  form.ShowZipPage();
  form.ListBox1->AddFiles({QFileInfo(argv[3]).absoluteFilePath()});
  Print("zip", Measure(form, Trigger(form, form.a_AddToCurrentZip)));
  // Adding re-reads the archive afterwards.
  Measure(form, [] {});
  if (argc == 5) {
    form.ShowUnzipPage();
    Measure(form, [] {});
    const QString many = QFileInfo(argv[4]).absoluteFilePath();
    Print("open many", Measure(form, [&] { form.openTheZip(many); }));
  }
  return 0;
}
