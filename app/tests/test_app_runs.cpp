// SPDX-License-Identifier: MIT
// The window's runs on their worker thread, driven as a user drives them:
// Cancel, closing the window, a hand-over, switching pages while a run is
// under way; the progress strip; and the questions a run asks (replace a
// file, a password), answered through the real dialogs with the keyboard.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "browser.h"
#include "encrypt_dialog.h"
#include "entry_model.h"
#include "entry_view.h"
#include "fixture.h"
#include "run_questions.h"
#include "tarvexu.h"

using namespace tarvex::app;
using namespace tarvex::app::test;
using tarvex::TVODIzOra;
using tarvex::TZORAzi;
using tarvex::platform::mrNo;
using tarvex::platform::mrYes;

namespace {

// Presses a key on the dialog widget, as a user would at the keyboard.
void Key(QWidget* w, Qt::Key key) {
  QTest::keyClick(w, key);
}

// The widget must be a QMessageBox that offers the button. The button is clicked directly; the
// to-all answers use this.
void Press(QWidget* w, QMessageBox::StandardButton which) {
  qobject_cast<QMessageBox*>(w)->button(which)->click();
}

// Types into the dialog's first line edit and confirms with Return.
void TypePassword(QWidget* w, const QString& text) {
  auto* edit = w->findChild<QLineEdit*>();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Standard output and error are joined, so both a listing and a failure message can be searched.
// Waits up to 60 seconds and does not look at the exit code.
QString Run(const QString& program, const QString& dir, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The data of the first file of that name anywhere below dir.
QByteArray ReadFound(const QString& dir, const QString& name) {
  // A missing file gives an empty array, so a failed extraction simply compares unequal.
  QDirIterator it(dir, {name}, QDir::Files, QDirIterator::Subdirectories);
  return it.hasNext() ? ReadFile(it.next()) : QByteArray();
}

// The engine sets the busy cursor when it starts reading a directory: this
// host notes the thread it does so on and holds the read there, once armed.
class TOpenGateDialogs : public TTestDialogs {
 public:
  // exchange(false) checks and disarms in one step. Only the first busy call after arming records
  // its thread and holds; later calls and busy-off calls return at once.
  void SetBusyCursor(bool busy) override {
    if (!busy || !armed.exchange(false)) return;
    thread = QThread::currentThread();
    gate.Hold();
  }
  // The fields are atomic because the worker writes them while the test thread reads them.
  std::atomic<bool> armed{false};
  std::atomic<QThread*> thread{nullptr};
  TRunGate gate;
};

}  // namespace

class TestAppRuns : public TAppTest {
  Q_OBJECT

 private slots:
  void cancelStopsUnzipAndLeavesNoPartialFile();
  void closeDuringZip_data();
  void closeDuringZip();
  void archiveHandedOverDuringRunOpensWhenItEnds();
  void pageSwitchDuringRunKeepsCancelAndList();
  void engineEventsArriveOnWorkerWhileLoopTurns();
  void openReadsDirectoryOnWorkerWhileLoopTurns();
  void failedOpenKeepsArchiveShownAndSaysWhy_data();
  void failedOpenKeepsArchiveShownAndSaysWhy();
  void progressStripShowsFileAndEndsAtZero();
  void cancelledNewZipIsNotNamedCurrent();
  void overwriteQuestion_data();
  void overwriteQuestion();
  void passwordAskedOnceAndAgainWhenWrong_data();
  void passwordAskedOnceAndAgainWhenWrong();
  void newZipEncrypted_data();
  void newZipEncrypted();
  void fixTruncatedArchiveJustOpened();
  void handOverSendsAbsoluteName();

 private:
  void SelectAll(TForm1& form);
};

void TestAppRuns::SelectAll(TForm1& form) {
  form.ListBox2->selectAll();
}

void TestAppRuns::cancelStopsUnzipAndLeavesNoPartialFile() {
  const QString archive = MakeBig();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  form.show();
  // The archive is opened first and the destination set before the run is started.
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  TRunGate gate;
  // Held once part of big.bin is written: the cancel must remove it.
  auto shown = form.ZORAzi1.OnTotalPercentDone;
  form.ZORAzi1.OnTotalPercentDone = [&gate, shown](TVODIzOra& zip, int percent) {
    shown(zip, percent);
    gate.Hold();
  };
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QTRY_VERIFY(gate.Reached());
  QVERIFY(form.CancelButton->isVisible());
  QVERIFY(form.CancelButton->isEnabled());
  // Cancel is clicked while the worker is held, then the worker is released, so the cancel takes
  // effect mid-file.
  QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  // After a cancel no box is shown, the outcome reads Cancelled, the partly written big.bin is
  // gone, the bar is back at 0 and Cancel is disabled.
  QVERIFY(dialogs_->messages.empty());
  QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
  QVERIFY(!QFileInfo::exists(dest + "/big.bin"));
  QCOMPARE(form.ProgressBar1->value(), 0);
  QVERIFY(!form.CancelButton->isEnabled());
}

void TestAppRuns::closeDuringZip_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("closes");
  // mrYes cancels the run and lets the window close. mrNo keeps the run going and the window open.
  QTest::newRow("cancel and close") << int(mrYes) << true;
  QTest::newRow("keep running") << int(mrNo) << false;
}

void TestAppRuns::closeDuringZip() {
  QFETCH(int, answer);
  QFETCH(bool, closes);
  const QString archive = MakeBig();
  const QByteArray before = ReadFile(archive);
  // Three 300,000-byte files filled with a, b and c are added, so the zip run has several files to
  // go through.
  for (int i = 0; i < 3; ++i)
    WriteFile(dir_->filePath(QString("more/f%1.bin").arg(i)), QByteArray(300000, char('a' + i)));
  TForm1 form(dialogs_);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  for (int i = 0; i < 3; ++i)
    form.ListBox1->AddFiles({dir_->filePath(QString("more/f%1.bin").arg(i))});
  TRunGate gate;
  // The hold comes after a file has been zipped, so the close is asked in the middle of the run.
  form.ZORAzi1.OnEndZip = [&gate](TZORAzi&, const std::string&, int64_t, int64_t, int64_t) {
    gate.Hold();
  };
  form.UpdateActions();
  form.a_AddToCurrentZip->trigger();
  QTRY_VERIFY(gate.Reached());
  // The answer is queued before close(), so the window's question finds it.
  dialogs_->answers.push_back(answer);
  QVERIFY(!form.close());  // the window waits for the run either way
  QCOMPARE(dialogs_->LastText(), QString("A run is under way. Cancel it and close the window?"));
  QVERIFY(form.isVisible());
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  // The window closes only after the run has ended, and only on a Yes.
  QTRY_COMPARE(form.isVisible(), !closes);
  if (closes) {
    // A cancelled add leaves the original archive byte for byte, and the question is the only
    // message.
    QCOMPARE(ReadFile(archive), before);
    QCOMPARE(dialogs_->messages.size(), size_t(1));  // no error, no success box
  } else {
    // When the run keeps going, the two original entries plus the three added give five.
    QCOMPARE(UnzipNames(archive).size(), 5);
  }
}

void TestAppRuns::archiveHandedOverDuringRunOpensWhenItEnds() {
  const QString archive = MakeBig();
  // second.zip is zipped from src/a.txt, so it has exactly one entry.
  QVERIFY(RunZip(dir_->filePath("src"), {dir_->filePath("second.zip"), "a.txt"}));
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  TRunGate gate;
  // The hold comes at the end of an unzipped entry, so the hand-over arrives while the run is
  // under way.
  form.ZORAzi1.OnEndUnZip = [&gate](TVODIzOra&, int, const std::string&) { gate.Hold(); };
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QTRY_VERIFY(gate.Reached());
  // The hand-over is kept back until the run ends. Until then the current archive stays the one
  // being extracted.
  form.OpenHandedOver(dir_->filePath("second.zip"));
  QCOMPARE(form.Edit3->text(), archive);  // the run keeps its archive
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  // Once the run ends, the handed-over archive opens with its one entry. The interrupted run still
  // finished, leaving a.txt with hello in dest.
  QTRY_COMPARE(form.Edit3->text(), dir_->filePath("second.zip"));
  QCOMPARE(form.EntryModel->rowCount(), 1);
  QCOMPARE(ReadFile(dest + "/a.txt"), QByteArray("hello\n"));
}

void TestAppRuns::pageSwitchDuringRunKeepsCancelAndList() {
  const QString archive = MakeBig();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  form.ShowUnzipPage();
  form.DirectoryListBox2->SetDirectory(dest);
  TRunGate gate;
  auto shown = form.ZORAzi1.OnTotalPercentDone;
  form.ZORAzi1.OnTotalPercentDone = [&gate, shown](TVODIzOra& zip, int percent) {
    shown(zip, percent);
    gate.Hold();
  };
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QTRY_VERIFY(gate.Reached());
  // To the Zip page and back, with the keyboard as a user would.
  form.PageControl1->setFocus();
  // Ctrl+Tab on the page control moves to the other page, and the second press comes back.
  QTest::keyClick(form.PageControl1, Qt::Key_Tab, Qt::ControlModifier);
  QVERIFY(form.ZipPageActive());
  // Cancel stays shown and usable on both pages, and the list and the archive name stay as they
  // were.
  QVERIFY(form.CancelButton->isVisible() && form.CancelButton->isEnabled());
  QCOMPARE(form.windowTitle(), QString("Halvern's Tarvex - Make a Zip File"));
  QTest::keyClick(form.PageControl1, Qt::Key_Tab, Qt::ControlModifier);
  QVERIFY(!form.ZipPageActive());
  QVERIFY(form.CancelButton->isVisible() && form.CancelButton->isEnabled());
  QCOMPARE(form.EntryModel->rowCount(), 2);
  QCOMPARE(form.Edit3->text(), archive);
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(form.EntryModel->rowCount(), 2);
  QCOMPARE(NoticeText(form), QString("Successfully unzipped 2 files."));
}

void TestAppRuns::engineEventsArriveOnWorkerWhileLoopTurns() {
  const QString archive = MakeBig();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  QSet<QThread*> threads;
  TRunGate gate;
  auto shown = form.ZORAzi1.OnTotalPercentDone;
  // Captured by reference. threads is only read after WaitForRunEnd, when the worker is done with
  // it.
  form.ZORAzi1.OnTotalPercentDone = [&](TVODIzOra& zip, int percent) {
    gate.Hold();  // the first event waits here until the test has looked
    threads.insert(QThread::currentThread());
    shown(zip, percent);
  };
  int turns = 0;
  QTimer ticker;
  // A zero-interval timer counts event-loop turns, so a blocked loop shows up as few ticks.
  connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
  ticker.start(0);
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QTRY_VERIFY(gate.Reached());
  // The engine is inside its run; the window's loop must still turn.
  const int before = turns;
  QTest::qWait(100);
  // More than 10 turns in 100 ms while the engine is held shows that the window's loop is not
  // waiting on it.
  QVERIFY2(turns - before > 10, qPrintable(QString::number(turns - before)));
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  // All progress events came from one thread, and it is not the test's own.
  QCOMPARE(threads.size(), 1);
  QVERIFY(!threads.contains(QThread::currentThread()));
  QVERIFY(!form.ZORAzi1.DoProcessMessages);
  // The held run still completes, and big.bin comes out equal to its source.
  QCOMPARE(ReadFile(dest + "/big.bin"), ReadFile(dir_->filePath("src/big.bin")));
}

// A 65,535-entry or damaged archive takes a while to open: the read must
// not block the window, and the list shows the archive only once read.
void TestAppRuns::openReadsDirectoryOnWorkerWhileLoopTurns() {
  const QString archive = MakeBig();
  // These dialogs gate the first busy cursor, which comes when the engine starts reading the
  // directory.
  auto dialogs = std::make_shared<TOpenGateDialogs>();
  TForm1 form(dialogs);
  form.show();
  int turns = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
  ticker.start(0);
  // Armed just before opening, so the read this call starts is the one held.
  dialogs->armed = true;
  form.openTheZip(archive);
  QTRY_VERIFY(dialogs->gate.Reached());
  // While held, the window counts as running and Cancel is enabled, yet the list stays empty until
  // the read is done.
  QVERIFY(form.Running());
  QVERIFY(form.CancelButton->isEnabled());
  const int before = turns;
  QTest::qWait(100);
  QVERIFY2(turns - before > 10, qPrintable(QString::number(turns - before)));
  // The recorded thread shows that the read ran off the test thread.
  QVERIFY(dialogs->thread.load() != nullptr);
  QVERIFY(dialogs->thread.load() != QThread::currentThread());
  QCOMPARE(form.EntryModel->rowCount(), 0);
  dialogs->gate.Release();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(form.Edit3->text(), archive);
  QCOMPARE(form.EntryModel->rowCount(), 2);
  QVERIFY(dialogs->messages.empty());
}

void TestAppRuns::failedOpenKeepsArchiveShownAndSaysWhy_data() {
  QTest::addColumn<bool>("cancel");
  QTest::newRow("cancelled with the strip's Cancel") << true;
  QTest::newRow("no directory and no local header") << false;
}

// The archive shown before stays shown, and the component behind the page
// is still that archive: Unzip All extracts its files.
void TestAppRuns::failedOpenKeepsArchiveShownAndSaysWhy() {
  QFETCH(bool, cancel);
  // Two archives are made, and other.zip is the one whose opening fails.
  const QString other = MakeBig("other.zip");
  const QString archive = MakeBig();
  QByteArray damaged = ReadFile(other);
  // Both four-byte markers are changed wherever they occur, which gives the damaged copy the
  // second row describes.
  damaged.replace(QByteArray("PK\x03\x04", 4), QByteArray("PX\x03\x04", 4));
  damaged.replace(QByteArray("PK\x01\x02", 4), QByteArray("PX\x01\x02", 4));
  // Only the non-cancel row writes the damaged bytes. The cancel row opens an intact file and
  // stops it through the gate.
  if (!cancel) WriteFile(other, damaged);
  auto dialogs = std::make_shared<TOpenGateDialogs>();
  TForm1 form(dialogs);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  const QString total = form.Edit1->text();
  // armed follows cancel, so only the cancel row holds the read.
  dialogs->armed = cancel;
  form.openTheZip(other);
  if (cancel) {
    QTRY_VERIFY(dialogs->gate.Reached());
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    dialogs->gate.Release();
  }
  QVERIFY(WaitForRunEnd(form));
  if (cancel) {
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
  } else {
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].icon, tarvex::platform::miError);
    QVERIFY2(dialogs->LastText().contains("valid"), qPrintable(dialogs->LastText()));
  }
  // In both rows the previous archive's name, its two rows and its Edit1 text remain, and Unzip
  // All afterwards still extracts that archive's big.bin.
  QCOMPARE(form.Edit3->text(), archive);
  QCOMPARE(form.EntryModel->rowCount(), 2);
  QCOMPARE(form.Edit1->text(), total);
  dialogs->Reset();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form.DirectoryListBox2->SetDirectory(dest);
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(NoticeText(form), QString("Successfully unzipped 2 files."));
  QCOMPARE(ReadFile(dest + "/big.bin"), ReadFile(dir_->filePath("src/big.bin")));
}

