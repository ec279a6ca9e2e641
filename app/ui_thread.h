// SPDX-License-Identifier: MIT
// Crossing from a worker thread to the UI thread. Widgets, dialogs and the
// cursor belong to the thread that runs the event loop; the engine runs on a
// worker and still wants its answers synchronously, so a question is handed
// to the UI thread as a blocking queued call: the worker waits while the
// event loop shows the dialog.
#pragma once

#include <functional>

class QObject;

namespace tarvex::app {

// True on the thread of the application object.
bool OnUiThread();
// Runs fn on the UI thread (context's thread) and returns once it has run:
// directly when called there, else as a blocking queued call. The UI thread
// never waits for a worker that may be inside this call; the window ends a
// run by cancelling it and waiting for the run's end signal.
void RunOnUiThread(QObject* context, const std::function<void()>& fn);
// Runs fn on the UI thread later without waiting; dropped when context is
// gone by then.
void PostToUiThread(QObject* context, std::function<void()> fn);

}  // namespace tarvex::app
