// SPDX-License-Identifier: MIT
// The window as a user meets it: the keyboard, the destination tree, the
// entry list (filter, folder tree, column widths), the finishing touches.
// Driven through the shown window with keys and clicks; dialogs are
// answered by the test, Info-ZIP is the oracle for archive contents.
#include <sys/stat.h>
#include <utime.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "fixture.h"
#include "formAboutu.h"
#include "formFileOpsu.h"
#include "formHelp.h"
#include "preferences_dialog.h"
#include "tarvexu.h"
#include "view_copies.h"

using namespace tarvex::app;
using namespace tarvex::app::test;
using tarvex::platform::mrYes;

// Qt Test runs each private slot below as one test, in the order declared; a slot ending in _data
// fills the rows that the slot of the same name is then run once for, reading each row with
// QFETCH.
class TestAppUx : public TAppTest {
  Q_OBJECT

 private slots:
  void destinationFollowsKeyboardHighlight();
  void destinationFollowsRightClick();
  void deleteKeyDeletesSelectedEntries();
  void standardKeysReachTheirCommands_data();
  void standardKeysReachTheirCommands();
  void enterViewsTheCurrentEntry();
  void enterInNewDirectoryNameCreatesIt();
  void listKeepsSnapshotWhileComponentChanges();
  void columnsFitSizesAndShowTime_data();
  void columnsFitSizesAndShowTime();
  void filterNarrowsListAndSelection();
  void treeFolderSelectionStandsForItsContents_data();
  void treeFolderSelectionStandsForItsContents();
  void treesStartAtHomeWithPlaces();
  void toolbarButtonsShowText();
  void aboutTitleFits();
  void viewCopiesAreReadOnlyAndRemovedOnExit();
  void viewCopiesOfKilledWindowsAreSwept_data();
  void viewCopiesOfKilledWindowsAreSwept();
  void zipStoresFoldersRelativeToBrowser();
  void zipKeepsHiddenAndEmptyFoldersAndNamesWhatIsLeftOut();
  void createNewReplacesOldFileOnlyWhenComplete_data();
  void createNewReplacesOldFileOnlyWhenComplete();
  void fileListHidesVisitedFolders();
  void dropFromFileManagerAddsFilesAndFolders();
  void recentArchivesInFileMenu();
  void extractBesideArchive_data();
  void extractBesideArchive();
  void codePageSettingRereadsNames();
  void storeLinksSettingZipsLinksAsLinks();
  void threadsPreferenceAppliesToNextRun();
  void levelPreferenceAppliesToNextZip();
  void dragOutCarriesExtractedFiles();
  void mouseDragOnARowStartsADragOut();
  void helpLinksOpenInstalledDocuments();
};

// Waits until the tree has read the children of its current folder.
static bool WaitForChildren(QTreeView* tree) {
  // QFileSystemModel fills its rows from a background gatherer, so a folder's children are counted
  // as 0 until that gatherer reports back. The callers first move the tree with SetDirectory, so
  // the current index is the folder whose children are awaited.
  auto* model = qobject_cast<QFileSystemModel*>(tree->model());
  const QModelIndex current = tree->currentIndex();
  // Polls for up to 5 seconds and returns false on timeout, so a slow file system fails the
  // caller's QVERIFY instead of hanging.
  return QTest::qWaitFor([&] { return model->rowCount(current) > 0; }, 5000);
}

// Moving the highlight with the arrow key alone, with no click, must set the destination in all
// three places: the tree, the path box Edit4 and the file list. The unzip that follows proves that
// the extraction really goes there.
void TestAppUx::destinationFollowsKeyboardHighlight() {
  const QString archive = MakeDeepSample();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest + "/one");
  auto form = ShownForm(archive);
  form->DirectoryListBox2->SetDirectory(dest);
  QTreeView* tree = form->DirectoryListBox2->Tree();
  tree->setFocus();
  QVERIFY(WaitForChildren(tree));
  QTest::keyClick(tree, Qt::Key_Down);  // onto "one", the only subfolder
  const QString one = QDir(dest).filePath("one");
  QCOMPARE(form->DirectoryListBox2->Directory(), one);
  QCOMPARE(form->Edit4->text(), one);
  QCOMPARE(form->FileListBox2->Directory(), one);
  // Only the top-level a.txt is selected, so one file is expected in "one" and none in its parent.
  form->ListBox2->setFocus();
  form->ListBox2->selectionModel()->select(
      form->ListBox2->model()->index(EntryRow(*form, "", "a.txt"), 0),
      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  form->a_unzipSel->trigger();
  QVERIFY(WaitForRunEnd(*form));
  QVERIFY(QFileInfo(one + "/a.txt").isFile());
  // Guards against the extraction still using dest, the folder set before the key press.
  QVERIFY(!QFileInfo::exists(dest + "/a.txt"));
}

