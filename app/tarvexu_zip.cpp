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
  ListBox1->AddFiles(FileListBox1->SelectedFiles());
}

void TForm1::a_AddAllExecute() {
  ListBox1->AddFiles(FileListBox1->AllFiles());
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

void TForm1::ZipInto(const QString& archive) {
  TWaitCursor wait;
  platform::Dialogs().ProcessMessages();
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  if (ListBox1->count() == 0) {
    ShowMessage("Please select some files to add.");
  } else {
    ZORAzi1.SetZipName(archive.toStdString());
    for (const QString& name : ListBox1->Names()) ZORAzi1.FilesList().Add(name.toStdString());
    ZORAzi1.Recurse = false;
    ZORAzi1.SetStorePaths(true);
    ZORAzi1.SetPackLevel(9);
    CancelButton->setEnabled(true);
    int n = 0;
    try {
      n = ZORAzi1.CompressFiles();
    } catch (...) {
      CancelButton->setEnabled(false);
      throw;
    }
    CancelButton->setEnabled(false);
    ShowMessage("Successfully zipped " + QString::number(n) + " files of " +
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
  const bool chosen =
      platform::Dialogs().SaveFileDialog("Create a New Zip File.", kSaveFilter, name);
  DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) return;
  Edit3->setText(QString::fromStdString(name));
  ZipInto(QString::fromStdString(name));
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
        platform::Dialogs().SaveFileDialog("Create a self extracting archive.", kExeFilter, name);
    DialogClosed(chosen ? QString::fromStdString(name) : QString());
    if (chosen) {
      const QString stub = QString::fromStdString(platform::SfxStubPath());
      // Without the stub nothing can be made; say so before the old file
      // of the chosen name is removed.
      if (!QFileInfo(stub).isFile())
        throw EFOpenError("Cannot open file \"" + stub.toStdString() + "\"");
      for (const QString& file : ListBox1->Names()) ZORAzi1.FilesList().Add(file.toStdString());
      ZORAzi1.SetStorePaths(true);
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
  ShowInformation("Successfully made " + QString::number(n) + " files into an EXE.");
}

}  // namespace tarvex::app
