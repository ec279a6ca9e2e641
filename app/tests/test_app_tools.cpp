// SPDX-License-Identifier: MIT
// The tools for the open archive that Ark and File Roller users reach for:
// testing every entry (with the result per entry), the archive's properties,
// editing its comment. Driven through the shown window; Info-ZIP makes the
// archives and reads back what the window wrote.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>

#include "comment_dialog.h"
#include "fixture.h"
#include "properties_dialog.h"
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

 private:
  // good.txt and bad.txt, stored; with damaged set, one byte of bad.txt's
  // data is changed so that its CRC-32 no longer matches.
  QString MakeTestSample(bool damaged);
};

QString TestAppTools::MakeTestSample(bool damaged) {
  const QString archive =
      MakeArchive("test.zip", {{"good.txt", "good text\n"}, {"bad.txt", "bad payload XYZ\n"}});
  if (archive.isEmpty() || !damaged) return archive;
  QByteArray bytes = ReadFile(archive);
  const qsizetype at = bytes.indexOf("XYZ");
  if (at < 0) return {};
  bytes[at] = 'Q';
  WriteFile(archive, bytes);
  return archive;
}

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
    Trigger(*form, form->a_test);
    auto* shown = form->findChild<TTestResults*>();
    QVERIFY2(shown, qPrintable(dialogs_->LastText()));
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(shown->Summary->text(), summary);
    QCOMPARE(shown->Entries->topLevelItemCount(), results.size());
    for (int i = 0; i < results.size(); ++i) {
      const QTreeWidgetItem* item = shown->Entries->topLevelItem(i);
      const QString line = item->text(0) + " " + item->text(1);
      QVERIFY2(line.startsWith(results[i]), qPrintable(line));
    }
  }
  // Nothing asked the user along the way.
  QVERIFY(dialogs_->messages.empty());
}

void TestAppTools::propertiesTellWhatTheArchiveHolds() {
  const QString src = dir_->filePath("src");
  WriteFile(src + "/locked.txt", QByteArray(3000, 'l'));
  WriteFile(src + "/sub/plain.txt", "p");
  const QString archive = dir_->filePath("props.zip");
  QVERIFY(RunZip(src, {"-P", "pass", archive, "locked.txt"}));
  QVERIFY(RunZip(src, {archive, "sub/", "sub/plain.txt"}));
  QProcess note;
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
  QCOMPARE(answers.seen, 1);
  if (!accept) {
    QCOMPARE(ReadFile(archive), before);
    return;
  }
  // Info-ZIP reads the comment and every entry back.
  QProcess unzip;
  unzip.start("unzip", {"-z", archive});
  QVERIFY(unzip.waitForFinished() && unzip.exitCode() == 0);
  QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains("Grüße aus dem Test"));
  QCOMPARE(UnzipNames(archive), (QStringList{"a.txt", "other/a.txt", "sub/big.txt"}));
  QProcess test;
  test.start("unzip", {"-tq", archive});
  QVERIFY(test.waitForFinished() && test.exitCode() == 0);
  // The window shows the archive as it is now.
  QCOMPARE(form->Edit3->text(), archive);
  QCOMPARE(QString::fromStdString(form->ZORAzi1.ArchiveCommentText()),
           QString("Grüße aus dem Test"));
}

int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppTools>(argc, argv);
}
#include "test_app_tools.moc"