void TestAppRuns::progressStripShowsFileAndEndsAtZero() {
  const QString archive = MakeBig();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  TRunGate gate;
  auto shown = form.ZORAzi1.OnTotalPercentDone;
  form.ZORAzi1.OnTotalPercentDone = [&gate, shown](TVODIzOra& zip, int percent) {
    shown(zip, percent);
    // The hold waits for at least 30 percent, so the strip has both a value and a file to show.
    if (percent >= 30) gate.Hold();
  };
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QTRY_VERIFY(gate.Reached());
  QTRY_VERIFY(form.Progress->Bar->value() >= 30);
  // The file label's tooltip holds the path of the entry being written.
  QTRY_VERIFY(form.Progress->File->toolTip().endsWith("/big.bin"));
  QTest::qWait(600);  // long enough for an estimate
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  // After the run the bar is back at 0 and the file and rate texts are cleared.
  QCOMPARE(form.ProgressBar1->value(), 0);
  QVERIFY(form.Progress->File->text().isEmpty());
  QVERIFY(form.Progress->Rate->text().isEmpty());
  QCOMPARE(TimeLeftText(1000, 25, 10000), QString("0:30 left"));
  // With no progress yet, no time-left estimate is given.
  QCOMPARE(TimeLeftText(1000, 0, 10000), QString());
  // Rates are shown in decimal megabytes: 12.5e6 divided by 1e6 gives 12.5 MB/s.
  QCOMPARE(RateText(12.5e6), QString("12.5 MB/s"));
}

