// SPDX-License-Identifier: MIT
// How the window looks to the user: a title that names the open archive, no
// idle progress strip, one heading per part, help and about boxes that show
// all they hold, icons that tell the commands apart, a toolbar that fits,
// and Extract Here by the file manager's rule.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "browser.h"
#include "entry_model.h"
#include "fixture.h"
#include "formAboutu.h"
#include "formHelp.h"
#include "settings.h"
#include "tarvexu.h"

using namespace tarvex;
using namespace tarvex::app;
using namespace tarvex::app::test;

// Each slot builds its own window against the fixture's dialogs_ and dir_, so no window state
// carries over between slots. Data-driven slots run once for each row of their _data twin.
class TestAppLook : public TAppTest {
  Q_OBJECT

 private slots:
  void titleNamesTheOpenArchiveWhateverChangedIt_data();
  void titleNamesTheOpenArchiveWhateverChangedIt();
  void progressStripShowsOnlyDuringRuns();
  void zipPageShowsEachHeadingOnce();
  void helpBoxShowsItsFieldsWhole();
  void aboutBoxShowsTheVersionInside();
  void toolbarIconsTellTheCommandsApart_data();
  void toolbarIconsTellTheCommandsApart();
  void toolbarsFitA1024PixelWindow();
  void extractHereFollowsTheFileManagerRule_data();
  void extractHereFollowsTheFileManagerRule();
};

// The four rows only pick a branch in the test below. Every branch must end with the archive's
// name back in the title.
void TestAppLook::titleNamesTheOpenArchiveWhateverChangedIt_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("opened") << "open";
  QTest::newRow("back from the Zip page") << "pages";
  QTest::newRow("window activated again") << "activate";
  QTest::newRow("restored at start") << "restart";
}

void TestAppLook::titleNamesTheOpenArchiveWhateverChangedIt() {
  QFETCH(QString, how);
  const QString archive = MakeSample("holiday.zip");
  const QString named = QString("holiday.zip — Tarvex");
  auto form = ShownForm(archive);
  QCOMPARE(form->windowTitle(), named);
  // The Zip page puts its own caption in the title, so coming back to the Unzip page has to
  // restore the archive's name rather than keep the last caption.
  if (how == "pages") {
    form->ShowZipPage();
    QVERIFY(WaitForRunEnd(*form));
    QCOMPARE(form->windowTitle(), QString("Halvern's Tarvex - Make a Zip File"));
    form->ShowUnzipPage();
    QVERIFY(WaitForRunEnd(*form));
  } else if (how == "activate") {
    form->ShowZipPage();
    QVERIFY(WaitForRunEnd(*form));
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(form.get(), &activation);
    // The same caption as a page change gives, not a third one.
    QCOMPARE(form->windowTitle(), QString("Halvern's Tarvex - Make a Zip File"));
    form->ShowUnzipPage();
    QVERIFY(WaitForRunEnd(*form));
    QApplication::sendEvent(form.get(), &activation);
  } else if (how == "restart") {
    // The first window is destroyed before the second is built, so the second can only name the
    // archive from what outlives a window. Its start-up is waited out before the final check.
    form.reset();
    form = std::make_unique<TForm1>(dialogs_);
    QVERIFY(WaitForRunEnd(*form));
  }
  QCOMPARE(form->windowTitle(), named);
}

void TestAppLook::progressStripShowsOnlyDuringRuns() {
  const QString archive = MakeBig();
  auto form = ShownForm({});
  QVERIFY(!form->ProgressBar1->isVisible());
  TRunGate gate;
  // The original handler is kept and called first, so the window still updates the strip before
  // the gate stops the worker.
  auto shown = form->ZORAzi1.OnTotalPercentDone;
  form->ZORAzi1.OnTotalPercentDone = [&gate, shown](TVODIzOra& zip, int percent) {
    shown(zip, percent);
    gate.Hold();
  };
  QVERIFY(OpenArchive(*form, archive));
  const QString dest = dir_->filePath("dest");
  QDir().mkpath(dest);
  form->DirectoryListBox2->SetDirectory(dest);
  form->UpdateActions();
  form->a_unZipAll->trigger();
  QTRY_VERIFY(gate.Reached());
  QVERIFY(form->ProgressBar1->isVisible());
  QVERIFY(form->CancelButton->isVisible());
  gate.Release();
  QVERIFY(WaitForRunEnd(*form));
  QVERIFY(!form->ProgressBar1->isVisible());
}

