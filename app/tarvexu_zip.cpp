// The Zip page's commands: collecting files into the list of files to zip,
// and zipping the list into a new, the current or another archive, or into a
// self-extracting executable.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive_ops.h"
#include "browser.h"
#include "entry_model.h"
#include "messages.h"
#include "platform/install_paths.h"
#include "settings.h"
#include "tarvexu.h"

namespace tarvex::app {

static const char* const kSaveFilter = "Zip Files|*.zip|Exe Files|*.exe|All Files|*.*";
// The executable's dialog starts on the ".run" filter, so a name typed
// without an extension gets .run: file managers on Linux hand an .exe to
// Wine. Choosing "Exe Files" keeps .exe.
static const char* const kExeFilter =
    "Self-extracting Files|*.run|Exe Files|*.exe|Zip Files|*.zip|All Files|*.*";

void TForm1::a_AddSelectedExecute() {
  ListBox1->AddFiles(FileListBox1->SelectedFiles(), FileListBox1->Directory());
}

void TForm1::a_AddAllExecute() {
  ListBox1->AddFiles(FileListBox1->AllFiles(), FileListBox1->Directory());
}

void TForm1::a_AddFolderExecute() {
  ListBox1->AddFolder(DirectoryListBox1->Directory());
}

void TForm1::AddDropped(const QStringList& names) {
  for (const QString& name : names) {
    if (QFileInfo(name).isDir())
      ListBox1->AddFolder(name);
    else if (QFileInfo(name).exists())
      ListBox1->AddFiles({name});
  }
}

// The list as the writer takes it: names relative to the folder the files
// were picked in, folders with everything below them.
void TForm1::ListFilesForRun() {
  ZORAzi1.FilesList().Clear();
  QString base = ListBox1->BaseFolder();
  if (!base.endsWith('/')) base += '/';
  ZORAzi1.SetRootDir(base.toStdString());
  ZORAzi1.SetRelativePaths(true);
  ZORAzi1.Recurse = false;  // after RelativePaths, which turns it on; folders say ">"
  ZORAzi1.StoreSymLinks = getPreferences().storeLinks;
  for (const QString& name : ListBox1->Names()) {
    if (name.endsWith('/'))
      ZORAzi1.FilesList().Add(">" + name.toStdString() + "*");
    else
      ZORAzi1.FilesList().Add(name.toStdString());
  }
}

// A name beside target for a new archive that replaces it once complete.
static QString ReplacementName(const QString& target) {
  QTemporaryFile reserve(QFileInfo(target).absolutePath() + "/.tarvex-new-XXXXXX.zip");
  if (!reserve.open())
    throw EFCreateError("Cannot create a file in \"" +
                        QFileInfo(target).absolutePath().toStdString() + "\"");
  const QString name = reserve.fileName();
  reserve.remove();
  return name;
}

void TForm1::a_DeleteSelectedExecute() {
  TWaitCursor wait;
  for (int i = ListBox1->count() - 1; i >= 0; --i)
    if (ListBox1->item(i)->isSelected()) delete ListBox1->takeItem(i);
}

void TForm1::a_clearExecute() {
  ListBox1->clear();
}

void TForm1::CancelZip() {
  ZORAzi1.Cancel();
}

void TForm1::ZipInto(const QString& archive, bool replace) {
  TWaitCursor wait;
  QCoreApplication::processEvents();
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  if (ListBox1->count() == 0) {
    ShowMessage(*host_, "Please select some files to add.");
  } else {
    // A new archive over an old file is written beside it and takes its
    // place only when complete: a failed or cancelled run leaves the old file.
    const QString written = replace ? ReplacementName(archive) : archive;
    ZORAzi1.SetZipName(written.toStdString());
    ListFilesForRun();
    ZORAzi1.SetPackLevel(9);
    CancelButton->setEnabled(true);
    int n = 0;
    try {
      n = ZORAzi1.CompressFiles();
      if (replace) ReplaceWith(written, archive);
    } catch (...) {
      CancelButton->setEnabled(false);
      if (replace) QFile::remove(written);
      throw;
    }
    CancelButton->setEnabled(false);
    ShowMessage(*host_, "Successfully zipped " + QString::number(n) + " files of " +
                            QString::number(ListBox1->count()) + ".");
    ProgressBar1->setValue(0);
  }
  saveLastFilename(QString::fromStdString(ZORAzi1.ZipName()));
  ForgetVanishedArchive();
  RefreshBrowsers();
}

void TForm1::a_newExecute() {
  TWaitCursor wait;
  std::string name = (DirectoryListBox1->Directory() + "/").toStdString();
  const bool chosen = host_->SaveFileDialog("Create a New Zip File.", kSaveFilter, name);
  DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) return;
  const QString target = QString::fromStdString(name);
  // The dialog asked before an existing file is replaced: "Create New"
  // makes a new archive, never one that adds to the old file.
  const bool replace = QFileInfo::exists(target);
  Edit3->setText(target);
  ZipInto(target, replace);
}

void TForm1::ReplaceWith(const QString& written, const QString& target) {
  if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
    throw EFCreateError("Cannot replace \"" + target.toStdString() + "\": " + std::strerror(errno));
  ZORAzi1.SetZipName(target.toStdString());
}

void TForm1::a_zOpenExistingExecute() {
  TWaitCursor wait;
  const QString chosen = AskOpenZip("Add Files to an existing zip");
  if (chosen.isEmpty()) return;
  Edit3->setText(chosen);
  ZipInto(chosen);
}

void TForm1::a_AddToCurrentZipExecute() {
  TWaitCursor wait;
  if (IsCurrentArchiveValid()) {
    ZipInto(Edit3->text());
    ProgressBar1->setValue(0);
  } else {
    a_zOpenExistingExecute();
  }
}

void TForm1::a_zMakeEXEExecute() {
  TWaitCursor wait;
  int n = 0;
  if (ListBox1->count() > 0) {
    std::string name = (DirectoryListBox1->Directory() + "/").toStdString();
    const bool chosen =
        host_->SaveFileDialog("Create a self extracting archive.", kExeFilter, name);
    DialogClosed(chosen ? QString::fromStdString(name) : QString());
    if (chosen) {
      const QString stub = QString::fromStdString(platform::SfxStubPath());
      // Without the stub nothing can be made; say so before the old file
      // of the chosen name is removed.
      if (!QFileInfo(stub).isFile())
        throw EFOpenError("Cannot open file \"" + stub.toStdString() + "\"");
      ListFilesForRun();
      TSfxSettings sfx;
      sfx.Caption = "Halvern's Self Extracting Archive.";
      sfx.InfoTitle = "Halvern's Tarvex";
      sfx.InfoText = SelfExtractorInfoText();
      QFile::remove(QString::fromStdString(name));
      try {
        n = MakeSelfExtractor(ZORAzi1, stub.toStdString(), name, sfx);
      } catch (...) {
        ZORAzi1.FilesList().Clear();
        throw;
      }
    }
  }
  ShowInformation(*host_, "Successfully made " + QString::number(n) + " files into an EXE.");
}

}  // namespace tarvex::app