void TestAppRuns::cancelledNewZipIsNotNamedCurrent() {
  MakeBig();
  TForm1 form(dialogs_);
  form.show();
  form.ListBox1->AddFiles({dir_->filePath("src/big.bin"), dir_->filePath("src/a.txt")});
  const QString made = dir_->filePath("made.zip");
  dialogs_->fileAnswers.push_back(made);
  TRunGate gate;
  // The hold after the first zipped file lets Cancel land mid-run.
  form.ZORAzi1.OnEndZip = [&gate](TZORAzi&, const std::string&, int64_t, int64_t, int64_t) {
    gate.Hold();
  };
  form.UpdateActions();
  form.a_new->trigger();
  QTRY_VERIFY(gate.Reached());
  form.CancelButton->click();
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  // A cancelled new zip leaves no file at the chosen name, and Edit3 stays empty instead of naming
  // it.
  QVERIFY(!QFileInfo::exists(made));
  QVERIFY(form.Edit3->text().isEmpty());
  QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
}

void TestAppRuns::overwriteQuestion_data() {
  QTest::addColumn<QString>("answers");  // one letter per dialog
  QTest::addColumn<int>("asked");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("replaced");  // of the three a.txt files
  // Enter replaces one, Escape cancels the run; A and O are "to all".
  QTest::newRow("yes to all") << "A" << 1 << "Successfully unzipped 3 files." << 3;
  // No to All on the first question skips all three. With nothing written, the result comes in a
  // box, not the notice.
  QTest::newRow("no to all") << "O" << 1 << "No file was unzipped." << 0;
  // Return replaces x/a.txt, then No to All skips y and z: two questions and one file replaced.
  QTest::newRow("enter, then no to all") << "yO" << 2 << "Successfully unzipped 1 files." << 1;
  QTest::newRow("escape cancels") << "c" << 1 << "" << 0;
}

