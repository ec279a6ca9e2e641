// SPDX-License-Identifier: MIT
// Asks what a self-extracting executable shows: the caption of its window
// and, when there are any, the terms the user must agree to before anything
// is extracted.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace tarvex::app {

// The caption an executable gets unless the user gives another.
QString DefaultSfxCaption();

class TSfxDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TSfxDialog(QWidget* parent = nullptr);
  QString Caption() const;
  // Empty: the executable asks for no agreement.
  QString Terms() const;

  QLineEdit* CaptionEdit = nullptr;
  QPlainTextEdit* TermsEdit = nullptr;
};

}  // namespace tarvex::app