void TestAppUx::destinationFollowsRightClick() {
  const QString archive = MakeDeepSample();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest + "/two");
  auto form = ShownForm(archive);
  form->DirectoryListBox2->SetDirectory(dest);
  QTreeView* tree = form->DirectoryListBox2->Tree();
  QVERIFY(WaitForChildren(tree));
  auto* model = qobject_cast<QFileSystemModel*>(tree->model());
  // Asks the model for the index of the path. scrollTo then makes the row visible, so visualRect
  // gives a point inside the viewport.
  const QModelIndex two = model->index(dest + "/two");
  tree->scrollTo(two);
  const QPoint at = tree->visualRect(two).center();
  // The right-click opens the tree's menu; the user closes it again.
  QTimer::singleShot(200, [] {
    // If no popup is open when the timer fires, nothing is closed and the test goes on.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  // Press and release are sent separately, as a real right click is, so the tree sees the whole
  // click that opens its context menu.
  QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
  // QTRY_COMPARE keeps polling, because the destination may only change after the menu has closed
  // and queued events have run.
  QTRY_COMPARE(form->DirectoryListBox2->Directory(), dest + "/two");
  QCOMPARE(form->Edit4->text(), dest + "/two");
}

void TestAppUx::deleteKeyDeletesSelectedEntries() {
  const QString archive = MakeDeepSample();
  auto form = ShownForm(archive);
  form->ListBox2->setFocus();
  form->ListBox2->selectionModel()->select(
      form->ListBox2->model()->index(EntryRow(*form, "other/", "a.txt"), 0),
      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The "Yes" answer is queued before the key, so the confirmation asked during the delete finds
  // it waiting.
  dialogs_->answers.push_back(mrYes);
  QTest::keyClick(form->ListBox2, Qt::Key_Delete);
  QVERIFY(WaitForRunEnd(*form));
  // The first message is the confirmation question and the last one is the result, so two dialogs
  // are checked in order.
  QCOMPARE(dialogs_->messages.at(0).text, QString("PERMANENTLY delete selected file(s) in zip?"));
  QCOMPARE(dialogs_->LastText(), QString("Deleted 1 files."));
  // The sample has four entries. Deleting other/a.txt leaves the three that Info-ZIP lists here.
  QCOMPARE(UnzipNames(archive), (QStringList{"a.txt", "sub/big.txt", "sub/deep/c.txt"}));
}

// Each row pairs a standard key sequence with the title of the file dialog it should open.
void TestAppUx::standardKeysReachTheirCommands_data() {
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<QString>("dialog");
  QTest::newRow("open") << QKeySequence(QKeySequence::Open) << "Open an existing zip file.";
  QTest::newRow("new") << QKeySequence(QKeySequence::New) << "Create a New Zip File.";
}

void TestAppUx::standardKeysReachTheirCommands() {
  QFETCH(QKeySequence, keys);
  QFETCH(QString, dialog);
  const QString archive = MakeDeepSample();
  auto form = ShownForm(archive);
  // A file is put in the zip list and UpdateActions is called, so the enabled state of the actions
  // reflects a non-empty list before the keys are pressed.
  form->ListBox1->AddFiles({dir_->filePath("src/a.txt")});
  form->UpdateActions();
  // The queued answer is std::nullopt, so the file dialog returns with no file picked.
  dialogs_->fileAnswers.push_back(std::nullopt);
  // Focus sits in the entry list, so the shortcut must reach its command from inside a child
  // widget.
  form->ListBox2->setFocus();
  QTest::keySequence(form.get(), keys);
  // Exactly one dialog was asked for, and it carries the expected title.
  QCOMPARE(dialogs_->dialogTitles, QStringList{dialog});
}

void TestAppUx::enterViewsTheCurrentEntry() {
  const QString archive = MakeDeepSample();
  auto form = ShownForm(archive);
  QList<QUrl> opened;
  // Viewing is caught here instead of starting a desktop program, so the URL handed over can be
  // checked.
  form->OpenUrl = [&opened](const QUrl& url) {
    opened << url;
    return true;
  };
  form->ListBox2->setFocus();
  form->ListBox2->setCurrentIndex(
      form->ListBox2->model()->index(EntryRow(*form, "sub/", "big.txt"), 0));
  QTest::keyClick(form->ListBox2, Qt::Key_Return);
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(opened.size(), 1);
  // The URL is a local file that holds the content of big.txt, 5000 'b' bytes, extracted for
  // viewing.
  QCOMPARE(ReadFile(opened[0].toLocalFile()), QByteArray(5000, 'b'));

  // F5 reads the archive again; Ctrl+E unzips the selection; Ctrl+Q quits.
  QVERIFY(RunZip(dir_->filePath("src"), {archive, "-d", "a.txt"}));
  // Info-ZIP has just removed a.txt behind the window's back. F5 must read the archive again,
  // which takes the list from 4 entries to 3.
  QTest::keyClick(form.get(), Qt::Key_F5);
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(form->EntryModel->Snapshot().rows.size(), size_t(3));
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form->DirectoryListBox2->SetDirectory(dest);
  form->ListBox2->setFocus();
  // ClearAndSelect drops the earlier current row, so Ctrl+E unzips only other/a.txt.
  form->ListBox2->selectionModel()->select(
      form->ListBox2->model()->index(EntryRow(*form, "other/", "a.txt"), 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(form->ListBox2, Qt::Key_E, Qt::ControlModifier);
  QVERIFY(WaitForRunEnd(*form));
  // The entry is extracted with its folder, other/, under the destination.
  QCOMPARE(ReadFile(dest + "/other/a.txt"), QByteArray("another a\n"));
  QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
  // Ctrl+Q closes the window, which the test sees as the window no longer being visible.
  QVERIFY(!form->isVisible());
}

void TestAppUx::enterInNewDirectoryNameCreatesIt() {
  // The file-operations dialog is built on its own, outside the main window, with the test's
  // dialog answers.
  TFormFileOps ops(dialogs_);
  ops.SetDirectory(dir_->path());
  ops.show();
  ops.Edit1->setFocus();
  QTest::keyClicks(ops.Edit1, "made");
  // Return in the name box creates the folder. The dialog must stay open, so Return is not taken
  // as the dialog's default button.
  QTest::keyClick(ops.Edit1, Qt::Key_Return);
  QVERIFY(QFileInfo(dir_->filePath("made")).isDir());
  QVERIFY(ops.isVisible());
}

void TestAppUx::listKeepsSnapshotWhileComponentChanges() {
  const QString archive = MakeDeepSample();
  const QString small = dir_->filePath("small.zip");
  // small.zip holds only a.txt. Its one entry is what the component shows once it is pointed at
  // it.
  QVERIFY(RunZip(dir_->filePath("src"), {small, "a.txt"}));
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  // The component moves on (as a run on another thread would) without the
  // list being told: the list still shows what was read.
  form.ZORAzi1.SetZipName(small.toStdString());
  form.ZORAzi1.ReadDirectory();
  QCOMPARE(form.ZORAzi1.EntryCount(), 1);
  // The component now reports 1 entry, yet the view still has the 4 rows read from the deep
  // sample. Row 3 is still other/a.txt from that earlier read.
  QCOMPARE(form.ListBox2->model()->rowCount(), 4);
  QCOMPARE(form.ListBox2->model()->index(3, TEntryModel::colName).data().toString(),
           QString("a.txt"));
  QCOMPARE(form.ListBox2->model()->index(3, TEntryModel::colPath).data().toString(),
           QString("other/"));
}

void TestAppUx::columnsFitSizesAndShowTime_data() {
  QTest::addColumn<int>("before");
  // Each row gives the number of short entries that come before the wide ones.
  QTest::newRow("rows in view") << 0;
  // Far out of view: the columns are not sized by measuring every row.
  QTest::newRow("after 2,000 short rows") << 2000;
}

void TestAppUx::columnsFitSizesAndShowTime() {
  QFETCH(int, before);
  const QString src = dir_->filePath("src");
  QStringList names;
  for (int i = 0; i < before; ++i) {
    // With before = 2000 this makes the entries p/0 to p/1999, each holding one byte.
    names << QString("p/%1").arg(i);
    WriteFile(src + "/" + names.last(), "p");
  }
  const QString longName = "a/folder/with/a/rather/long/path/inside/the/archive/";
  WriteFile(src + "/" + longName + "file.txt", "x");
  const QString big = src + "/big.bin";
  // The empty file is grown to 123456789 bytes with resize, so a large size column is tested
  // without writing that much data.
  WriteFile(big, {});
  QVERIFY(QFile::resize(big, 123456789));
  // ZIP times are stored in 2-second steps. The seconds value 8 is even, so the time survives the
  // round trip, and the date column can be compared with the exact local format.
  const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 8));
  utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
  QCOMPARE(utime(QFile::encodeName(big).constData(), &times), 0);
  const QString archive = dir_->filePath("wide.zip");
  // Info-ZIP's -1 asks for the fastest compression, which keeps the run short. The big file and
  // the long path are listed after the short names.
  QVERIFY(RunZip(
      src, QStringList{"-1", archive} + names + QStringList{"big.bin", longName + "file.txt"}));
  auto form = ShownForm(archive);
  // Room for the long path beside the sizes and the date: where there is
  // none, the path gives way (test_app_list).
  form->resize(1150, 640);
  TEntryView* view = form->ListBox2;
  const int bigRow = EntryRow(*form, "", "big.bin");
  QVERIFY(bigRow >= 0);
  const QModelIndex size = view->model()->index(bigRow, TEntryModel::colSize);
  // The size column shows the short size text, while the tooltip gives the exact byte count with
  // grouped digits.
  QCOMPARE(size.data().toString(), SizeText(123456789));
  QCOMPARE(size.data(Qt::ToolTipRole).toString(), Grouped(123456789) + " bytes");
  const QFontMetrics fm(view->font());
  // QTRY_VERIFY waits, because the columns may be resized only after the view has laid out.
  QTRY_VERIFY(view->header()->sectionSize(TEntryModel::colSize) >
              fm.horizontalAdvance(SizeText(123456789)));
  QVERIFY(view->header()->sectionSize(TEntryModel::colPath) > fm.horizontalAdvance(longName));
  const QString date = view->model()->index(bigRow, TEntryModel::colDate).data().toString();
  // The date is shown in the locale's short format of the time set with utime.
  QCOMPARE(date, QLocale().toString(when, QLocale::ShortFormat));
  QVERIFY(view->header()->sectionSize(TEntryModel::colDate) > fm.horizontalAdvance(date));
}

void TestAppUx::filterNarrowsListAndSelection() {
  const QString archive = MakeDeepSample();
  auto form = ShownForm(archive);
  // Ctrl+F must move focus into the filter box before anything is typed.
  QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), form->EntryFilterBox);
  // Typing in upper case still matches a.txt and other/a.txt, so the filter ignores case and
  // leaves 2 rows.
  QTest::keyClicks(form->EntryFilterBox, "A.TXT");
  QCOMPARE(form->ListBox2->model()->rowCount(), 2);
  form->ListBox2->setFocus();
  // selectAll covers only the rows the filter leaves. The unzip therefore counts 2 files, and sub/
  // is never created.
  form->ListBox2->selectAll();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form->DirectoryListBox2->SetDirectory(dest);
  form->a_unzipSel->trigger();
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(NoticeText(*form), QString("Successfully unzipped 2 files."));
  QVERIFY(!QFileInfo::exists(dest + "/sub"));
  // Wildcards match names; clearing shows everything again.
  form->EntryFilterBox->setText("c*");
  QCOMPARE(form->ListBox2->model()->rowCount(), 1);
  form->EntryFilterBox->clear();
  QCOMPARE(form->ListBox2->model()->rowCount(), 4);
  // Switching to the tree while narrowed opens the folders that hold matches.
  form->EntryFilterBox->setText("big");
  // Clicking the tree box switches the list to the folder tree while the "big" filter is still
  // set.
  QTest::mouseClick(form->EntryTreeBox, Qt::LeftButton);
  const QModelIndex sub = form->ListBox2->model()->index(0, 0);
  QCOMPARE(sub.data().toString(), QString("sub/"));
  // The first top row is sub/, the folder holding big.txt, and it must be open, so the match is
  // visible.
  QVERIFY(form->ListBox2->isExpanded(sub));
}