void TestAppRuns::overwriteQuestion() {
  QFETCH(QString, answers);
  QFETCH(int, asked);
  QFETCH(QString, message);
  QFETCH(int, replaced);
  // Three entries named a.txt in three folders, and folder entries that
  // must not count as files.
  const QString src = dir_->filePath("src");
  // The same a.txt in x, y and z gives three entries with one name, plus the folder entries that
  // zip -r adds.
  for (const char* d : {"x", "y", "z"}) WriteFile(src + "/" + d + "/a.txt", "new\n");
  const QString archive = dir_->filePath("three.zip");
  QVERIFY(RunZip(src, {"-r", archive, "x", "y", "z"}));
  const QString dest = dir_->filePath("dest");
  // Each existing file holds "old file" and a newline, 9 bytes. Each archived one holds "new" and
  // a newline, 4 bytes. These are the sizes the question must show.
  for (const char* d : {"x", "y", "z"}) WriteFile(dest + "/" + d + "/a.txt", "old file\n");
  TForm1 form(dialogs_);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  QList<TDialogAnswers::Action> actions;
  // Each answer letter becomes the action for the next overwrite dialog, in order.
  for (QChar c : answers) {
    if (c == 'y') actions << [](QWidget* w) { Key(w, Qt::Key_Return); };
    if (c == 'c') actions << [](QWidget* w) { Key(w, Qt::Key_Escape); };
    if (c == 'A') actions << [](QWidget* w) { Press(w, QMessageBox::YesToAll); };
    if (c == 'O') actions << [](QWidget* w) { Press(w, QMessageBox::NoToAll); };
  }
  TDialogAnswers dialog(kOverwriteDialogName, actions);
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(dialog.seen, asked);
  // The question names the stored path and shows both files.
  QVERIFY2(dialog.texts[0].contains("x/a.txt?"), qPrintable(dialog.texts[0]));
  QVERIFY(dialog.texts[0].contains("9 bytes"));  // the existing file
  QVERIFY(dialog.texts[0].contains("4 bytes"));  // the one in the archive
  // Files unzipped are told in the notice, none in a box.
  QCOMPARE(replaced > 0 ? NoticeText(form) : dialogs_->LastText(), message);
  if (replaced > 0) QVERIFY(dialogs_->messages.empty());
  if (message.isEmpty()) QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
  int now = 0;
  for (const char* d : {"x", "y", "z"})
    now += ReadFile(dest + "/" + d + "/a.txt") == QByteArray("new\n");
  QCOMPARE(now, replaced);
}

