// SPDX-License-Identifier: MIT
#include "ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tarvex::app {

// Without an application object there is no event loop to hand work to, so any thread counts as
// the UI thread and RunOnUiThread calls fn directly.
bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void RunOnUiThread(QObject* context, const std::function<void()>& fn) {
  if (OnUiThread()) {
    fn();
    return;
  }
  // The caller waits here until context's thread has run fn, so fn may safely refer to the
  // caller's locals.
  QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

void PostToUiThread(QObject* context, std::function<void()> fn) {
  // Nothing waits for fn, so it must own what it uses rather than refer to the caller's stack.
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

}  // namespace tarvex::app
