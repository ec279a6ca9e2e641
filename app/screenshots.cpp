// SPDX-License-Identifier: MIT
#include "screenshots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "browser.h"
#include "entry_view.h"
#include "run_questions.h"
#include "tarvexu.h"

namespace tarvex::app {

namespace {

void Save(QWidget& widget, const QString& dir, const QString& name) {
  QApplication::processEvents();
  widget.grab().save(QDir(dir).filePath("tarvex-" + name + ".png"));
}

// Every file below the archive's folder but the archive: what a user would
// have collected to zip it again.
QStringList FilesBesideArchive(const QString& archive) {
  QStringList files;
  if (archive.isEmpty()) return files;
  const QFileInfo info(archive);
  QDirIterator it(info.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (QFileInfo(file) != info) files << file;
  }
  files.sort();
  return files;
}

// Turns the event loop until cond holds or the time is up.
template <typename Cond>
void TurnUntil(Cond cond, int ms) {
  QDeadlineTimer deadline(ms);
  while (!cond() && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

// Until the run under way (opening reads the directory on the worker) has
// ended.
void WaitForRuns(TForm1& form) {
  TurnUntil([&form] { return !form.Running(); }, 30000);
}

void GrabDialog(QWidget& dialog, const QString& dir, const QString& name) {
  dialog.show();
  QApplication::processEvents();
  Save(dialog, dir, name);
  dialog.hide();
}

// The largest file of the open archive: the one a picture of a question or
// a run is about.
int LargestEntry(TVODIzOra& zip) {
  int largest = -1;
  for (int i = 0; i < zip.EntryCount(); ++i)
    if (!zip.EntryName(i).empty() && (largest < 0 || zip.EntrySize(i) > zip.EntrySize(largest)))
      largest = i;
  return largest;
}

// The questions a run asks, about the largest entry: replacing the file it
// was made from (in the folder named after the archive, beside it), and the
// password.
void GrabQuestions(TForm1& form, const QString& dir) {
  const int entry = LargestEntry(form.ZORAzi1);
  if (entry < 0) return;
  const QString archive = form.Edit3->text();
  const QString stored =
      QString::fromStdString(form.ZORAzi1.EntryFullName(entry)).replace('\\', '/');
  const QString target = QDir(ExtractFolderFor(archive)).filePath(stored);
  auto overwrite =
      MakeOverwriteDialog(OverwriteFacts(form.ZORAzi1, entry, target.toStdString()), &form);
  GrabDialog(*overwrite, dir, "overwrite");
  auto password = MakePasswordDialog(archive, stored, false, &form);
  GrabDialog(*password, dir, "password");
}

// Holds a run on its worker until the picture is taken.
class TRenderGate {
 public:
  void Hold() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    released_.wait(lock, [this] { return open_; });
  }
  bool Reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool reached_ = false;
  bool open_ = false;
};

// Unzip All into a folder under Downloads, held at 40 % for the picture and
// then cancelled; the folder is made for the picture and removed again.
void GrabRunInProgress(TForm1& form, const QString& dir) {
  const QString dest =
      QDir::home().filePath("Downloads/" + QFileInfo(form.Edit3->text()).completeBaseName());
  const bool made = !QFileInfo::exists(dest) && QDir().mkpath(dest);
  if (!made) return;
  const QString shownDir = form.DirectoryListBox2->Directory();
  form.DirectoryListBox2->SetDirectory(dest);
  auto gate = std::make_shared<TRenderGate>();
  const auto shown = form.ZORAzi1.OnTotalPercentDone;
  form.ZORAzi1.OnTotalPercentDone = [shown, gate](TVODIzOra& zip, int percent) {
    if (shown) shown(zip, percent);
    if (percent >= 40 && !gate->Reached()) gate->Hold();
  };
  form.UpdateActions();
  form.a_unZipAll->trigger();
  TurnUntil([&] { return gate->Reached() || !form.Running(); }, 10000);
  // The strip shows the last report once reports pause.
  TurnUntil([&] { return form.ProgressBar1->value() >= 40 || !form.Running(); }, 2000);
  TurnUntil([] { return false; }, 300);
  Save(form, dir, "progress");
  form.CancelRun();
  gate->Release();
  WaitForRuns(form);
  form.ZORAzi1.OnTotalPercentDone = shown;
  form.statusBar()->clearMessage();
  QDir(dest).removeRecursively();
  form.DirectoryListBox2->SetDirectory(shownDir);
  form.RefreshBrowsers();
}

// The list as a click on the Size header leaves it: largest first, with
// the units, the type icons and the lock of an encrypted entry in view.
void GrabSorted(TForm1& form, const QString& dir) {
  const TZipSortMode mode = form.ListBox2->SortMode();
  const bool reversed = form.ListBox2->SortReversed();
  form.ListBox2->SetSort(ByUnCompressedSize, false);
  Save(form, dir, "sorted");
  form.ListBox2->SetSort(mode, reversed);
}

void GrabTreeWithFilter(TForm1& form, const QString& dir) {
  form.EntryTreeBox->setChecked(true);
  form.EntryFilterBox->setText("txt");
  form.ListBox2->expandAll();
  Save(form, dir, "tree-filter");
  form.EntryFilterBox->clear();
  form.EntryTreeBox->setChecked(false);
}

}  // namespace

void GrabScreens(TForm1& form, const QString& dir) {
  QDir().mkpath(dir);
  WaitForRuns(form);
  form.ShowUnzipPage();
  WaitForRuns(form);
  Save(form, dir, "unzip");
  GrabSorted(form, dir);
  GrabTreeWithFilter(form, dir);
  GrabQuestions(form, dir);
  form.ShowZipPage();
  form.ListBox1->AddFiles(FilesBesideArchive(form.Edit3->text()));
  Save(form, dir, "zip");
  // Last: the destination tree keeps the folder the run wrote to.
  form.ShowUnzipPage();
  WaitForRuns(form);
  GrabRunInProgress(form, dir);
}

}  // namespace tarvex::app