void TestAppRuns::passwordAskedOnceAndAgainWhenWrong_data() {
  QTest::addColumn<QStringList>("typed");  // empty text: the dialog is cancelled
  QTest::addColumn<int>("files");
  // A wrong password is asked again with text starting "The password is wrong.", so dialog.seen
  // equals the number of typed entries.
  QTest::newRow("right at once") << QStringList{"secret"} << 3;
  QTest::newRow("wrong, then right") << QStringList{"nope", "secret"} << 3;
  QTest::newRow("cancelled") << QStringList{""} << 0;
}

void TestAppRuns::passwordAskedOnceAndAgainWhenWrong() {
  QFETCH(QStringList, typed);
  QFETCH(int, files);
  const QString src = dir_->filePath("src");
  // Each file's content is its own name, which the final check compares against.
  for (const char* f : {"one.txt", "two.txt", "three.txt"}) WriteFile(src + "/" + f, f);
  const QString archive = dir_->filePath("locked.zip");
  QVERIFY(RunZip(src, {"-P", "secret", archive, "one.txt", "two.txt", "three.txt"}));
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  QList<TDialogAnswers::Action> actions;
  for (const QString& t : typed) {
    if (t.isEmpty())
      actions << [](QWidget* w) { Key(w, Qt::Key_Escape); };
    else
      actions << [t](QWidget* w) { TypePassword(w, t); };
  }
  TDialogAnswers dialog(kPasswordDialogName, actions);
  form.UpdateActions();
  form.a_unZipAll->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(dialog.seen, typed.size());
  if (typed.size() > 1) QVERIFY(dialog.texts[1].startsWith("The password is wrong."));
  if (files) {
    QCOMPARE(NoticeText(form), QString("Successfully unzipped %1 files.").arg(files));
  } else {
    // A declined password ends the run: no success for nothing.
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
  }
  if (files)
    for (const char* f : {"one.txt", "two.txt", "three.txt"})
      QCOMPARE(ReadFile(dest + "/" + f), QByteArray(f));
}