void TestAppUx::treeFolderSelectionStandsForItsContents_data() {
  // remove picks delete or unzip; expected is what must remain in the archive, or what must be
  // extracted.
  QTest::addColumn<bool>("remove");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("unzip selected") << false << QStringList{"sub/big.txt", "sub/deep/c.txt"};
  QTest::newRow("delete") << true << QStringList{"a.txt", "other/a.txt"};
}

void TestAppUx::treeFolderSelectionStandsForItsContents() {
  QFETCH(bool, remove);
  QFETCH(QStringList, expected);
  const QString archive = MakeDeepSample();
  auto form = ShownForm(archive);
  // The entry list is switched to the folder tree, so folders appear as rows of their own.
  QTest::mouseClick(form->EntryTreeBox, Qt::LeftButton);
  QVERIFY(form->EntryModel->IsTree());
  QAbstractItemModel* m = form->ListBox2->model();
  QModelIndex sub;
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, 0).data().toString() == "sub/") sub = m->index(r, 0);
  QVERIFY(sub.isValid());
  // sub/ has two children, big.txt and deep/, yet selecting sub/ alone must stand for both files
  // below it.
  QCOMPARE(m->rowCount(sub), 2);  // big.txt and the folder deep/
  form->ListBox2->setFocus();
  form->ListBox2->selectionModel()->select(
      sub, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form->DirectoryListBox2->SetDirectory(dest);
  if (remove) {
    dialogs_->answers.push_back(mrYes);
    form->a_delete->trigger();
    QVERIFY(WaitForRunEnd(*form));
    // Deleting the folder row removes its 2 files. Info-ZIP then lists only the two entries
    // outside sub/.
    QCOMPARE(dialogs_->LastText(), QString("Deleted 2 files."));
    QCOMPARE(UnzipNames(archive), expected);
    return;
  }
  form->a_unzipSel->trigger();
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(NoticeText(*form), QString("Successfully unzipped 2 files."));
  for (const QString& name : expected)
    QVERIFY2(QFileInfo(dest + "/" + name).isFile(), qPrintable(name));
  // Only the contents of the folder are extracted; the top-level a.txt stays in the archive.
  QVERIFY(!QFileInfo::exists(dest + "/a.txt"));
}

