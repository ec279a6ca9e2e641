// SPDX-License-Identifier: MIT
// The tools for the open archive that Ark and File Roller users reach for:
// testing every entry (with the result per entry), the archive's properties,
// editing its comment, renaming an entry in the list, a notice with "Show
// the files" after an extraction, adding files into a folder of the archive,
// the Zip page's method and level. Driven through the shown window; Info-ZIP makes the
// archives and reads back what the window wrote.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "browser.h"
#include "comment_dialog.h"
#include "entry_model.h"
#include "entry_view.h"
#include "fixture.h"
#include "properties_dialog.h"
#include "run_notice.h"
#include "settings.h"
#include "tarvexu.h"
#include "test_results.h"

using namespace tarvex::app;
using namespace tarvex::app::test;

class TestAppTools : public TAppTest {
  Q_OBJECT

 private slots:
  void testArchiveTellsEachEntry_data();
  void testArchiveTellsEachEntry();
  void propertiesTellWhatTheArchiveHolds();
  void commentEditIsWrittenOrLeftAlone_data();
  void commentEditIsWrittenOrLeftAlone();
  void renameInTheListRewritesOrRefuses_data();
  void renameInTheListRewritesOrRefuses();
  void extractionEndsWithANoticeThatShowsTheFiles_data();
  void extractionEndsWithANoticeThatShowsTheFiles();
  void addToFolderPutsFilesUnderTheFolder_data();
  void addToFolderPutsFilesUnderTheFolder();
  void zipPageMethodAndLevelGoIntoTheRun_data();
  void zipPageMethodAndLevelGoIntoTheRun();

 private:
  // good.txt and bad.txt, stored; with damaged set, one byte of bad.txt's
  // data is changed so that its CRC-32 no longer matches.
  QString MakeTestSample(bool damaged);
};

// Returns an empty string if the archive cannot be built, so every caller checks isEmpty before
// going on; without damaged the freshly built archive comes back untouched.
QString TestAppTools::MakeTestSample(bool damaged) {
  const QString archive =
      MakeArchive("test.zip", {{"good.txt", "good text\n"}, {"bad.txt", "bad payload XYZ\n"}});
  if (archive.isEmpty() || !damaged) return archive;
  QByteArray bytes = ReadFile(archive);
  // Because the entries are stored, the payload bytes sit in the file as written, so the first
  // "XYZ" found is the one inside bad.txt; changing 'X' to 'Q' turns "bad payload XYZ\n" into "bad
  // payload QYZ\n" of the same length, leaving sizes and offsets valid while the recorded CRC no
  // longer fits.
  const qsizetype at = bytes.indexOf("XYZ");
  // An empty result when the marker is not found makes the caller's check fail instead of passing
  // off a sound archive as damaged.
  if (at < 0) return {};
  bytes[at] = 'Q';
  WriteFile(archive, bytes);
  return archive;
}

// Results are compared by position, so the damaged row expects the failed entry listed ahead of
// the good one, while the sound row keeps the order the entries were written in.
void TestAppTools::testArchiveTellsEachEntry_data() {
  QTest::addColumn<bool>("damaged");
  QTest::addColumn<QString>("summary");
  QTest::addColumn<QStringList>("results");
  QTest::newRow("sound") << false << "No errors detected in test.zip (2 entries tested)."
                         << QStringList{"good.txt OK", "bad.txt OK"};
  QTest::newRow("one entry damaged") << true << "1 of 2 entries failed in test.zip."
                                     << QStringList{"bad.txt FAILED: CRC-32", "good.txt OK"};
}