void TestAppRuns::newZipEncrypted_data() {
  QTest::addColumn<int>("method");  // row of the method box
  QTest::addColumn<QString>("expected");
  QTest::newRow("AES-256") << 0 << "AES";
  QTest::newRow("ZipCrypto") << 1 << "ZipCrypto";
}

void TestAppRuns::newZipEncrypted() {
  QFETCH(int, method);
  QFETCH(QString, expected);
  const QString src = dir_->filePath("src");
  WriteFile(src + "/plain.txt", "plain text to protect\n");
  TForm1 form(dialogs_);
  form.show();
  // The encrypt dialog is filled from the keyboard: the password twice, the method row from the
  // data, then Return in the confirm field.
  TDialogAnswers dialog("EncryptDialog", {[method](QWidget* w) {
                          auto* d = static_cast<TEncryptDialog*>(w);
                          QTest::keyClicks(d->PasswordEdit, "s3cret");
                          QTest::keyClicks(d->ConfirmEdit, "s3cret");
                          d->MethodCombo->setCurrentIndex(method);
                          QTest::keyClick(d->ConfirmEdit, Qt::Key_Return);
                        }});
  form.a_encrypt->trigger();
  // Triggering Encrypt opens the dialog, and once the dialog is answered the action stays checked.
  QVERIFY(form.a_encrypt->isChecked());
  form.ListBox1->AddFiles({src + "/plain.txt"});
  const QString made = dir_->filePath("locked.zip");
  dialogs_->fileAnswers.push_back(made);
  form.UpdateActions();
  form.a_new->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(dialogs_->LastText(), QString("Successfully zipped 1 files of 1."));
  // 7-Zip tells the method and opens the entry with the password only.
  const QString listing = Run("7z", dir_->path(), {"l", "-slt", made});
  QVERIFY2(listing.contains("Encrypted = +"), qPrintable(listing));
  QVERIFY2(listing.contains("Method = " + expected), qPrintable(listing));
  const QString wrong = dir_->filePath("wrong");
  // With the wrong password, the extracted plain.txt must not match, whether it is missing or
  // garbled.
  Run("7z", dir_->path(), {"x", "-y", "-pwrong", "-o" + wrong, made});
  QCOMPARE(ReadFound(wrong, "plain.txt") == QByteArray("plain text to protect\n"), false);
  const QString right = dir_->filePath("right");
  Run("7z", dir_->path(), {"x", "-y", "-ps3cret", "-o" + right, made});
  QCOMPARE(ReadFound(right, "plain.txt"), QByteArray("plain text to protect\n"));
  // The archive's own password is left alone for reading.
  QVERIFY(form.ZORAzi1.Password.empty());
}

