// SPDX-License-Identifier: MIT
// The window as a Linux desktop program: the executables it makes are named
// .run unless the user picks .exe, and show the caption and the terms the
// user gave (none when none were given), legible on a terminal.
// The save dialog is Qt's own, answered by the test.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "browser.h"
#include "platform/install_paths.h"
#include "qt_dialogs.h"
#include "sfx_dialog.h"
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
  void executableShowsTheCaptionAndTermsGiven_data();
  void executableShowsTheCaptionAndTermsGiven();

 private:
  // Makes an executable of src/a.txt through the window, answering its
  // save dialog with `typed` under `filter` and its options with caption_
  // and terms_; the message shown at the end.
  QString MakeExe(const QString& typed, const QString& filter);
  // Runs the executable on a terminal (script), answering "n"; what it
  // wrote.
  QString RunOnTerminal(const QString& exe, const QStringList& arguments = {});

  QString caption_;  // empty: the caption offered
  QString terms_;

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
    } else if (auto* options = qobject_cast<TSfxDialog*>(modal)) {
      QCOMPARE(options->CaptionEdit->text(), DefaultSfxCaption());
      QVERIFY(options->TermsEdit->toPlainText().isEmpty());  // no terms unless given
      if (!caption_.isEmpty()) options->CaptionEdit->setText(caption_);
      options->TermsEdit->setPlainText(terms_);
      options->accept();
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
  terms_ = "END-USER LICENCE AGREEMENT\nThe files are provided as they are.";
  QCOMPARE(MakeExe(exe, ""), QString("Successfully made 1 files into an EXE."));
  const QString shown = RunOnTerminal(exe);
  QVERIFY2(shown.contains("Do you agree?"), qPrintable(shown));
  QVERIFY2(shown.contains("END-USER LICENCE AGREEMENT"), qPrintable(shown));
  QVERIFY2(!shown.contains("click OK", Qt::CaseInsensitive), qPrintable(shown));
  QVERIFY2(!shown.contains("CANCEL"), qPrintable(shown));
  QVERIFY(!QFileInfo::exists(dir_->filePath("a.txt")));  // declined: nothing extracted
}

QString TestAppDesktop::RunOnTerminal(const QString& exe, const QStringList& arguments) {
  // script gives the executable a terminal; the answer "n" declines.
  QProcess run;
  run.setWorkingDirectory(dir_->path());
  run.start("sh",
            QStringList{"-c", "printf 'n\\n' | script -qec \"$0 $*\" /dev/null", exe} + arguments);
  if (!run.waitForFinished(20000)) return "(did not end)";
  return QString::fromLocal8Bit(run.readAllStandardOutput());
}

void TestAppDesktop::executableShowsTheCaptionAndTermsGiven_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("terms");
  QTest::newRow("caption and terms") << "Holiday photos"
                                     << "Keep these photos to yourself.";
  QTest::newRow("no terms: no agreement") << "Holiday photos"
                                          << "";
  QTest::newRow("caption offered") << ""
                                   << "Only for the test.";
}

void TestAppDesktop::executableShowsTheCaptionAndTermsGiven() {
  QFETCH(QString, caption);
  QFETCH(QString, terms);
  if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("script (util-linux) is needed");
  caption_ = caption;
  terms_ = terms;
  const QString exe = dir_->filePath("given.run");
  QCOMPARE(MakeExe(exe, ""), QString("Successfully made 1 files into an EXE."));
  const QString out = dir_->filePath("out");
  const QString shown = RunOnTerminal(exe, {out});
  QVERIFY2(shown.contains(caption.isEmpty() ? DefaultSfxCaption() : caption), qPrintable(shown));
  QVERIFY2(!shown.contains("END-USER LICENCE"), qPrintable(shown));  // no text of our own
  if (terms.isEmpty()) {
    QVERIFY2(!shown.contains("agree", Qt::CaseInsensitive), qPrintable(shown));
    QCOMPARE(ReadFile(out + "/a.txt"), QByteArray("hello from the window\n"));
  } else {
    QVERIFY2(shown.contains(terms), qPrintable(shown));
    QVERIFY2(shown.contains("Do you agree?"), qPrintable(shown));
    QVERIFY(!QFileInfo::exists(out + "/a.txt"));  // declined: nothing extracted
  }
}

int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppDesktop>(argc, argv);
}
#include "test_app_desktop.moc"
