// Measures how long the window's event loop goes without turning while a
// run works on an archive: a precise 1 ms timer ticks on the UI thread and
// the longest interval between two ticks is the longest time the window
// could not repaint or react to a click. Drives the real window through its
// actions, as a user does, offscreen.
//
//   event_loop_gaps ARCHIVE.zip DEST_DIR FILE_TO_ADD
//
// extracts ARCHIVE.zip into DEST_DIR (Unzip All), then adds FILE_TO_ADD to
// ARCHIVE.zip (Add Files to Current Zip), and prints one line per run:
// its wall time, the number of loop turns and the longest gap.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "browser.h"
#include "tarvexu.h"

using namespace tarvex::app;

namespace {

struct TGaps {
  qint64 longestMs = 0;
  qint64 turns = 0;
  qint64 wallMs = 0;
};

// Triggers the action and turns the event loop until the run has ended,
// timing every turn.
TGaps Measure(TForm1& form, QAction* action) {
  TGaps gaps;
  QElapsedTimer wall;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    gaps.longestMs = std::max(gaps.longestMs, sinceTick.restart());
    ++gaps.turns;
  });
  form.UpdateActions();
  if (!action->isEnabled()) {
    std::fprintf(stderr, "%s is disabled\n", qPrintable(action->text()));
    return gaps;
  }
  wall.start();
  sinceTick.start();
  ticker.start(1);
  QEventLoop loop;
  QObject::connect(&form, &TForm1::RunningChanged, &loop, [&loop](bool running) {
    if (!running) loop.quit();
  });
  action->trigger();
  if (form.Running()) loop.exec();
  ticker.stop();
  gaps.wallMs = wall.elapsed();
  return gaps;
}

void Print(const char* what, const TGaps& g) {
  std::printf("%-8s %8.1f s  %9lld turns  longest gap %5lld ms\n", what, g.wallMs / 1000.0,
              static_cast<long long>(g.turns), static_cast<long long>(g.longestMs));
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: event_loop_gaps ARCHIVE.zip DEST_DIR FILE_TO_ADD\n");
    return 2;
  }
  const QString archive = QFileInfo(argv[1]).absoluteFilePath();
  TForm1 form;
  form.resize(1000, 640);
  form.show();
  form.ShowUnzipPage();
  form.openTheZip(archive);
  form.DirectoryListBox2->SetDirectory(QFileInfo(argv[2]).absoluteFilePath());
  Print("extract", Measure(form, form.a_unZipAll));

  form.ShowZipPage();
  form.ListBox1->AddFiles({QFileInfo(argv[3]).absoluteFilePath()});
  Print("zip", Measure(form, form.a_AddToCurrentZip));
  return 0;
}
