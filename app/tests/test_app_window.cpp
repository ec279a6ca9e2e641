// SPDX-License-Identifier: MIT
// Drives the real main window through its commands, with the engine's
// dialogs answered by the test and Info-ZIP as the independent oracle.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "fixture.h"
#include "formFileOpsu.h"
#include "run_controller.h"
#include "run_questions.h"
#include "single_instance.h"
#include "tarvexu.h"

using namespace tarvex::app;
using namespace tarvex::app::test;
using tarvex::platform::mrNo;
using tarvex::platform::mrYes;

namespace {

// Once armed, holds the run at its first cancel check on the worker, so that
// the test presses Cancel while any kind of run is under way.
class THoldingDialogs : public TTestDialogs {
 public:
  // Only a call made off the application's main thread can stop here, so the GUI thread stays free
  // to take the Cancel click. exchange(false) reads and clears the flag in one step, so each
  // arming holds exactly one worker check. Later checks go straight to the base class's answer.
  bool CancelRequested() const override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread() && armed.exchange(false))
      gate.Hold();
    return TTestDialogs::CancelRequested();
  }
  // Atomic because the test thread sets it while the worker thread reads and clears it.
  mutable std::atomic<bool> armed{false};
  // Mutable, like armed, because CancelRequested is const yet must change both.
  mutable TRunGate gate;
};

}  // namespace

// Each private slot is a test that QTest::qExec runs in declaration order. A slot with a _data
// twin runs once for each row that twin adds, and reads its columns with QFETCH.
class TestAppWindow : public TAppTest {
  Q_OBJECT

 private slots:
  void argumentsName_data();
  void argumentsName();
  void opensArchiveWithRowsAndTotals();
  void openTakesArchivesWhateverTheirSuffix_data();
  void openTakesArchivesWhateverTheirSuffix();
  void incompleteArchiveWarnsAndKeepsPreviousName();
  void openCommandUsesDialogTitle();
  void unzipSelectedExtractsExactlyTheSelection();
  void unzipAllExtractsEveryEntry();
  void viewExtractsOnceAndKeepsSameNamesApart();
  void createNewZipThenAddToCurrent();
  void zipCommandsWorkWithAnArchiveOpen_data();
  void zipCommandsWorkWithAnArchiveOpen();
  void zipWithEmptyListAsksForFiles();
  void cancelStopsZipAndKeepsArchive();
  void cancelStopsDeleteAndRepair_data();
  void cancelStopsDeleteAndRepair();
  void cancelledExeDialogReportsNoSuccess();
  void deleteAnsweredNoChangesNothing();
  void deleteRemovesExactlyTheSelectedEntries();
  void repairRebuildsIncompleteArchive();
  void makeExeFromList();
  void lastFileSurvivesRestart();
  void commandLine_data();
  void commandLine();
  void droppedFilesOpenTheSecond();
  void trashFromFileListForgetsCurrentArchive();
  void fileOpsCreateDirectory();
  void singleInstanceHandsOverArchive();
};

void TestAppWindow::argumentsName_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("name");
  // Rows cover a plain path, a quoted path that must come back without its quotes, and a name the
  // shell split at its space. For example {"/tmp/a", "b.zip"} must be joined with one space into
  // "/tmp/a b.zip".
  QTest::newRow("plain") << QStringList{"/tmp/a.zip"} << "/tmp/a.zip";
  QTest::newRow("quoted") << QStringList{"\"/tmp/a b.zip\""} << "/tmp/a b.zip";
  QTest::newRow("split by the shell") << QStringList{"/tmp/a", "b.zip"} << "/tmp/a b.zip";
}

void TestAppWindow::argumentsName() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, name);
  QCOMPARE(ArchiveFromArguments(arguments), name);
}

