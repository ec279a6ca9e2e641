// SPDX-License-Identifier: MIT
// Asks for the password and the encryption method of new zip entries: the
// password twice (a typing error would lock the user out of the archive),
// and ZipCrypto, which every zip tool opens, or AES-256, which is strong.
#pragma once

#include <QDialog>

#include "zip/zorazi.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace tarvex::app {

class TEncryptDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TEncryptDialog(QWidget* parent = nullptr);

  QString Password() const;
  TEncryption Method() const;

  QLineEdit* PasswordEdit = nullptr;
  QLineEdit* ConfirmEdit = nullptr;
  QComboBox* MethodCombo = nullptr;

 private:
  void Check();

  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace tarvex::app
