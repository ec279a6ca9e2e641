// SPDX-License-Identifier: MIT
// The questions a run asks the user: whether to replace an existing file,
// and the password of an encrypted entry. The engine asks from the run's
// worker thread through the component's events and needs the answer before
// it goes on; the dialog itself is shown on the UI thread while the worker
// waits (a blocking queued call). All of the window's run-time questions
// live here, so that the way the engine reaches its front end can change
// in one place.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>

class QInputDialog;
class QMessageBox;
class QWidget;

namespace tarvex {
class TVODIzOra;
}

namespace tarvex::app {

// What the user needs to decide whether a file may be replaced.
struct TOverwriteFacts {
  QString stored;  // the entry's path as stored in the archive
  QString target;  // the existing file
  qint64 entrySize = 0;
  QDateTime entryDate;
  qint64 fileSize = 0;
  QDateTime fileDate;
};

// Gathers the facts on the worker (the component is the run's there).
TOverwriteFacts OverwriteFacts(TVODIzOra& zip, int index, const std::string& target);

class TRunQuestions : public QObject {
  Q_OBJECT
 public:
  explicit TRunQuestions(QWidget* window);

  // A run begins: "to all" answers and a declined password are forgotten.
  void BeginRun();
  // From now on every question is answered No without asking (the window
  // is closing and waits for the run to end).
  void Refuse() { refuse_ = true; }

  // Worker side. True to replace the file; cancel is set when the user
  // chose to cancel the whole run.
  bool Overwrite(const TOverwriteFacts& facts, bool& cancel);
  // Worker side. The password to try next; false when the user declined
  // (asked once per run, and again after a wrong password).
  bool Password(const QString& archive, const QString& entry, bool wrongBefore,
                std::string& password);

 private:
  enum class TAll { Ask, Yes, No };
  int AskOverwrite(const TOverwriteFacts& facts);
  bool AskPassword(const QString& archive, const QString& entry, bool wrongBefore,
                   QString& password);

  QWidget* window_;
  std::atomic<bool> refuse_{false};
  // Used by the worker of the run under way only (and BeginRun before it).
  TAll all_ = TAll::Ask;
  bool passwordDeclined_ = false;
};

// The dialogs the questions show (also rendered for the documentation).
std::unique_ptr<QMessageBox> MakeOverwriteDialog(const TOverwriteFacts& facts, QWidget* parent);
std::unique_ptr<QInputDialog> MakePasswordDialog(const QString& archive, const QString& entry,
                                                 bool wrongBefore, QWidget* parent);

// The names of the dialogs, for finding them on the screen (tests, screen
// renders).
inline constexpr const char* kOverwriteDialogName = "OverwriteDialog";
inline constexpr const char* kPasswordDialogName = "PasswordDialog";

}  // namespace tarvex::app