void TestAppWindow::opensArchiveWithRowsAndTotals() {
  const QString archive = MakeSample();
  QVERIFY(!archive.isEmpty());
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  // The row count must equal the names Info-ZIP lists for the same archive, so the window neither
  // drops nor adds entries.
  QCOMPARE(form.EntryModel->rowCount(), UnzipNames(archive).size());
  QCOMPARE(form.Edit3->text(), archive);
  const int big = EntryRow(form, "sub/", "big.txt");
  QVERIFY(big >= 0);
  const qint64 bigSize = QFileInfo(dir_->filePath("src/sub/big.txt")).size();
  const QModelIndex size = form.ListBox2->model()->index(big, TEntryModel::colSize);
  QCOMPARE(size.data().toString(), SizeText(bigSize));
  // The short size text and the tooltip differ: the tooltip gives the exact byte count with digit
  // grouping.
  QCOMPARE(size.data(Qt::ToolTipRole).toString(), Grouped(bigSize) + " bytes");
  QVERIFY(!form.ListBox2->model()->index(big, TEntryModel::colDate).data().toString().isEmpty());
  // The total is the sum of the three uncompressed sizes: big.txt, plus 6 bytes for "hello\n" in
  // a.txt, plus 10 bytes for "another a\n" in other/a.txt, the contents the other tests read back.
  QCOMPARE(form.Edit1->text(), Grouped(bigSize + 6 + 10));
  // Edit5 holds the archive's size on disk, not the sum of its entries.
  QCOMPARE(form.Edit5->text(), Grouped(QFileInfo(archive).size()));
  // Grouped must agree with the current locale's formatting, so none of the expected strings
  // hard-code a separator.
  QCOMPARE(Grouped(1234567), QLocale().toString(1234567));
  // Opening records the archive under LastFile; lastFileSurvivesRestart depends on this.
  QCOMPARE(QSettings("tarvex", "tarvex").value("LastFile").toString(), archive);
  // The status panels are read after UpdateActions has run.
  form.UpdateActions();
  QCOMPARE(form.StatusPanel0->text(), QString("File Count: 3"));
  QCOMPARE(form.StatusPanel1->text(), "Current File Name: " + archive);
}

void TestAppWindow::openTakesArchivesWhateverTheirSuffix_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("opens");
  // Both rows expect success; the opens column lets a row expect an empty list and an empty name
  // instead.
  QTest::newRow("capitals") << "UPPER.ZIP" << true;
  QTest::newRow("backup") << "sample.zip.bak" << true;
}

void TestAppWindow::openTakesArchivesWhateverTheirSuffix() {
  QFETCH(QString, name);
  QFETCH(bool, opens);
  const QString sample = MakeSample();
  const QString archive = dir_->filePath(name);
  QVERIFY(QFile::copy(sample, archive));
  TForm1 form(dialogs_);
  // The sample is opened first, so the second open must replace its three rows rather than fill an
  // empty form.
  QVERIFY(OpenArchive(form, sample));
  QVERIFY(OpenArchive(form, archive));
  QCOMPARE(form.EntryModel->rowCount(), opens ? 3 : 0);
  QCOMPARE(form.Edit3->text(), opens ? archive : QString());
  // A suffix other than lower-case .zip must draw no message at all.
  QVERIFY(dialogs_->messages.empty());
}

void TestAppWindow::incompleteArchiveWarnsAndKeepsPreviousName() {
  const QString sample = MakeSample();
  QByteArray bytes = ReadFile(sample);
  const QString broken = dir_->filePath("broken.zip");
  // Dropping the last 30 bytes cuts off the end of the archive, where the zip format keeps its
  // end-of-central-directory record.
  WriteFile(broken, bytes.left(bytes.size() - 30));
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, sample));
  // Clears what the good open recorded, so the single message counted below belongs to the broken
  // open.
  dialogs_->Reset();
  WriteFile(dir_->filePath("broken.txt"), "x");
  // Open Current acts on whatever Edit3 holds, so the broken name is placed there instead of going
  // through a file dialog.
  form.Edit3->setText(broken);
  form.UpdateActions();
  form.a_uOpenCurrent->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(dialogs_->messages.size(), size_t(1));
  // The incomplete-archive warning, which points to Fix Zip File.
  QCOMPARE(dialogs_->messages[0].text, IncompleteZipText());
  QCOMPARE(dialogs_->messages[0].caption, QString("Warning"));
  // The failed open leaves the list empty while Edit3 keeps the broken name, which is the state
  // repairRebuildsIncompleteArchive starts Fix Zip File from.
  QCOMPARE(form.EntryModel->rowCount(), 0);
  QCOMPARE(form.Edit3->text(), broken);
}

void TestAppWindow::openCommandUsesDialogTitle() {
  const QString archive = MakeSample();
  TForm1 form(dialogs_);
  // The queued answer is taken by the next file dialog, and dialogTitles records each title so the
  // command's wording can be checked.
  dialogs_->fileAnswers.push_back(archive);
  Trigger(form, form.a_openUnzip);
  QCOMPARE(dialogs_->dialogTitles, QStringList{"Open an existing zip file."});
  QCOMPARE(form.Edit3->text(), archive);
  QCOMPARE(form.EntryModel->rowCount(), 3);
}

