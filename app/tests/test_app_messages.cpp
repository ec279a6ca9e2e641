// SPDX-License-Identifier: MIT
// What the window says after a command: a cancel says "Cancelled" and no
// success, totals count files (not the folder entries around them), and a
// damaged archive is named as such, with Fix as the way out.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "fixture.h"
#include "run_controller.h"
#include "run_questions.h"
#include "tarvexu.h"
#include "zip_list.h"

using namespace tarvex;
using namespace tarvex::app;
using namespace tarvex::app::test;

class TestAppMessages : public TAppTest {
  Q_OBJECT

 private slots:
  void declinedPasswordSaysCancelledAndLeavesNoEmptyFolders();
  void cancelledMakeExecutableReportsNoSuccess();
  void unzipAllOnTruncatedArchiveSaysItIsIncompleteNotCannotOpen();
  void truncatedArchiveWarningPointsToFixNotToDeleting();
  void totalsCountFilesNotFolderEntries_data();
  void totalsCountFilesNotFolderEntries();
  void cancelledRunIsSaidUntilTheNextRun();

 private:
  // A tree with folder entries: top.txt, t/, t/a.txt, t/s/, t/s/b.txt, t/s/c.txt.
  QString MakeTree(const QString& name);
  // The sample with its central directory cut off.
  QString MakeTruncated();
};

// Files are written under src and zipped with -r from there, so the archive stores top.txt and the
// t tree with relative names. An empty return means zip failed.
QString TestAppMessages::MakeTree(const QString& name) {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/top.txt", "top\n");
  WriteFile(src + "/t/a.txt", "a\n");
  WriteFile(src + "/t/s/b.txt", "b\n");
  WriteFile(src + "/t/s/c.txt", "c\n");
  if (!RunZip(src, {"-r", dir_->filePath(name), "top.txt", "t"})) return {};
  return dir_->filePath(name);
}

QString TestAppMessages::MakeTruncated() {
  const QByteArray good = ReadFile(MakeSample("good.zip"));
  const QString truncated = dir_->filePath("truncated.zip");
  WriteFile(truncated, good.left(good.size() - 40));
  return truncated;
}

void TestAppMessages::declinedPasswordSaysCancelledAndLeavesNoEmptyFolders() {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/deep/er/one.txt", "one\n");
  const QString archive = dir_->filePath("locked.zip");
  // The -P option puts a password on the entry, so extracting it opens the password dialog.
  QVERIFY(RunZip(src, {"-P", "secret", archive, "deep/er/one.txt"}));
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest + "/mine");  // the user's own, empty folder
  auto form = ShownForm(archive);
  form->DirectoryListBox2->SetDirectory(dest);
  // The password dialog is answered with Escape, as a user declining.
  TDialogAnswers dialog(kPasswordDialogName,
                        {[](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }});
  Trigger(*form, form->a_unZipAll);
  QCOMPARE(dialog.seen, 1);
  for (const TShownMessage& m : dialogs_->messages)
    QVERIFY2(!m.text.contains("Successfully"), qPrintable(m.text));
  QCOMPARE(form->RunOutcome->text(), QString("Cancelled"));
  // Declining must leave no deep/er folders behind, while the user's own empty folder beside them
  // survives.
  QVERIFY(!QFileInfo::exists(dest + "/deep"));
  QVERIFY(QFileInfo(dest + "/mine").isDir());
}

void TestAppMessages::cancelledMakeExecutableReportsNoSuccess() {
  const QString file = dir_->filePath("src/a.txt");
  WriteFile(file, "a\n");
  auto form = ShownForm({});
  form->ShowZipPage();
  form->ListBox1->AddFiles({file});
  // A nullopt file answer plays a cancelled save dialog. The test then expects exactly that one
  // dialog title, no message box and a Cancelled outcome.
  dialogs_->fileAnswers.push_back(std::nullopt);  // the save dialog cancelled
  Trigger(*form, form->a_zMakeEXE);
  QCOMPARE(dialogs_->dialogTitles.size(), 1);
  QVERIFY2(dialogs_->messages.empty(), qPrintable(dialogs_->LastText()));
  QCOMPARE(form->RunOutcome->text(), QString("Cancelled"));
}

void TestAppMessages::unzipAllOnTruncatedArchiveSaysItIsIncompleteNotCannotOpen() {
  const QString truncated = MakeTruncated();
  auto form = ShownForm({});
  // The truncated file is chosen through the open dialog, so the window holds it as the current
  // archive. Reset then drops the warning shown on opening, leaving only what Unzip All says.
  dialogs_->fileAnswers.push_back(truncated);
  Trigger(*form, form->a_openUnzip);
  QCOMPARE(form->Edit3->text(), truncated);
  dialogs_->Reset();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form->DirectoryListBox2->SetDirectory(dest);
  Trigger(*form, form->a_unZipAll);
  // Exactly one message must come: the incomplete-archive text with a warning icon, not a
  // cannot-open error.
  QCOMPARE(dialogs_->messages.size(), size_t(1));
  QVERIFY2(!dialogs_->LastText().contains("Cannot open"), qPrintable(dialogs_->LastText()));
  QCOMPARE(dialogs_->LastText(), IncompleteZipText());
  QCOMPARE(dialogs_->messages.back().icon, platform::miWarning);
}

