// SPDX-License-Identifier: MIT
// Asks for the archive's new comment, showing the one it has.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace tarvex::app {

class TCommentDialog : public QDialog {
  Q_OBJECT
 public:
  TCommentDialog(const QString& archive, const QString& comment, QWidget* parent = nullptr);
  QString Text() const;

  QPlainTextEdit* Editor = nullptr;
};

}  // namespace tarvex::app
