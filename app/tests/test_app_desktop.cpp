// SPDX-License-Identifier: MIT
// The window as a Linux desktop program: the executables it makes are named
// .run unless the user picks .exe, and their terms read right on a terminal.
// The save dialog is Qt's own, answered by the test.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "browser.h"
#include "platform/install_paths.h"
#include "qt_dialogs.h"
#include "support.h"
#include "tarvexu.h"

using namespace tarvex::app;
using namespace tarvex::app::test;

class TestAppDesktop : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void exeWithoutExtensionIsNamedRunUnlessExeFilterChosen_data();
  void exeWithoutExtensionIsNamedRunUnlessExeFilterChosen();
  void termsOnATerminalDoNotSayClickOkOrCancel();

 private:
  // Makes an executable of src/a.txt through the window, answering its
  // save dialog with `typed` under `filter`; the message shown at the end.
  QString MakeExe(const QString& typed, const QString& filter);

  std::unique_ptr<QTemporaryDir> dir_;
  QTimer answerer_;
};

void TestAppDesktop::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QSettings("tarvex", "tarvex").clear();
  WriteFile(dir_->filePath("src/a.txt"), "hello from the window\n");
  if (!QFileInfo(QString::fromStdString(tarvex::platform::SfxStubPath())).isFile())
    QSKIP("the self-extractor stub is not built");
}

void TestAppDesktop::cleanup() {
  answerer_.stop();
  answerer_.disconnect();
}

QString TestAppDesktop::MakeExe(const QString& typed, const QString& filter) {
  QString message;
  answerer_.setInterval(20);
  connect(&answerer_, &QTimer::timeout, this, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      // Picked the way a user does, in the dialog's file type box.
      auto* types = files->findChild<QComboBox*>("fileTypeCombo");
      const int index = types ? types->findText(filter) : -1;
      if (index >= 0) {
        types->setCurrentIndex(index);
        emit types->activated(index);
        emit types->textActivated(filter);
      }
      files->selectFile(typed);
      QMetaObject::invokeMethod(files, "accept");
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      message = box->text();
      box->accept();
    }
  });
  answerer_.start();
  // The window's own Qt host shows the real dialogs, which the timer answers.
  TForm1 form(std::make_shared<TQtDialogs>());
  form.ListBox1->AddFiles({dir_->filePath("src/a.txt")});
  form.UpdateActions();
  form.a_zMakeEXE->trigger();
  if (!QTest::qWaitFor([&] { return !message.isEmpty(); }, 20000)) return "(no message)";
  answerer_.stop();
  answerer_.disconnect();
  return message;
}

void TestAppDesktop::exeWithoutExtensionIsNamedRunUnlessExeFilterChosen_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("written");
  QTest::newRow("bare name: .run") << "setup"
                                   << ""
                                   << "setup.run";
  QTest::newRow("Exe Files chosen: .exe") << "setup"
                                          << "Exe Files (*.exe)"
                                          << "setup.exe";
  QTest::newRow("typed .exe kept") << "setup.exe"
                                   << ""
                                   << "setup.exe";
}

void TestAppDesktop::exeWithoutExtensionIsNamedRunUnlessExeFilterChosen() {
  QFETCH(QString, typed);
  QFETCH(QString, filter);
  QFETCH(QString, written);
  const QString message = MakeExe(dir_->filePath(typed), filter);
  QCOMPARE(message, QString("Successfully made 1 files into an EXE."));
  QVERIFY2(QFileInfo(dir_->filePath(written)).isExecutable(), qPrintable(written));
  const QStringList others = QDir(dir_->path()).entryList({"setup*"}, QDir::Files);
  QCOMPARE(others, QStringList{written});
}

// The stub asks "Do you agree? [y/N]" on a terminal; terms telling the user
// to click buttons that are not there would confuse.
void TestAppDesktop::termsOnATerminalDoNotSayClickOkOrCancel() {
  if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("script (util-linux) is needed");
  const QString exe = dir_->filePath("terms.run");
  QCOMPARE(MakeExe(exe, ""), QString("Successfully made 1 files into an EXE."));
  // script gives the executable a terminal; the answer "n" declines.
  QProcess run;
  run.setWorkingDirectory(dir_->path());
  run.start("sh", {"-c", "printf 'n\\n' | script -qec \"$0\" /dev/null", exe});
  QVERIFY(run.waitForFinished(20000));
  const QString shown = QString::fromLocal8Bit(run.readAllStandardOutput());
  QVERIFY2(shown.contains("Do you agree?"), qPrintable(shown));
  QVERIFY2(shown.contains("END-USER LICENCE AGREEMENT"), qPrintable(shown));
  QVERIFY2(!shown.contains("click OK", Qt::CaseInsensitive), qPrintable(shown));
  QVERIFY2(!shown.contains("CANCEL"), qPrintable(shown));
  QVERIFY(!QFileInfo::exists(dir_->filePath("a.txt")));  // declined: nothing extracted
}

int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppDesktop>(argc, argv);
}
#include "test_app_desktop.moc"