void TestAppRuns::fixTruncatedArchiveJustOpened() {
  const QString src = dir_->filePath("src");
  // Each file holds its own name 50 times: 7 characters times 50 gives 350 bytes.
  for (const char* f : {"one.txt", "two.txt"}) WriteFile(src + "/" + f, QByteArray(f).repeated(50));
  const QString good = dir_->filePath("good.zip");
  QVERIFY(RunZip(src, {good, "one.txt", "two.txt"}));
  const QByteArray bytes = ReadFile(good);
  const QString broken = dir_->filePath("broken.zip");
  // With its last 40 bytes dropped, the archive is incomplete, and opening it shows a Warning box.
  WriteFile(broken, bytes.left(bytes.size() - 40));
  TForm1 form(dialogs_);
  form.show();
  dialogs_->fileAnswers.push_back(broken);
  form.UpdateActions();
  form.a_openUnzip->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(dialogs_->messages.back().caption, QString("Warning"));
  // The archive the user just opened is the one Fix works on.
  QCOMPARE(form.Edit3->text(), broken);
  dialogs_->Reset();
  const QString fixed = dir_->filePath("fixed.zip");
  dialogs_->fileAnswers.push_back(fixed);
  form.UpdateActions();
  // Fix must be enabled for an archive that has just opened with a warning.
  QVERIFY(form.a_uFix->isEnabled());
  form.a_uFix->trigger();
  QVERIFY(WaitForRunEnd(form));
  // The only dialog asks for the fixed file's name. Both entries are recovered into fixed.zip,
  // which becomes the current archive, while broken.zip stays byte for byte as it was.
  QCOMPARE(dialogs_->dialogTitles, QStringList{"Select a new name for the fixed file."});
  QCOMPARE(dialogs_->LastText(), QString("Repaired: 2 entries saved in fixed.zip."));
  QCOMPARE(UnzipNames(fixed), (QStringList{"one.txt", "two.txt"}));
  QCOMPARE(form.Edit3->text(), fixed);
  QCOMPARE(ReadFile(broken), bytes.left(bytes.size() - 40));
}

void TestAppRuns::handOverSendsAbsoluteName() {
  // The working directory is restored before any check, so a failing compare cannot leave the
  // process in dir_.
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir_->path());
  // The relative name is resolved against the working directory, which is dir_ here.
  const QString sent = HandOverName({"data/infozip.zip"});
  QDir::setCurrent(previous);
  QCOMPARE(sent, dir_->filePath("data/infozip.zip"));
  // With no name given, an empty string is sent.
  QCOMPARE(HandOverName({}), QString());
}

int main(int argc, char** argv) {
  // The temporary home is declared first, so it outlives both the application and the test object.
  QTemporaryDir home;
  // The XDG and TMPDIR variables point into the temporary home before QApplication exists, so
  // settings, data and temporary files stay out of the user's real folders.
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toLocal8Bit());
  QDir().mkpath(home.path() + "/run");
  QDir().mkpath(home.path() + "/data");
  qputenv("TMPDIR", home.path().toLocal8Bit());
  // The runtime directory is limited to its owner, the permission Qt expects of XDG_RUNTIME_DIR.
  QFile::setPermissions(home.path() + "/run",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QApplication app(argc, argv);
  TestAppRuns test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_app_runs.moc"
