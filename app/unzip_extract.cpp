// SPDX-License-Identifier: MIT
// Extracting on the Unzip page: the selected or all entries into the
// destination shown, every entry beside the archive, the selection for a
// drag out of the list, and one entry as a read-only copy to view.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "messages.h"
#include "run_controller.h"
#include "run_notice.h"
#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

// The folders an extraction into dest would make for the entries (all, or
// the selected ones) that do not exist yet, deepest first: a run that does
// not finish removes those it left empty.
QStringList TUnzipPage::FoldersToMake(const QString& dest, bool all) const {
  QSet<QString> folders;
  const QString root = QDir::cleanPath(dest);
  for (int i = 0; i < zip_.EntryCount(); ++i) {
    if (!all && !zip_.EntrySelected(i)) continue;
    QString path = QString::fromStdString(zip_.EntryFullName(i)).replace('\\', '/');
    for (int cut = path.lastIndexOf('/'); cut > 0; cut = path.lastIndexOf('/', cut - 1)) {
      const QString folder = QDir::cleanPath(root + '/' + path.left(cut));
      if (!folder.startsWith(root + '/') || folders.contains(folder)) break;
      if (QFileInfo::exists(folder)) break;
      folders.insert(folder);
    }
  }
  QStringList deepestFirst(folders.begin(), folders.end());
  std::sort(deepestFirst.begin(), deepestFirst.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return deepestFirst;
}

static void RemoveEmptyFolders(const QStringList& deepestFirst) {
  // rmdir removes only empty folders: a file the run did write keeps its own.
  for (const QString& folder : deepestFirst) QDir().rmdir(folder);
}

void TUnzipPage::Unzip(bool all) {
  const QString archive = window_.Edit3->text();
  // An archive found incomplete when it was opened is not the component's:
  // read again, it says so (and how to fix it) instead of naming no file.
  const bool readFirst = QFileInfo(QString::fromStdString(zip_.ZipName())) != QFileInfo(archive);
  zip_.DoAll = all;
  zip_.SetDestDir(Destination().toStdString());
  zip_.RecreateDirs = true;
  zip_.RetainAttributes = true;
  const QStringList made = readFirst ? QStringList() : FoldersToMake(Destination(), all);
  runs_.Start({[this, readFirst, archive] {
                 if (readFirst) {
                   zip_.SetZipName(archive.toStdString());
                   zip_.ReadDirectory();
                 }
                 zip_.ExtractSelected();
               },
               [this, dest = Destination()] {
                 const int files = runs_.FilesDone();
                 // Success needs no box to close: the notice says it and
                 // offers the files.
                 if (files > 0)
                   Notice->Tell(tr("Successfully unzipped %1 files.").arg(files), dest);
                 else
                   ShowMessage(window_.Host(), tr("No file was unzipped."));
                 Dest->Refresh();
                 DestFiles->Refresh();
               },
               [this, made](const TRunEnd& end) {
                 if (end.kind == TRunEnd::Finished) return;
                 RemoveEmptyFolders(made);
                 Dest->Refresh();
                 DestFiles->Refresh();
               }});
}

void TUnzipPage::UnzipSelected() {
  zip_.FilesList().Clear();
  // Marks left by an earlier command must not add entries to this one.
  for (int i = 0; i < zip_.EntryCount(); ++i) zip_.SetEntrySelected(i, false);
  // A selected folder stands for everything under it.
  for (int entry : Entries->SelectedEntries())
    if (entry < zip_.EntryCount()) zip_.SetEntrySelected(entry, true);
  Unzip(false);
}

void TUnzipPage::UnzipAll() {
  Unzip(true);
}

void TUnzipPage::ExtractAllInto(const QString& dest) {
  if (!QDir().mkpath(dest)) throw EFCreateError(tr("Cannot create \"%1\"").arg(dest).toStdString());
  // The destination shown is where the files go.
  Dest->SetDirectory(dest);
  Unzip(true);
}

// The archive's one top-level item (file or folder), or empty when it holds
// several (or none).
QString TUnzipPage::SingleTopItem() const {
  QString only;
  for (int i = 0; i < zip_.EntryCount(); ++i) {
    const QString path = QString::fromStdString(zip_.EntryFullName(i)).replace('\\', '/');
    const QString top = path.section('/', 0, 0, QString::SectionSkipEmpty);
    if (top.isEmpty()) continue;
    if (!only.isEmpty() && top != only) return {};
    only = top;
  }
  return only;
}

// "name", else "name (2)", "name (3)", ...
static QString UnusedName(const QString& wanted) {
  QString candidate = wanted;
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
    candidate = QString("%1 (%2)").arg(wanted).arg(n);
  return candidate;
}

// The rule of the file manager's Extract Here, as Ark has it: a single top
// item comes out beside the archive; several go into a folder named after
// the archive, so that they never scatter among the files already there.
// A top item whose name is taken beside the archive goes into that folder
// too rather than mixing with what is there.
void TUnzipPage::ExtractHere() {
  const QString archive = window_.Edit3->text();
  const QString home = HomeFolder(archive);
  const QString only = SingleTopItem();
  const QFileInfo beside(QDir(home).filePath(only));
  if (!only.isEmpty() && !beside.exists() && !beside.isSymLink()) {
    ExtractAllInto(home);
    return;
  }
  ExtractAllInto(UnusedName(ExtractFolderFor(QDir(home).filePath(QFileInfo(archive).fileName()))));
}

void TUnzipPage::ExtractToFolder() {
  // An inner archive's folder is named after it, beside the outer one.
  const QString archive = window_.Edit3->text();
  ExtractAllInto(
      ExtractFolderFor(QDir(HomeFolder(archive)).filePath(QFileInfo(archive).fileName())));
}

// The files are extracted on the worker like any run; the drag waits for
// them with the event loop turning (the strip shows the run, Cancel stops
// it and then nothing is dragged).
QMimeData* TUnzipPage::DragSelectedEntries() {
  const QList<int> entries = Entries->SelectedEntries();
  if (runs_.CommandUnderWay() || runs_.Running() || entries.isEmpty() ||
      !window_.IsCurrentArchiveValid())
    return nullptr;
  const QString dir = ViewFolder(QString("drag-%1").arg(++drags_));
  if (dir.isEmpty()) return nullptr;
  // The drag hands over what was picked, not the folders above it: a file
  // picked in a folder arrives as that file.
  const QStringList picked = Entries->SelectedPaths();
  SelectForDrag(entries);
  auto urls = std::make_shared<QList<QUrl>>();
  QEventLoop wait;
  connect(&runs_, &TRunController::RunningChanged, &wait, [&wait](bool running) {
    if (!running) wait.quit();
  });
  runs_.Start({[this, dir] { ExtractForDrag(dir); },
               [urls, dir, picked] {
                 for (const QString& path : picked) {
                   QString name = QDir(dir).filePath(path);
                   if (name.endsWith('/')) name.chop(1);
                   const QFileInfo made(name);
                   if (made.exists()) *urls << QUrl::fromLocalFile(made.absoluteFilePath());
                 }
               }});
  if (runs_.Running()) wait.exec();
  if (urls->isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setUrls(*urls);  // text/uri-list
  return data;
}

void TUnzipPage::SelectForDrag(const QList<int>& entries) {
  zip_.FilesList().Clear();
  for (int i = 0; i < zip_.EntryCount(); ++i) zip_.SetEntrySelected(i, false);
  for (int entry : entries)
    if (entry < zip_.EntryCount()) zip_.SetEntrySelected(entry, true);
}

// On the worker: the selected entries, with their folders, into a folder of
// their own under the folder of viewed copies (removed on exit); the drag
// carries the picked files and folders among them.
void TUnzipPage::ExtractForDrag(const QString& dir) {
  const std::string dest = zip_.DestDir();
  zip_.DoAll = false;
  zip_.RecreateDirs = true;
  zip_.SetDestDir(dir.toStdString());
  try {
    zip_.ExtractSelected();
  } catch (...) {
    zip_.SetDestDir(dest);
    throw;
  }
  zip_.SetDestDir(dest);
}

void TUnzipPage::ViewEntry(int row) {
  if (row < 0 || row >= zip_.EntryCount() || zip_.EntryName(row).empty()) return;
  // Each viewed entry gets a folder of its own under one folder of this run:
  // two entries with the same file name (from different folders or
  // archives) never show each other's copy, and a stale file of an earlier
  // run is never mistaken for this entry.
  const QString entry = QString::fromStdString(zip_.EntryFullName(row));
  const QString outer = QString::fromStdString(zip_.ZipName());
  const QString key = outer + '\n' + entry;
  const QString copy = viewed_.value(key);
  if (!copy.isEmpty()) {
    if (!OpenInner(copy, outer, entry)) ShowViewedCopy(copy);
    return;
  }
  const QString dir = ViewFolder(QString::number(viewed_.size() + 1));
  if (dir.isEmpty()) {
    ShowMessage(window_.Host(), tr("Couldn't UnZip the file"));
    return;
  }
  zip_.FilesList().Clear();
  zip_.FilesList().Add(zip_.EntryFullName(row));  // its bytes: a Unix name need not be UTF-8
  const QString target = QDir(dir).filePath(QString::fromStdString(zip_.EntryName(row)));
  auto restore = [this, recreate = zip_.RecreateDirs, dest = zip_.DestDir()] {
    zip_.SetDestDir(dest);
    zip_.RecreateDirs = recreate;
  };
  zip_.RecreateDirs = false;
  zip_.DoAll = false;
  zip_.SetDestDir(dir.toStdString());
  auto extracted = std::make_shared<int>(0);
  runs_.Start({[this, extracted, restore] {
                 try {
                   *extracted = zip_.ExtractFiles();
                 } catch (...) {
                   restore();
                   throw;
                 }
                 restore();
               },
               [this, extracted, key, target, outer, entry] {
                 if (*extracted > 0) {
                   // A viewer must not change the copy in the belief that it edits
                   // the archive: the copy is read-only.
                   QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadUser);
                   viewed_.insert(key, target);
                   if (OpenInner(target, outer, entry)) return;
                 }
                 ShowViewedCopy(target);
               }});
}

void TUnzipPage::ShowViewedCopy(const QString& copy) {
  if (!copy.isEmpty() && QFileInfo(copy).isFile()) {
    if (!window_.OpenUrl(QUrl::fromLocalFile(copy)))
      ShowMessage(window_.Host(), tr("Couldn't view file"));
  } else {
    ShowMessage(window_.Host(), tr("Couldn't UnZip the file"));
  }
}

QString TUnzipPage::ViewFolder(const QString& name) {
  const QString root = viewCopies_.Root();
  if (root.isEmpty()) return {};
  const QString dir = QDir(root).filePath(name);
  return QDir().mkpath(dir) ? dir : QString();
}

}  // namespace tarvex::app
