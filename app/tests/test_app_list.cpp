// SPDX-License-Identifier: MIT
// The entry list read at a glance: columns sorted by a click on their header
// (and kept for the next start), long names elided instead of pushing the
// sizes out of view, sizes in units with the exact count at hand, an icon per
// kind of file, a lock on encrypted entries, folder rows named, every column
// in the tree, and the entry count grouped in thousands. Driven through the
// shown window; Info-ZIP makes the archives.
#include <sys/stat.h>
#include <utime.h>
#include <QCheckBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QTest>
#include <functional>

#include "entry_model.h"
#include "entry_view.h"
#include "fixture.h"
#include "tarvexu.h"

using namespace tarvex::app;
using namespace tarvex::app::test;
using M = TEntryModel;

// Each test builds its own archive in the fixture's folder and reads the Unzip page's view model
// through ShownForm.
class TestAppList : public TAppTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void headerClickSortsAndIsSaved_data();
  void headerClickSortsAndIsSaved();
  void keptSortOrdersTheNextWindow_data();
  void keptSortOrdersTheNextWindow();
  void treeSortKeepsFoldersFirst();
  void longNameIsElidedAndSizesStayInView_data();
  void longNameIsElidedAndSizesStayInView();
  void sizesInUnitsWithExactCountInTooltip_data();
  void sizesInUnitsWithExactCountInTooltip();
  void folderRowsShowTheirName();
  void encryptedEntriesCarryALock();
  void everyRowHasATypeIcon_data();
  void everyRowHasATypeIcon();
  void treeViewKeepsEveryColumn();
  void fileCountGroupsThousands();

 private:
  QString MakeSortSample();
  void ClickHeader(TForm1& form, int column);
  static QStringList ShownPaths(TForm1& form);
};

