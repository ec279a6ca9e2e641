// SPDX-License-Identifier: MIT
// Sending a browser's file to the trash, and the small windows: help,
// about, the tutorial, file operations.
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

void TForm1::delFile(TFileList* list) {
  const QString file = list->CurrentFile();
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    ShowMessage(*host_, tr("Please select a file first."));
    return;
  }
  TWaitCursor wait;
  if (!Confirm(*host_, tr("Send the file: %1\r\n to the recycle bin?").arg(file))) {
    ShowMessage(*host_, tr("Delete cancelled"));
    return;
  }
  if (FormFileOps->RecycleFile(file)) {
    ShowMessage(*host_, tr("Successfully sent: \r\n%1 to recycle bin.").arg(file));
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
