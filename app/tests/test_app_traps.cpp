// SPDX-License-Identifier: MIT
// Traps of daily use that cost the user files or mislead: drops taken as
// moves, a drag out that hands over more than was picked, archives told by
// the name instead of the content, an archive named or handed over that
// loses to the last one or to an open dialog, an archive inside an archive
// extracted into a temporary folder.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "fixture.h"
#include "formAboutu.h"
#include "formHelp.h"
#include "settings.h"
#include "tarvexu.h"

using namespace tarvex::app;
using namespace tarvex::app::test;

class TestAppTraps : public TAppTest {
  Q_OBJECT

 private slots:
  void dropOfferingMoveIsTakenAsCopy_data();
  void dropOfferingMoveIsTakenAsCopy();
  void dropThatCannotCopyIsRefused();
  void dragOutHandsOverThePickedEntriesNotTheirFolders();
  void archiveIsToldByContentNotSuffix_data();
  void archiveIsToldByContentNotSuffix();
  void fileThatIsNoArchiveIsSaidAndKeepsTheList_data();
  void fileThatIsNoArchiveIsSaidAndKeepsTheList();
  void commandLineArchiveWinsOverTheLastOneBeingRestored();
  void innerArchiveIsAReadOnlyViewThatExtractsBesideTheOuterOne();
  void fixOpensTheRepairedArchiveAndSaysHowManyEntriesWereSaved_data();
  void fixOpensTheRepairedArchiveAndSaysHowManyEntriesWereSaved();
  void handOverWhileADialogIsOpenOpensWhenItCloses_data();
  void handOverWhileADialogIsOpenOpensWhenItCloses();

 private:
  // The sample archive copied to name, after prefix bytes (a
  // self-extractor's stub) with the offsets adjusted by Info-ZIP.
  QString CopyOfSample(const QString& name, const QByteArray& prefix);
};

namespace {

// Sends a drag over and a drop of the files to a widget, as a file manager
// does that offers the given actions with Shift held (it proposes a move);
// the action the widget answered the drop with, and the one proposed.
Qt::DropAction DropFiles(QWidget* target, const QStringList& files, Qt::DropActions offered,
                         Qt::DropAction* proposed = nullptr) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return Qt::IgnoreAction;
  QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
  if (proposed) *proposed = drop.proposedAction();
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

}  // namespace

void TestAppTraps::dropOfferingMoveIsTakenAsCopy_data() {
  QTest::addColumn<bool>("onZipPage");
  QTest::newRow("the list of files to zip") << true;
  QTest::newRow("the window") << false;
}

// A source offering Copy|Move deletes its files when the drop answers Move.
void TestAppTraps::dropOfferingMoveIsTakenAsCopy() {
  QFETCH(bool, onZipPage);
  const QString archive = MakeSample();
  const QString loose = dir_->filePath("loose.txt");
  WriteFile(loose, "keep me\n");
  auto form = ShownForm({});
  if (onZipPage) form->ShowZipPage();
  QWidget* target = onZipPage ? form->ListBox1->viewport() : static_cast<QWidget*>(form.get());
  const QString dropped = onZipPage ? loose : archive;
  Qt::DropAction proposed = Qt::IgnoreAction;
  QCOMPARE(DropFiles(target, {dropped}, Qt::CopyAction | Qt::MoveAction, &proposed),
           Qt::CopyAction);
  QCOMPARE(proposed, Qt::MoveAction);  // what the drop was tempted to answer
  QVERIFY(WaitForRunEnd(*form));
  QVERIFY(QFileInfo(dropped).isFile());
  if (onZipPage)
    QCOMPARE(form->ListBox1->count(), 1);
  else
    QCOMPARE(QFileInfo(form->Edit3->text()).fileName(), QString("sample.zip"));
}

void TestAppTraps::dropThatCannotCopyIsRefused() {
  const QString loose = dir_->filePath("loose.txt");
  WriteFile(loose, "keep me\n");
  auto form = ShownForm({});
  form->ShowZipPage();
  QCOMPARE(DropFiles(form->ListBox1->viewport(), {loose}, Qt::MoveAction), Qt::IgnoreAction);
  QCOMPARE(form->ListBox1->count(), 0);
}

// Picking sub/big.txt hands over big.txt, not the folder sub with the
// other files extracted beside it.
void TestAppTraps::dragOutHandsOverThePickedEntriesNotTheirFolders() {
  const QString archive = MakeDeepSample();
  auto form = ShownForm(archive);
  SelectRows(*form, {EntryRow(*form, "sub/", "big.txt"), EntryRow(*form, "", "a.txt")});
  std::unique_ptr<QMimeData> data(form->DragSelectedEntries());
  QVERIFY(data);
  QStringList names;
  for (const QUrl& url : data->urls()) names << QFileInfo(url.toLocalFile()).fileName();
  QCOMPARE(names, (QStringList{"a.txt", "big.txt"}));
  QCOMPARE(ReadFile(data->urls().at(1).toLocalFile()), QByteArray(5000, 'b'));
}

