// SPDX-License-Identifier: MIT
// The window's background runs. Every operation that reads or writes an
// archive's data (extract, test, add, delete, repair, make an executable)
// runs on a thread of its own, one at a time, so that the event loop keeps
// turning without any message pumping. The work gets the component to
// itself for the length of the run; what it reports reaches the window as
// queued calls, and how it ended comes back as one value on the UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

class QThread;

namespace tarvex::app {

// How a run ended.
struct TRunEnd {
  enum Kind { Finished, Cancelled, Aborted, Failed };
  Kind kind = Finished;
  QString error;  // the exception's text for Failed
};

// Sorts an exception that ended a run into a TRunEnd.
TRunEnd EndOf(std::exception_ptr error);

class TRunWorker : public QObject {
  Q_OBJECT
 public:
  using Work = std::function<void()>;
  using Done = std::function<void(const TRunEnd&)>;

  explicit TRunWorker(QObject* parent = nullptr);
  // A run still under way is waited for; its owner cancels it first.
  ~TRunWorker() override;

  // Runs work on a new thread; done(end) follows on the UI thread. False
  // (and nothing started) while another run is under way.
  bool Start(Work work, Done done);
  bool Running() const { return thread_ != nullptr; }
  // The thread of the run under way (nullptr when idle).
  QThread* Thread() const { return thread_; }
  // Blocks until the run under way has ended, delivering the queued calls
  // the run waits on meanwhile; for the window's destruction only.
  void WaitForEnd();

 signals:
  void RunningChanged(bool running);

 private:
  void Finish();

  QThread* thread_ = nullptr;
  std::exception_ptr error_;
  Done done_;
};

}  // namespace tarvex::app
