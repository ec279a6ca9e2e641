// SPDX-License-Identifier: MIT
#include "encrypt_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tarvex::app {

TEncryptDialog::TEncryptDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("EncryptDialog");
  setWindowTitle(tr("Encrypt New Files"));
  auto* form = new QFormLayout(this);
  PasswordEdit = new QLineEdit(this);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  ConfirmEdit = new QLineEdit(this);
  ConfirmEdit->setEchoMode(QLineEdit::Password);
  MethodCombo = new QComboBox(this);
  // The item data holds the enumerator as an int, which Method() casts back; AES-256 is listed
  // first and so is the default choice.
  MethodCombo->addItem("AES-256", int(TEncryption::Aes256));
  MethodCombo->addItem(tr("ZipCrypto (weak, opened by every zip tool)"),
                       int(TEncryption::ZipCrypto));
  form->addRow(tr("&Password:"), PasswordEdit);
  form->addRow(tr("&Repeat password:"), ConfirmEdit);
  form->addRow(tr("&Encryption:"), MethodCombo);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Both fields re-run Check on each edit, so OK tracks the pair as it is typed.
  connect(PasswordEdit, &QLineEdit::textChanged, this, &TEncryptDialog::Check);
  connect(ConfirmEdit, &QLineEdit::textChanged, this, &TEncryptDialog::Check);
  // Run once here so OK starts disabled while both fields are still empty.
  Check();
}

void TEncryptDialog::Check() {
  // OK is enabled only for a non-empty password typed the same twice: "abc" against "abd", or two
  // empty fields, keep it disabled.
  const bool ok = !PasswordEdit->text().isEmpty() && PasswordEdit->text() == ConfirmEdit->text();
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

QString TEncryptDialog::Password() const {
  return PasswordEdit->text();
}

TEncryption TEncryptDialog::Method() const {
  // Reads the selected item's data, not its text, so the translated labels do not matter.
  return static_cast<TEncryption>(MethodCombo->currentData().toInt());
}

}  // namespace tarvex::app