QString TestAppTraps::CopyOfSample(const QString& name, const QByteArray& prefix) {
  const QString copy = dir_->filePath(name);
  WriteFile(copy, prefix + ReadFile(MakeSample()));
  if (!prefix.isEmpty() && !RunZip(dir_->path(), {"-A", copy})) return {};
  return copy;
}

void TestAppTraps::archiveIsToldByContentNotSuffix_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("prefix");
  QTest::addColumn<bool>("fromCommandLine");
  const QByteArray stub = "#!/bin/sh\necho a self-extractor\nexit 0\n" + QByteArray(4000, '#');
  for (bool commandLine : {true, false}) {
    const char* how = commandLine ? "command line" : "open dialog";
    QTest::addRow("noext, %s", how) << "noext" << QByteArray() << commandLine;
    QTest::addRow("doc.docx, %s", how) << "doc.docx" << QByteArray() << commandLine;
    QTest::addRow("x.run, %s", how) << "x.run" << stub << commandLine;
  }
}

void TestAppTraps::archiveIsToldByContentNotSuffix() {
  QFETCH(QString, name);
  QFETCH(QByteArray, prefix);
  QFETCH(bool, fromCommandLine);
  const QString archive = CopyOfSample(name, prefix);
  QVERIFY(!archive.isEmpty());
  auto form = ShownForm({});
  if (fromCommandLine) {
    form->OpenFromCommandLine({archive});
  } else {
    dialogs_->fileAnswers.push_back(archive);
    form->a_openUnzip->trigger();
  }
  QVERIFY(WaitForRunEnd(*form));
  QVERIFY2(dialogs_->messages.empty(), qPrintable(dialogs_->LastText()));
  QCOMPARE(form->Edit3->text(), archive);
  QVERIFY(EntryRow(*form, "sub/", "big.txt") >= 0);
  QVERIFY(form->IsCurrentArchiveValid());
}

void TestAppTraps::fileThatIsNoArchiveIsSaidAndKeepsTheList_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("fromCommandLine");
  for (bool commandLine : {true, false}) {
    const char* how = commandLine ? "command line" : "open dialog";
    QTest::addRow("notes.zip, %s", how) << "notes.zip" << commandLine;
    QTest::addRow("x.run, %s", how) << "x.run" << commandLine;
  }
}

void TestAppTraps::fileThatIsNoArchiveIsSaidAndKeepsTheList() {
  QFETCH(QString, name);
  QFETCH(bool, fromCommandLine);
  const QString archive = MakeSample();
  const QString text = dir_->filePath(name);
  WriteFile(text, "#!/bin/sh\nno archive here, PK\n");
  auto form = ShownForm(archive);
  if (fromCommandLine) {
    form->OpenFromCommandLine({text});
  } else {
    dialogs_->fileAnswers.push_back(text);
    form->a_openUnzip->trigger();
  }
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(dialogs_->LastText(), QString("This is not a zip file."));
  QCOMPARE(form->Edit3->text(), archive);
  QVERIFY(EntryRow(*form, "sub/", "big.txt") >= 0);
}

// The last archive is read again at start; the one named on the command
// line, looked at while that read is under way, must not be dropped.
void TestAppTraps::commandLineArchiveWinsOverTheLastOneBeingRestored() {
  const QString last = MakeDeepSample("last.zip");
  const QString named = MakeSample("named.zip");
  saveLastFilename(last);
  TForm1 form(dialogs_);
  QVERIFY(form.Running());  // the read of the last archive
  form.OpenFromCommandLine({named});
  QVERIFY(WaitForRunEnd(form));
  QCOMPARE(form.Edit3->text(), named);
  QVERIFY(EntryRow(form, "other/", "a.txt") >= 0);
  QCOMPARE(getLastFilename(), named);
}

void TestAppTraps::handOverWhileADialogIsOpenOpensWhenItCloses_data() {
  QTest::addColumn<bool>("about");
  QTest::newRow("About") << true;
  QTest::newRow("Help") << false;
}

void TestAppTraps::handOverWhileADialogIsOpenOpensWhenItCloses() {
  QFETCH(bool, about);
  const QString first = MakeDeepSample("first.zip");
  const QString handed = MakeSample("handed.zip");
  auto form = ShownForm(first);
  QDialog* dialog =
      about ? static_cast<QDialog*>(form->FormAbout) : static_cast<QDialog*>(form->helpContents);
  QString shownWhileOpen;
  bool wasOpen = false;
  QTimer::singleShot(50, form.get(), [&] {
    wasOpen = dialog->isVisible();
    form->OpenHandedOver(handed);
    QTest::qWait(100);
    shownWhileOpen = form->Edit3->text();
    dialog->reject();
  });
  (about ? form->a_about : form->a_info)->trigger();
  QVERIFY(WaitForRunEnd(*form));
  QVERIFY(wasOpen);
  QCOMPARE(shownWhileOpen, first);
  QCOMPARE(form->Edit3->text(), handed);
  QVERIFY(EntryRow(*form, "other/", "a.txt") >= 0);
}