// For example, 1536 bytes must show as "1.5 KiB" with a period, and 1200 entries as "1,200" with a
// comma, whatever locale the machine has.
void TestAppList::initTestCase() {
  // Units and separators as the expected texts write them.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Sets both access and modification time. zip stores the modification time as the entry's date,
// which the date column and date sort read.
static void SetTime(const QString& file, const QDateTime& when) {
  utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
  QCOMPARE(utime(QFile::encodeName(file).constData(), &times), 0);
}

// Three entries, each first in another order: b/zeta.txt is the largest and
// packs best, a/Alpha.txt is one stored byte and the newest, c/mid.txt
// packs to a middle rate and is the largest once zipped.
QString TestAppList::MakeSortSample() {
  // The loop appends numbers and spaces until there are at least 2000 bytes: i=0 gives "0 ", i=1
  // gives "7919 ", i=2 gives 15838 % 10007 = "5831 ". The varied digits pack worse than 4000 'z'
  // bytes, so mid has the largest zipped size but not the largest size.
  const QString src = dir_->filePath("src");
  QByteArray mid;
  for (int i = 0; mid.size() < 2000; ++i) mid += QByteArray::number(i * 7919 % 10007) + ' ';
  WriteFile(src + "/b/zeta.txt", QByteArray(4000, 'z'));
  WriteFile(src + "/a/Alpha.txt", "A");
  WriteFile(src + "/c/mid.txt", mid);
  // Dates 2020, 2022 and 2021 make newest first a, c, b.
  SetTime(src + "/b/zeta.txt", QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
  SetTime(src + "/a/Alpha.txt", QDateTime(QDate(2022, 1, 1), QTime(12, 0)));
  SetTime(src + "/c/mid.txt", QDateTime(QDate(2021, 1, 1), QTime(12, 0)));
  const QString archive = dir_->filePath("sort.zip");
  // The order of the arguments fixes the archive order b, a, c, which the list shows before any
  // click. On failure the empty string returned is caught by the callers.
  if (!RunZip(src, {archive, "b/zeta.txt", "a/Alpha.txt", "c/mid.txt"})) return {};
  return archive;
}

// Clicks the middle of the section, in viewport coordinates, so the click goes through the
// header's own handling as a user's would.
void TestAppList::ClickHeader(TForm1& form, int column) {
  QHeaderView* head = form.ListBox2->header();
  const QPoint at(head->sectionViewportPosition(column) + head->sectionSize(column) / 2,
                  head->height() / 2);
  QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, at);
}

// Reads PathRole from column 0 of each top-level row, so the result follows the view's current
// sort.
QStringList TestAppList::ShownPaths(TForm1& form) {
  QStringList paths;
  const QAbstractItemModel* m = form.ListBox2->model();
  for (int r = 0; r < m->rowCount(); ++r) paths << m->index(r, 0).data(M::PathRole).toString();
  return paths;
}

// Clicking the path header cycles through ascending (mode 0), reversed, and back to archive order
// (mode 7). Size order is zeta 4000, mid about 2000, Alpha 1; zipped order puts mid above the 4000
// 'z' bytes.
void TestAppList::headerClickSortsAndIsSaved_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("clicks");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<int>("savedMode");
  QTest::addColumn<bool>("savedReversed");
  const QString a = "a/Alpha.txt", b = "b/zeta.txt", c = "c/mid.txt";
  // The saved numbers are the reader's sort modes: ByName 0, ByFileName 1,
  // ByDate 3, ByCompressedSize 4, ByUnCompressedSize 5, ByRate 6, ByNone 7.
  QTest::newRow("path: by full name") << int(M::colPath) << 1 << QStringList{a, b, c} << 0 << false;
  QTest::newRow("path twice: reversed")
      << int(M::colPath) << 2 << QStringList{c, b, a} << 0 << true;
  QTest::newRow("path three times: archive order")
      << int(M::colPath) << 3 << QStringList{b, a, c} << 7 << false;
  QTest::newRow("file name") << int(M::colName) << 1 << QStringList{a, c, b} << 1 << false;
  QTest::newRow("size: largest first")
      << int(M::colSize) << 1 << QStringList{b, c, a} << 5 << false;
  QTest::newRow("zipped size: largest first")
      << int(M::colZipped) << 1 << QStringList{c, b, a} << 4 << false;
  QTest::newRow("date: newest first") << int(M::colDate) << 1 << QStringList{a, c, b} << 3 << false;
  QTest::newRow("date twice: oldest first")
      << int(M::colDate) << 2 << QStringList{b, c, a} << 3 << true;
  QTest::newRow("ratio: highest first")
      << int(M::colRatio) << 1 << QStringList{a, c, b} << 6 << false;
}

// It first asserts archive order, so every row of data starts unsorted. In mode 7 the header shows
// no indicator (-1). The kept values are read through a fresh QSettings with the window's
// organization and application names.
void TestAppList::headerClickSortsAndIsSaved() {
  QFETCH(int, column);
  QFETCH(int, clicks);
  QFETCH(QStringList, expected);
  QFETCH(int, savedMode);
  QFETCH(bool, savedReversed);
  const QString archive = MakeSortSample();
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  QCOMPARE(ShownPaths(*form), (QStringList{"b/zeta.txt", "a/Alpha.txt", "c/mid.txt"}));
  for (int i = 0; i < clicks; ++i) ClickHeader(*form, column);
  QCOMPARE(ShownPaths(*form), expected);
  QCOMPARE(form->ListBox2->header()->sortIndicatorSection(), savedMode == 7 ? -1 : column);
  QSettings kept("tarvex", "tarvex");
  QCOMPARE(kept.value("SortMode").toInt(), savedMode);
  QCOMPARE(kept.value("SortReversed").toBool(), savedReversed);
}

