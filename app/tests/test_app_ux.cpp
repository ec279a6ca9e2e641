// The window as a user meets it: the keyboard, the destination tree, the
// entry list (filter, folder tree, column widths), the finishing touches.
// Driven through the shown window with keys and clicks; dialogs are
// answered by the test, Info-ZIP is the oracle for archive contents.
#include <utime.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "formAboutu.h"
#include "formFileOpsu.h"
#include "formHelp.h"
#include "support.h"
#include "tarvexu.h"

using namespace tarvex::app;
using namespace tarvex::app::test;
using tarvex::platform::mrYes;

class TestAppUx : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void destinationFollowsKeyboardHighlight();
  void destinationFollowsRightClick();
  void deleteKeyDeletesSelectedEntries();
  void standardKeysReachTheirCommands_data();
  void standardKeysReachTheirCommands();
  void enterViewsTheCurrentEntry();
  void enterInNewDirectoryNameCreatesIt();
  void listKeepsSnapshotWhileComponentChanges();
  void columnsFitSizesAndShowTime();
  void filterNarrowsListAndSelection();
  void treeFolderSelectionStandsForItsContents_data();
  void treeFolderSelectionStandsForItsContents();
  void treesStartAtHomeWithPlaces();
  void toolbarButtonsShowText();
  void aboutTitleFits();
  void viewCopiesAreReadOnlyAndRemovedOnExit();

 private:
  // An archive of a.txt, sub/big.txt, sub/deep/c.txt and other/a.txt.
  QString MakeSample(const QString& name = "sample.zip");
  // A window on the screen with the archive open on the Unzip page.
  std::unique_ptr<TForm1> ShownForm(const QString& archive);
  int RowOf(TForm1& form, const QString& path, const QString& name);

  std::unique_ptr<QTemporaryDir> dir_;
  TTestDialogs* dialogs_ = nullptr;
};

void TestAppUx::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QSettings("Halvern", "myTarvex").clear();
  dialogs_ = &InstallTestDialogs();
}

void TestAppUx::cleanup() {
  tarvex::platform::InstallDialogs(nullptr);
  dialogs_ = nullptr;
  dir_.reset();
}

QString TestAppUx::MakeSample(const QString& name) {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/a.txt", "hello\n");
  WriteFile(src + "/sub/big.txt", QByteArray(5000, 'b'));
  WriteFile(src + "/sub/deep/c.txt", "c\n");
  WriteFile(src + "/other/a.txt", "another a\n");
  const QString archive = dir_->filePath(name);
  if (!RunZip(src, {archive, "a.txt", "sub/big.txt", "sub/deep/c.txt", "other/a.txt"})) return {};
  return archive;
}

std::unique_ptr<TForm1> TestAppUx::ShownForm(const QString& archive) {
  auto form = std::make_unique<TForm1>();
  form->resize(1000, 640);
  form->show();
  form->activateWindow();
  if (!QTest::qWaitForWindowActive(form.get())) qWarning("window not active");
  form->ShowUnzipPage();
  if (!archive.isEmpty()) form->openTheZip(archive);
  return form;
}

int TestAppUx::RowOf(TForm1& form, const QString& path, const QString& name) {
  QAbstractItemModel* m = form.ListBox2->model();
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, TEntryModel::colPath).data().toString() == path &&
        m->index(r, TEntryModel::colName).data().toString() == name)
      return r;
  return -1;
}

// Waits until the tree has read the children of its current folder.
static bool WaitForChildren(QTreeView* tree) {
  auto* model = qobject_cast<QFileSystemModel*>(tree->model());
  const QModelIndex current = tree->currentIndex();
  return QTest::qWaitFor([&] { return model->rowCount(current) > 0; }, 5000);
}

