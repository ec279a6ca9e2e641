// SPDX-License-Identifier: MIT
#include "comment_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvex::app {

// Builds a label above the editor above OK/Cancel; the editor starts out holding the archive's
// current comment, and the label names only the archive's file name, not its folder.
TCommentDialog::TCommentDialog(const QString& archive, const QString& comment, QWidget* parent)
    : QDialog(parent) {
  setObjectName("EditComment");
  setWindowTitle(tr("Archive Comment"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("&Comment of %1:").arg(QFileInfo(archive).fileName()), this);
  Editor = new QPlainTextEdit(comment, this);
  Editor->setAccessibleName(tr("Archive comment"));
  // The buddy sends the label's Alt+C mnemonic to the editor, so the keyboard reaches the text
  // directly.
  label->setBuddy(Editor);
  layout->addWidget(label);
  layout->addWidget(Editor, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setAccessibleName(tr("Save the comment"));
  buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(480, 300);
}

// The editor's whole text as plain text, whether or not the dialog was accepted; callers check the
// exec() result before using it.
QString TCommentDialog::Text() const {
  return Editor->toPlainText();
}

}  // namespace tarvex::app