void TestAppLook::zipPageShowsEachHeadingOnce() {
  auto form = ShownForm({});
  form->ShowZipPage();
  QStringList texts;
  // Only visible labels with text are collected, so hidden or empty labels in the tab cannot trip
  // the check. A failure lists every text found.
  for (QLabel* label : form->TabZip->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  for (const char* doubled : {"Files in Directory", "Files to zip"})
    QVERIFY2(!texts.contains(doubled), qPrintable(texts.join(", ")));
  // Each longer heading must appear exactly once: a count of zero means it is missing, and two
  // means it is doubled.
  QCOMPARE(texts.count("Files in Current Directory"), 1);
  QCOMPARE(texts.count("List of Files to Zip"), 1);
}

void TestAppLook::helpBoxShowsItsFieldsWhole() {
  ThelpContents help;
  help.show();
  QVERIFY(QTest::qWaitForWindowExposed(&help));
  QVERIFY(help.minimumSize() != help.maximumSize());  // resizable
  const QList<QLineEdit*> fields = help.findChildren<QLineEdit*>();
  QVERIFY(!fields.isEmpty());
  // No line edit may hold text containing "example.", and each must be at least as wide as its
  // whole text measured in its own font, so nothing is clipped.
  for (QLineEdit* field : fields) {
    QVERIFY2(!field->text().contains("example."), qPrintable(field->text()));
    QVERIFY2(field->width() >= field->fontMetrics().horizontalAdvance(field->text()),
             qPrintable(field->text()));
  }
}

void TestAppLook::aboutBoxShowsTheVersionInside() {
  TFormAbout about;
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  bool shown = false;
  // The flag is or-ed over all labels, so one visible label holding the version string is enough.
  for (QLabel* label : about.findChildren<QLabel*>())
    shown |= label->isVisible() && label->text().contains(kVersionString);
  QVERIFY(shown);
}

void TestAppLook::toolbarIconsTellTheCommandsApart_data() {
  QTest::addColumn<QString>("theme");
  // A theme name that does not exist leaves no theme icons to find, so this row sees whatever the
  // window uses instead.
  QTest::newRow("no icon theme") << "tarvex-no-such-theme";
  // The Adwaita row is added only where that theme is installed, so the slot still runs on hosts
  // without it.
  if (QFileInfo::exists("/usr/share/icons/Adwaita/index.theme"))
    QTest::newRow("Adwaita") << "Adwaita";
}

// Qt's stand-ins for icons a theme lacks repeat each other (Reload and Fix)
// or say something else (Encrypt as a green "yes").
void TestAppLook::toolbarIconsTellTheCommandsApart() {
  QFETCH(QString, theme);
  const QString before = QIcon::themeName();
  QIcon::setThemeName(theme);
  {
    // The window lives in an inner block, so it is gone before the old theme name is put back.
    TForm1 form(dialogs_);
    for (QToolBar* bar : {form.ToolBar1, form.ToolBar2}) {
      QHash<QByteArray, QString> seen;
      for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        // Each icon is rendered at 22 by 22 and its raw pixel bytes become a hash key. Two actions
        // with byte-identical images collide, and the failure names both icon texts.
        const QImage image = a->icon().pixmap(22, 22).toImage();
        const QByteArray key(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        QVERIFY2(!seen.contains(key), qPrintable(a->iconText() + " looks like " + seen.value(key)));
        seen.insert(key, a->iconText());
      }
    }
    // The Encrypt icon must not render the same as the style's standard Yes icon at the same size.
    const QImage yes =
        QApplication::style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(22, 22).toImage();
    QVERIFY(form.a_encrypt->icon().pixmap(22, 22).toImage() != yes);
  }
  QIcon::setThemeName(before);
}

void TestAppLook::toolbarsFitA1024PixelWindow() {
  auto form = ShownForm({});
  form->resize(1024, 700);
  for (bool zipPage : {true, false}) {
    zipPage ? form->ShowZipPage() : form->ShowUnzipPage();
    QVERIFY(WaitForRunEnd(*form));
    QToolBar* bar = zipPage ? form->ToolBar1 : form->ToolBar2;
    QTRY_VERIFY(bar->isVisible());
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      QWidget* button = bar->widgetForAction(a);
      QVERIFY2(button && button->isVisible(), qPrintable(a->text()));
      // Each non-separator action needs a visible button that lies wholly inside the bar's rect. A
      // button pushed past the edge fails with the action's text.
      QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(a->text()));
    }
  }
}

void TestAppLook::extractHereFollowsTheFileManagerRule_data() {
  QTest::addColumn<QStringList>("stored");  // names zipped, from src/
  QTest::addColumn<bool>("takenBeside");    // the top item's name exists beside the archive
  QTest::addColumn<QString>("found");       // where a stored file lands
  // One top folder with a free name is extracted as it is, giving home/proj/src/main.c. A lone top
  // file lands directly in home.
  QTest::newRow("one top folder") << QStringList{"proj"} << false << "proj/src/main.c";
  QTest::newRow("one top file") << QStringList{"notes.txt"} << false << "notes.txt";
  // Several top items go into a new folder named after the archive, pack, instead of spilling into
  // home.
  QTest::newRow("several top items")
      << QStringList{"proj", "notes.txt"} << false << "pack/notes.txt";
  // With home/proj already present, even a single top folder goes under pack, so
  // pack/proj/src/main.c is expected.
  QTest::newRow("one top folder, name taken")
      << QStringList{"proj"} << true << "pack/proj/src/main.c";
}

void TestAppLook::extractHereFollowsTheFileManagerRule() {
  QFETCH(QStringList, stored);
  QFETCH(bool, takenBeside);
  QFETCH(QString, found);
  const QString src = dir_->filePath("src");
  WriteFile(src + "/proj/src/main.c", "main\n");
  WriteFile(src + "/notes.txt", "notes\n");
  const QString home = dir_->filePath("home");
  QDir().mkpath(home);
  // zip runs inside src with -r, so the stored names are relative: proj/src/main.c rather than a
  // full path.
  QVERIFY(RunZip(src, QStringList{"-r", home + "/pack.zip"} + stored));
  // The clash is made after zipping and before opening, using the first stored name, so the name
  // is already taken when the window extracts.
  if (takenBeside) WriteFile(home + "/" + stored[0] + "/mine.txt", "mine\n");
  auto form = ShownForm(home + "/pack.zip");
  Trigger(*form, form->a_extractHere);
  QVERIFY2(QFileInfo(home + "/" + found).isFile(),
           qPrintable(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(", ")));
  // The user's folder must still hold only mine.txt, so nothing was merged into it.
  if (takenBeside) QCOMPARE(QDir(home + "/proj").entryList(QDir::Files), QStringList{"mine.txt"});
}

int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppLook>(argc, argv);
}

#include "test_app_look.moc"