void TestAppWindow::unzipSelectedExtractsExactlyTheSelection() {
  const QString archive = MakeSample();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  // The unzip target is the folder set in DirectoryListBox2.
  form.DirectoryListBox2->SetDirectory(dest);
  // Rows are looked up by folder and name so no row order is assumed; two of the three are
  // selected.
  SelectRows(form, {EntryRow(form, "sub/", "big.txt"), EntryRow(form, "other/", "a.txt")});
  Trigger(form, form.a_unzipSel);
  // Success is reported in the notice strip, not in a message box.
  QCOMPARE(NoticeText(form), QString("Successfully unzipped 2 files."));
  QVERIFY(dialogs_->messages.empty());  // no box to close
  // Entries keep their folder paths under the target.
  QCOMPARE(ReadFile(dest + "/sub/big.txt"), ReadFile(dir_->filePath("src/sub/big.txt")));
  QCOMPARE(ReadFile(dest + "/other/a.txt"), QByteArray("another a\n"));
  // The unselected top-level a.txt must be absent, so only the selection was written.
  QVERIFY(!QFileInfo::exists(dest + "/a.txt"));
}

void TestAppWindow::unzipAllExtractsEveryEntry() {
  const QString archive = MakeSample();
  const QString dest = dir_->filePath("all");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  SelectRows(form, {0});
  // Extracting row 0 first leaves exactly one file in the target, so Unzip All must meet the
  // overwrite prompt once.
  Trigger(form, form.a_unzipSel);
  // The file unzipped first is there already: the user lets it be replaced.
  TDialogAnswers replace(kOverwriteDialogName,
                         {[](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }});
  // The prompt is matched by its dialog name, Return presses its default button, and seen is
  // expected to be 1 because only the row-0 file already existed.
  Trigger(form, form.a_unZipAll);
  QCOMPARE(replace.seen, 1);
  QCOMPARE(NoticeText(form), QString("Successfully unzipped 3 files."));
  // Every entry, including the replaced one, must match its source byte for byte.
  for (const char* f : {"a.txt", "sub/big.txt", "other/a.txt"})
    QCOMPARE(ReadFile(dest + "/" + f), ReadFile(dir_->filePath(QString("src/") + f)));
}

void TestAppWindow::viewExtractsOnceAndKeepsSameNamesApart() {
  const QString archive = MakeSample();
  TForm1 form(dialogs_);
  QList<QUrl> opened;
  // Replaces the launch of a viewer: the lambda records each URL and returns true, so nothing
  // external starts and the test sees which copy would be shown.
  form.OpenUrl = [&opened](const QUrl& url) {
    opened << url;
    return true;
  };
  QVERIFY(OpenArchive(form, archive));
  const int top = EntryRow(form, "", "a.txt");
  const int other = EntryRow(form, "other/", "a.txt");
  // Emitting doubleClicked takes the same path as a user's double-click. The view runs as a run,
  // hence the wait that follows.
  emit form.ListBox2->doubleClicked(form.ListBox2->model()->index(top, 0));
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(opened.size(), 1);
  const QString copy = opened[0].toLocalFile();
  QCOMPARE(ReadFile(copy), QByteArray("hello\n"));
  // A second look reuses the copy instead of extracting again.
  QFile::remove(copy);
  // The copy is rewritten with different text, so a second extraction would show up in the content
  // check.
  WriteFile(copy, "still the first copy");
  emit form.ListBox2->doubleClicked(form.ListBox2->model()->index(top, 0));
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(opened.size(), 2);
  // The same path and unchanged text show that the existing copy was reused.
  QCOMPARE(opened[1].toLocalFile(), copy);
  QCOMPARE(ReadFile(copy), QByteArray("still the first copy"));
  // An entry with the same file name in another folder shows its own data.
  emit form.ListBox2->doubleClicked(form.ListBox2->model()->index(other, 0));
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(opened.size(), 3);
  // The entry from other/ must yield its own data, so same-named entries map to separate copies.
  QCOMPARE(ReadFile(opened[2].toLocalFile()), QByteArray("another a\n"));
  QVERIFY(dialogs_->messages.empty());
}

