// SPDX-License-Identifier: MIT
#include "run_controller.h"

#include <QEventLoop>
#include <utility>

#include "messages.h"
#include "run_questions.h"
#include "settings.h"
#include "ui_thread.h"
#include "zip/zorazi.h"

namespace tarvex::app {

TRunController::TRunController(TZORAzi& zip, THost& host, TRunQuestions& questions,
                               TRunWindow& window, QObject* parent)
    : QObject(parent), zip_(zip), host_(host), questions_(questions), window_(window) {
  worker_ = new TRunWorker(this);
  connect(worker_, &TRunWorker::RunningChanged, this, &TRunController::WorkerRunningChanged);
  // Reports are dropped while one was shown less than an interval ago; the
  // last one is shown once the reports pause (a run waiting on a question,
  // a slow disk), so the strip never stays behind.
  progressCatchUp_.setSingleShot(true);
  progressCatchUp_.setInterval(TRunProgress::kInterval * 2);
  connect(&progressCatchUp_, &QTimer::timeout, this, [this] {
    if (Running() && strip_) strip_->Show(progress_.Snapshot());
  });
}

void TRunController::Command(const std::function<void()>& command) {
  if (commandUnderWay_ || Running()) return;
  commandUnderWay_ = true;
  try {
    command();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    commandUnderWay_ = false;
    ShowError(host_, QString::fromUtf8(e.what()));
  }
  commandUnderWay_ = false;
  window_.UpdateActions();
  // A hand-over that came while the command was under way (a dialog of it
  // open) waited for it; a run the command started keeps it for its end.
  if (!Running() && queued_.kind == TAfterRun::HandOver) FollowUp(std::exchange(queued_, {}));
}

void TRunController::Start(TRunJob job) {
  while (Running()) {
    QEventLoop wait;
    connect(this, &TRunController::RunningChanged, &wait, [&wait](bool running) {
      if (!running) wait.quit();
    });
    wait.exec();
  }
  // A cancel pressed after the last run had ended must not stop this one.
  zip_.CancelFlag().store(false);
  ApplyThreads();
  progress_.Reset();
  filesDone_ = 0;
  passwordDeclined_ = false;
  questions_.BeginRun();
  job_ = std::move(job);
  worker_->Start(job_.work, [this](const TRunEnd& end) { Ended(end); });
}

void TRunController::Cancel() {
  if (!Running()) return;
  state_ = TState::Cancelling;
  zip_.Cancel();
}

void TRunController::Shutdown() {
  // The run must not outlive the component it works on.
  if (!worker_->Running()) return;
  questions_.Refuse();
  zip_.Cancel();
  worker_->WaitForEnd();
  state_ = TState::Idle;
  job_ = {};
  queued_ = {};
}

void TRunController::QueueOpen(const QString& archive) {
  // A hand-over or closing the window already waiting comes first.
  if (queued_.kind != TAfterRun::Nothing && queued_.kind != TAfterRun::OpenArchive) return;
  queued_.kind = TAfterRun::OpenArchive;
  queued_.archive = archive;
}

void TRunController::QueueHandOver(const QString& archive) {
  if (queued_.kind == TAfterRun::CloseWindow) return;
  queued_.kind = TAfterRun::HandOver;
  queued_.archive = archive;
}

void TRunController::QueueClose() {
  queued_.kind = TAfterRun::CloseWindow;
  queued_.archive.clear();
}

void TRunController::WorkerRunningChanged(bool running) {
  state_ = running ? TState::Running : TState::Idle;
  if (strip_) {
    if (running)
      strip_->Start();
    else
      strip_->Finish();
  }
  emit RunningChanged(running);
}

void TRunController::Ended(const TRunEnd& ended) {
  TRunEnd end = ended;
  if (end.kind == TRunEnd::Finished && passwordDeclined_) end.kind = TRunEnd::Cancelled;
  const TRunJob job = std::exchange(job_, {});
  const TAfterRun next = std::exchange(queued_, {});
  if (next.kind == TAfterRun::CloseWindow) {
    window_.CloseAfterRun();
    return;
  }
  window_.TellRunEnd(end);
  if (end.kind == TRunEnd::Finished) Command(job.done);
  if (job.after) job.after(end);
  if (end.kind != TRunEnd::Finished) window_.TidyAfterUnfinishedRun();
  if (next.refreshPage) Command([this] { window_.RefreshPage(); });
  window_.UpdateActions();
  FollowUp(next);
}

// What waited for the run, now that the component is free; a run started by
// the page refresh above keeps an open waiting for its own end.
void TRunController::FollowUp(const TAfterRun& next) {
  if (next.kind == TAfterRun::HandOver) {
    window_.OpenHandedOver(next.archive);
  } else if (next.kind == TAfterRun::OpenArchive) {
    if (Running())
      QueueOpen(next.archive);
    else
      Command([this, name = next.archive] { window_.openTheZip(name); });
  }
}

void TRunController::ApplyThreads() {
  const int threads = getThreadCount();
  zip_.SetThreads(threads > 0 ? threads : DefaultThreadCount());
}

void TRunController::ReportFile(const QString& file) {
  progress_.SetFile(file);
  ReportProgress();
}

void TRunController::ReportProgress() {
  if (!progress_.Due()) return;
  PostToUiThread(this, [this] {
    if (!Running() || !strip_) return;
    strip_->Show(progress_.Snapshot());
    progressCatchUp_.start();
  });
}

}  // namespace tarvex::app
