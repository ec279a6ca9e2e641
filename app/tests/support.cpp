// SPDX-License-Identifier: MIT
#include "support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <memory>

#include "entry_model.h"
#include "entry_view.h"
#include "run_notice.h"
#include "tarvexu.h"

namespace tarvex::app::test {

// Sets the XDG config, data and runtime folders, HOME and TMPDIR to folders inside dir_, and
// creates home, run and data; the config folder is left for the settings code to create.
// RunInPrivateHome builds this before QApplication, so Qt's standard paths and QSettings see the
// private folders from the start. The runtime folder gets owner-only permissions, which Qt's
// standard paths expect of XDG_RUNTIME_DIR.
TPrivateHome::TPrivateHome() {
  const QString home = dir_.path();
  qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", (home + "/run").toLocal8Bit());
  qputenv("HOME", (home + "/home").toLocal8Bit());
  for (const char* sub : {"/home", "/run", "/data"}) QDir().mkpath(home + sub);
  qputenv("TMPDIR", home.toLocal8Bit());
  QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Each box is recorded before it is answered, so a test also sees boxes it left to the default.
// Each box takes one value from the front of answers; with the queue empty, defaultResult comes
// back unchanged.
int TTestDialogs::MessageBox(const std::string& text, const std::string& caption,
                             platform::TMsgButtons buttons, platform::TMsgIcon icon,
                             int defaultResult) {
  messages.push_back(
      {QString::fromStdString(text), QString::fromStdString(caption), buttons, icon});
  if (answers.empty()) return defaultResult;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

// Each fileAnswers entry answers one dialog: an empty optional is popped and cancels, and a value
// is written to fileName and accepts. With the queue empty, every dialog cancels. The title is
// kept in dialogTitles whatever the answer; the filter is ignored.
bool TTestDialogs::OpenFileDialog(const std::string& title, const std::string&,
                                  std::string& fileName) {
  dialogTitles << QString::fromStdString(title);
  if (fileAnswers.empty() || !fileAnswers.front()) {
    if (!fileAnswers.empty()) fileAnswers.pop_front();
    return false;
  }
  fileName = fileAnswers.front()->toStdString();
  fileAnswers.pop_front();
  return true;
}

// Save dialogs draw from the same queue and title list as open dialogs, so a test lists its
// answers in the order the window asks.
bool TTestDialogs::SaveFileDialog(const std::string& title, const std::string& filter,
                                  std::string& fileName) {
  return OpenFileDialog(title, filter, fileName);
}

// Every directory pick is cancelled, and directory is left untouched.
bool TTestDialogs::SelectDirectory(const std::string&, std::string&) {
  return false;
}

// used_ lets only the first call wait. reached_ is set before the wait, so the test's thread can
// poll Reached() and know the worker is parked. The predicate waits for open_, so a Release made
// before Hold makes Hold return at once, and spurious wakeups do not end the wait.
void TRunGate::Hold() {
  std::unique_lock lock(mutex_);
  if (used_) return;
  used_ = true;
  reached_ = true;
  released_.wait(lock, [this] { return open_; });
}

// Setting open_ under the mutex before notifying means no Hold can miss the wake-up. A second
// call, such as the destructor's, changes nothing.
void TRunGate::Release() {
  std::lock_guard lock(mutex_);
  open_ = true;
  released_.notify_all();
}

// The timer fires every 10 ms on this object's thread for as long as the object lives.
TDialogAnswers::TDialogAnswers(const char* name, QList<Action> actions)
    : name_(name), actions_(std::move(actions)) {
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
  poll_.start(10);
}

// The "answered" property stops a dialog that is still up on the next tick from being counted or
// acted on twice. Texts are recorded even after the actions run out.
void TDialogAnswers::Poll() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || w->objectName() != name_ || w->property("answered").toBool()) return;
  w->setProperty("answered", true);
  ++seen;
  if (auto* box = qobject_cast<QMessageBox*>(w))
    texts << box->text() + "\n" + box->informativeText();
  if (auto* input = qobject_cast<QInputDialog*>(w)) texts << input->labelText();
  if (actions_.isEmpty()) return;
  const Action action = actions_.takeFirst();
  action(w);
}

QString NoticeText(const TForm1& form) {
  return form.RunNotice->Text();
}

// qWaitFor keeps processing events, so the worker's end of run reaches the window. It gives up
// after 60000 ms.
bool WaitForRunEnd(const TForm1& form) {
  return QTest::qWaitFor([&form] { return !form.Running(); }, 60000);
}

bool OpenArchive(TForm1& form, const QString& archive) {
  form.openTheZip(archive);
  return WaitForRunEnd(form);
}

// Compares the path and name display texts of each top-level row of the view's model, so the row
// number follows the shown order.
int EntryRow(TForm1& form, const QString& path, const QString& name) {
  const QAbstractItemModel* m = form.ListBox2->model();
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, TEntryModel::colPath).data().toString() == path &&
        m->index(r, TEntryModel::colName).data().toString() == name)
      return r;
  return -1;
}

// ok is true only when the process ends within 60 s, normally, with exit code 0. Standard output
// is returned in every case, so on failure it may be empty or partial.
static QString Run(const QString& program, const QString& dir, const QStringList& args, bool* ok) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool RunZip(const QString& dir, const QStringList& args) {
  bool ok = false;
  Run("zip", dir, QStringList{"-q"} + args, &ok);
  return ok;
}

// -Z1 lists one name per line. ok is not checked, so a failed listing gives an empty list. Sorting
// makes the list independent of archive order.
QStringList UnzipNames(const QString& archive) {
  bool ok = false;
  QStringList names = Run("unzip", QFileInfo(archive).absolutePath(), {"-Z1", archive}, &ok)
                          .split('\n', Qt::SkipEmptyParts);
  names.sort();
  return names;
}

// The parent folders are created first. If the file cannot be opened, nothing is written and
// nothing is reported.
void WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(data);
}

// An unreadable file gives an empty array, the same as an empty file.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace tarvex::app::test
