// SPDX-License-Identifier: MIT
// The window for people who do not read English or do not see the screen:
// a German translation that covers both pages, Qt's own dialogs in the same
// language, and an accessible name (or a label buddy) for every widget that
// takes input.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include "encrypt_dialog.h"
#include "fixture.h"
#include "formAboutu.h"
#include "formFileOpsu.h"
#include "formHelp.h"
#include "preferences_dialog.h"
#include "sfx_dialog.h"
#include "tarvexu.h"
#include "translations.h"

using namespace tarvex::app;
using namespace tarvex::app::test;

class TestAppLanguage : public TAppTest {
  Q_OBJECT

 private slots:
  void everyInteractiveWidgetHasAnAccessibleName_data();
  void everyInteractiveWidgetHasAnAccessibleName();
  void germanTranslationCoversEveryStringOfBothPages();
  void germanTranslationHasNoUnfinishedEntries();
  void qtDialogsSpeakTheSameLanguage();
};

namespace {

// Widgets Qt builds inside others (the line edit of a spin box, a tab
// bar's scroll buttons, a toolbar's overflow button) are named through
// their owner.
bool InsideAnotherControl(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QTabBar*>(p) || qobject_cast<const QLineEdit*>(p))
      return true;
  return w->objectName().startsWith("qt_");
}

bool TakesInput(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton*>(w);
}

// The widgets of top (itself included) a screen reader cannot name.
QStringList Unnamed(QWidget* top) {
  QStringList unnamed;
  QList<QWidget*> all = top->findChildren<QWidget*>();
  all.prepend(top);
  for (QWidget* w : all) {
    if (!TakesInput(w) || InsideAnotherControl(w)) continue;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (face && !face->text(QAccessible::Name).trimmed().isEmpty()) continue;
    unnamed << QString("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
  }
  return unnamed;
}

// What the window says, in a fixed order: the captions, hints and icon
// texts of its commands, the texts of its labels, buttons, menus and tabs.
QStringList Texts(TForm1& form) {
  QStringList texts;
  for (QAction* a : form.findChildren<QAction*>())
    texts << a->text() << a->iconText() << a->toolTip();
  for (QMenu* m : form.findChildren<QMenu*>()) texts << m->title();
  for (QLabel* l : form.findChildren<QLabel*>()) texts << l->text();
  for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) texts << b->text();
  for (int i = 0; i < form.PageControl1->count(); ++i) texts << form.PageControl1->tabText(i);
  texts << form.windowTitle();
  return texts;
}

// Texts that are the same in German.
bool SameInGerman(const QString& text) {
  static const QStringList same = {"Zip", "README", "AES-256", "CRC-32", "OK"};
  QString plain = text;
  plain.remove('&');
  // Code page names, paths, the version and an archive's name in the title.
  return same.contains(plain) || !plain.contains(QRegularExpression("[A-Za-z]{2}")) ||
         QRegularExpression("^[a-z][a-z0-9_-]*$").match(plain).hasMatch() ||
         plain.startsWith('/') || plain.contains("Halvern's Tarvex Version") ||
         plain.endsWith(".zip — Tarvex");
}

}  // namespace

// German for the length of a test.
struct TGerman {
  TGerman() { installed = InstallTranslations(QLocale(QLocale::German, QLocale::Germany)); }
  ~TGerman() { InstallTranslations(QLocale(QLocale::English)); }
  bool installed = false;
};

void TestAppLanguage::everyInteractiveWidgetHasAnAccessibleName_data() {
  QTest::addColumn<QString>("what");
  for (const char* what : {"Zip page", "Unzip page", "help", "about", "file operations", "encrypt",
                           "preferences", "self-extractor"})
    QTest::newRow(what) << what;
}

void TestAppLanguage::everyInteractiveWidgetHasAnAccessibleName() {
  QFETCH(QString, what);
  auto form = ShownForm(MakeSample());
  std::unique_ptr<QWidget> dialog;
  if (what == "help") dialog = std::make_unique<ThelpContents>();
  if (what == "about") dialog = std::make_unique<TFormAbout>();
  if (what == "file operations") dialog = std::make_unique<TFormFileOps>(dialogs_);
  if (what == "encrypt") dialog = std::make_unique<TEncryptDialog>();
  if (what == "preferences") dialog = std::make_unique<TPreferencesDialog>();
  if (what == "self-extractor") dialog = std::make_unique<TSfxDialog>();
  QWidget* top = form.get();
  if (dialog) {
    top = dialog.get();
  } else if (what == "Zip page") {
    form->ShowZipPage();
    QVERIFY(WaitForRunEnd(*form));
  }
  const QStringList unnamed = Unnamed(top);
  QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void TestAppLanguage::germanTranslationCoversEveryStringOfBothPages() {
  const QString archive = MakeSample();
  QStringList english;
  {
    auto form = ShownForm(archive);
    english = Texts(*form);
  }
  TGerman german_;
  QVERIFY2(german_.installed, qPrintable(TranslationFolders().join(", ")));
  auto form = ShownForm(archive);
  const QStringList german = Texts(*form);
  QCOMPARE(german.size(), english.size());
  QStringList untranslated;
  for (int i = 0; i < english.size(); ++i)
    if (!english[i].isEmpty() && german[i] == english[i] && !SameInGerman(english[i]))
      untranslated << english[i];
  untranslated.removeDuplicates();
  QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(" | ")));
  // A sample of known words.
  QCOMPARE(form->a_uFix->text(), QString("Zip-Datei reparieren"));
  QCOMPARE(form->PageControl1->tabText(1), QString("Entpacken"));
}

void TestAppLanguage::germanTranslationHasNoUnfinishedEntries() {
  QFile ts(TARVEX_SOURCE_DIR "/translations/tarvex_de.ts");
  QVERIFY(ts.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(ts.readAll());
  QVERIFY(text.contains("<TS version=\"2.1\" language=\"de_DE\""));
  for (const char* mark : {"type=\"unfinished\"", "type=\"vanished\"", "type=\"obsolete\""})
    QVERIFY2(!text.contains(mark), mark);
}

void TestAppLanguage::qtDialogsSpeakTheSameLanguage() {
  TGerman german;
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Cancel | QMessageBox::Yes);
  if (box.button(QMessageBox::Cancel)->text().remove('&') == "Cancel")
    QSKIP("Qt's own translations are not installed (qt6-translations-l10n)");
  QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QString("Abbrechen"));
  QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString("Ja"));
}

int main(int argc, char** argv) {
  return tarvex::app::test::RunInPrivateHome<TestAppLanguage>(argc, argv);
}

#include "test_app_language.moc"
