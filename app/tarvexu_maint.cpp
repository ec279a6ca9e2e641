// Commands that change or remove things: deleting entries, repairing an
// archive, sending a browser's file to the trash; and the small windows.
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <memory>

#include "archive_ops.h"
#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "formAboutu.h"
#include "formFileOpsu.h"
#include "formHelp.h"
#include "messages.h"
#include "settings.h"
#include "tarvexu.h"

namespace tarvex::app {

void TForm1::a_deleteExecute() {
  if (!Confirm(*host_, "PERMANENTLY delete selected file(s) in zip?")) {
    ShowMessage(*host_, "Delete cancelled by user.");
    return;
  }
  ZORAzi1.FilesList().Clear();
  // The entries are named through FilesList; selection marks left by an
  // earlier unzip would otherwise take precedence and delete other entries.
  for (int i = 0; i < ZORAzi1.EntryCount(); ++i) ZORAzi1.SetEntrySelected(i, false);
  // A selected folder stands for everything under it.
  for (int entry : ListBox2->SelectedEntries())
    if (entry < ZORAzi1.EntryCount()) ZORAzi1.FilesList().Add(ZORAzi1.EntryFullName(entry));
  auto removed = std::make_shared<int>(0);
  StartRun(
      [this, removed] {
        ZORAzi1.SaveModifiedArchive();
        *removed = RemoveEntries(ZORAzi1);
      },
      [this, removed] {
        ShowMessage(*host_, "Deleted " + QString::number(*removed) + " files.");
        if (*removed > 0) {
          EntryModel->Clear();
          openTheZip(Edit3->text());
        }
      });
}

// The fixed copy always goes to a new file the user names in a save dialog
// (which asks before replacing a file); the damaged archive stays as it is.
void TForm1::a_uFixExecute() {
  const QString damaged = Edit3->text();
  const QFileInfo info(damaged);
  std::string name =
      QDir(info.absolutePath()).filePath(info.completeBaseName() + "-fixed.zip").toStdString();
  if (!host_->SaveFileDialog("Select a new name for the fixed file.", "Zip Files|*.ZIP", name))
    return;
  const std::string repaired = name;
  auto written = std::make_shared<int>(0);
  StartRun([this, written, damaged,
            repaired] { *written = RepairArchive(ZORAzi1, damaged.toStdString(), repaired); },
           [this, written, repaired] {
             const QString fixed = QString::fromStdString(repaired);
             if (*written > 0 && QFileInfo(fixed).isFile()) openTheZip(fixed);
             ShowInformation(*host_,
                             "Successfully extracted " + QString::number(*written) + " files.");
           });
}

void TForm1::delFile(TFileList* list) {
  const QString file = list->CurrentFile();
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    ShowMessage(*host_, "Please select a file first.");
    return;
  }
  TWaitCursor wait;
  if (!Confirm(*host_, "Send the file: " + file + "\r\n" + " to the recycle bin?")) {
    ShowMessage(*host_, "Delete cancelled");
    return;
  }
  if (FormFileOps->RecycleFile(file)) {
    ShowMessage(*host_, "Successfully sent: \r\n" + file + " to recycle bin.");
    list->Refresh();
    ForgetVanishedArchive();
  }
}

void TForm1::a_infoExecute() {
  helpContents->exec();
}

void TForm1::a_aboutExecute() {
  FormAbout->exec();
}

void TForm1::a_TutExecute() {
  const QString help = HelpFilePath();
  if (QFileInfo(help).isFile()) OpenUrl(QUrl::fromLocalFile(help));
}

void TForm1::a_fileOpsExecute() {
  FormFileOps->SetDirectory(ZipPageActive() ? DirectoryListBox1->Directory()
                                            : DirectoryListBox2->Directory());
  FormFileOps->exec();
  // The user may have sent the current archive away or removed the shown
  // directory.
  ForgetVanishedArchive();
  if (FormFileOps->DirectoryStillExists()) RefreshBrowsers();
}

void TForm1::a_updateFilesExecute() {
  RefreshBrowsers();
}

}  // namespace tarvex::app