// With an archive open, the dialogs of Create New and Add to an Existing
// Zip used to re-read it, on the worker, and the zip run that follows was
// then dropped: each must still write its archive.
void TestAppWindow::zipCommandsWorkWithAnArchiveOpen_data() {
  QTest::addColumn<bool>("existing");
  QTest::newRow("create new") << false;
  QTest::newRow("add to an existing zip") << true;
}

void TestAppWindow::zipCommandsWorkWithAnArchiveOpen() {
  QFETCH(bool, existing);
  const QString open = MakeSample();
  // The target is never the open archive: either a second three-entry sample or a new name.
  const QString target = existing ? MakeSample("other.zip") : dir_->filePath("new.zip");
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, open));
  form.ShowZipPage();
  // The wait after switching to the zip page lets any run it started end before files are listed.
  QVERIFY(WaitForRunEnd(form));
  WriteFile(dir_->filePath("src/more.txt"), "more\n");
  // With src as the base, the file is stored as more.txt, without the folder.
  form.ListBox1->AddFiles({dir_->filePath("src/more.txt")}, dir_->filePath("src"));
  // Drops what opening recorded, so LastText below is the zip result.
  dialogs_->Reset();
  dialogs_->fileAnswers.push_back(target);
  Trigger(form, existing ? form.a_zOpenExisting : form.a_new);
  QCOMPARE(dialogs_->LastText(), QString("Successfully zipped 1 files of 1."));
  QVERIFY(UnzipNames(target).contains("more.txt"));
  // Three sample entries plus more.txt make 4; a new archive holds only more.txt.
  QCOMPARE(UnzipNames(target).size(), existing ? 4 : 1);
}

void TestAppWindow::createNewZipThenAddToCurrent() {
  MakeSample();
  TForm1 form(dialogs_);
  // No base folder is given here; the check below asks only that big.txt appear in exactly one
  // stored name.
  form.ListBox1->AddFiles({dir_->filePath("src/sub/big.txt"), dir_->filePath("src/a.txt")});
  const QString archive = dir_->filePath("made.zip");
  dialogs_->fileAnswers.push_back(archive);
  Trigger(form, form.a_new);
  QCOMPARE(dialogs_->dialogTitles, QStringList{"Create a New Zip File."});
  QCOMPARE(dialogs_->LastText(), QString("Successfully zipped 2 files of 2."));
  QCOMPARE(form.Edit3->text(), archive);
  // A newly created archive becomes the current one and is remembered as LastFile.
  QCOMPARE(QSettings("tarvex", "tarvex").value("LastFile").toString(), archive);
  const QStringList first = UnzipNames(archive);
  QCOMPARE(first.size(), 2);
  QVERIFY(first.filter("big.txt").size() == 1);
  QCOMPARE(form.ListBox1->count(), 2);  // the list stays as it was

  // The list is emptied so the second zip adds only the new file.
  form.ListBox1->clear();
  // Picked while the browser showed src: stored as other/a.txt, beside a.txt.
  form.ListBox1->AddFiles({dir_->filePath("src/other/a.txt")}, dir_->filePath("src"));
  Trigger(form, form.a_AddToCurrentZip);
  QCOMPARE(dialogs_->LastText(), QString("Successfully zipped 1 files of 1."));
  // 2 + 1 = 3, so other/a.txt did not clash with the top-level a.txt.
  QCOMPARE(UnzipNames(archive).size(), 3);

  // The result opens on the Unzip page with the new entry.
  QVERIFY(OpenArchive(form, archive));
  QCOMPARE(form.EntryModel->rowCount(), 3);
}