void TestAppTools::testArchiveTellsEachEntry() {
  QFETCH(bool, damaged);
  QFETCH(QString, summary);
  QFETCH(QStringList, results);
  const QString archive = MakeTestSample(damaged);
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  // Testing twice gives the same verdicts: the first run's are not reused
  // without their reasons.
  for (int run = 0; run < 2; ++run) {
    // Both runs look up the same kind of child window, so the second pass checks the verdicts of a
    // fresh test and not a leftover from the first.
    Trigger(*form, form->a_test);
    auto* shown = form->findChild<TTestResults*>();
    // When no results window exists, the last text the dialogs recorded is printed to explain the
    // failure.
    QVERIFY2(shown, qPrintable(dialogs_->LastText()));
    // Polled rather than checked once, since the window may only appear after the event loop
    // turns.
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(shown->Summary->text(), summary);
    QCOMPARE(shown->Entries->topLevelItemCount(), results.size());
    for (int i = 0; i < results.size(); ++i) {
      const QTreeWidgetItem* item = shown->Entries->topLevelItem(i);
      // Name and result columns are joined with a space and checked with startsWith, so a row may
      // carry more detail after, for example, "bad.txt FAILED: CRC-32".
      const QString line = item->text(0) + " " + item->text(1);
      QVERIFY2(line.startsWith(results[i]), qPrintable(line));
    }
  }
  // Nothing asked the user along the way.
  QVERIFY(dialogs_->messages.empty());
}

// The archive holds three entries: locked.txt with 3000 bytes, sub/ as a folder entry and
// sub/plain.txt with one byte, so the sizes add to 3001 bytes, and 3001 / 1024 ≈ 2.93 shows as
// "2.9 KiB".
void TestAppTools::propertiesTellWhatTheArchiveHolds() {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/locked.txt", QByteArray(3000, 'l'));
  WriteFile(src + "/sub/plain.txt", "p");
  const QString archive = dir_->filePath("props.zip");
  // -P with a password encrypts locked.txt only, which is why the dialog is expected to report "1
  // of 3 entries".
  QVERIFY(RunZip(src, {"-P", "pass", archive, "locked.txt"}));
  // This second run adds to the existing archive; naming "sub/" on its own gives the folder its
  // own entry, which the dialog counts as "1 folders".
  QVERIFY(RunZip(src, {archive, "sub/", "sub/plain.txt"}));
  QProcess note;
  // Info-ZIP's zip -z reads the archive comment from standard input until a line holding only "."
  // or the end of input; closing the write channel afterwards makes sure it stops waiting.
  note.start("zip", {"-z", archive});
  QVERIFY(note.waitForStarted());
  note.write("made for the test\n.\n");
  note.closeWriteChannel();
  QVERIFY(note.waitForFinished() && note.exitCode() == 0);
  auto form = ShownForm(archive);
  Trigger(*form, form->a_properties);
  auto* shown = form->findChild<TPropertiesDialog*>();
  QVERIFY(shown && shown->isVisible());
  QCOMPARE(shown->Entries->text(), QString("2 files, 1 folders"));
  QVERIFY2(shown->Sizes->text().startsWith("2.9 KiB (3,001 bytes)"),
           qPrintable(shown->Sizes->text()));
  QVERIFY(shown->Ratio->text().contains("%"));
  // contains rather than equality lets the dialog list the methods in any order or with more text
  // around them.
  QVERIFY2(shown->Methods->text().contains("deflated (1)") &&
               shown->Methods->text().contains("stored (1)"),
           qPrintable(shown->Methods->text()));
  QCOMPARE(shown->Encryption->text(), QString("1 of 3 entries"));
  QVERIFY2(shown->Creator->text().startsWith("Unix, zip format 3.0 (3)"),
           qPrintable(shown->Creator->text()));
  QCOMPARE(shown->Comment->toPlainText(), QString("made for the test"));
}

void TestAppTools::commentEditIsWrittenOrLeftAlone_data() {
  QTest::addColumn<bool>("accept");
  QTest::newRow("saved") << true;
  QTest::newRow("cancelled") << false;
}

