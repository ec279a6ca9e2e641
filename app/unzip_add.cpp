// SPDX-License-Identifier: MIT
// Adding files into a folder of the open archive, from "Add to Folder..."
// or by dropping them on the folder's row. The files keep their names below
// that folder; a dropped folder comes with everything in it.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>

#include "entry_model.h"
#include "entry_view.h"
#include "messages.h"
#include "run_controller.h"
#include "settings.h"
#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

namespace {

// The deepest folder that holds every one of the files.
QString CommonFolder(const QStringList& files) {
  QString common = QFileInfo(files.front()).absolutePath();
  for (const QString& file : files) {
    const QString folder = QFileInfo(file).absolutePath();
    while (common != "/" && folder != common && !folder.startsWith(common + '/'))
      common = QFileInfo(common).absolutePath();
  }
  return common.endsWith('/') ? common : common + '/';
}

}  // namespace

QModelIndex TUnzipPage::CurrentFolder() const {
  const QModelIndex current =
      Model ? Entries->Filter()->mapToSource(Entries->currentIndex()) : QModelIndex();
  if (!current.isValid() || !Model->IsFolder(current)) return {};
  return current.siblingAtColumn(0);
}

void TUnzipPage::AddToFolder() {
  const QModelIndex folder = CurrentFolder();
  if (!folder.isValid()) return;
  QFileDialog ask(&window_,
                  tr("Add to Folder %1").arg(folder.data(TEntryModel::PathRole).toString()));
  ask.setObjectName("AddToFolder");
  ask.setFileMode(QFileDialog::ExistingFiles);
  ask.setOption(QFileDialog::DontUseNativeDialog);
  ask.setDirectory(HomeFolder(window_.Edit3->text()));
  if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
  AddFilesToFolder(folder, ask.selectedFiles());
}

// The names as the writer takes them, stored relative to the folder that
// holds them all: a folder stands for its own entry and everything below it.
void TUnzipPage::AddFilesToFolder(const QModelIndex& folder, const QStringList& files) {
  const QString archive = window_.Edit3->text();
  if (files.isEmpty() || runs_.Running() || IsInnerView(archive)) return;
  const std::string into = Model->StoredName(folder);
  if (into.empty()) return;
  const QString base = CommonFolder(files);
  zip_.FilesList().Clear();
  zip_.SetRootDir(base.toStdString());
  zip_.SetRelativePaths(true);
  zip_.Recurse = false;  // after RelativePaths, which turns it on; folders say ">"
  zip_.StoreSymLinks = getPreferences().storeLinks;
  zip_.AddDirEntriesOnRecurse = true;
  zip_.ZipAction = zaUpdate;
  zip_.SetPackLevel(getPackLevel());
  zip_.Method = TWriteMethod::Deflate;
  for (const QString& file : files) {
    const QString name = QFileInfo(file).absoluteFilePath();
    if (QFileInfo(file).isDir() && !QFileInfo(file).isSymLink()) {
      zip_.FilesList().Add((name + '/').toStdString());
      zip_.FilesList().Add(">" + (name + '/').toStdString() + "*");
    } else {
      zip_.FilesList().Add(name.toStdString());
    }
  }
  const QString shown = folder.data(TEntryModel::PathRole).toString();
  // The password is the one the archive is read with: added files are
  // not encrypted with it behind the user's back.
  runs_.Start({[this, into, readWith = zip_.Password] {
                 zip_.ArchiveFolder = into;
                 zip_.Password.clear();
                 try {
                   zip_.CompressFiles();
                 } catch (...) {
                   zip_.ArchiveFolder.clear();
                   zip_.Password = readWith;
                   throw;
                 }
                 zip_.ArchiveFolder.clear();
                 zip_.Password = readWith;
               },
               [this, archive, shown] {
                 const int added = runs_.FilesDone();
                 Model->Clear();
                 Open(archive);
                 window_.statusBar()->showMessage(tr("Added %1 files to %2.").arg(added).arg(shown),
                                                  5000);
               }});
}

}  // namespace tarvex::app