void TestAppMessages::truncatedArchiveWarningPointsToFixNotToDeleting() {
  const QString truncated = MakeTruncated();
  auto form = ShownForm({});
  dialogs_->fileAnswers.push_back(truncated);
  Trigger(*form, form->a_openUnzip);
  QCOMPARE(dialogs_->LastText(), IncompleteZipText());
  // The warning must contain the Fix action's text, read from the action itself rather than a
  // fixed string, and must not advise deleting.
  QVERIFY(IncompleteZipText().contains(form->a_uFix->text()));
  QVERIFY(!IncompleteZipText().contains("delete"));
}

void TestAppMessages::totalsCountFilesNotFolderEntries_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("message");
  // MakeTree stores six entries. The four files count for unzip and delete, and zipping src/t
  // finds a.txt, s/b.txt and s/c.txt, three files.
  QTest::newRow("unzip all") << "unzip"
                             << "Successfully unzipped 4 files.";
  QTest::newRow("delete every row") << "delete"
                                    << "Deleted 4 files.";
  QTest::newRow("zip a folder") << "zip"
                                << "Successfully zipped 3 files of 3.";
}

void TestAppMessages::totalsCountFilesNotFolderEntries() {
  QFETCH(QString, command);
  QFETCH(QString, message);
  const QString archive = MakeTree("tree.zip");
  // The count is only a real test if zip stored folder entries, so their presence is asserted
  // first.
  QVERIFY(UnzipNames(archive).contains("t/s/"));  // folder entries are there to count
  auto form = ShownForm(command == "zip" ? QString() : archive);
  dialogs_->Reset();
  if (command == "unzip") {
    const QString dest = dir_->filePath("dest");
    QDir().mkpath(dest);
    form->DirectoryListBox2->SetDirectory(dest);
    Trigger(*form, form->a_unZipAll);
  } else if (command == "delete") {
    QList<int> all;
    // Every row is selected, folder rows included, and the deletion question is answered Yes in
    // advance.
    for (int r = 0; r < form->ListBox2->model()->rowCount(); ++r) all << r;
    SelectRows(*form, all);
    dialogs_->answers.push_back(platform::mrYes);
    Trigger(*form, form->a_delete);
  } else {
    form->ShowZipPage();
    form->ListBox1->AddFolder(dir_->filePath("src/t"));
    dialogs_->fileAnswers.push_back(dir_->filePath("new.zip"));
    Trigger(*form, form->a_new);
  }
  // Unzip reports through the window's notice, while delete and zip end in a message box, so the
  // text is read from whichever applies.
  QCOMPARE(command == "unzip" ? NoticeText(*form) : dialogs_->LastText(), message);
}

void TestAppMessages::cancelledRunIsSaidUntilTheNextRun() {
  const QString archive = MakeBig();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  auto form = ShownForm(archive);
  form->DirectoryListBox2->SetDirectory(dest);
  TRunGate gate;
  // The wrapper keeps the window's own progress handling and adds a hold, so Cancel can be clicked
  // while the worker is stopped mid-run.
  auto shown = form->ZORAzi1.OnTotalPercentDone;
  form->ZORAzi1.OnTotalPercentDone = [&gate, shown](TVODIzOra& zip, int percent) {
    shown(zip, percent);
    gate.Hold();
  };
  form->UpdateActions();
  form->a_unZipAll->trigger();
  QTRY_VERIFY(gate.Reached());
  QTest::mouseClick(form->CancelButton, Qt::LeftButton);
  gate.Release();
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(form->RunOutcome->text(), QString("Cancelled"));
  // Not a timed message that covers the panels and goes away on its own.
  QVERIFY(form->statusBar()->currentMessage().isEmpty());
  // The status panels must stay shown beside the outcome.
  QVERIFY(form->StatusPanel1->isVisible());
  // The original handler goes back before the second run, so that run is not held.
  form->ZORAzi1.OnTotalPercentDone = shown;
  Trigger(*form, form->a_unZipAll);
  // Starting a new run clears the Cancelled outcome, and that run then unzips both entries.
  QVERIFY(form->RunOutcome->text().isEmpty());
  QCOMPARE(NoticeText(*form), QString("Successfully unzipped 2 files."));
}

int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppMessages>(argc, argv);
}

#include "test_app_messages.moc"