void TestAppTools::commentEditIsWrittenOrLeftAlone() {
  QFETCH(bool, accept);
  const QString archive = MakeSample();
  QVERIFY(!archive.isEmpty());
  const QByteArray before = ReadFile(archive);
  auto form = ShownForm(archive);
  // The answer is registered under the dialog's name; it fills in a comment with non-ASCII letters
  // so the text has to survive as UTF-8, then saves or cancels depending on the row.
  TDialogAnswers answers("EditComment", {[accept](QWidget* w) {
                           auto* ask = static_cast<TCommentDialog*>(w);
                           ask->Editor->setPlainText("Grüße aus dem Test");
                           if (accept)
                             ask->accept();
                           else
                             ask->reject();
                         }});
  Trigger(*form, form->a_comment);
  QVERIFY(WaitForRunEnd(*form));
  // Exactly one comment dialog must have been shown per trigger.
  QCOMPARE(answers.seen, 1);
  if (!accept) {
    // A cancelled edit must leave the file byte for byte as it was before the window opened it.
    QCOMPARE(ReadFile(archive), before);
    return;
  }
  // Info-ZIP reads the comment and every entry back.
  QProcess unzip;
  // unzip -z prints the archive comment, which is searched for the text the dialog was given.
  unzip.start("unzip", {"-z", archive});
  QVERIFY(unzip.waitForFinished() && unzip.exitCode() == 0);
  QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains("Grüße aus dem Test"));
  // Rewriting the comment must keep every entry of the sample under its old name.
  QCOMPARE(UnzipNames(archive), (QStringList{"a.txt", "other/a.txt", "sub/big.txt"}));
  QProcess test;
  test.start("unzip", {"-tq", archive});
  QVERIFY(test.waitForFinished() && test.exitCode() == 0);
  // The window shows the archive as it is now.
  QCOMPARE(form->Edit3->text(), archive);
  // The open archive's comment text must match what was saved.
  QCOMPARE(QString::fromStdString(form->ZORAzi1.ArchiveCommentText()),
           QString("Grüße aus dem Test"));
}

void TestAppTools::renameInTheListRewritesOrRefuses_data() {
  QTest::addColumn<bool>("tree");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("names");  // empty: refused, the archive unchanged
  QTest::addColumn<QString>("message");
  QTest::newRow("file") << false << "a.txt"
                        << "z.txt" << QStringList{"b.txt", "sub/c.txt", "sub/d.txt", "z.txt"} << "";
  QTest::newRow("file in a folder")
      << false << "sub/c.txt"
      << "neu.txt" << QStringList{"a.txt", "b.txt", "sub/d.txt", "sub/neu.txt"} << "";
  QTest::newRow("folder takes its entries")
      << true << "sub/"
      << "moved" << QStringList{"a.txt", "b.txt", "moved/c.txt", "moved/d.txt"} << "";
  QTest::newRow("name taken") << false << "a.txt"
                              << "b.txt" << QStringList{} << "already has an entry of that name";
  QTest::newRow("taken in the folder")
      << false << "sub/c.txt"
      << "d.txt" << QStringList{} << "already has an entry of that name";
  QTest::newRow("file onto a folder")
      << false << "a.txt"
      << "sub" << QStringList{} << "a file and a folder would have the same name";
  QTest::newRow("dot dot") << false << "a.txt"
                           << ".." << QStringList{} << "\"..\" part";
  QTest::newRow("slash") << false << "a.txt"
                         << "../x" << QStringList{} << "cannot contain \"/\"";
  QTest::newRow("empty") << false << "a.txt"
                         << "" << QStringList{} << "cannot be empty";
}

