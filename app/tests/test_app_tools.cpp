// SPDX-License-Identifier: MIT
// The tools for the open archive that Ark and File Roller users reach for:
// testing every entry (with the result per entry). Driven through the shown
// window; Info-ZIP makes the archives.
#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include "fixture.h"
#include "tarvexu.h"
#include "test_results.h"

using namespace tarvex::app;
using namespace tarvex::app::test;

class TestAppTools : public TAppTest {
  Q_OBJECT

 private slots:
  void testArchiveTellsEachEntry_data();
  void testArchiveTellsEachEntry();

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

QTEST_MAIN(TestAppTools)
#include "test_app_tools.moc"