void TestAppUx::treesStartAtHomeWithPlaces() {
  TForm1 form(dialogs_);
  // Both directory trees start at the home folder when no other folder has been set.
  QCOMPARE(form.DirectoryListBox1->Directory(), QDir::homePath());
  QCOMPARE(form.DirectoryListBox2->Directory(), QDir::homePath());
  QComboBox* places = form.DirectoryListBox2->DriveCombo();
  // The places combo must carry the home folder and the root "/" as item data. The home folder is
  // the current choice.
  QVERIFY(places->findData(QDir::homePath()) >= 0);
  QVERIFY(places->findData("/") >= 0);
  QCOMPARE(places->currentData().toString(), QDir::homePath());
}

void TestAppUx::toolbarButtonsShowText() {
  TForm1 form(dialogs_);
  for (QToolBar* bar : {form.ToolBar1, form.ToolBar2}) {
    // Each toolbar must put text under or beside its icons, never show icons only.
    QVERIFY(bar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ||
            bar->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
    for (QAction* a : bar->actions()) {
      // Separators, and actions with no widget on the bar, are skipped. Only tool buttons must
      // have a non-empty label.
      if (a->isSeparator() || !bar->widgetForAction(a)) continue;
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      if (button) QVERIFY2(!button->text().isEmpty(), qPrintable(a->text()));
    }
  }
  QCOMPARE(form.a_uFix->icon().name().contains("spell"), false);
}

void TestAppUx::aboutTitleFits() {
  TFormAbout about;
  about.show();
  // The window must be wider than its title, measured in the font Qt uses for subwindow title
  // bars, with 60 pixels to spare.
  QVERIFY(about.width() > QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                                  .horizontalAdvance(about.windowTitle()) +
                              60);
}

void TestAppUx::viewCopiesAreReadOnlyAndRemovedOnExit() {
  const QString archive = MakeDeepSample();
  QString copy;
  {
    // The form lives only inside this block. Its destruction at the closing brace is what must
    // remove the copies.
    TForm1 form(dialogs_);
    form.OpenUrl = [&copy](const QUrl& url) {
      copy = url.toLocalFile();
      return true;
    };
    QVERIFY(OpenArchive(form, archive));
    // A double click on the first row is emitted directly. The captured URL then gives the path of
    // the view copy.
    emit form.ListBox2->doubleClicked(form.ListBox2->model()->index(0, 0));
    QVERIFY(WaitForRunEnd(form));
    QVERIFY(QFileInfo(copy).isFile());
    // Permissions, not isWritable(): the suite may run as root.
    QVERIFY(!(QFileInfo(copy).permissions() &
              (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
  }
  // After the window is gone, neither the copy nor the folder that held it may remain.
  QVERIFY(!QFileInfo::exists(copy));
  QVERIFY(!QFileInfo::exists(QFileInfo(copy).absolutePath()));
}

// A window that is killed leaves its copies behind; the next start removes
// them, but never a folder a running window holds, nor what a link in the
// temporary folder points at.
void TestAppUx::viewCopiesOfKilledWindowsAreSwept_data() {
  // kind names what is put under the temporary folder; swept says whether the sweep must remove
  // it.
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("swept");
  QTest::newRow("left by a killed window") << "dead" << true;
  QTest::newRow("held by a running window") << "live" << false;
  QTest::newRow("a link to a folder") << "link" << false;
  QTest::newRow("a file of that name") << "file" << false;
  QTest::newRow("a folder still being set up") << "draft" << false;
}

void TestAppUx::viewCopiesOfKilledWindowsAreSwept() {
  QFETCH(QString, kind);
  QFETCH(bool, swept);
  const QString temp = dir_->filePath("temp");
  const QString elsewhere = dir_->filePath("elsewhere");
  QVERIFY(QDir().mkpath(temp));
  WriteFile(elsewhere + "/keep.txt", "keep\n");
  // This holder of view copies stands for a window that is still running, and keeps its own root
  // under temp.
  TViewCopies live(temp);
  // Every kind except "live" and "draft" is placed at temp/tarvex-view-<kind>.
  QString path = temp + "/tarvex-view-" + kind;
  if (kind == "live") {
    path = live.Root();
    QVERIFY(!path.isEmpty());
  } else if (kind == "link") {
    // The link points outside temp. The check on keep.txt later proves that the sweep did not
    // follow the link.
    QVERIFY(QFile::link(elsewhere, path));
  } else if (kind == "file") {
    WriteFile(path, "not ours\n");
  } else {
    // The draft folder's name starts with a dot, unlike the prefix of the other kinds.
    if (kind == "draft") path = temp + "/.tarvex-view-draft";
    // What a viewed copy leaves: a read-only file in a read-only folder.
    WriteFile(path + "/1/entry.txt", "copy\n");
    QFile::setPermissions(path + "/1/entry.txt", QFile::ReadOwner);
    // The folder is left readable and enterable but not writable, so removing it means dealing
    // with read-only permissions.
    QFile::setPermissions(path + "/1", QFile::ReadOwner | QFile::ExeOwner);
  }
  WriteFile(temp + "/other.txt", "other\n");
  // The sweep returns how many folders it removed: 1 for the dead window's folder and 0 for each
  // other kind.
  QCOMPARE(SweepStaleViewCopies(temp), swept ? 1 : 0);
  // isSymLink is checked as well, because QFileInfo::exists follows links, and a link that was
  // kept must still count as present.
  QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !swept);
  QVERIFY(QFileInfo::exists(elsewhere + "/keep.txt"));
  QVERIFY(QFileInfo::exists(temp + "/other.txt"));
  // The draft folder is not swept, so it is removed here along with its read-only parts.
  if (kind == "draft") RemoveViewCopies(path);
}

// src/top.txt, src/app/main.cpp, src/app/ui/w.cpp
static void MakeSourceTree(const QString& src) {
  WriteFile(src + "/top.txt", "top\n");
  WriteFile(src + "/app/main.cpp", "int main() {}\n");
  WriteFile(src + "/app/ui/w.cpp", "// w\n");
}

void TestAppUx::zipStoresFoldersRelativeToBrowser() {
  const QString src = dir_->filePath("src");
  MakeSourceTree(src);
  TForm1 form(dialogs_);
  form.ShowZipPage();
  // With the browser on src/app, adding the folder stores it under the name app, not under its
  // full path.
  form.DirectoryListBox1->SetDirectory(src + "/app");
  form.UpdateActions();
  form.a_AddFolder->trigger();
  form.DirectoryListBox1->SetDirectory(src);
  // The browser moves back to src, and the test waits for the file list to fill before adding
  // top.txt relative to src.
  QTRY_VERIFY(!form.FileListBox1->IsEmpty());
  form.ListBox1->AddFiles({src + "/top.txt"}, src);  // as "Add Selected" does
  const QString archive = dir_->filePath("made.zip");
  dialogs_->fileAnswers.push_back(archive);
  form.UpdateActions();
  form.a_new->trigger();
  QVERIFY(WaitForRunEnd(form));
  // A folder goes with an entry of its own and of each folder below it.
  QCOMPARE(UnzipNames(archive),
           (QStringList{"app/", "app/main.cpp", "app/ui/", "app/ui/w.cpp", "top.txt"}));
  // The same names inside a self-extractor.
  if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/ZazAVU32.bin")) return;
  const QString exe = dir_->filePath("made.exe");
  dialogs_->fileAnswers.push_back(exe);
  // The options dialog named SfxOptions is accepted as it opens, so the run goes on without a
  // user.
  TDialogAnswers options("SfxOptions", {[](QWidget* w) { static_cast<QDialog*>(w)->accept(); }});
  form.UpdateActions();
  form.a_zMakeEXE->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(UnzipNames(exe),
           (QStringList{"app/", "app/main.cpp", "app/ui/", "app/ui/w.cpp", "top.txt"}));
}

// A folder goes whole, as the command line and the file-manager action take
// it: its hidden and its empty folders too. A pipe cannot be read: the rest
// is zipped and the user is told what is missing.
void TestAppUx::zipKeepsHiddenAndEmptyFoldersAndNamesWhatIsLeftOut() {
  const QString src = dir_->filePath("proj");
  WriteFile(src + "/main.c", "int main() {}\n");
  WriteFile(src + "/.git/HEAD", "ref\n");
  // An empty folder with no files must still get an entry of its own.
  QVERIFY(QDir().mkpath(src + "/empty"));
  // mkfifo makes a named pipe with mode 0600. Reading it would wait for a writer, so it has to be
  // reported as left out instead of being read.
  QCOMPARE(::mkfifo(QFile::encodeName(src + "/pipe").constData(), 0600), 0);
  TForm1 form(dialogs_);
  form.ShowZipPage();
  form.DirectoryListBox1->SetDirectory(src);
  form.UpdateActions();
  form.a_AddFolder->trigger();
  const QString archive = dir_->filePath("proj.zip");
  dialogs_->fileAnswers.push_back(archive);
  form.UpdateActions();
  form.a_new->trigger();
  QVERIFY(WaitForRunEnd(form));
  // The hidden .git folder and the empty folder both appear, each with its own folder entry. The
  // pipe is absent.
  QCOMPARE(UnzipNames(archive),
           (QStringList{"proj/", "proj/.git/", "proj/.git/HEAD", "proj/empty/", "proj/main.c"}));
  // The message starts with the fixed heading and names the pipe relative to the zipped folder.
  QVERIFY2(dialogs_->LastText().startsWith("These files could not be added:\n"),
           qPrintable(dialogs_->LastText()));
  QVERIFY2(dialogs_->LastText().contains("proj/pipe: is a pipe, socket or device"),
           qPrintable(dialogs_->LastText()));
}

void TestAppUx::createNewReplacesOldFileOnlyWhenComplete_data() {
  // 0 means the run completes, 1 that the user cancels it, and 2 that it fails.
  QTest::addColumn<int>("ending");
  QTest::newRow("completed run replaces") << 0;
  QTest::newRow("cancelled run keeps the old file") << 1;
  QTest::newRow("failed run keeps the old file") << 2;
}

void TestAppUx::createNewReplacesOldFileOnlyWhenComplete() {
  QFETCH(int, ending);
  const bool cancel = ending != 0;
  const QString old = MakeDeepSample("old.zip");
  const QByteArray before = ReadFile(old);
  const QString src = dir_->filePath("src");
  MakeSourceTree(src);
  TForm1 form(dialogs_);
  form.ShowZipPage();
  // Two files are queued, so a run that stops after the first one leaves work undone.
  form.ListBox1->AddFiles({src + "/top.txt", src + "/app/main.cpp"}, src);
  // The gate lets the worker stop at a known point until the test releases it.
  TRunGate gate;
  if (ending == 1) {
    // One thread: the cancel is seen before the next file. The user presses
    // Cancel once the first file is written.
    form.ZORAzi1.SetThreads(1);
    // After the first file the worker waits at the gate. The Cancel click lands while it is held
    // and is seen before the second file.
    form.ZORAzi1.OnEndZip = [&gate](tarvex::TZORAzi&, const std::string&, int64_t, int64_t,
                                    int64_t) { gate.Hold(); };
  } else if (ending == 2) {
    // A run that fails half-way, as on a full disk.
    form.ZORAzi1.OnEndZip = [](tarvex::TZORAzi&, const std::string&, int64_t, int64_t, int64_t) {
      // The exception thrown from the callback makes the run fail after the first file.
      throw tarvex::EFCreateError("No space left on device");
    };
  }
  // The new archive is given the name of the existing one, so the run has an old file to replace.
  dialogs_->fileAnswers.push_back(old);  // the dialog asked "replace it?"; the user said yes
  form.UpdateActions();
  form.a_new->trigger();
  if (ending == 1) {
    // The test waits until the worker is held, clicks Cancel, and only then lets the worker go on.
    QTRY_VERIFY(gate.Reached());
    form.CancelButton->click();
    gate.Release();
  }
  QVERIFY(WaitForRunEnd(form));
  if (cancel) {
    // For both cancel and failure the old archive must be unchanged, byte for byte.
    QCOMPARE(ReadFile(old), before);
  } else {
    QCOMPARE(dialogs_->LastText(), QString("Successfully zipped 2 files of 2."));
    QCOMPARE(UnzipNames(old), (QStringList{"app/main.cpp", "top.txt"}));
  }
  // No half-written replacement is left beside it.
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.zip"});
}

void TestAppUx::fileListHidesVisitedFolders() {
  const QString src = dir_->filePath("src");
  MakeSourceTree(src);
  TForm1 form(dialogs_);
  form.ShowZipPage();
  form.DirectoryListBox1->SetDirectory(src);
  // Visiting app/ and coming back lets the file model learn folder rows, which the list must then
  // hide.
  form.DirectoryListBox1->SetDirectory(src + "/app");
  form.DirectoryListBox1->SetDirectory(src);
  TFileList* list = form.FileListBox1;
  auto* model = qobject_cast<QFileSystemModel*>(list->model());
  QTRY_VERIFY(model->rowCount(list->rootIndex()) > 0);
  // The short wait lets more rows arrive from the model's background reads before every row is
  // checked.
  QTest::qWait(100);
  for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
    const QModelIndex index = model->index(r, 0, list->rootIndex());
    // For each row, hidden must equal is-a-folder: folders are hidden and files are shown.
    QCOMPARE(list->isRowHidden(r), model->isDir(index));
  }
  list->selectAll();
  // Select-all returns only the visible file, top.txt, and never a hidden folder.
  QCOMPARE(list->SelectedFiles(), QStringList{src + "/top.txt"});
}

void TestAppUx::dropFromFileManagerAddsFilesAndFolders() {
  const QString src = dir_->filePath("src");
  MakeSourceTree(src);
  TForm1 form(dialogs_);
  form.ShowZipPage();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(src + "/app"), QUrl::fromLocalFile(src + "/top.txt")});
  QWidget* target = form.ListBox1->viewport();
  // Copy is the only action offered and no modifier is held, as in a plain drag from a file
  // manager.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // The folder is listed with a trailing slash, ahead of the file, in the order dropped.
  QCOMPARE(form.ListBox1->Names(), (QStringList{src + "/app/", src + "/top.txt"}));
  QVERIFY(form.Edit3->text().isEmpty());  // not taken for an archive to open
}

