// SPDX-License-Identifier: MIT
#include "qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "ui_thread.h"

namespace tarvex::app {

using namespace platform;

// The filter alternates description and pattern, split at '|' and taken two at a time; a trailing
// description with no pattern is dropped. Semicolons become the spaces Qt expects and "*.*"
// becomes "*". For example, "Zip|*.zip;*.jar" gives "Zip (*.zip *.jar)".
QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    if (pattern == "*.*") pattern = "*";
    out << QString("%1 (%2)").arg(parts[i], pattern);
  }
  return out.join(";;");
}

QString FirstExtension(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  // Only the first pattern of the first pair counts. "*.zip;*.jar" leaves "zip;*.jar" and "*.*"
  // leaves "*"; both contain '*', so both give an empty suffix.
  if (parts.size() < 2 || !parts[1].startsWith("*.")) return {};
  QString ext = parts[1].mid(2);
  return ext.contains('*') ? QString() : ext;
}

QString ExtensionOfQtFilter(const QString& filter) {
  // The last "(*." is used. In "Exe Files (*.exe)" the text between it and ')' is "exe". "(*.a
  // *.b)" holds a space and "(*.*)" a '*', so both give empty.
  const qsizetype open = filter.lastIndexOf("(*."), close = filter.lastIndexOf(')');
  if (open < 0 || close < open) return {};
  const QString ext = filter.mid(open + 3, close - open - 3);
  return ext.contains('*') || ext.contains(' ') ? QString() : ext;
}

static QMessageBox::StandardButtons QtButtons(TMsgButtons buttons) {
  switch (buttons) {
    case mbOKCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case mbYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case mbYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case mbRetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case mbAbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case mbOK:
      break;
  }
  // mbOK, and any value the switch does not name, falls back to a lone Ok button.
  return QMessageBox::Ok;
}

static int ModalResult(int qtButton) {
  switch (qtButton) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Cancel:
      return mrCancel;
    case QMessageBox::Abort:
      return mrAbort;
    case QMessageBox::Retry:
      return mrRetry;
    case QMessageBox::Ignore:
      return mrIgnore;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
  }
  // Any button value not in the table is read as mrCancel.
  return mrCancel;
}

static QMessageBox::StandardButton QtButton(int modalResult) {
  switch (modalResult) {
    case mrOk:
      return QMessageBox::Ok;
    case mrCancel:
      return QMessageBox::Cancel;
    case mrAbort:
      return QMessageBox::Abort;
    case mrRetry:
      return QMessageBox::Retry;
    case mrIgnore:
      return QMessageBox::Ignore;
    case mrYes:
      return QMessageBox::Yes;
    case mrNo:
      return QMessageBox::No;
  }
  // An unknown defaultResult gives NoButton, so the box sets no explicit default.
  return QMessageBox::NoButton;
}

static QMessageBox::Icon QtIcon(TMsgIcon icon) {
  switch (icon) {
    case miInformation:
      return QMessageBox::Information;
    case miWarning:
      return QMessageBox::Warning;
    case miError:
      return QMessageBox::Critical;
    case miQuestion:
      return QMessageBox::Question;
    case miNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The engine may ask from a run's worker thread: every dialog is shown on
// the UI thread while the worker waits for the answer.
int TQtDialogs::MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                           TMsgIcon icon, int defaultResult) {
  // mrCancel is what the caller gets if the lambda never writes result.
  int result = mrCancel;
  RunOnUiThread(qApp,
                [&] { result = ShowMessageBox(text, caption, buttons, icon, defaultResult); });
  return result;
}

int TQtDialogs::ShowMessageBox(const std::string& text, const std::string& caption,
                               TMsgButtons buttons, TMsgIcon icon, int defaultResult) {
  QString body = QString::fromStdString(text);
  // Engine text may carry CRLF line ends; they become plain newlines so the box shows no stray
  // carriage returns.
  body.replace("\r\n", "\n");
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption), body, QtButtons(buttons),
                  QApplication::activeWindow());
  box.setDefaultButton(QtButton(defaultResult));
  // A message must be readable even while an operation shows the wait cursor.
  const bool wasBusy = busy_;
  if (wasBusy) SetBusyCursor(false);
  const int answer = box.exec();
  if (wasBusy) SetBusyCursor(true);
  return ModalResult(answer);
}

bool TQtDialogs::OpenFileDialog(const std::string& title, const std::string& filter,
                                std::string& fileName) {
  QString chosen;
  RunOnUiThread(qApp, [&] {
    chosen =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(title),
                                     QString::fromStdString(fileName), QtFilter(filter));
  });
  // An empty result means the dialog was cancelled; fileName then keeps the start path it came
  // with.
  if (chosen.isEmpty()) return false;
  fileName = chosen.toStdString();
  return true;
}

bool TQtDialogs::SaveFileDialog(const std::string& title, const std::string& filter,
                                std::string& fileName) {
  bool chosen = false;
  // fileName is captured by reference, so AskSaveFile writes the chosen path on the UI thread
  // straight into the caller's string.
  RunOnUiThread(qApp, [&] { chosen = AskSaveFile(title, filter, fileName); });
  return chosen;
}

bool TQtDialogs::AskSaveFile(const std::string& title, const std::string& filter,
                             std::string& fileName) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title),
                     QString::fromStdString(fileName), QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The first filter's extension applies until the user picks another filter.
  dialog.setDefaultSuffix(FirstExtension(filter));
  // A name typed without an extension takes the one of the filter the user
  // picked ("Exe Files" gives .exe), not always the first filter's.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    dialog.setDefaultSuffix(ExtensionOfQtFilter(f));
  });
  // On a rejected dialog or an empty selection, fileName is left untouched.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first().toStdString();
  return true;
}

bool TQtDialogs::SelectDirectory(const std::string& title, std::string& directory) {
  QString chosen;
  RunOnUiThread(qApp, [&] {
    chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(),
                                               QString::fromStdString(title),
                                               QString::fromStdString(directory));
  });
  if (chosen.isEmpty()) return false;
  directory = chosen.toStdString();
  return true;
}

void TQtDialogs::SetBusyCursor(bool busy) {
  // A run on the worker shows its progress strip instead; the cursor is the
  // UI thread's alone.
  if (!OnUiThread() || busy == busy_) return;
  busy_ = busy;
  // setOverrideCursor pushes onto Qt's cursor stack and restoreOverrideCursor pops it. With the
  // busy_ guard, each push gets exactly one pop.
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace tarvex::app