// Mode 2 has no header click of its own, yet sorts a, b, c with the indicator on the path column.
// The text "6" is read as a number. 99 and "name" fall back to archive order with no indicator.
void TestAppList::keptSortOrdersTheNextWindow_data() {
  QTest::addColumn<QVariant>("mode");
  QTest::addColumn<bool>("reversed");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<int>("indicator");
  const QString a = "a/Alpha.txt", b = "b/zeta.txt", c = "c/mid.txt";
  QTest::newRow("by directory") << QVariant(2) << false << QStringList{a, b, c} << int(M::colPath);
  QTest::newRow("by date, reversed")
      << QVariant(3) << true << QStringList{b, c, a} << int(M::colDate);
  QTest::newRow("by rate, as text")
      << QVariant("6") << false << QStringList{a, c, b} << int(M::colRatio);
  QTest::newRow("no such mode") << QVariant(99) << false << QStringList{b, a, c} << -1;
  QTest::newRow("not a number") << QVariant("name") << false << QStringList{b, a, c} << -1;
}

void TestAppList::keptSortOrdersTheNextWindow() {
  QFETCH(QVariant, mode);
  QFETCH(bool, reversed);
  QFETCH(QStringList, expected);
  QFETCH(int, indicator);
  const QString archive = MakeSortSample();
  QVERIFY(!archive.isEmpty());
  {
    QSettings kept("tarvex", "tarvex");
    kept.setValue("SortMode", mode);
    kept.setValue("SortReversed", reversed);
  }
  auto form = ShownForm(archive);
  QCOMPARE(ShownPaths(*form), expected);
  QCOMPARE(form->ListBox2->header()->sortIndicatorSection(), indicator);
}

// A click on EntryTreeBox switches to the tree. "dir/" must stay on row 0 under both size orders,
// while the files swap: big (9000 bytes) before tiny (1) on the first click, reversed on the
// second. small.txt sits under dir/, so there are three top-level rows.
void TestAppList::treeSortKeepsFoldersFirst() {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/big.txt", QByteArray(9000, 'x'));
  WriteFile(src + "/dir/small.txt", "s");
  WriteFile(src + "/tiny.txt", "t");
  const QString archive = dir_->filePath("tree.zip");
  QVERIFY(RunZip(src, {archive, "tiny.txt", "big.txt", "dir/small.txt"}));
  auto form = ShownForm(archive);
  QTest::mouseClick(form->EntryTreeBox, Qt::LeftButton);
  QAbstractItemModel* m = form->ListBox2->model();
  for (int clicks = 1; clicks <= 2; ++clicks) {
    ClickHeader(*form, M::colSize);
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->index(0, 0).data().toString(), QString("dir/"));
    const QStringList files{m->index(1, 0).data().toString(), m->index(2, 0).data().toString()};
    QCOMPARE(files, clicks == 1 ? QStringList({"big.txt", "tiny.txt"})
                                : QStringList({"tiny.txt", "big.txt"}));
  }
}

void TestAppList::longNameIsElidedAndSizesStayInView_data() {
  QTest::addColumn<bool>("tree");
  QTest::newRow("flat") << false;
  QTest::newRow("tree") << true;
}

void TestAppList::longNameIsElidedAndSizesStayInView() {
  QFETCH(bool, tree);
  // 196 'n' plus ".txt" makes 200 characters, wider than any column the window gives the name.
  const QString longName = QString(196, 'n') + ".txt";
  const QString archive =
      MakeArchive("long.zip", {{longName, "long\n"}, {"sub/short.txt", QByteArray(3000, 's')}});
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  if (tree) QTest::mouseClick(form->EntryTreeBox, Qt::LeftButton);
  TEntryView* view = form->ListBox2;
  QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
  QHeaderView* head = view->header();
  // Each of these columns must lie wholly inside the viewport's width, which the long name must
  // not push out.
  for (int c : {M::colSize, M::colZipped, M::colDate}) {
    QVERIFY(!view->isColumnHidden(c));
    QVERIFY2(
        head->sectionViewportPosition(c) >= 0 &&
            head->sectionViewportPosition(c) + head->sectionSize(c) <= view->viewport()->width(),
        qPrintable(QString("column %1 is out of view").arg(c)));
  }
  // In the tree, names are shown in the path column.
  const int nameColumn = tree ? M::colPath : M::colName;
  QModelIndex name;
  for (int r = 0; r < view->model()->rowCount(); ++r)
    if (view->model()->index(r, M::colPath).data(M::PathRole).toString() == longName)
      name = view->model()->index(r, nameColumn);
  QVERIFY(name.isValid());
  QCOMPARE(name.data().toString(), longName);
  // This proves the text really is elided, not merely allowed to be; the full name stays in the
  // data and the tooltip.
  QVERIFY(head->sectionSize(nameColumn) < view->fontMetrics().horizontalAdvance(longName));
  QCOMPARE(name.data(Qt::ToolTipRole).toString(), longName);
}

