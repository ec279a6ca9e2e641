// SPDX-License-Identifier: MIT
// The Properties window of the open archive: its entries, sizes and ratio,
// the methods and encryption used, the tool that made it and its comment.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QFormLayout;
class QLabel;
class QPlainTextEdit;

namespace tarvex {
class TZORAzi;
}

namespace tarvex::app {

struct TArchiveFacts {
  QString archive;
  qint64 fileSize = 0;
  int files = 0;
  int folders = 0;
  int encrypted = 0;
  qint64 size = 0;
  qint64 zipped = 0;
  QMap<QString, int> methods;   // entries per method name (files only)
  QMap<QString, int> creators;  // entries per host and format version
  QString comment;
};

// Read from the component while no run holds it.
TArchiveFacts GatherFacts(TZORAzi& zip);

class TPropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TPropertiesDialog(QWidget* parent = nullptr);
  void Show(const TArchiveFacts& facts);

  QLabel* Archive = nullptr;
  QLabel* Entries = nullptr;
  QLabel* Sizes = nullptr;
  QLabel* Ratio = nullptr;
  QLabel* Methods = nullptr;
  QLabel* Encryption = nullptr;
  QLabel* Creator = nullptr;
  QPlainTextEdit* Comment = nullptr;

 private:
  QLabel* AddRow(QFormLayout* form, const QString& caption);
};

}  // namespace tarvex::app