void TestAppWindow::cancelStopsZipAndKeepsArchive() {
  const QString archive = MakeSample();
  const QByteArray before = ReadFile(archive);
  // Three files of 200000 bytes each give the run several file ends, so it can be caught between
  // files.
  QByteArray data(200000, 'x');
  for (int i = 0; i < 3; ++i) WriteFile(dir_->filePath(QString("more/f%1.bin").arg(i)), data);
  TForm1 form;
  form.show();
  QVERIFY(OpenArchive(form, archive));
  for (int i = 0; i < 3; ++i)
    form.ListBox1->AddFiles({dir_->filePath(QString("more/f%1.bin").arg(i))});
  // The user presses Cancel once the first file is written.
  TRunGate gate;
  // OnEndZip runs on the worker after a file is written; holding there freezes the run with that
  // file done.
  form.ZORAzi1.OnEndZip = [&gate](tarvex::TZORAzi&, const std::string&, int64_t, int64_t, int64_t) {
    gate.Hold();
  };
  form.UpdateActions();
  form.a_AddToCurrentZip->trigger();
  // QTRY_VERIFY keeps the event loop turning while it polls, up to its default timeout, until the
  // worker sits at the gate.
  QTRY_VERIFY(gate.Reached());
  QVERIFY(form.CancelButton->isEnabled());
  // The click comes before Release, so the cancel is already set when the worker moves on.
  QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  gate.Release();
  QVERIFY(WaitForRunEnd(form));
  // A cancel is no error: the status bar says so, no box comes up.
  QVERIFY(dialogs_->messages.empty());
  QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
  // Unchanged bytes show that the file written before the cancel was not kept.
  QCOMPARE(ReadFile(archive), before);
  QVERIFY(!form.CancelButton->isEnabled());
  // The zip component's pending file list is empty after the cancelled run.
  QCOMPARE(form.ZORAzi1.FilesList().Count(), 0);
}

void TestAppWindow::cancelStopsDeleteAndRepair_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("delete") << "delete";
  // Every row names a command that writes or rewrites an archive; fix and exe also take their
  // target from a queued file answer.
  QTest::newRow("fix into a new file") << "fix";
  QTest::newRow("make an executable") << "exe";
}

// Cancel in the strip stops the rewrites too: the archive stays as it was,
// no fixed copy is left, the status bar says "Cancelled" and no error box
// comes up.
void TestAppWindow::cancelStopsDeleteAndRepair() {
  QFETCH(QString, command);
  // The exe row needs the stub beside the test binary and is skipped without it.
  if (command == "exe" &&
      !QFileInfo::exists(QCoreApplication::applicationDirPath() + "/ZazAVU32.bin"))
    QSKIP("the self-extractor stub is not built");
  const QString archive = MakeSample();
  const QByteArray before = ReadFile(archive);
  // The new file the command would write.
  const QString fixed = dir_->filePath(command == "exe" ? "made.run" : "fixed.zip");
  // THoldingDialogs replaces the fixture's dialogs so its gate can hold the worker.
  auto dialogs = std::make_shared<THoldingDialogs>();
  TForm1 form(dialogs);
  form.show();
  QVERIFY(OpenArchive(form, archive));
  // Delete is the default command; it needs a selection and a Yes to its confirmation.
  QAction* action = form.a_delete;
  if (command == "fix") {
    action = form.a_uFix;
    dialogs->fileAnswers.push_back(fixed);
  } else if (command == "exe") {
    action = form.a_zMakeEXE;
    form.ListBox1->AddFiles({dir_->filePath("src/a.txt"), dir_->filePath("src/sub/big.txt")});
    dialogs->fileAnswers.push_back(fixed);
  } else {
    SelectRows(form, {0, 1});
    dialogs->answers.push_back(mrYes);
  }
  form.UpdateActions();
  // Confirms the command can start with this setup, so a problem shows here and not as a gate
  // timeout.
  QVERIFY(action->isEnabled());
  // Arming only after the open lets the open's own cancel checks pass, so the hold lands in the
  // command's run.
  dialogs->armed = true;
  // Only the exe command shows the SfxOptions dialog, and accepting it lets the run go on; for the
  // other rows the handler goes unused.
  TDialogAnswers options("SfxOptions", {[](QWidget* w) { static_cast<QDialog*>(w)->accept(); }});
  action->trigger();
  QTRY_VERIFY(dialogs->gate.Reached());
  QVERIFY(form.CancelButton->isEnabled());
  QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  dialogs->gate.Release();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
  // Other messages may appear, but none with the error icon, and a failing one prints its text.
  for (const TShownMessage& m : dialogs->messages)
    QVERIFY2(m.icon != tarvex::platform::miError, qPrintable(m.text));
  QCOMPARE(ReadFile(archive), before);
  QVERIFY(!QFileInfo::exists(fixed));
  // The same three rows under the same name show that the current archive stayed open.
  QCOMPARE(form.EntryModel->rowCount(), 3);
  QCOMPARE(form.Edit3->text(), archive);
}

void TestAppWindow::zipWithEmptyListAsksForFiles() {
  TForm1 form(dialogs_);
  form.UpdateActions();
  // With an empty file list and no archive, these actions stay disabled.
  QVERIFY(!form.a_new->isEnabled());
  QVERIFY(!form.a_AddToCurrentZip->isEnabled());
  QVERIFY(!form.a_DeleteSelected->isEnabled());
}

