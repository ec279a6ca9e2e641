// SPDX-License-Identifier: MIT
// The fixture of the window suites: each test starts from an empty temporary
// folder, no settings left by an earlier test, and a host whose dialogs the
// test answers; the sample archives are made there by Info-ZIP. A suite
// derives from TAppTest; QtTest calls its init() and cleanup() around every
// test function.
#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "support.h"

class QAction;

namespace tarvex::app {
class TForm1;
}

namespace tarvex::app::test {

class TAppTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

 protected:
  using TFiles = QList<QPair<QString, QByteArray>>;

  // Writes the files under src/ and zips them, in that order, into name in
  // the test's folder; empty when Info-ZIP failed.
  QString MakeArchive(const QString& name, const TFiles& files);
  // a.txt, sub/big.txt (about 100 KB) and other/a.txt: two entries of one
  // file name in different folders.
  QString MakeSample(const QString& name = "sample.zip");
  // a.txt, sub/big.txt, sub/deep/c.txt and other/a.txt: folders two deep.
  QString MakeDeepSample(const QString& name = "sample.zip");
  // big.bin (several MB, so that runs take a while) and a.txt.
  QString MakeBig(const QString& name = "big.zip");

  // A window on the screen, active, with the archive (when given) open on
  // the Unzip page.
  std::unique_ptr<TForm1> ShownForm(const QString& archive);
  // Selects rows of the Unzip page's list as shown (the view sits on a
  // filter over the entries).
  void SelectRows(TForm1& form, const QList<int>& rows);
  // Triggers an enabled command as the user would, and waits for its run.
  void Trigger(TForm1& form, QAction* action);

  std::unique_ptr<QTemporaryDir> dir_;
  std::shared_ptr<TTestDialogs> dialogs_;
};

}  // namespace tarvex::app::test