void TestAppTools::renameInTheListRewritesOrRefuses() {
  QFETCH(bool, tree);
  QFETCH(QString, path);
  QFETCH(QString, name);
  QFETCH(QStringList, names);
  QFETCH(QString, message);
  const QString archive = MakeArchive("rename.zip", {{"a.txt", "alpha\n"},
                                                     {"b.txt", "bravo\n"},
                                                     {"sub/c.txt", QByteArray(4000, 'c')},
                                                     {"sub/d.txt", "delta\n"}});
  QVERIFY(!archive.isEmpty());
  const QByteArray before = ReadFile(archive);
  auto form = ShownForm(archive);
  // Tree mode gives folders their own rows, which the folder row needs; the flat rows run with it
  // off.
  form->EntryTreeBox->setChecked(tree);
  TEntryView* list = form->ListBox2;
  // Searched from the first row, recursively so that rows under a folder are found, stopping at
  // the first hit on the full entry path.
  const QModelIndexList found =
      list->model()->match(list->model()->index(0, 0), TEntryModel::PathRole, path, 1,
                           Qt::MatchExactly | Qt::MatchRecursive);
  QCOMPARE(found.size(), 1);
  list->setCurrentIndex(found.front());
  // Recomputes the actions for the row just made current, so the enabled state checked next
  // belongs to that row.
  form->UpdateActions();
  QVERIFY(form->a_rename->isEnabled());
  // F2 opens the name for editing in place; Enter gives the new name.
  QTest::keyClick(list, Qt::Key_F2);
  auto* editor = list->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor);
  // The editor starts with the shown name: in tree mode "sub/" loses its slash and becomes "sub";
  // otherwise the part after the last slash is kept, so "sub/c.txt" gives "c.txt" and "a.txt",
  // with no slash (lastIndexOf gives -1), stays "a.txt".
  QCOMPARE(editor->text(), tree ? path.chopped(1) : path.mid(path.lastIndexOf('/') + 1));
  editor->setText(name);
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits the name when the event loop turns.
  const QPointer<QLineEdit> edited(editor);
  // The QPointer turns null once the editor is destroyed, which shows the edit was closed and its
  // name handed on.
  QVERIFY(QTest::qWaitFor([&edited] { return edited.isNull(); }));
  QVERIFY(WaitForRunEnd(*form));
  if (names.isEmpty()) {
    // A refused name must be explained in a message and must leave the file unchanged byte for
    // byte.
    QVERIFY2(dialogs_->LastText().contains(message), qPrintable(dialogs_->LastText()));
    QCOMPARE(ReadFile(archive), before);
    return;
  }
  QVERIFY2(dialogs_->messages.empty(), qPrintable(dialogs_->LastText()));
  QCOMPARE(UnzipNames(archive), names);
  QProcess test;
  test.start("unzip", {"-tq", archive});
  QVERIFY(test.waitForFinished() && test.exitCode() == 0);
  // The list shows the archive as it is now.
  QVERIFY(QTest::qWaitFor([&] {
    return !form->Running() && list->model()
                                   ->match(list->model()->index(0, 0), TEntryModel::PathRole, path,
                                           1, Qt::MatchExactly | Qt::MatchRecursive)
                                   .isEmpty();
  }));
}

void TestAppTools::extractionEndsWithANoticeThatShowsTheFiles_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("folder");  // under the test's folder
  QTest::addColumn<QString>("text");
  QTest::newRow("unzip all") << "all"
                             << "/dest"
                             << "Successfully unzipped 3 files.";
  QTest::newRow("extract to folder") << "folder"
                                     << "/sample"
                                     << "Successfully unzipped 3 files.";
}

void TestAppTools::extractionEndsWithANoticeThatShowsTheFiles() {
  QFETCH(QString, command);
  QFETCH(QString, folder);
  QFETCH(QString, text);
  const QString archive = MakeSample();
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  QList<QUrl> opened;
  // Clicks on "Show the files" are recorded here instead of opening anything, so the test can
  // check which folder would be shown.
  form->OpenUrl = [&opened](const QUrl& url) {
    opened << url;
    return true;
  };
  const QString dest = dir_->path() + folder;
  // "all" unzips into a folder made and chosen beforehand; the other row leaves the choice to the
  // window and expects it at "/sample" under the test folder.
  if (command == "all") {
    QDir().mkpath(dest);
    form->DirectoryListBox2->SetDirectory(dest);
    Trigger(*form, form->a_unZipAll);
  } else {
    Trigger(*form, form->a_extractToFolder);
  }
  // No box to close: the notice tells the result and offers the files.
  QVERIFY2(dialogs_->messages.empty(), qPrintable(dialogs_->LastText()));
  TRunNotice* notice = form->RunNotice;
  QVERIFY(notice->isVisible());
  QCOMPARE(notice->Message->text(), text);
  QVERIFY(notice->ShowFiles->isVisible());
  // Nothing may be opened before the user clicks.
  QVERIFY(opened.isEmpty());
  QTest::mouseClick(notice->ShowFiles, Qt::LeftButton);
  // The click opens exactly one URL, the folder the files went to.
  QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dest)});
  QVERIFY(QFileInfo(dest + "/sub/big.txt").isFile());
  // It tells of the last run only: the next one takes it away, and the user
  // may close it.
  Trigger(*form, form->a_test);
  // A new run, here a test of the archive, must hide the notice left from the extraction.
  QVERIFY(notice->isHidden());
  // Shown again by hand so the close button can be checked on its own.
  notice->Tell(text, dest);
  QTest::mouseClick(notice->CloseButton, Qt::LeftButton);
  QVERIFY(notice->isHidden());
}

