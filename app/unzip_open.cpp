// SPDX-License-Identifier: MIT
// Opening an archive on the Unzip page: its directory is read on the worker,
// and the page shows the entries only once the read has succeeded; a failed
// read leaves the page on the archive shown before.
#include <QFileInfo>
#include <QLineEdit>

#include "archive_probe.h"
#include "browser.h"
#include "entry_model.h"
#include "messages.h"
#include "run_controller.h"
#include "settings.h"
#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

QString ZipFilter() {
  return TUnzipPage::tr("Zip Files|*.zip");
}

// What an open read on the worker, for the page.
struct TOpened {
  TEntrySnapshot snapshot;
  qint64 archiveSize = 0;
  QString name;
  bool incomplete = false;  // the archive was found incomplete
  bool restored = false;    // after a failure, the archive shown before was read again
};

void TUnzipPage::Open(const QString& name) {
  const QFileInfo info(name);
  if (!info.isFile()) {
    if (!runs_.Running()) Clear();
    return;
  }
  if (!LooksLikeZip(name)) {
    // Said, and the list left on the archive it shows: the content, not the
    // name, tells an archive.
    ShowMessage(window_.Host(), tr("This is not a zip file."));
    return;
  }
  if (runs_.Running()) {
    // The component is the run's: opened when the run has ended, the
    // latest request winning.
    runs_.QueueOpen(name);
    return;
  }
  // A password belongs to its archive.
  const std::string previousPassword = zip_.Password;
  if (QFileInfo(QString::fromStdString(zip_.ZipName())) != info) zip_.Password.clear();
  // The archive the list shows, read again when this one fails, so that the
  // component and the page keep agreeing.
  const QString previous = Model->Snapshot().archive;
  auto opened = std::make_shared<TOpened>();
  runs_.Start({[this, name, previous, previousPassword, opened] {
                 runs_.ReportFile(name);
                 ReadArchive(name, previous, previousPassword, *opened);
               },
               [this, opened] { ShowOpened(std::move(*opened)); },
               [this, name, opened](const TRunEnd& end) {
                 if (end.kind == TRunEnd::Finished) return;
                 if (opened->incomplete) {
                   // An incomplete archive still becomes the current one, so that
                   // Fix Zip File works on the archive the user just opened.
                   Clear();
                   window_.Edit3->setText(name);
                 } else if (!opened->restored) {
                   Clear();
                 } else if (!Model->Snapshot().archive.isEmpty()) {
                   const TEntrySnapshot& shown = Model->Snapshot();
                   Unzipped->setText(Grouped(shown.totalSize));
                   Zipped->setText(Grouped(QFileInfo(shown.archive).size()));
                 }
               }});
}

// On the worker. A failed read leaves the component closed: the archive
// shown before is read again.
void TUnzipPage::ReadArchive(const QString& name, const QString& previous,
                             const std::string& previousPassword, TOpened& opened) {
  try {
    zip_.SetZipName(name.toStdString());
    zip_.ReadDirectory();
  } catch (const EAbort&) {
    opened.incomplete = true;
    throw;
  } catch (...) {
    opened.restored = previous.isEmpty() || ReadAgain(previous, previousPassword);
    throw;
  }
  opened.snapshot = TakeSnapshot(zip_);
  opened.archiveSize = zip_.ArchiveSize();
  opened.name = QString::fromStdString(zip_.ZipName());
}

bool TUnzipPage::ReadAgain(const QString& archive, const std::string& password) {
  try {
    zip_.Password = password;
    zip_.SetZipName(archive.toStdString());
    zip_.ReadDirectory();
    return true;
  } catch (...) {
    return false;
  }
}

void TUnzipPage::ShowOpened(TOpened opened) {
  Unzipped->setText(Grouped(opened.snapshot.totalSize));
  Model->Reload(std::move(opened.snapshot));
  Zipped->setText(Grouped(opened.archiveSize));
  // A temporary copy of an inner archive is no archive to come back to.
  if (!IsInnerView(opened.name)) saveLastFilename(opened.name);
  window_.Edit3->setText(opened.name);
}

void TUnzipPage::OpenChosen() {
  TDirBrowser* tree = window_.ZipPageActive() ? window_.DirectoryListBox1 : Dest;
  std::string name = (tree->Directory() + "/").toStdString();
  if (window_.Host().OpenFileDialog(tr("Open an existing zip file.").toStdString(),
                                    ZipFilter().toStdString(), name)) {
    const QString chosen = QString::fromStdString(name);
    tree->SetDirectory(QFileInfo(chosen).absolutePath());
    Open(chosen);
  } else {
    window_.DialogClosed({});
  }
  window_.ForgetVanishedArchive();
  window_.RefreshBrowsers();
}

void TUnzipPage::Reopen() {
  Open(window_.Edit3->text());
}

}  // namespace tarvex::app
