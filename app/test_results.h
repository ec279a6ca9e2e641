// SPDX-License-Identifier: MIT
// Testing the open archive: every entry decompressed and checked against its
// CRC-32 without writing a file, and the result told per entry in a window
// that stays beside the list (failures first, with the reason).
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QTreeWidget;

namespace tarvex {
class TZORAzi;
}

namespace tarvex::app {

struct TEntryTest {
  QString name;
  bool passed = false;
  QString reason;  // why it failed
};

struct TArchiveTest {
  QString archive;
  std::vector<TEntryTest> entries;
  int Failed() const;
};

// Reads the directory again and tests every entry (on the worker); the
// component's own handlers are back when it returns.
TArchiveTest TestArchive(TZORAzi& zip);

class TTestResults : public QDialog {
  Q_OBJECT
 public:
  explicit TTestResults(QWidget* parent = nullptr);
  void Show(const TArchiveTest& test);

  QLabel* Summary = nullptr;
  QTreeWidget* Entries = nullptr;
};

}  // namespace tarvex::app