void TestAppUx::recentArchivesInFileMenu() {
  QStringList made;
  // Twelve archives are opened, which is more than the ten the list keeps.
  for (int i = 0; i < 12; ++i) made << MakeDeepSample(QString("r%1.zip").arg(i));
  TForm1 form(dialogs_);
  for (const QString& archive : made) QVERIFY(OpenArchive(form, archive));
  const QStringList recent = QSettings("tarvex", "tarvex").value("RecentFiles").toStringList();
  // Only the last ten remain, newest first: made[11] down to made[2].
  QCOMPARE(recent.size(), 10);
  QCOMPARE(recent.first(), made.last());
  QCOMPARE(recent.last(), made[2]);
  // aboutToShow is emitted by hand so the menu builds its items without being shown.
  emit form.RecentMenu->aboutToShow();
  QList<QAction*> items = form.RecentMenu->actions();
  QVERIFY(items.size() >= 10);
  // Item 3 is made[8]: counting from made[11], made[10] and made[9] come before it.
  QVERIFY(items[3]->text().contains(made[8]));
  items[3]->trigger();
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(form.Edit3->text(), made[8]);
  // Opening from the menu leaves the zip page.
  QVERIFY(!form.ZipPageActive());
  // A vanished archive is shown but cannot be chosen.
  QFile::remove(made[11]);
  emit form.RecentMenu->aboutToShow();
  // After made[8] was opened it moved to the top, so item 1 is now the deleted made[11], shown but
  // disabled.
  QVERIFY(!form.RecentMenu->actions()[1]->isEnabled());
}