void TestAppUx::destinationFollowsKeyboardHighlight() {
  const QString archive = MakeSample();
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
  form->ListBox2->setFocus();
  form->ListBox2->selectionModel()->select(
      form->ListBox2->model()->index(RowOf(*form, "", "a.txt"), 0),
      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  form->a_unzipSel->trigger();
  QVERIFY(QFileInfo(one + "/a.txt").isFile());
  QVERIFY(!QFileInfo::exists(dest + "/a.txt"));
}

void TestAppUx::destinationFollowsRightClick() {
  const QString archive = MakeSample();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest + "/two");
  auto form = ShownForm(archive);
  form->DirectoryListBox2->SetDirectory(dest);
  QTreeView* tree = form->DirectoryListBox2->Tree();
  QVERIFY(WaitForChildren(tree));
  auto* model = qobject_cast<QFileSystemModel*>(tree->model());
  const QModelIndex two = model->index(dest + "/two");
  tree->scrollTo(two);
  const QPoint at = tree->visualRect(two).center();
  // The right-click opens the tree's menu; the user closes it again.
  QTimer::singleShot(200, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
  QTRY_COMPARE(form->DirectoryListBox2->Directory(), dest + "/two");
  QCOMPARE(form->Edit4->text(), dest + "/two");
}

void TestAppUx::deleteKeyDeletesSelectedEntries() {
  const QString archive = MakeSample();
  auto form = ShownForm(archive);
  form->ListBox2->setFocus();
  form->ListBox2->selectionModel()->select(
      form->ListBox2->model()->index(RowOf(*form, "other/", "a.txt"), 0),
      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  dialogs_->answers.push_back(mrYes);
  QTest::keyClick(form->ListBox2, Qt::Key_Delete);
  QCOMPARE(dialogs_->messages.at(0).text, QString("PERMANENTLY delete selected file(s) in zip?"));
  QCOMPARE(dialogs_->LastText(), QString("Deleted 1 files."));
  QCOMPARE(UnzipNames(archive), (QStringList{"a.txt", "sub/big.txt", "sub/deep/c.txt"}));
}

void TestAppUx::standardKeysReachTheirCommands_data() {
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<QString>("dialog");
  QTest::newRow("open") << QKeySequence(QKeySequence::Open) << "Open an existing zip file.";
  QTest::newRow("new") << QKeySequence(QKeySequence::New) << "Create a New Zip File.";
}

void TestAppUx::standardKeysReachTheirCommands() {
  QFETCH(QKeySequence, keys);
  QFETCH(QString, dialog);
  const QString archive = MakeSample();
  auto form = ShownForm(archive);
  form->ListBox1->AddFiles({dir_->filePath("src/a.txt")});
  form->UpdateActions();
  dialogs_->fileAnswers.push_back(std::nullopt);
  form->ListBox2->setFocus();
  QTest::keySequence(form.get(), keys);
  QCOMPARE(dialogs_->dialogTitles, QStringList{dialog});
}

void TestAppUx::enterViewsTheCurrentEntry() {
  const QString archive = MakeSample();
  auto form = ShownForm(archive);
  QList<QUrl> opened;
  form->OpenUrl = [&opened](const QUrl& url) {
    opened << url;
    return true;
  };
  form->ListBox2->setFocus();
  form->ListBox2->setCurrentIndex(
      form->ListBox2->model()->index(RowOf(*form, "sub/", "big.txt"), 0));
  QTest::keyClick(form->ListBox2, Qt::Key_Return);
  QCOMPARE(opened.size(), 1);
  QCOMPARE(ReadFile(opened[0].toLocalFile()), QByteArray(5000, 'b'));

  // F5 reads the archive again; Ctrl+E unzips the selection; Ctrl+Q quits.
  QVERIFY(RunZip(dir_->filePath("src"), {archive, "-d", "a.txt"}));
  QTest::keyClick(form.get(), Qt::Key_F5);
  QCOMPARE(form->EntryModel->Snapshot().rows.size(), size_t(3));
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form->DirectoryListBox2->SetDirectory(dest);
  form->ListBox2->setFocus();
  form->ListBox2->selectionModel()->select(
      form->ListBox2->model()->index(RowOf(*form, "other/", "a.txt"), 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(form->ListBox2, Qt::Key_E, Qt::ControlModifier);
  QCOMPARE(ReadFile(dest + "/other/a.txt"), QByteArray("another a\n"));
  QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!form->isVisible());
}

void TestAppUx::enterInNewDirectoryNameCreatesIt() {
  TFormFileOps ops;
  ops.SetDirectory(dir_->path());
  ops.show();
  ops.Edit1->setFocus();
  QTest::keyClicks(ops.Edit1, "made");
  QTest::keyClick(ops.Edit1, Qt::Key_Return);
  QVERIFY(QFileInfo(dir_->filePath("made")).isDir());
  QVERIFY(ops.isVisible());
}

void TestAppUx::listKeepsSnapshotWhileComponentChanges() {
  const QString archive = MakeSample();
  const QString small = dir_->filePath("small.zip");
  QVERIFY(RunZip(dir_->filePath("src"), {small, "a.txt"}));
  TForm1 form;
  form.openTheZip(archive);
  // The component moves on (as a run on another thread would) without the
  // list being told: the list still shows what was read.
  form.ZORAzi1.SetZipName(small.toStdString());
  form.ZORAzi1.ReadDirectory();
  QCOMPARE(form.ZORAzi1.EntryCount(), 1);
  QCOMPARE(form.ListBox2->model()->rowCount(), 4);
  QCOMPARE(form.ListBox2->model()->index(3, TEntryModel::colName).data().toString(),
           QString("a.txt"));
  QCOMPARE(form.ListBox2->model()->index(3, TEntryModel::colPath).data().toString(),
           QString("other/"));
}

void TestAppUx::columnsFitSizesAndShowTime() {
  const QString src = dir_->filePath("src");
  const QString longName = "a/folder/with/a/rather/long/path/inside/the/archive/";
  WriteFile(src + "/" + longName + "file.txt", "x");
  const QString big = src + "/big.bin";
  WriteFile(big, {});
  QVERIFY(QFile::resize(big, 123456789));
  const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 8));
  utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
  QCOMPARE(utime(QFile::encodeName(big).constData(), &times), 0);
  const QString archive = dir_->filePath("wide.zip");
  QVERIFY(RunZip(src, {"-1", archive, "big.bin", longName + "file.txt"}));
  auto form = ShownForm(archive);
  TEntryView* view = form->ListBox2;
  const int bigRow = RowOf(*form, "", "big.bin");
  QVERIFY(bigRow >= 0);
  const QModelIndex size = view->model()->index(bigRow, TEntryModel::colSize);
  QCOMPARE(size.data().toString(), Grouped(123456789));
  const QFontMetrics fm(view->font());
  QTRY_VERIFY(view->header()->sectionSize(TEntryModel::colSize) >
              fm.horizontalAdvance(Grouped(123456789)));
  QVERIFY(view->header()->sectionSize(TEntryModel::colPath) > fm.horizontalAdvance(longName));
  const QString date = view->model()->index(bigRow, TEntryModel::colDate).data().toString();
  QCOMPARE(date, QLocale().toString(when, QLocale::ShortFormat));
  QVERIFY(view->header()->sectionSize(TEntryModel::colDate) > fm.horizontalAdvance(date));
}

void TestAppUx::filterNarrowsListAndSelection() {
  const QString archive = MakeSample();
  auto form = ShownForm(archive);
  QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), form->EntryFilterBox);
  QTest::keyClicks(form->EntryFilterBox, "A.TXT");
  QCOMPARE(form->ListBox2->model()->rowCount(), 2);
  form->ListBox2->setFocus();
  form->ListBox2->selectAll();
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form->DirectoryListBox2->SetDirectory(dest);
  form->a_unzipSel->trigger();
  QCOMPARE(dialogs_->LastText(), QString("Successfully unzipped 2 files."));
  QVERIFY(!QFileInfo::exists(dest + "/sub"));
  // Wildcards match names; clearing shows everything again.
  form->EntryFilterBox->setText("c*");
  QCOMPARE(form->ListBox2->model()->rowCount(), 1);
  form->EntryFilterBox->clear();
  QCOMPARE(form->ListBox2->model()->rowCount(), 4);
}