// 1536 / 1024 = 1.5 gives "1.5 KiB". 3000000 / 1048576 ≈ 2.86 gives "2.9 MiB" at one decimal.
// Tooltips give the exact count, grouped.
void TestAppList::sizesInUnitsWithExactCountInTooltip_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("tooltip");
  QTest::newRow("bytes") << "six.txt"
                         << "6 bytes"
                         << "6 bytes";
  QTest::newRow("KiB") << "kib.bin"
                       << "1.5 KiB"
                       << "1,536 bytes";
  QTest::newRow("MiB") << "mib.bin"
                       << "2.9 MiB"
                       << "3,000,000 bytes";
}

void TestAppList::sizesInUnitsWithExactCountInTooltip() {
  QFETCH(QString, file);
  QFETCH(QString, shown);
  QFETCH(QString, tooltip);
  const QString archive = MakeArchive("sizes.zip", {{"six.txt", "123456"},
                                                    {"kib.bin", QByteArray(1536, 'k')},
                                                    {"mib.bin", QByteArray(3000000, 'm')}});
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  // The files sit at the archive's root, so their path is empty.
  const int row = EntryRow(*form, "", file);
  QVERIFY(row >= 0);
  const QModelIndex size = form->ListBox2->model()->index(row, M::colSize);
  QCOMPARE(size.data().toString(), shown);
  QCOMPARE(size.data(Qt::ToolTipRole).toString(), tooltip);
  // The zipped size is told the same way.
  const QModelIndex zipped = form->ListBox2->model()->index(row, M::colZipped);
  // Only the suffix is checked, since the zipped size depends on compression.
  QVERIFY(zipped.data(Qt::ToolTipRole).toString().endsWith(" bytes"));
}

void TestAppList::folderRowsShowTheirName() {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/sub/deep/c.txt", "c\n");
  const QString archive = dir_->filePath("folders.zip");
  // The folders are named explicitly, so the archive holds folder entries. A folder row shows its
  // last component with the slash ("deep/"), and a file's path column holds its folder.
  QVERIFY(RunZip(src, {archive, "sub/", "sub/deep/", "sub/deep/c.txt"}));
  auto form = ShownForm(archive);
  QVERIFY(EntryRow(*form, "sub/", "sub/") >= 0);
  QVERIFY(EntryRow(*form, "sub/deep/", "deep/") >= 0);
  QVERIFY(EntryRow(*form, "sub/deep/", "c.txt") >= 0);
}

void TestAppList::encryptedEntriesCarryALock() {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/locked.txt", "secret text\n");
  WriteFile(src + "/plain.txt", "plain text\n");
  const QString archive = dir_->filePath("mixed.zip");
  // -P encrypts only locked.txt; the second call adds plain.txt to the same archive without a
  // password.
  QVERIFY(RunZip(src, {"-P", "pass", archive, "locked.txt"}));
  QVERIFY(RunZip(src, {archive, "plain.txt"}));
  auto form = ShownForm(archive);
  const QAbstractItemModel* m = form->ListBox2->model();
  const QModelIndex locked = m->index(EntryRow(*form, "", "locked.txt"), M::colName);
  const QModelIndex plain = m->index(EntryRow(*form, "", "plain.txt"), M::colName);
  // An EntryRow of -1 gives an invalid index, which fails here instead of later.
  QVERIFY(locked.isValid() && plain.isValid());
  QVERIFY(locked.data(M::EncryptedRole).toBool());
  QVERIFY(!plain.data(M::EncryptedRole).toBool());
  QCOMPARE(locked.data(Qt::AccessibleDescriptionRole).toString(), QString("Encrypted"));
  QVERIFY(plain.data(Qt::AccessibleDescriptionRole).toString().isEmpty());
  QVERIFY(locked.data(Qt::ToolTipRole).toString().contains("Encrypted"));
  // Both are text files: only the lock tells them apart.
  const QImage lockedIcon = locked.data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
  const QImage plainIcon = plain.data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
  QVERIFY(!lockedIcon.isNull() && !plainIcon.isNull());
  QVERIFY(lockedIcon != plainIcon);
}