void TestAppWindow::cancelledExeDialogReportsNoSuccess() {
  MakeSample();
  TForm1 form(dialogs_);
  form.ListBox1->AddFiles({dir_->filePath("src/a.txt")});
  // std::nullopt answers the file dialog as if it were closed without a choice.
  dialogs_->fileAnswers.push_back(std::nullopt);
  Trigger(form, form.a_zMakeEXE);
  QCOMPARE(dialogs_->dialogTitles, QStringList{"Create a self extracting archive."});
  // Nothing was made: no "Successfully made 0 files", only the cancel.
  QVERIFY(dialogs_->messages.empty());
  QCOMPARE(form.RunOutcome->text(), QString("Cancelled"));
  // The outcome reads Cancelled and the zip component's file list is left empty.
  QCOMPARE(form.ZORAzi1.FilesList().Count(), 0);
}

void TestAppWindow::deleteAnsweredNoChangesNothing() {
  const QString archive = MakeSample();
  const QByteArray before = ReadFile(archive);
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  SelectRows(form, {0, 1});
  dialogs_->answers.push_back(mrNo);
  Trigger(form, form.a_delete);
  // The first message is the confirmation and the last is the notice that the delete was refused.
  QCOMPARE(dialogs_->messages[0].text, QString("PERMANENTLY delete selected file(s) in zip?"));
  QCOMPARE(dialogs_->messages[0].caption, QString("Confirm"));
  QCOMPARE(dialogs_->LastText(), QString("Delete cancelled by user."));
  QCOMPARE(ReadFile(archive), before);
}

void TestAppWindow::deleteRemovesExactlyTheSelectedEntries() {
  const QString archive = MakeSample();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  form.DirectoryListBox2->SetDirectory(dest);
  // An unzip of one entry first: its mark must not join the deletion.
  SelectRows(form, {EntryRow(form, "", "a.txt")});
  Trigger(form, form.a_unzipSel);
  // The new selection replaces the one used for the unzip before Delete runs.
  SelectRows(form, {EntryRow(form, "sub/", "big.txt"), EntryRow(form, "other/", "a.txt")});
  dialogs_->answers.push_back(mrYes);
  Trigger(form, form.a_delete);
  QCOMPARE(dialogs_->LastText(), QString("Deleted 2 files."));
  // Info-ZIP must list only a.txt, the one entry left unselected.
  QCOMPARE(UnzipNames(archive), QStringList{"a.txt"});
  QCOMPARE(form.EntryModel->rowCount(), 1);
  // The list is reloaded from the changed archive.
  QCOMPARE(form.EntryModel->index(0, TEntryModel::colName).data().toString(), QString("a.txt"));
}

void TestAppWindow::repairRebuildsIncompleteArchive() {
  const QString sample = MakeSample();
  const QByteArray bytes = ReadFile(sample);
  const QString broken = dir_->filePath("broken.zip");
  WriteFile(broken, bytes.left(bytes.size() - 30));
  const QString repaired = dir_->filePath("repaired.zip");
  TForm1 form(dialogs_);
  // The broken file is never opened; Fix Zip File takes its name from Edit3.
  form.Edit3->setText(broken);
  dialogs_->fileAnswers.push_back(repaired);
  Trigger(form, form.a_uFix);
  // The message counts the recovered entries and names only the file name of the new archive.
  QCOMPARE(dialogs_->LastText(), QString("Repaired: 3 entries saved in repaired.zip."));
  QCOMPARE(dialogs_->messages.back().caption, QString("Information"));
  // After the repair, the form shows the repaired archive.
  QCOMPARE(form.Edit3->text(), repaired);
  QCOMPARE(form.EntryModel->rowCount(), 3);
  QCOMPARE(UnzipNames(repaired).size(), 3);
  QCOMPARE(ReadFile(broken), bytes.left(bytes.size() - 30));  // the damaged file stays as it was
}

