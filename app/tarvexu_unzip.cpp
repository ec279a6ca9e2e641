// The Unzip page's commands: opening an archive, extracting the selected or
// all entries, viewing one entry, and the destination browser.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "messages.h"
#include "settings.h"
#include "tarvexu.h"

namespace tarvex::app {

static const char* const kZipFilter = "Zip Files|*.zip";

// What an open read on the worker, for the page.
struct TOpened {
  TEntrySnapshot snapshot;
  qint64 archiveSize = 0;
  QString name;
  bool incomplete = false;  // the archive was found incomplete
  bool restored = false;    // after a failure, the archive shown before was read again
};

void TForm1::openTheZip(const QString& name) {
  const QFileInfo info(name);
  if (!info.isFile() || !info.fileName().toLower().endsWith(".zip")) {
    if (!Running()) ClearUnzipPage();
    return;
  }
  if (Running()) {
    // The component is the run's: opened when the run has ended, the
    // latest request winning.
    runs_->QueueOpen(name);
    return;
  }
  // A password belongs to its archive.
  const std::string previousPassword = ZORAzi1.Password;
  if (QFileInfo(QString::fromStdString(ZORAzi1.ZipName())) != info) ZORAzi1.Password.clear();
  // The archive the list shows, read again when this one fails, so that the
  // component and the page keep agreeing.
  const QString previous = EntryModel->Snapshot().archive;
  auto opened = std::make_shared<TOpened>();
  StartRun(
      [this, name, previous, previousPassword, opened] {
        runs_->ReportFile(name);
        ReadArchive(name, previous, previousPassword, *opened);
      },
      [this, opened] { ShowOpened(std::move(*opened)); },
      [this, name, opened](const TRunEnd& end) {
        if (end.kind == TRunEnd::Finished) return;
        if (opened->incomplete) {
          // An incomplete archive still becomes the current one, so that
          // Fix Zip File works on the archive the user just opened.
          ClearUnzipPage();
          Edit3->setText(name);
        } else if (!opened->restored) {
          ClearUnzipPage();
        } else if (!EntryModel->Snapshot().archive.isEmpty()) {
          const TEntrySnapshot& shown = EntryModel->Snapshot();
          Edit1->setText(Grouped(shown.totalSize));
          Edit5->setText(Grouped(QFileInfo(shown.archive).size()));
        }
      });
}

// On the worker. A failed read leaves the component closed: the archive
// shown before is read again.
void TForm1::ReadArchive(const QString& name, const QString& previous,
                         const std::string& previousPassword, TOpened& opened) {
  try {
    ZORAzi1.SetZipName(name.toStdString());
    ZORAzi1.ReadDirectory();
  } catch (const EAbort&) {
    opened.incomplete = true;
    throw;
  } catch (...) {
    opened.restored = previous.isEmpty() || ReadAgain(previous, previousPassword);
    throw;
  }
  opened.snapshot = TakeSnapshot(ZORAzi1);
  opened.archiveSize = ZORAzi1.ArchiveSize();
  opened.name = QString::fromStdString(ZORAzi1.ZipName());
}

bool TForm1::ReadAgain(const QString& archive, const std::string& password) {
  try {
    ZORAzi1.Password = password;
    ZORAzi1.SetZipName(archive.toStdString());
    ZORAzi1.ReadDirectory();
    return true;
  } catch (...) {
    return false;
  }
}

void TForm1::ShowOpened(TOpened opened) {
  Edit1->setText(Grouped(opened.snapshot.totalSize));
  EntryModel->Reload(std::move(opened.snapshot));
  Edit5->setText(Grouped(opened.archiveSize));
  saveLastFilename(opened.name);
  Edit3->setText(opened.name);
}

QString TForm1::AskOpenZip(const QString& title) {
  TDirBrowser* tree = ZipPageActive() ? DirectoryListBox1 : DirectoryListBox2;
  std::string name = (tree->Directory() + "/").toStdString();
  const bool chosen = host_->OpenFileDialog(title.toStdString(), kZipFilter, name);
  const QString result = chosen ? QString::fromStdString(name) : QString();
  DialogClosed(result);
  return result;
}

void TForm1::DialogClosed(const QString& chosen) {
  // The active page's tree follows the folder the user browsed to.
  if (!chosen.isEmpty()) {
    TDirBrowser* tree = ZipPageActive() ? DirectoryListBox1 : DirectoryListBox2;
    tree->SetDirectory(QFileInfo(chosen).absolutePath());
    // A run on the chosen file follows and brings the page up to date.
    return;
  }
  if (IsCurrentArchiveValid())
    openTheZip(Edit3->text());
  else
    ClearUnzipPage();
}

void TForm1::a_openUnzipExecute() {
  TDirBrowser* tree = ZipPageActive() ? DirectoryListBox1 : DirectoryListBox2;
  std::string name = (tree->Directory() + "/").toStdString();
  if (host_->OpenFileDialog("Open an existing zip file.", kZipFilter, name)) {
    const QString chosen = QString::fromStdString(name);
    tree->SetDirectory(QFileInfo(chosen).absolutePath());
    openTheZip(chosen);
  } else {
    DialogClosed({});
  }
  ForgetVanishedArchive();
  RefreshBrowsers();
}

void TForm1::a_uOpenCurrentExecute() {
  openTheZip(Edit3->text());
}

void TForm1::Unzip(bool all) {
  ZORAzi1.DoAll = all;
  ZORAzi1.SetDestDir(DirectoryListBox2->Directory().toStdString());
  ZORAzi1.RecreateDirs = true;
  ZORAzi1.RetainAttributes = true;
  StartRun([this] { ZORAzi1.ExtractSelected(); },
           [this] {
             // Files written, not the folder entries the engine also counts.
             ShowMessage(*host_, "Successfully unzipped " + QString::number(runs_->FilesWritten()) +
                                     " files.");
             DirectoryListBox2->Refresh();
             FileListBox2->Refresh();
           });
}

void TForm1::a_unzipSelExecute() {
  ZORAzi1.FilesList().Clear();
  // Marks left by an earlier command must not add entries to this one.
  for (int i = 0; i < ZORAzi1.EntryCount(); ++i) ZORAzi1.SetEntrySelected(i, false);
  // A selected folder stands for everything under it.
  for (int entry : ListBox2->SelectedEntries())
    if (entry < ZORAzi1.EntryCount()) ZORAzi1.SetEntrySelected(entry, true);
  Unzip(false);
}

void TForm1::a_unZipAllExecute() {
  Unzip(true);
}

void TForm1::ViewEntry(int row) {
  if (row < 0 || row >= ZORAzi1.EntryCount() || ZORAzi1.EntryName(row).empty()) return;
  // Each viewed entry gets a folder of its own under one folder of this run:
  // two entries with the same file name (from different folders or
  // archives) never show each other's copy, and a stale file of an earlier
  // run is never mistaken for this entry.
  const QString entry = QString::fromStdString(ZORAzi1.EntryFullName(row));
  const QString key = QString::fromStdString(ZORAzi1.ZipName()) + '\n' + entry;
  const QString copy = ViewedFiles.value(key);
  if (!copy.isEmpty()) {
    ShowViewedCopy(copy);
    return;
  }
  const QString dir = ViewFolder(QString::number(ViewedFiles.size() + 1));
  if (dir.isEmpty()) {
    ShowMessage(*host_, "Couldn't UnZip the file");
    return;
  }
  ZORAzi1.FilesList().Clear();
  ZORAzi1.FilesList().Add(entry.toStdString());
  const QString target = QDir(dir).filePath(QString::fromStdString(ZORAzi1.EntryName(row)));
  auto restore = [this, recreate = ZORAzi1.RecreateDirs, dest = ZORAzi1.DestDir()] {
    ZORAzi1.SetDestDir(dest);
    ZORAzi1.RecreateDirs = recreate;
  };
  ZORAzi1.RecreateDirs = false;
  ZORAzi1.DoAll = false;
  ZORAzi1.SetDestDir(dir.toStdString());
  auto extracted = std::make_shared<int>(0);
  StartRun(
      [this, extracted, restore] {
        try {
          *extracted = ZORAzi1.ExtractFiles();
        } catch (...) {
          restore();
          throw;
        }
        restore();
      },
      [this, extracted, key, target] {
        if (*extracted > 0) {
          // A viewer must not change the copy in the belief that it edits
          // the archive: the copy is read-only.
          QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadUser);
          ViewedFiles.insert(key, target);
        }
        ShowViewedCopy(target);
      });
}

void TForm1::ShowViewedCopy(const QString& copy) {
  if (!copy.isEmpty() && QFileInfo(copy).isFile()) {
    if (!OpenUrl(QUrl::fromLocalFile(copy))) ShowMessage(*host_, "Couldn't view file");
  } else {
    ShowMessage(*host_, "Couldn't UnZip the file");
  }
}

QString TForm1::ViewFolder(const QString& name) {
  const QString root = viewCopies_.Root();
  if (root.isEmpty()) return {};
  const QString dir = QDir(root).filePath(name);
  return QDir().mkpath(dir) ? dir : QString();
}

void TForm1::FileListBox2Activated(const QString& file) {
  if (QFileInfo(file).fileName().toLower().endsWith(".zip"))
    openTheZip(file);
  else if (QFileInfo(file).isFile())
    OpenUrl(QUrl::fromLocalFile(file));
}

}  // namespace tarvex::app