void TestAppUx::treeFolderSelectionStandsForItsContents_data() {
  QTest::addColumn<bool>("remove");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("unzip selected") << false << QStringList{"sub/big.txt", "sub/deep/c.txt"};
  QTest::newRow("delete") << true << QStringList{"a.txt", "other/a.txt"};
}

void TestAppUx::treeFolderSelectionStandsForItsContents() {
  QFETCH(bool, remove);
  QFETCH(QStringList, expected);
  const QString archive = MakeSample();
  auto form = ShownForm(archive);
  QTest::mouseClick(form->EntryTreeBox, Qt::LeftButton);
  QVERIFY(form->EntryModel->IsTree());
  QAbstractItemModel* m = form->ListBox2->model();
  QModelIndex sub;
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, 0).data().toString() == "sub/") sub = m->index(r, 0);
  QVERIFY(sub.isValid());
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
    QCOMPARE(dialogs_->LastText(), QString("Deleted 2 files."));
    QCOMPARE(UnzipNames(archive), expected);
    return;
  }
  form->a_unzipSel->trigger();
  QCOMPARE(dialogs_->LastText(), QString("Successfully unzipped 2 files."));
  for (const QString& name : expected)
    QVERIFY2(QFileInfo(dest + "/" + name).isFile(), qPrintable(name));
  QVERIFY(!QFileInfo::exists(dest + "/a.txt"));
}

