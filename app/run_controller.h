// SPDX-License-Identifier: MIT
// The window's runs, one at a time, as job objects: a run is a TRunJob (its
// work on the worker thread, what follows on the UI thread), started by the
// controller, which owns the worker, the run under way and its progress. The
// controller's state says where the window is:
//
//   Idle --Start--> Running --Cancel--> Cancelling
//     ^                |                    |
//     +----- the run has ended (any way) ---+
//
// Requests that need the component while it is the run's wait in a TAfterRun
// and are carried out when the run has ended: an archive to open, a hand-over
// from a later instance, closing the window (which wins over the others), and
// bringing a page that was switched to during the run up to date.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "progress_strip.h"
#include "run_worker.h"

namespace tarvex {
class TZORAzi;
class THost;
}  // namespace tarvex

namespace tarvex::app {

class TRunQuestions;

// True for an entry or file name that names a folder ("sub/").
bool IsFolderName(const std::string& name);
// What the window says of an archive whose end is missing.
QString IncompleteZipText();

// One run: work runs on the worker with the component to itself; done
// follows on the UI thread as a command of the window when the work returned,
// after(end) however the run ended.
struct TRunJob {
  TRunJob() = default;
  TRunJob(std::function<void()> work, std::function<void()> done,
          std::function<void(const TRunEnd&)> after = nullptr)
      : work(std::move(work)), done(std::move(done)), after(std::move(after)) {}

  std::function<void()> work;
  std::function<void()> done;
  std::function<void(const TRunEnd&)> after;
};

// What waits for the end of the run under way.
struct TAfterRun {
  enum Kind {
    Nothing,
    OpenArchive,  // archive: opened, the latest request winning
    HandOver,     // archive (may be empty): opened and the window raised
    CloseWindow,  // the user closed the window during the run
  };
  Kind kind = Nothing;
  QString archive;
  bool refreshPage = false;  // the page shown changed while the run went on
};

// What the end of a run asks of the window.
class TRunWindow {
 public:
  virtual void CloseAfterRun() = 0;
  // The status bar and the boxes that say how the run ended.
  virtual void TellRunEnd(const TRunEnd& end) = 0;
  // After a run that did not finish: the component's list of names is
  // cleared and the window shows what is on disk now.
  virtual void TidyAfterUnfinishedRun() = 0;
  virtual void RefreshPage() = 0;
  virtual void UpdateActions() = 0;
  virtual void OpenHandedOver(const QString& name) = 0;
  virtual void openTheZip(const QString& name) = 0;

 protected:
  ~TRunWindow() = default;
};

class TRunController : public QObject {
  Q_OBJECT
 public:
  enum class TState { Idle, Running, Cancelling };

  TRunController(TZORAzi& zip, THost& host, TRunQuestions& questions, TRunWindow& window,
                 QObject* parent);

  // The strip that shows the runs' progress.
  void SetStrip(TProgressStrip* strip) { strip_ = strip; }
  // The component's events, raised on the worker, feed the progress and ask
  // the run's questions.
  void ConnectComponent();

  TState State() const { return state_; }
  // True while a run is under way on the worker thread.
  bool Running() const { return state_ != TState::Idle; }
  // True while a command of the window is under way on the UI thread.
  bool CommandUnderWay() const { return commandUnderWay_; }

  // Runs one command on the UI thread: ignored while another command or a
  // run is under way; an exception ends it with the error box (EAbort
  // silently). The window's commands are brought up to date afterwards, and
  // a hand-over queued meanwhile follows.
  void Command(const std::function<void()>& command);
  // Starts a run. A command that follows a run it started itself (an open
  // of the current archive, say) waits for that run's end, turning the
  // event loop, rather than being dropped.
  void Start(TRunJob job);
  // Asks the run under way to stop; it ends with "Cancelled".
  void Cancel();
  // For the window's destruction: the run under way is cancelled, its
  // questions refused, and its end waited for.
  void Shutdown();

  const TAfterRun& Queued() const { return queued_; }
  void QueueOpen(const QString& archive);
  void QueueHandOver(const QString& archive);
  void QueueClose();
  void QueuePageRefresh() { queued_.refreshPage = true; }

  // Reports of the run under way, from the worker.
  void ReportFile(const QString& file);
  void ReportProgress();
  // Files (not folder entries) the run under way has written, zipped or
  // removed from an archive.
  int FilesDone() const { return filesDone_.load(); }

 signals:
  // A run started (true) or ended (false).
  void RunningChanged(bool running);

 private:
  void WorkerRunningChanged(bool running);
  void Ended(const TRunEnd& end);
  void FollowUp(const TAfterRun& next);
  // The Threads preference as it stands when a run starts.
  void ApplyThreads();
  // The engine found the archive incomplete: said, and the run aborted.
  void IncompleteZip();

  TZORAzi& zip_;
  THost& host_;
  TRunQuestions& questions_;
  TRunWindow& window_;
  TRunWorker* worker_ = nullptr;
  TProgressStrip* strip_ = nullptr;
  TRunProgress progress_;
  QTimer progressCatchUp_;  // shows the last report once reports pause
  std::atomic<int> filesDone_{0};
  // The run's password question was declined: the engine skips the entry
  // and may still finish, but the run did not do what it was asked.
  std::atomic<bool> passwordDeclined_{false};

  TState state_ = TState::Idle;
  bool commandUnderWay_ = false;
  TRunJob job_;  // the run under way
  TAfterRun queued_;
};

}  // namespace tarvex::app