void TestAppTools::addToFolderPutsFilesUnderTheFolder_data() {
  QTest::addColumn<bool>("drop");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("Add to Folder...")
      << false << QStringList{"a.txt", "b.txt", "sub/c.txt", "sub/d.txt", "sub/new.txt"};
  QTest::newRow("dropped on the folder row")
      << true << QStringList{"a.txt",      "b.txt",           "sub/c.txt",  "sub/d.txt",
                             "sub/extra/", "sub/extra/x.txt", "sub/new.txt"};
}

void TestAppTools::addToFolderPutsFilesUnderTheFolder() {
  QFETCH(bool, drop);
  QFETCH(QStringList, names);
  const QString archive = MakeArchive("add.zip", {{"a.txt", "alpha\n"},
                                                  {"b.txt", "bravo\n"},
                                                  {"sub/c.txt", "charlie\n"},
                                                  {"sub/d.txt", "delta\n"}});
  QVERIFY(!archive.isEmpty());
  // new.txt goes in alone; the drop row also brings the folder extra with x.txt in it, which is
  // expected to arrive as "sub/extra/" plus "sub/extra/x.txt".
  const QString file = dir_->filePath("add/new.txt");
  WriteFile(file, "new file\n");
  WriteFile(dir_->filePath("add/extra/x.txt"), "x\n");
  auto form = ShownForm(archive);
  // Tree mode makes "sub/" a row of its own that can be selected or dropped on.
  form->EntryTreeBox->setChecked(true);
  TEntryView* list = form->ListBox2;
  const QModelIndexList found =
      list->model()->match(list->model()->index(0, 0), TEntryModel::PathRole, "sub/", 1,
                           Qt::MatchExactly | Qt::MatchRecursive);
  QCOMPARE(found.size(), 1);
  list->setCurrentIndex(found.front());
  if (drop) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir_->filePath("add/extra"))});
    const QPoint at = list->visualRect(found.front()).center();
    // Offered as copy or move, as file managers do: taken as a copy.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    // Enter, move and drop are sent in the order a real drag produces them, all at the centre of
    // the folder's row; the move must be accepted or no drop would follow.
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent dropped(QPointF(at), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &dropped);
    QVERIFY(dropped.isAccepted());
    // With both copy and move offered, the list must settle on copy, so the dragged files stay
    // where they were.
    QCOMPARE(dropped.dropAction(), Qt::CopyAction);
    QVERIFY(WaitForRunEnd(*form));
  } else {
    TDialogAnswers ask("AddToFolder", {[file](QWidget* w) {
                         auto* files = static_cast<QFileDialog*>(w);
                         files->selectFile(file);
                         // accept is called through the meta-object system, as it is a slot of the
                         // file dialog.
                         QMetaObject::invokeMethod(files, "accept");
                       }});
    Trigger(*form, form->a_addToFolder);
    QCOMPARE(ask.seen, 1);
  }
  QVERIFY2(dialogs_->messages.empty(), qPrintable(dialogs_->LastText()));
  // The added entries are only read back once the window reports no run.
  QVERIFY(QTest::qWaitFor([&] { return !form->Running(); }));
  QCOMPARE(UnzipNames(archive), names);
  QProcess test;
  test.start("unzip", {"-tq", archive});
  QVERIFY(test.waitForFinished() && test.exitCode() == 0);
  QVERIFY(QFileInfo(file).isFile());  // a copy: the file stays where it was
  // Waits until the list has reloaded and shows the new file under the folder.
  QVERIFY(QTest::qWaitFor([&] {
    return !list->model()
                ->match(list->model()->index(0, 0), TEntryModel::PathRole, "sub/new.txt", 1,
                        Qt::MatchExactly | Qt::MatchRecursive)
                .isEmpty();
  }));
}

