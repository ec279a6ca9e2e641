// SPDX-License-Identifier: MIT
// What a run shows while it works: the file at hand, a bar, the speed and
// the time left, and the Cancel button. The strip sits above both pages so
// that switching pages never hides a run's controls.
//
// The engine reports from its worker thread, often (every output buffer).
// TRunProgress keeps the latest values behind a mutex and tells the worker
// when a refresh is due, at most ~30 times a second; the strip then reads
// one consistent snapshot on the UI thread.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvex::app {

struct TProgressSnapshot {
  int percent = 0;
  int64_t totalBytes = 0;  // of the whole run, when the engine said so
  QString file;            // the entry or file being worked on
};

class TRunProgress {
 public:
  // Written by the worker.
  void Begin(int64_t totalBytes);
  void SetFile(const QString& file);
  void SetPercent(int percent);
  // True when the window should be told now: the first report, and then at
  // most once per kInterval.
  bool Due();
  // Read by the UI thread.
  TProgressSnapshot Snapshot() const;
  void Reset();

  static constexpr std::chrono::milliseconds kInterval{33};

 private:
  mutable std::mutex mutex_;
  TProgressSnapshot values_;
  std::chrono::steady_clock::time_point lastReport_{};
};

// "12.5 MB/s", "950 KB/s".
QString RateText(double bytesPerSecond);
// "1:05 left", "0:03 left", or empty when it cannot be told yet.
QString TimeLeftText(int64_t totalBytes, int percent, qint64 elapsedMs);

class TProgressStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TProgressStrip(QWidget* parent = nullptr);

  // A run begins: the strip shows, the clock starts, Cancel is enabled.
  void Start();
  void Show(const TProgressSnapshot& snapshot);
  // The run ended: the bar back to 0, the texts cleared, Cancel disabled,
  // the strip hidden.
  void Finish();

  QProgressBar* Bar = nullptr;
  QLabel* File = nullptr;
  QLabel* Rate = nullptr;
  QPushButton* Cancel = nullptr;

 private:
  QElapsedTimer clock_;
};

}  // namespace tarvex::app
