// SPDX-License-Identifier: MIT
#include "fixture.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QSettings>
#include <QTest>

#include "entry_view.h"
#include "tarvexu.h"

namespace tarvex::app::test {

// Each test starts with its own temporary folder, emptied "tarvex" settings and fresh dialogs, so
// nothing carries over from an earlier test.
void TAppTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QSettings("tarvex", "tarvex").clear();
  dialogs_ = std::make_shared<TTestDialogs>();
}

void TAppTest::cleanup() {
  dialogs_ = nullptr;
  dir_.reset();
}

// Writes each file under "src" and passes its relative path after the archive path. {"a.txt"}
// gives {dir/name, "a.txt"}. Returns an empty string if RunZip fails.
QString TAppTest::MakeArchive(const QString& name, const TFiles& files) {
  const QString src = dir_->filePath("src");
  QStringList args{dir_->filePath(name)};
  for (const auto& [path, data] : files) {
    WriteFile(src + '/' + path, data);
    args << path;
  }
  if (!RunZip(src, args)) return {};
  return dir_->filePath(name);
}

// big.txt holds the numbers 0 to 19999, one per line. Two entries share the file name a.txt in
// different folders.
QString TAppTest::MakeSample(const QString& name) {
  QByteArray big;
  for (int i = 0; i < 20000; ++i) big += QByteArray::number(i) + '\n';
  return MakeArchive(name,
                     {{"a.txt", "hello\n"}, {"sub/big.txt", big}, {"other/a.txt", "another a\n"}});
}

QString TAppTest::MakeDeepSample(const QString& name) {
  return MakeArchive(name, {{"a.txt", "hello\n"},
                            {"sub/big.txt", QByteArray(5000, 'b')},
                            {"sub/deep/c.txt", "c\n"},
                            {"other/a.txt", "another a\n"}});
}

QString TAppTest::MakeBig(const QString& name) {
  QByteArray big;
  // Grows until it reaches at least 6 MiB (6291456 bytes), so the last number may pass that size a
  // little.
  for (int i = 0; big.size() < 6 * 1024 * 1024; ++i) big += QByteArray::number(i * 7919) + ' ';
  return MakeArchive(name, {{"big.bin", big}, {"a.txt", "hello\n"}});
}

// Problems only warn, so the test itself decides what to check.
std::unique_ptr<TForm1> TAppTest::ShownForm(const QString& archive) {
  auto form = std::make_unique<TForm1>(dialogs_);
  form->resize(1000, 640);
  form->show();
  form->activateWindow();
  if (!QTest::qWaitForWindowActive(form.get())) qWarning("window not active");
  form->ShowUnzipPage();
  if (!archive.isEmpty() && !OpenArchive(*form, archive)) qWarning("archive not opened");
  return form;
}

void TAppTest::SelectRows(TForm1& form, const QList<int>& rows) {
  // Cleared first, so the given rows replace the selection instead of adding to it.
  form.ListBox2->clearSelection();
  for (int r : rows)
    form.ListBox2->selectionModel()->select(
        form.ListBox2->model()->index(r, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TAppTest::Trigger(TForm1& form, QAction* action) {
  // Enabled states are brought up to date first. If the action is disabled, QVERIFY2 fails and
  // returns before the trigger.
  form.UpdateActions();
  QVERIFY2(action->isEnabled(), qPrintable(action->text() + " is disabled"));
  action->trigger();
  QVERIFY(WaitForRunEnd(form));
}

}  // namespace tarvex::app::test