void TestAppTools::zipPageMethodAndLevelGoIntoTheRun_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<int>("level");
  QTest::addColumn<int>("stored");  // the method number the entry gets
  QTest::newRow("Deflate 12") << "Deflate" << 12 << 8;
  QTest::newRow("Deflate 0 stores") << "Deflate" << 0 << 0;
  QTest::newRow("Store") << "Store" << 9 << 0;
  QTest::newRow("BZip2") << "BZip2" << 9 << 12;
  QTest::newRow("XZ") << "XZ" << 6 << 95;
  QTest::newRow("Zstandard") << "Zstandard" << 3 << 93;
}

void TestAppTools::zipPageMethodAndLevelGoIntoTheRun() {
  QFETCH(QString, method);
  QFETCH(int, level);
  QFETCH(int, stored);
  // The preference's level is set to 4 before the window is made, and the page must start from it.
  savePackLevel(4);
  const QString file = dir_->filePath("src/text.txt");
  QByteArray text;
  // 3000 lines that repeat every 97 count 30 × 766 + 710 = 23690 bytes, repetitive enough that
  // every compressing method gets well under half.
  for (int i = 0; i < 3000; ++i) text += "line " + QByteArray::number(i % 97) + '\n';
  WriteFile(file, text);
  // No archive is opened; the archive is made from the page.
  auto form = ShownForm({});
  form->ShowZipPage();
  // The page starts from the level of the preferences, with Deflate.
  QCOMPARE(form->ZipLevelBox->value(), 4);
  QCOMPARE(form->ZipMethodBox->currentText(), QString("Deflate"));
  // findText gives -1 when the page offers no such method, which fails the check below.
  const int at = form->ZipMethodBox->findText(method);
  QVERIFY(at >= 0);
  form->ZipMethodBox->setCurrentIndex(at);
  // Only Store turns the level off; each other method keeps it adjustable.
  QCOMPARE(form->ZipLevelBox->isEnabled(), method != "Store");
  form->ZipLevelBox->setValue(level);
  form->ListBox1->AddFiles({file});
  const QString archive = dir_->filePath("made.zip");
  // The queued answer gives the path the window's file question receives when the new archive is
  // made.
  dialogs_->fileAnswers.push_back(archive);
  Trigger(*form, form->a_new);
  QProcess python;
  // Python's zipfile reads the first entry and prints its method number, its size and its
  // compressed size, separated by spaces.
  python.start("python3", {"-c",
                           "import sys, zipfile\n"
                           "i = zipfile.ZipFile(sys.argv[1]).infolist()[0]\n"
                           "print(i.compress_type, i.file_size, i.compress_size)",
                           archive});
  QVERIFY(python.waitForFinished() && python.exitCode() == 0);
  const QStringList fields = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
  // value() gives an empty string for a missing field, and that converts to 0, so short output
  // fails here instead of crashing.
  QCOMPARE(fields.value(0).toInt(), stored);
  QCOMPARE(fields.value(1).toInt(), text.size());
  // Only rows whose method compresses are held to under half the size, here fewer than 11845
  // bytes; stored rows keep their full size.
  if (stored != 0) QVERIFY(fields.value(2).toInt() < text.size() / 2);
  // 7-Zip reads every method the page offers.
  if (QStandardPaths::findExecutable("7z").isEmpty()) return;
  QProcess test;
  test.start("7z", {"t", archive});
  QVERIFY(test.waitForFinished() && test.exitCode() == 0);
}

int main(int argc, char** argv) {
  // The whole test class runs inside RunInPrivateHome, given the command line unchanged.
  return tarvex::app::test::RunInPrivateHome<TestAppTools>(argc, argv);
}
#include "test_app_tools.moc"