void TestAppUx::extractBesideArchive_data() {
  // ownFolder picks between the two actions; where is the folder expected under the test
  // directory.
  QTest::addColumn<bool>("ownFolder");
  QTest::addColumn<QString>("where");
  // Several top items: a folder of the archive's name, as for the file
  // manager's action.
  QTest::newRow("extract here") << false << "/sample";
  QTest::newRow("extract to NAME/") << true << "/sample";
}

void TestAppUx::extractBesideArchive() {
  QFETCH(bool, ownFolder);
  QFETCH(QString, where);
  const QString archive = MakeDeepSample();
  TForm1 form(dialogs_);
  form.ShowUnzipPage();
  QVERIFY(OpenArchive(form, archive));
  form.UpdateActions();
  // The first choices of the list's menu.
  QCOMPARE(form.ListBox2->actions().at(0), form.a_extractHere);
  QCOMPARE(form.ListBox2->actions().at(1), form.a_extractToFolder);
  QCOMPARE(form.a_extractToFolder->text(), QString("Extract to sample/"));
  (ownFolder ? form.a_extractToFolder : form.a_extractHere)->trigger();
  QVERIFY(WaitForRunEnd(form));
  // Both rows extract into dir/sample, because the deep sample has several top items.
  const QString dest = dir_->path() + where;
  QCOMPARE(NoticeText(form), QString("Successfully unzipped 4 files."));
  QCOMPARE(ReadFile(dest + "/sub/big.txt"), QByteArray(5000, 'b'));
  // After extracting, the destination tree and its path box both show the folder used.
  QCOMPARE(form.DirectoryListBox2->Directory(), dest);
  QCOMPARE(form.Edit4->text(), dest);
}

