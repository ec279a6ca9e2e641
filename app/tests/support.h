// SPDX-License-Identifier: MIT
// Helpers of the window tests: a host that the test answers (handed to the
// window it makes), and archives made and read by Info-ZIP as an independent oracle.
#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zip/host.h"

namespace tarvex::app {
class TForm1;
}

namespace tarvex::app::test {

struct TShownMessage {
  QString text;
  QString caption;
  platform::TMsgButtons buttons;
  platform::TMsgIcon icon;
};

// Records every message box and answers the dialogs from queues; an empty
// queue answers with the default button or cancels the dialog.
class TTestDialogs : public THost {
 public:
  int MessageBox(const std::string& text, const std::string& caption, platform::TMsgButtons buttons,
                 platform::TMsgIcon icon, int defaultResult) override;
  bool OpenFileDialog(const std::string& title, const std::string& filter,
                      std::string& fileName) override;
  bool SaveFileDialog(const std::string& title, const std::string& filter,
                      std::string& fileName) override;
  bool SelectDirectory(const std::string& title, std::string& directory) override;
  void SetBusyCursor(bool) override {}

  std::vector<TShownMessage> messages;
  std::deque<int> answers;                         // message box results
  std::deque<std::optional<QString>> fileAnswers;  // open and save dialogs
  QStringList dialogTitles;

  QString LastText() const { return messages.empty() ? QString() : messages.back().text; }
  void Reset() {
    messages.clear();
    answers.clear();
    fileAnswers.clear();
    dialogTitles.clear();
  }
};

// Holds a run on its worker thread at a chosen engine event until the test
// lets it go, so that a test acts "during" a run without racing it. Hold
// stops only the first time it is called; later calls pass. Declare the
// gate after the window: it releases the run when it goes out of scope,
// before the window waits for the run's end.
class TRunGate {
 public:
  ~TRunGate() { Release(); }
  void Hold();                               // on the worker
  bool Reached() const { return reached_; }  // on the test's thread
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::atomic<bool> reached_{false};
  bool open_ = false;
  bool used_ = false;
};

// Answers the modal dialogs of the given object name as they come up, one
// action per dialog, in order; records what each said. A dialog beyond the
// actions is left to the test's time-out.
class TDialogAnswers : public QObject {
 public:
  using Action = std::function<void(QWidget*)>;
  TDialogAnswers(const char* name, QList<Action> actions);
  int seen = 0;
  QStringList texts;

 private:
  void Poll();
  QString name_;
  QList<Action> actions_;
  QTimer poll_;
};

// What the window told of the last extraction that unzipped files: the
// notice above the list (empty when it is closed).
QString NoticeText(const TForm1& form);

// Turns the event loop until the window's run has ended (runs go to a
// worker thread); false after a minute.
bool WaitForRunEnd(const TForm1& form);
// Opens an archive as the Unzip page does (its directory is read on the
// worker) and waits until it is shown; false when the open did not end.
bool OpenArchive(TForm1& form, const QString& archive);
// The row of the Unzip page's list showing the entry; -1 when none does.
int EntryRow(TForm1& form, const QString& path, const QString& name);

// Runs Info-ZIP zip in dir with the given arguments; fails the test on error.
bool RunZip(const QString& dir, const QStringList& args);
// The entry names of an archive as Info-ZIP's unzip lists them, sorted.
QStringList UnzipNames(const QString& archive);
void WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);

// Settings, data, runtime and temporary folders of this run alone, so that
// suites running side by side never share a settings file or a user's.
class TPrivateHome {
 public:
  TPrivateHome();

 private:
  QTemporaryDir dir_;
};

// The main of a window suite: a private home, the application, the cases.
template <class TSuite>
int RunInPrivateHome(int argc, char** argv) {
  TPrivateHome home;
  QApplication app(argc, argv);
  TSuite suite;
  return QTest::qExec(&suite, argc, argv);
}

}  // namespace tarvex::app::test