void TestAppList::everyRowHasATypeIcon_data() {
  QTest::addColumn<bool>("tree");
  QTest::newRow("flat") << false;
  QTest::newRow("tree") << true;
}

// The walk goes down through column 0 indexes, since children hang there. The flat list has the 4
// files; the tree also expands and visits 3 folder rows.
void TestAppList::everyRowHasATypeIcon() {
  QFETCH(bool, tree);
  const QString archive = MakeDeepSample();
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  if (tree) {
    QTest::mouseClick(form->EntryTreeBox, Qt::LeftButton);
    form->ListBox2->expandAll();
  }
  const QAbstractItemModel* m = form->ListBox2->model();
  const int column = tree ? M::colPath : M::colName;
  int seen = 0;
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < m->rowCount(parent); ++r) {
      const QModelIndex cell = m->index(r, column, parent);
      const auto icon = cell.data(Qt::DecorationRole).value<QIcon>();
      QVERIFY2(!icon.isNull(), qPrintable(cell.data(M::PathRole).toString()));
      ++seen;
      walk(m->index(r, 0, parent));
    }
  };
  walk({});
  QCOMPARE(seen, tree ? 7 : 4);  // the tree adds sub/, sub/deep/ and other/
}

void TestAppList::treeViewKeepsEveryColumn() {
  const QString archive = MakeDeepSample();
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  QTest::mouseClick(form->EntryTreeBox, Qt::LeftButton);
  TEntryView* view = form->ListBox2;
  for (int c = M::colSize; c < M::colCount; ++c) {
    QVERIFY2(!view->isColumnHidden(c), qPrintable(QString("column %1 hidden").arg(c)));
    QVERIFY(view->header()->sectionSize(c) > 0);
  }
  const QAbstractItemModel* m = view->model();
  QModelIndex a;
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, 0).data().toString() == "a.txt") a = m->index(r, 0);
  QVERIFY(a.isValid());
  QCOMPARE(m->index(a.row(), M::colSize).data().toString(), QString("6 bytes"));
  QCOMPARE(m->index(a.row(), M::colMethod).data().toString(), QString("stored"));
  QCOMPARE(m->index(a.row(), M::colCrc).data().toString(), QString("363A3020"));
  QCOMPARE(m->index(a.row(), M::colRatio).data().toString(), QString("100%"));
  const QString mode = m->index(a.row(), M::colMode).data().toString();
  QVERIFY2(mode.startsWith("-rw"), qPrintable(mode));
  QVERIFY(!m->index(a.row(), M::colDate).data().toString().isEmpty());
}

// The 1200 one-byte files f0 … f1199 must be counted in the status panel with en_US grouping.
void TestAppList::fileCountGroupsThousands() {
  TFiles files;
  for (int i = 0; i < 1200; ++i) files.append({QString("f%1").arg(i), QByteArray("x")});
  const QString archive = MakeArchive("many.zip", files);
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm(archive);
  QCOMPARE(form->StatusPanel0->text(), QString("File Count: 1,200"));
}

// The private home keeps the sort mode that these tests save out of the user's settings.
int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppList>(argc, argv);
}
#include "test_app_list.moc"