void TestAppUx::codePageSettingRereadsNames() {
  // A name from Russian DOS (cp866 bytes, no UTF-8 mark) written by Python.
  const QString archive = dir_->filePath("cp866.zip");
  // Python marks every non-ASCII name as UTF-8, so the name's bytes are put
  // in place of an ASCII stand-in of the same length.
  const QString script =
      "import zipfile,sys\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('qzqzqz.txt', 'x')\n"
      "d = open(sys.argv[1], 'rb').read().replace(b'qzqzqz', "
      "bytes([0xAF,0xE0,0xA8,0xA2,0xA5,0xE2]))\n"
      "open(sys.argv[1], 'wb').write(d)\n";
  QProcess python;
  // python3 writes the archive and puts the name bytes in place of an ASCII placeholder of the
  // same length.
  python.start("python3", {"-c", script, archive});
  // The test needs python3. A failure to start it, a timeout after 30 seconds or a nonzero exit
  // all fail here.
  QVERIFY(python.waitForFinished(30000) && python.exitCode() == 0);
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  QAction* cp866 = nullptr;
  // The code page action is searched for in every submenu of Settings, by its data string "cp866".
  for (QAction* menu : form.SettingsMenu->actions())
    if (menu->menu())
      for (QAction* a : menu->menu()->actions())
        if (a->data().toString() == "cp866") cp866 = a;
  QVERIFY(cp866);
  cp866->trigger();
  QVERIFY(WaitForRunEnd(form));
  // Choosing the code page reads the archive again, and the first name is then decoded with it.
  QCOMPARE(form.ListBox2->model()->index(0, TEntryModel::colName).data().toString(),
           QString::fromUtf8("привет.txt"));
  // Kept for the next start.
  TForm1 again;
  QCOMPARE(again.ZORAzi1.Charset, std::string("cp866"));
}

// Settings > Preferences, answered with the keyboard: a number of threads
// is kept and used by the next run; 0 is "Automatic" (one per core); Escape
// keeps what was stored.
void TestAppUx::threadsPreferenceAppliesToNextRun() {
  const QString archive = MakeDeepSample();
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  QString shown;
  // Builds an answer for the preferences dialog. It records what the threads box showed, selects
  // all its text, types the new text and ends with Return or Escape.
  auto type = [&shown](const QString& text, Qt::Key end) {
    return [&shown, text, end](QWidget* w) {
      auto* box = w->findChild<QSpinBox*>("ThreadsBox");
      shown = box->text();
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(box, text);
      QTest::keyClick(box, end);
    };
  };
  auto setThreads = [&](const QString& text, Qt::Key end) {
    TDialogAnswers answers(kPreferencesDialogName, {type(text, end)});
    form.a_preferences->trigger();
    // seen counts how often the named dialog was answered. It must be exactly once per trigger.
    return answers.seen == 1;
  };
  const int automatic = tarvex::DefaultThreadCount();
  // One more than the automatic count, so a value taken from the setting cannot be mistaken for
  // the default.
  const int chosen = automatic + 1;
  QVERIFY(setThreads(QString::number(chosen), Qt::Key_Return));
  QVERIFY(shown.startsWith("Automatic"));
  QCOMPARE(QSettings("tarvex", "tarvex").value("Threads").toInt(), chosen);
  // The new count applies from the next run, here the next time the archive is opened.
  QVERIFY(OpenArchive(form, archive));
  QCOMPARE(form.ZORAzi1.Threads(), chosen);

  QVERIFY(setThreads("9", Qt::Key_Escape));
  // The box showed the stored value. Escape dropped the typed 9, and the setting is unchanged.
  QCOMPARE(shown, QString::number(chosen));
  QCOMPARE(QSettings("tarvex", "tarvex").value("Threads").toInt(), chosen);

  QVERIFY(setThreads("0", Qt::Key_Return));
  QCOMPARE(QSettings("tarvex", "tarvex").value("Threads").toInt(), 0);
  QVERIFY(OpenArchive(form, archive));
  // A stored 0 means the run uses DefaultThreadCount.
  QCOMPARE(form.ZORAzi1.Threads(), automatic);
}

// Settings > Preferences: the compression level is kept and used by the
// next Zip run, the levels above 9 included (their entries carry the
// "maximum" flag bits, level 1's the "super fast" ones).
void TestAppUx::levelPreferenceAppliesToNextZip() {
  const QString src = dir_->filePath("src");
  MakeSourceTree(src);
  WriteFile(src + "/words.txt", QByteArray("a few words of text to compress\n").repeated(50));
  TForm1 form(dialogs_);
  // Sets the level in the dialog, zips words.txt to level<N>.zip and returns the deflate method
  // and flag bits as Python prints them. Failures come back as text, so QCOMPARE shows them.
  auto zipAt = [&](int level) {
    TDialogAnswers answers(kPreferencesDialogName, {[level](QWidget* w) {
                             auto* box = w->findChild<QSpinBox*>("LevelBox");
                             QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                             QTest::keyClicks(box, QString::number(level));
                             QTest::keyClick(box, Qt::Key_Return);
                           }});
    form.a_preferences->trigger();
    const QString archive = dir_->filePath(QString("level%1.zip").arg(level));
    form.ListBox1->AddFiles({src + "/words.txt"}, src);
    dialogs_->fileAnswers.push_back(archive);
    form.UpdateActions();
    form.a_new->trigger();
    if (!WaitForRunEnd(form)) return QString("run did not end");
    QProcess python;
    // flag_bits & 6 keeps bits 1 and 2 of the general-purpose flags; compress_type 8 is deflate.
    python.start("python3", {"-c",
                             "import zipfile,sys\n"
                             "i = zipfile.ZipFile(sys.argv[1]).getinfo('words.txt')\n"
                             "print(i.compress_type, i.flag_bits & 6)\n",
                             archive});
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
  };
  // Level 12 is expected to give bits value 2, and the stored PackLevel must follow.
  QCOMPARE(zipAt(12), QString("8 2"));
  QCOMPARE(QSettings("tarvex", "tarvex").value("PackLevel").toInt(), 12);
  QCOMPARE(form.ZORAzi1.PackLevel(), 12);
  // Level 1 is expected to give bits value 4.
  QCOMPARE(zipAt(1), QString("8 4"));
  QCOMPARE(form.ZORAzi1.PackLevel(), 1);
}