void TestAppWindow::makeExeFromList() {
  MakeSample();
  if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/ZazAVU32.bin"))
    QSKIP("the self-extractor stub is not built");
  TForm1 form(dialogs_);
  form.ListBox1->AddFiles({dir_->filePath("src/a.txt"), dir_->filePath("src/sub/big.txt")});
  const QString exe = dir_->filePath("made.exe");
  // An older file already has this name, and the command must replace it.
  WriteFile(exe, "an old file of that name");
  dialogs_->fileAnswers.push_back(exe);
  TDialogAnswers options("SfxOptions", {[](QWidget* w) { static_cast<QDialog*>(w)->accept(); }});
  Trigger(form, form.a_zMakeEXE);
  QCOMPARE(options.seen, 1);
  QCOMPARE(dialogs_->LastText(), QString("Successfully made 2 files into an EXE."));
  // The output gets execute permission.
  QVERIFY(QFileInfo(exe).isExecutable());
  // Info-ZIP must find both entries behind the stub.
  QCOMPARE(UnzipNames(exe).size(), 2);
}

void TestAppWindow::lastFileSurvivesRestart() {
  const QString archive = MakeSample();
  {
    TForm1 form(dialogs_);
    QVERIFY(OpenArchive(form, archive));
  }
  {
    TForm1 form(dialogs_);
    // The new form reopens LastFile on its own, so the test waits for that run to end.
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(form.Edit3->text(), archive);
    QCOMPARE(form.EntryModel->rowCount(), 3);
    QCOMPARE(form.DirectoryListBox1->Directory(), QFileInfo(archive).absolutePath());
    // The title is the archive's file name, an em dash, then the application name.
    QCOMPARE(form.windowTitle(), QString("sample.zip — Tarvex"));
  }
  // A remembered archive that is gone leaves the page empty but keeps its folder.
  QFile::remove(archive);
  TForm1 form(dialogs_);
  QVERIFY(form.Edit3->text().isEmpty());
  QCOMPARE(form.EntryModel->rowCount(), 0);
  QCOMPARE(form.DirectoryListBox1->Directory(), QFileInfo(archive).absolutePath());
}

void TestAppWindow::commandLine_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("rows");
  // In commandLine, %1 becomes the temporary folder, an empty message expects LastText to be
  // empty, and rows is the expected entry count.
  QTest::newRow("quoted zip") << "\"%1/sample.zip\""
                              << "" << 3;
  QTest::newRow("text file") << "%1/src/a.txt"
                             << "This is not a zip file." << 0;
  QTest::newRow("missing zip") << "%1/none.zip"
                               << "Cannot find the file %1/none.zip." << 0;
}

void TestAppWindow::commandLine() {
  QFETCH(QString, file);
  QFETCH(QString, message);
  QFETCH(int, rows);
  MakeSample();
  TForm1 form(dialogs_);
  // Starting on the zip page shows that a successful command-line open switches to the entries.
  form.ShowZipPage();
  form.OpenFromCommandLine({file.arg(dir_->path())});
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(dialogs_->LastText(), message.arg(dir_->path()));
  QCOMPARE(form.EntryModel->rowCount(), rows);
  if (rows) {
    QVERIFY(!form.ZipPageActive());
    QCOMPARE(form.windowTitle(), QString("sample.zip — Tarvex"));
  }
}

void TestAppWindow::droppedFilesOpenTheSecond() {
  // first.zip is the three-entry sample; second.zip is made by Info-ZIP from src with only a.txt,
  // so one row identifies it.
  const QString first = MakeSample("first.zip");
  QVERIFY(RunZip(dir_->filePath("src"), {dir_->filePath("second.zip"), "a.txt"}));
  TForm1 form(dialogs_);
  // Of the two dropped names, the second is the one opened.
  form.OpenDropped({first, dir_->filePath("second.zip")});
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(form.Edit3->text(), dir_->filePath("second.zip"));
  QCOMPARE(form.EntryModel->rowCount(), 1);
}

