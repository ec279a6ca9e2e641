// SPDX-License-Identifier: MIT
// The program's identity: the About box's version and licence, and where it
// keeps its values: ~/.config/tarvex/tarvex.conf, with the file of earlier
// releases (~/.config/Halvern/myTarvex.conf) taken over once.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "formAboutu.h"
#include "settings.h"

using namespace tarvex::app;

class TestAppIdentity : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void aboutTitleCarriesTheProjectVersion();
  void aboutRightsFieldNamesTheLicence();
  void valuesGoToTarvexConfUnderTheConfigFolder();
  void oldFileIsTakenOverWhenTheNewOneIsMissing();
  void oldFileIsReadOnceAndNeverOverwritesNewValues();
  void nothingToTakeOverLeavesNoFile();

 private:
  // Resolves against XDG_CONFIG_HOME, which main points at a temporary folder, so the paths are
  // where QSettings writes.
  static QString ConfigFile(const QString& relative) {
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(relative);
  }
};

void TestAppIdentity::init() {
  // Qt takes the configuration folder once per process (main sets it), so
  // each test starts by removing both files.
  for (const char* folder : {"tarvex", "Halvern"}) QDir(ConfigFile(folder)).removeRecursively();
}

void TestAppIdentity::aboutTitleCarriesTheProjectVersion() {
  TFormAbout about;
  QCOMPARE(about.windowTitle(),
           QString("About Halvern's Tarvex Version " TARVEX_PROJECT_VERSION_SHORT));
}

void TestAppIdentity::aboutRightsFieldNamesTheLicence() {
  TFormAbout about;
  QCOMPARE(about.Edit1->text(), QString("Copyright (c) 2026 the Tarvex developers. MIT licence."));
  QVERIFY(!about.Edit1->text().contains("All rights reserved"));
}

void TestAppIdentity::valuesGoToTarvexConfUnderTheConfigFolder() {
  // Saving any value creates the new file. The old file must not appear as a side effect.
  saveLastFilename("/tmp/a.zip");
  QVERIFY(QFileInfo::exists(ConfigFile("tarvex/tarvex.conf")));
  QVERIFY(!QFileInfo::exists(ConfigFile("Halvern/myTarvex.conf")));
  QCOMPARE(getLastFilename(), QString("/tmp/a.zip"));
}

void TestAppIdentity::oldFileIsTakenOverWhenTheNewOneIsMissing() {
  {
    // The scope ends here so that the old QSettings is destroyed, and its values written to disk,
    // before AdoptOldSettings reads them.
    QSettings old("Halvern", "myTarvex");
    old.setValue("LastFile", "/home/u/old.zip");
    old.setValue("Threads", 3);
    old.setValue("Charset", "cp866");
  }
  // True means values were copied. All three keys must arrive, and the old file must stay in
  // place.
  QVERIFY(AdoptOldSettings());
  QCOMPARE(getLastFilename(), QString("/home/u/old.zip"));
  QCOMPARE(getThreadCount(), 3);
  QCOMPARE(getPreferences().charset, QString("cp866"));
  // The old file stays for an older release.
  QVERIFY(QFileInfo::exists(ConfigFile("Halvern/myTarvex.conf")));
}

// After the first takeover the new file exists, so the second call must decline. The value written
// to the old file after that must not replace /home/u/new.zip.
void TestAppIdentity::oldFileIsReadOnceAndNeverOverwritesNewValues() {
  QSettings("Halvern", "myTarvex").setValue("LastFile", "/home/u/old.zip");
  QVERIFY(AdoptOldSettings());
  saveLastFilename("/home/u/new.zip");
  QSettings("Halvern", "myTarvex").setValue("LastFile", "/home/u/older-release.zip");
  QVERIFY(!AdoptOldSettings());
  QCOMPARE(getLastFilename(), QString("/home/u/new.zip"));
}

// With neither file present, the takeover reports false and must not create an empty new file.
void TestAppIdentity::nothingToTakeOverLeavesNoFile() {
  QVERIFY(!AdoptOldSettings());
  QVERIFY(!QFileInfo::exists(ConfigFile("tarvex/tarvex.conf")));
}

// XDG_CONFIG_HOME is set before QApplication is built, so Qt resolves the configuration folder to
// the temporary one. config lives until qExec returns.
int main(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  TestAppIdentity test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_app_identity.moc"
