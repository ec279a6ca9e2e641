// Commands that change or remove things: deleting entries, repairing an
// archive, sending a browser's file to the trash; and the small windows.
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>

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
  TWaitCursor wait;
  if (!Confirm("PERMANENTLY delete selected file(s) in zip?")) {
    ShowMessage("Delete cancelled by user.");
    return;
  }
  ZORAzi1.FilesList().Clear();
  // The entries are named through FilesList; selection marks left by an
  // earlier unzip would otherwise take precedence and delete other entries.
  for (int i = 0; i < ZORAzi1.EntryCount(); ++i) ZORAzi1.SetEntrySelected(i, false);
  // A selected folder stands for everything under it.
  for (int entry : ListBox2->SelectedEntries())
    if (entry < ZORAzi1.EntryCount()) ZORAzi1.FilesList().Add(ZORAzi1.EntryFullName(entry));
  ZORAzi1.SaveModifiedArchive();
  const int n = RemoveEntries(ZORAzi1);
  ShowMessage("Deleted " + QString::number(n) + " files.");
  if (n > 0) {
    EntryModel->Clear();
    openTheZip(Edit3->text());
  }
}

void TForm1::a_uFixExecute() {
  TWaitCursor wait;
  const int n = RepairArchive(ZORAzi1, Edit3->text().toStdString(), "");
  Edit3->setText(QString::fromStdString(ZORAzi1.ZipName()));
  openTheZip(Edit3->text());
  ShowInformation("Successfully extracted " + QString::number(n) + " files.");
}

void TForm1::delFile(TFileList* list) {
  const QString file = list->CurrentFile();
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    ShowMessage("Please select a file first.");
    return;
  }
  TWaitCursor wait;
  if (!Confirm("Send the file: " + file + "\r\n" + " to the recycle bin?")) {
    ShowMessage("Delete cancelled");
    return;
  }
  if (FormFileOps->RecycleFile(file)) {
    ShowMessage("Successfully sent: \r\n" + file + " to recycle bin.");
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