void TestAppUx::storeLinksSettingZipsLinksAsLinks() {
  const QString src = dir_->filePath("src");
  MakeSourceTree(src);
  // The link's target is the relative name top.txt, which is what the archive must store as the
  // entry's content.
  QVERIFY(QFile::link("top.txt", src + "/link.txt"));
  TForm1 form(dialogs_);
  // With link storing on, the link itself is zipped, not the file it points at.
  form.a_storeLinks->setChecked(true);
  form.ListBox1->AddFiles({src + "/link.txt"}, src);
  const QString archive = dir_->filePath("links.zip");
  dialogs_->fileAnswers.push_back(archive);
  form.UpdateActions();
  form.a_new->trigger();
  QVERIFY(WaitForRunEnd(form));
  QProcess python;
  python.start("python3", {"-c",
                           "import zipfile,sys,stat\n"
                           "i = zipfile.ZipFile(sys.argv[1]).getinfo('link.txt')\n"
                           "print(stat.S_ISLNK(i.external_attr >> 16), "
                           "zipfile.ZipFile(sys.argv[1]).read(i).decode())\n",
                           archive});
  QVERIFY(python.waitForFinished(30000));
  QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QString("True top.txt"));
}

void TestAppUx::dragOutCarriesExtractedFiles() {
  const QString archive = MakeDeepSample();
  TForm1 form(dialogs_);
  QVERIFY(OpenArchive(form, archive));
  QTest::mouseClick(form.EntryTreeBox, Qt::LeftButton);
  QAbstractItemModel* m = form.ListBox2->model();
  QItemSelection selection;
  for (int r = 0; r < m->rowCount(); ++r) {
    const QString text = m->index(r, 0).data().toString();
    // Folder sub/ and file a.txt are picked at the top level of the tree.
    if (text == "sub/" || text == "a.txt") selection.select(m->index(r, 0), m->index(r, 0));
  }
  form.ListBox2->selectionModel()->select(
      selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The files are extracted on the worker, not on the thread that drags.
  std::atomic<QThread*> extractedOn{nullptr};
  // The handler in place is kept and still called, so the wrapper only records which thread
  // extracts.
  auto shown = form.ZORAzi1.OnStartUnZip;
  form.ZORAzi1.OnStartUnZip = [&extractedOn, shown](tarvex::TVODIzOra& zip, int index,
                                                    std::string& name, bool& skip) {
    extractedOn = QThread::currentThread();
    shown(zip, index, name, skip);
  };
  std::unique_ptr<QMimeData> data(form.DragSelectedEntries());
  QVERIFY(data);
  // The extraction ran on a thread other than the test's, and no run is left going once the call
  // returns.
  QVERIFY(extractedOn.load() != nullptr);
  QVERIFY(extractedOn.load() != QThread::currentThread());
  QVERIFY(!form.Running());
  QVERIFY(data->hasFormat("text/uri-list"));
  QStringList files;
  for (const QUrl& url : data->urls()) files << QFileInfo(url.toLocalFile()).fileName();
  // The folder is handed over as the folder sub itself, holding its extracted files.
  QCOMPARE(files, (QStringList{"a.txt", "sub"}));
  const QString sub = data->urls().at(1).toLocalFile();
  QCOMPARE(ReadFile(sub + "/big.txt"), QByteArray(5000, 'b'));
  QCOMPARE(ReadFile(sub + "/deep/c.txt"), QByteArray("c\n"));
  // Nothing selected: nothing to drag.
  form.ListBox2->clearSelection();
  // With no selection, DragSelectedEntries returns null.
  QVERIFY(!form.DragSelectedEntries());
}

// Pressing a row and moving the mouse starts a drag out of the list (the
// rows must be draggable for the view to start one at all).
void TestAppUx::mouseDragOnARowStartsADragOut() {
  const QString archive = MakeDeepSample();
  auto form = ShownForm(archive);
  TEntryView* view = form->ListBox2;
  int asked = 0;
  QList<int> selected;
  // Counts the requests for drag data and records the selection at that moment. Returning nullptr
  // means no drag loop blocks the test.
  view->MakeDragData = [&]() -> QMimeData* {
    ++asked;
    selected = view->SelectedEntries();
    return nullptr;  // no drag loop in the test
  };
  const QModelIndex row = view->model()->index(EntryRow(*form, "sub/", "big.txt"), 0);
  QVERIFY(row.isValid());
  const QPoint at = view->visualRect(row).center();
  // The click selects the row first, so the press that follows starts on a selected row.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
  // Moves in 5-pixel steps up to 60 pixels, well past the usual drag start distance, so the view
  // starts a drag.
  for (int dx = 5; dx <= 60; dx += 5) QTest::mouseMove(view->viewport(), at + QPoint(dx, dx / 3));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at + QPoint(60, 20));
  // One drag was asked for, with only big.txt selected.
  QCOMPARE(asked, 1);
  QCOMPARE(selected.size(), 1);
  QCOMPARE(QString::fromStdString(form->ZORAzi1.EntryFullName(selected[0])).replace('\\', '/'),
           QString("sub/big.txt"));
}

void TestAppUx::helpLinksOpenInstalledDocuments() {
  ThelpContents help;
  QList<QUrl> opened;
  help.OpenUrl = [&opened](const QUrl& url) {
    opened << url;
    return true;
  };
  for (QPushButton* button : help.findChildren<QPushButton*>())
    if (button->text() == "Tarvex Help" || button->text() == "README") button->click();
  QCOMPARE(opened.size(), 2);
  for (const QUrl& url : opened) {
    // Each link must be a local file that exists, not a web address.
    QVERIFY2(url.isLocalFile(), qPrintable(url.toString()));
    QVERIFY2(QFileInfo(url.toLocalFile()).isFile(), qPrintable(url.toString()));
  }
}

int main(int argc, char** argv) {
  // The test class is run through RunInPrivateHome, and its result becomes the exit code.
  return tarvex::app::test::RunInPrivateHome<TestAppUx>(argc, argv);
}

#include "test_app_ux.moc"