// Enter on an archive inside an archive shows it from a temporary copy; the
// files extracted from it must land beside the outer archive, not in the
// temporary folder that goes with the window.
void TestAppTraps::innerArchiveIsAReadOnlyViewThatExtractsBesideTheOuterOne() {
  const QByteArray inner =
      ReadFile(MakeArchive("plain.zip", {{"p1.txt", "one\n"}, {"psub/p2.txt", "two\n"}}));
  QVERIFY(!inner.isEmpty());
  const QString nested =
      MakeArchive("nested.zip", {{"inner/plain.zip", inner}, {"readme.txt", "read me\n"}});
  QDir(dir_->path()).remove("plain.zip");
  const QString out = dir_->filePath("out");
  QVERIFY(QDir().mkpath(out));
  {
    auto form = ShownForm({});
    form->OpenFromCommandLine({nested});
    QVERIFY(WaitForRunEnd(*form));
    QList<QUrl> shownElsewhere;
    form->OpenUrl = [&shownElsewhere](const QUrl& url) {
      shownElsewhere << url;
      return true;
    };
    const int row = EntryRow(*form, "inner/", "plain.zip");
    QVERIFY(row >= 0);
    form->ListBox2->setCurrentIndex(form->ListBox2->model()->index(row, 0));
    QTest::keyClick(form->ListBox2, Qt::Key_Return);
    QVERIFY(WaitForRunEnd(*form));
    QVERIFY(shownElsewhere.isEmpty());
    QVERIFY(EntryRow(*form, "psub/", "p2.txt") >= 0);
    // Says where it comes from, and is not changed nor remembered.
    QCOMPARE(form->StatusPanel1->text(),
             QString("Read-only view of inner/plain.zip in nested.zip"));
    form->UpdateActions();
    QVERIFY(form->a_unZipAll->isEnabled());
    QVERIFY(!form->a_uFix->isEnabled());
    QVERIFY(!form->a_AddToCurrentZip->isEnabled());
    QCOMPARE(getLastFilename(), nested);
    // The destination offered is the outer archive's folder.
    QCOMPARE(form->DirectoryListBox2->Directory(), dir_->path());
    form->DirectoryListBox2->SetDirectory(out);
    Trigger(*form, form->a_unZipAll);
    QCOMPARE(NoticeText(*form), QString("Successfully unzipped 2 files."));
  }
  // The window and its temporary copies are gone; the files stay.
  QCOMPARE(ReadFile(out + "/p1.txt"), QByteArray("one\n"));
  QCOMPARE(ReadFile(out + "/psub/p2.txt"), QByteArray("two\n"));
}

void TestAppTraps::fixOpensTheRepairedArchiveAndSaysHowManyEntriesWereSaved_data() {
  QTest::addColumn<int>("cut");  // bytes cut off the end
  QTest::addColumn<int>("saved");
  QTest::newRow("central directory cut") << 40 << 3;
  QTest::newRow("cut in the last entry's data") << 400 << 2;
}

void TestAppTraps::fixOpensTheRepairedArchiveAndSaysHowManyEntriesWereSaved() {
  QFETCH(int, cut);
  QFETCH(int, saved);
  QByteArray noise;
  QRandomGenerator random(27);  // stored as is: the cut falls in its data
  for (int i = 0; i < 3000; ++i) noise += char(random.bounded(256));
  const QByteArray good = ReadFile(
      MakeArchive("good.zip", {{"one.txt", "one\n"}, {"two.txt", "two\n"}, {"three.bin", noise}}));
  const QString truncated = dir_->filePath("truncated.zip");
  WriteFile(truncated, good.left(good.size() - cut));
  auto form = ShownForm({});
  dialogs_->fileAnswers.push_back(truncated);
  form->a_openUnzip->trigger();
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(form->Edit3->text(), truncated);
  dialogs_->Reset();
  const QString fixed = dir_->filePath("truncated-fixed.zip");
  dialogs_->fileAnswers.push_back(fixed);
  Trigger(*form, form->a_uFix);
  QVERIFY(WaitForRunEnd(*form));
  QCOMPARE(dialogs_->LastText(),
           QString("Repaired: %1 entries saved in truncated-fixed.zip.").arg(saved));
  QCOMPARE(form->Edit3->text(), fixed);
  QCOMPARE(form->EntryModel->Snapshot().rows.size(), size_t(saved));
  QVERIFY(EntryRow(*form, "", "two.txt") >= 0);
  QCOMPARE(UnzipNames(fixed).size(), saved);
}

int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppTraps>(argc, argv);
}

#include "test_app_traps.moc"
