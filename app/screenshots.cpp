#include "screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>

#include "entry_view.h"
#include "tarvexu.h"

namespace tarvex::app {

namespace {

void Save(QWidget& widget, const QString& dir, const QString& name) {
  QApplication::processEvents();
  widget.grab().save(QDir(dir).filePath("tarvex-" + name + ".png"));
}

// Every file below the archive's folder but the archive: what a user would
// have collected to zip it again.
QStringList FilesBesideArchive(const QString& archive) {
  QStringList files;
  if (archive.isEmpty()) return files;
  const QFileInfo info(archive);
  QDirIterator it(info.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (QFileInfo(file) != info) files << file;
  }
  files.sort();
  return files;
}

void GrabTreeWithFilter(TForm1& form, const QString& dir) {
  form.EntryTreeBox->setChecked(true);
  form.EntryFilterBox->setText("txt");
  form.ListBox2->expandAll();
  Save(form, dir, "tree-filter");
  form.EntryFilterBox->clear();
  form.EntryTreeBox->setChecked(false);
}

}  // namespace

void GrabScreens(TForm1& form, const QString& dir) {
  QDir().mkpath(dir);
  form.ShowUnzipPage();
  Save(form, dir, "unzip");
  GrabTreeWithFilter(form, dir);
  form.ShowZipPage();
  form.ListBox1->AddFiles(FilesBesideArchive(form.Edit3->text()));
  Save(form, dir, "zip");
}

}  // namespace tarvex::app
