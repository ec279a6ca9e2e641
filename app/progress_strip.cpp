// SPDX-License-Identifier: MIT
#include "progress_strip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace tarvex::app {

void TRunProgress::Begin(int64_t totalBytes) {
  // Every member takes the mutex, so a worker thread can write while the window reads through
  // Snapshot.
  std::lock_guard lock(mutex_);
  values_.totalBytes = totalBytes;
}

void TRunProgress::SetFile(const QString& file) {
  std::lock_guard lock(mutex_);
  values_.file = file;
}

void TRunProgress::SetPercent(int percent) {
  std::lock_guard lock(mutex_);
  values_.percent = percent;
}

// The first call after construction or Reset returns true, since lastReport_ is then the zero time
// point; after that only a call kInterval or more after the last true one returns true and moves
// lastReport_.
bool TRunProgress::Due() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (lastReport_ != std::chrono::steady_clock::time_point{} && now - lastReport_ < kInterval)
    return false;
  lastReport_ = now;
  return true;
}

TProgressSnapshot TRunProgress::Snapshot() const {
  // A copy is returned under the lock, so file, percent and total are read from one moment.
  std::lock_guard lock(mutex_);
  return values_;
}

void TRunProgress::Reset() {
  std::lock_guard lock(mutex_);
  values_ = {};
  lastReport_ = {};
}

// From 1e6 bytes per second up the rate is shown in MB with one decimal, below that in KB with
// none: 2 500 000 gives "2.5 MB/s", 850 000 gives "850 KB/s", with the locale's decimal sign.
QString RateText(double bytesPerSecond) {
  if (bytesPerSecond >= 1e6)
    return TProgressStrip::tr("%1 MB/s").arg(QLocale().toString(bytesPerSecond / 1e6, 'f', 1));
  return TProgressStrip::tr("%1 KB/s").arg(QLocale().toString(bytesPerSecond / 1e3, 'f', 0));
}

QString TimeLeftText(int64_t totalBytes, int percent, qint64 elapsedMs) {
  // Before a percent is done or half a second has passed, any estimate
  // jumps about too much to be of use.
  if (totalBytes <= 0 || percent <= 0 || percent >= 100 || elapsedMs < 500) return {};
  // The rate so far is taken to hold: 20 % after 30 000 ms gives 30000 * 80 / 20 / 1000 = 120 s,
  // shown as "2:00 left"; integer division drops fractions.
  const qint64 left = elapsedMs * (100 - percent) / percent / 1000;
  return TProgressStrip::tr("%1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QChar('0'));
}

TProgressStrip::TProgressStrip(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Bar = new QProgressBar(this);
  Bar->setRange(0, 100);
  Bar->setValue(0);
  File = new QLabel(this);
  File->setObjectName("ProgressFile");
  File->setMinimumWidth(120);
  File->setTextFormat(Qt::PlainText);
  Rate = new QLabel(this);
  Rate->setObjectName("ProgressRate");
  Cancel = new QPushButton(QApplication::style()->standardIcon(QStyle::SP_BrowserStop),
                           tr("Cancel"), this);
  Cancel->setToolTip(tr("Stop the run under way"));
  Cancel->setEnabled(false);
  layout->addWidget(Bar, 2);
  layout->addWidget(File, 3);
  layout->addWidget(Rate);
  layout->addWidget(Cancel);
  hide();  // shown while a run is under way
}

void TProgressStrip::Start() {
  show();
  // The clock restarts here, so rate and time left are measured from Start, which must come before
  // the first Show.
  clock_.start();
  Bar->setValue(0);
  File->clear();
  Rate->clear();
  Cancel->setEnabled(true);
}

void TProgressStrip::Show(const TProgressSnapshot& s) {
  Bar->setValue(s.percent);
  // Elided in the middle to the label's current width, so the end of the name stays visible; the
  // tooltip keeps the full name.
  File->setText(fontMetrics().elidedText(s.file, Qt::ElideMiddle, File->width()));
  File->setToolTip(s.file);
  const qint64 ms = clock_.isValid() ? clock_.elapsed() : 0;
  QStringList parts;
  if (s.totalBytes > 0 && ms > 0 && s.percent > 0)
    parts << RateText(double(s.totalBytes) * s.percent / 100.0 * 1000.0 / double(ms));
  const QString left = TimeLeftText(s.totalBytes, s.percent, ms);
  if (!left.isEmpty()) parts << left;
  Rate->setText(parts.join("  "));
}

void TProgressStrip::Finish() {
  Bar->setValue(0);
  File->clear();
  File->setToolTip({});
  Rate->clear();
  Cancel->setEnabled(false);
  // With the clock invalid, a Show after Finish counts 0 ms and shows neither rate nor time left.
  clock_.invalidate();
  // An idle strip at 0 % only takes room and looks like a stalled run.
  hide();
}

}  // namespace tarvex::app
