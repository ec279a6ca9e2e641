// SPDX-License-Identifier: MIT
#include "run_questions.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>

#include "base/datetime.h"
#include "entry_model.h"
#include "ui_thread.h"
#include "zip/vodizora.h"

namespace tarvex::app {

namespace {

// Formats a size and a date as one line of the overwrite dialog, with the date in the locale's
// short format; it is used twice, once for the existing file and once for the archive entry.
QString Describe(qint64 size, const QDateTime& date) {
  return TRunQuestions::tr("%1 bytes, modified %2")
      .arg(Grouped(size), QLocale().toString(date, QLocale::ShortFormat));
}

}  // namespace

// The entry's facts are filled only for an index in 0..EntryCount()-1; otherwise stored stays
// empty, entrySize 0 and entryDate null. The file's facts always come from disk, and a missing
// file reads as size 0 with an invalid date.
TOverwriteFacts OverwriteFacts(TVODIzOra& zip, int index, const std::string& target) {
  TOverwriteFacts facts;
  facts.target = QString::fromStdString(target);
  if (index >= 0 && index < zip.EntryCount()) {
    // Backslashes become slashes so the dialog shows one separator, e.g. "docs\a.txt" shows as
    // "docs/a.txt".
    facts.stored = QString::fromStdString(zip.EntryFullName(index)).replace('\\', '/');
    facts.entrySize = static_cast<qint64>(zip.EntrySize(index));
    facts.entryDate = DateTimeOf(zip.EntryDateTime(index));
  }
  const QFileInfo existing(facts.target);
  facts.fileSize = existing.size();
  facts.fileDate = existing.lastModified();
  return facts;
}

// The window is the QObject parent, so the questions go with it, and it also parents every dialog.
TRunQuestions::TRunQuestions(QWidget* window) : QObject(window), window_(window) {}

// Clears the per-run state, including refuse_, so each new run asks its questions again.
void TRunQuestions::BeginRun() {
  all_ = TAll::Ask;
  passwordDeclined_ = false;
  refuse_ = false;
}

// cancel is cleared first, so the caller sees it set only after a Cancel click. Sticky "to all"
// answers and refuse_ return at once without reaching the UI thread. answer starts as No, and No
// or any unlisted result falls through to the final false.
bool TRunQuestions::Overwrite(const TOverwriteFacts& facts, bool& cancel) {
  cancel = false;
  if (refuse_ || all_ == TAll::No) return false;
  if (all_ == TAll::Yes) return true;
  int answer = QMessageBox::No;
  // The lambda writes answer by reference, so answer may be read only once the call has finished.
  RunOnUiThread(this, [&] { answer = AskOverwrite(facts); });
  switch (answer) {
    case QMessageBox::YesToAll:
      all_ = TAll::Yes;
      return true;
    case QMessageBox::Yes:
      return true;
    case QMessageBox::NoToAll:
      all_ = TAll::No;
      return false;
    case QMessageBox::Cancel:
      cancel = true;
      return false;
  }
  return false;
}

// Yes is the default, so Enter replaces the file. Escape maps to Cancel, which makes Overwrite set
// cancel and end the whole run.
std::unique_ptr<QMessageBox> MakeOverwriteDialog(const TOverwriteFacts& facts, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Question, TRunQuestions::tr("File Exists Alert"),
      TRunQuestions::tr("Replace existing file %1?").arg(facts.stored),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll |
          QMessageBox::Cancel,
      parent);
  box->setObjectName(kOverwriteDialogName);
  box->setInformativeText(TRunQuestions::tr("Existing file %1:").arg(facts.target) + '\n' +
                          Describe(facts.fileSize, facts.fileDate) + "\n\n" +
                          TRunQuestions::tr("From the archive:") + '\n' +
                          Describe(facts.entrySize, facts.entryDate));
  box->setDefaultButton(QMessageBox::Yes);
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

// refuse_ is checked again on the UI thread because Refuse may come between the worker's check and
// this call. exec returns the clicked standard button.
int TRunQuestions::AskOverwrite(const TOverwriteFacts& facts) {
  if (refuse_) return QMessageBox::No;
  return MakeOverwriteDialog(facts, window_)->exec();
}

// After one decline, no further password is asked until BeginRun. password is written only when
// true is returned.
bool TRunQuestions::Password(const QString& archive, const QString& entry, bool wrongBefore,
                             std::string& password) {
  if (refuse_ || passwordDeclined_) return false;
  QString typed;
  bool given = false;
  RunOnUiThread(this, [&] { given = AskPassword(archive, entry, wrongBefore, typed); });
  if (!given) {
    passwordDeclined_ = true;
    return false;
  }
  password = typed.toStdString();
  return true;
}

// Only the archive's file name is shown. For example, "/home/u/a.zip" with entry "x/y.txt" reads
// "a.zip is protected by a password (x/y.txt)." When wrongBefore is set, the wrong-password line
// goes first.
std::unique_ptr<QInputDialog> MakePasswordDialog(const QString& archive, const QString& entry,
                                                 bool wrongBefore, QWidget* parent) {
  auto dialog = std::make_unique<QInputDialog>(parent);
  dialog->setObjectName(kPasswordDialogName);
  dialog->setWindowTitle(TRunQuestions::tr("Password"));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextEchoMode(QLineEdit::Password);
  const QString head = wrongBefore ? TRunQuestions::tr("The password is wrong.") + '\n' : QString();
  dialog->setLabelText(head +
                       TRunQuestions::tr("%1 is protected by a password (%2).")
                           .arg(QFileInfo(archive).fileName(), entry) +
                       '\n' + TRunQuestions::tr("Password:"));
  return dialog;
}

// Any result but Accepted, such as Cancel or closing the window, declines. Accepting empty text
// still returns true with an empty password.
bool TRunQuestions::AskPassword(const QString& archive, const QString& entry, bool wrongBefore,
                                QString& password) {
  if (refuse_) return false;
  auto dialog = MakePasswordDialog(archive, entry, wrongBefore, window_);
  if (dialog->exec() != QDialog::Accepted) return false;
  password = dialog->textValue();
  return true;
}

}  // namespace tarvex::app
