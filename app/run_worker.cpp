// SPDX-License-Identifier: MIT
#include "run_worker.h"

#include <QCoreApplication>
#include <QThread>

#include "messages.h"
#include "zip/format/zip_errors.h"

namespace tarvex::app {

TRunEnd EndOf(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const EUserCanceled&) {
    return {TRunEnd::Cancelled, {}};
  } catch (const EAbort&) {
    return {TRunEnd::Aborted, {}};
  } catch (const std::exception& e) {
    return {TRunEnd::Failed, QString::fromUtf8(e.what())};
  } catch (...) {
    return {TRunEnd::Failed, QStringLiteral("Unknown error")};
  }
}

TRunWorker::TRunWorker(QObject* parent) : QObject(parent) {}

TRunWorker::~TRunWorker() {
  WaitForEnd();
}

bool TRunWorker::Start(Work work, Done done) {
  if (thread_) return false;
  error_ = nullptr;
  done_ = std::move(done);
  // The exception is handed over through error_; the thread's end is
  // signalled after the work returned, so the UI thread reads it only then.
  thread_ = QThread::create([this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      error_ = std::current_exception();
    }
  });
  connect(thread_, &QThread::finished, this, &TRunWorker::Finish, Qt::QueuedConnection);
  thread_->start();
  emit RunningChanged(true);
  return true;
}

void TRunWorker::Finish() {
  if (!thread_) return;
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  const TRunEnd end = EndOf(error_);
  error_ = nullptr;
  Done done = std::move(done_);
  done_ = nullptr;
  emit RunningChanged(false);
  if (done) done(end);
}

void TRunWorker::WaitForEnd() {
  if (!thread_) return;
  // A question the run asks waits on the UI thread: deliver such calls
  // while waiting, or the two threads would wait on each other.
  while (!thread_->wait(20)) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  delete thread_;
  thread_ = nullptr;
  done_ = nullptr;
  error_ = nullptr;
}

}  // namespace tarvex::app