void TestAppUx::treesStartAtHomeWithPlaces() {
  TForm1 form;
  QCOMPARE(form.DirectoryListBox1->Directory(), QDir::homePath());
  QCOMPARE(form.DirectoryListBox2->Directory(), QDir::homePath());
  QComboBox* places = form.DirectoryListBox2->DriveCombo();
  QVERIFY(places->findData(QDir::homePath()) >= 0);
  QVERIFY(places->findData("/") >= 0);
  QCOMPARE(places->currentData().toString(), QDir::homePath());
}

void TestAppUx::toolbarButtonsShowText() {
  TForm1 form;
  for (QToolBar* bar : {form.ToolBar1, form.ToolBar2}) {
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    for (QAction* a : bar->actions()) {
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
  QVERIFY(about.width() > QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                                  .horizontalAdvance(about.windowTitle()) +
                              60);
}

void TestAppUx::viewCopiesAreReadOnlyAndRemovedOnExit() {
  const QString archive = MakeSample();
  QString copy;
  {
    TForm1 form;
    form.OpenUrl = [&copy](const QUrl& url) {
      copy = url.toLocalFile();
      return true;
    };
    form.openTheZip(archive);
    emit form.ListBox2->doubleClicked(form.ListBox2->model()->index(0, 0));
    QVERIFY(QFileInfo(copy).isFile());
    // Permissions, not isWritable(): the suite may run as root.
    QVERIFY(!(QFileInfo(copy).permissions() &
              (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
  }
  QVERIFY(!QFileInfo::exists(copy));
  QVERIFY(!QFileInfo::exists(QFileInfo(copy).absolutePath()));
}

int main(int argc, char** argv) {
  // Settings, the trash and viewed copies go to folders of this run.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toLocal8Bit());
  qputenv("HOME", (home.path() + "/home").toLocal8Bit());
  QDir().mkpath(home.path() + "/home");
  QDir().mkpath(home.path() + "/run");
  QDir().mkpath(home.path() + "/data");
  qputenv("TMPDIR", home.path().toLocal8Bit());
  QFile::setPermissions(home.path() + "/run",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QApplication app(argc, argv);
  TestAppUx test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_app_ux.moc"