void TestAppWindow::trashFromFileListForgetsCurrentArchive() {
  const QString archive = MakeSample();
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  // The archive is also in the zip file list, so sending it to the trash must clear that list too.
  form.ListBox1->AddFiles({archive});
  form.DirectoryListBox2->SetDirectory(dir_->path());
  TFileList* list = form.FileListBox2;
  auto* model = qobject_cast<QFileSystemModel*>(list->model());
  // QFileSystemModel loads folders in the background; polling until the archive has a valid index
  // avoids selecting it too soon.
  QTRY_VERIFY(model->index(archive).isValid() && model->rowCount(list->rootIndex()) > 0);
  list->setCurrentIndex(model->index(archive));
  dialogs_->answers.push_back(mrYes);
  form.delFile(list);
  QCOMPARE(dialogs_->messages[0].text, "Send the file: " + archive + "\r\n to the recycle bin?");
  QCOMPARE(dialogs_->LastText(), "Successfully sent: \r\n" + archive + " to recycle bin.");
  QVERIFY(!QFileInfo::exists(archive));
  // The file must land under XDG_DATA_HOME/Trash/files, the freedesktop trash layout, which main
  // points into this run's folder.
  const QString trash =
      QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash/files/sample.zip";
  QVERIFY2(QFileInfo::exists(trash), qPrintable(trash));
  // The current archive is forgotten: its name is cleared and both lists are empty.
  QVERIFY(form.Edit3->text().isEmpty());
  QCOMPARE(form.ListBox1->count(), 0);
  QCOMPARE(form.EntryModel->rowCount(), 0);

  // Nothing selected: nothing is sent away.
  dialogs_->Reset();
  // With no selection and no current index, delFile has nothing to act on.
  list->clearSelection();
  list->setCurrentIndex({});
  form.delFile(list);
  QCOMPARE(dialogs_->LastText(), QString("Please select a file first."));
}

void TestAppWindow::fileOpsCreateDirectory() {
  TFormFileOps ops(dialogs_);
  ops.SetDirectory(dir_->path());
  ops.Edit1->setText("made");
  ops.a_CreateDir->trigger();
  QVERIFY(QFileInfo(dir_->filePath("made")).isDir());
  QCOMPARE(dialogs_->LastText(), "Successfully created directory: \r\n" + dir_->filePath("made"));
  dialogs_->Reset();
  // Creating a folder that already exists succeeds silently.
  ops.a_CreateDir->trigger();  // exists already: nothing to say
  QVERIFY(dialogs_->messages.empty());
  // A two-level name whose parent is missing fails, so only one level is created.
  ops.Edit1->setText("missing/level");
  ops.a_CreateDir->trigger();
  QCOMPARE(dialogs_->LastText(), "Cannot create " + dir_->filePath("missing/level"));
  dialogs_->Reset();
  ops.Edit2->clear();
  dialogs_->answers.push_back(mrYes);
  // With Edit2 empty, the trash button still asks for confirmation first and only then reports the
  // invalid name.
  ops.SpeedButton1->click();
  QCOMPARE(dialogs_->messages[0].text, QString("Send the file to the recycle bin?"));
  QCOMPARE(dialogs_->LastText(), QString("Please enter a valid file."));
}

void TestAppWindow::singleInstanceHandsOverArchive() {
  const QString archive = MakeSample();
  // The process id keeps the name apart from other test processes.
  const QString name = QString("ruvudor-test-%1").arg(QCoreApplication::applicationPid());
  TSingleInstance first(name);
  QVERIFY(first.Claim());
  TSingleInstance second(name);
  // The first claim wins, so a second instance with the same name must fail to claim it.
  QVERIFY(!second.Claim());
  TForm1 form(dialogs_);
  // The handed-over name reaches the form through this connection, as in the running application.
  QObject::connect(&first, &TSingleInstance::ArchiveHandedOver, &form, &TForm1::OpenHandedOver);
  QSignalSpy spy(&first, &TSingleInstance::ArchiveHandedOver);
  QVERIFY(second.HandOver(archive));
  // The spy waits up to 5000 ms for the signal to arrive through the event loop.
  QVERIFY(spy.wait(5000));
  QCOMPARE(spy.at(0).at(0).toString(), archive);
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(form.Edit3->text(), archive);
  QCOMPARE(form.EntryModel->rowCount(), 3);
}

int main(int argc, char** argv) {
  // Settings and the trash go to folders of this run, never the user's.
  QTemporaryDir home;
  // These are set before QApplication and any form exist, so settings, trash and runtime paths
  // resolve under home.
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toLocal8Bit());
  QDir().mkpath(home.path() + "/run");
  QDir().mkpath(home.path() + "/data");
  // Viewed copies stay in the temporary folder by design; keep them in ours.
  qputenv("TMPDIR", home.path().toLocal8Bit());
  // Qt expects the runtime folder to be usable only by its owner and warns otherwise.
  QFile::setPermissions(home.path() + "/run",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QApplication app(argc, argv);
  TestAppWindow test;
  // qExec runs the slots with the command-line arguments, which can pick single tests or rows.
  return QTest::qExec(&test, argc, argv);
}

#include "test_app_window.moc"
