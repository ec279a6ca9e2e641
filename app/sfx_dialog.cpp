// SPDX-License-Identifier: MIT
#include "sfx_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvex::app {

// Also the initial text of CaptionEdit.
QString DefaultSfxCaption() {
  return QStringLiteral("Halvern's Self Extracting Archive.");
}

// The buddies tie the labels' & mnemonics to their fields. The terms editor gets stretch 1, so it
// takes the extra height when the dialog grows. OK accepts and Cancel rejects.
TSfxDialog::TSfxDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("SfxOptions");
  setWindowTitle(tr("Self-Extracting Archive"));
  auto* layout = new QVBoxLayout(this);
  auto* captionLabel = new QLabel(tr("Window &caption:"), this);
  CaptionEdit = new QLineEdit(DefaultSfxCaption(), this);
  CaptionEdit->setAccessibleName(tr("Window caption"));
  captionLabel->setBuddy(CaptionEdit);
  layout->addWidget(captionLabel);
  layout->addWidget(CaptionEdit);
  auto* termsLabel =
      new QLabel(tr("&Terms to agree to before extracting (leave empty for none):"), this);
  TermsEdit = new QPlainTextEdit(this);
  TermsEdit->setAccessibleName(tr("Terms"));
  termsLabel->setBuddy(TermsEdit);
  layout->addWidget(termsLabel);
  layout->addWidget(TermsEdit, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setAccessibleName(tr("Make the executable"));
  buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(480, 320);
}

// The text as typed, which may be empty.
QString TSfxDialog::Caption() const {
  return CaptionEdit->text();
}

// Text of only whitespace, such as "  \n\n", gives a null QString. Any other text is returned
// whole and untrimmed.
QString TSfxDialog::Terms() const {
  // Blank lines alone are no terms.
  return TermsEdit->toPlainText().trimmed().isEmpty() ? QString() : TermsEdit->toPlainText();
}

}  // namespace tarvex::app
