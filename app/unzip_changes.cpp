// SPDX-License-Identifier: MIT
// Commands that change archives from the Unzip page: deleting the selected
// entries, and writing a repaired copy of a damaged archive.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <memory>

#include "archive_ops.h"
#include "entry_model.h"
#include "entry_view.h"
#include "messages.h"
#include "run_controller.h"
#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

void TUnzipPage::DeleteSelected() {
  if (!Confirm(window_.Host(), tr("PERMANENTLY delete selected file(s) in zip?"))) {
    ShowMessage(window_.Host(), tr("Delete cancelled by user."));
    return;
  }
  zip_.FilesList().Clear();
  // The entries are named through FilesList; selection marks left by an
  // earlier unzip would otherwise take precedence and delete other entries.
  for (int i = 0; i < zip_.EntryCount(); ++i) zip_.SetEntrySelected(i, false);
  // A selected folder stands for everything under it.
  for (int entry : Entries->SelectedEntries())
    if (entry < zip_.EntryCount()) zip_.FilesList().Add(zip_.EntryFullName(entry));
  auto removed = std::make_shared<int>(0);
  runs_.Start({[this, removed] {
                 zip_.SaveModifiedArchive();
                 *removed = RemoveEntries(zip_);
               },
               [this, removed] {
                 // Files, as the user counts them: the folder entries removed
                 // with them are not.
                 ShowMessage(window_.Host(), tr("Deleted %1 files.").arg(runs_.FilesDone()));
                 if (*removed > 0) {
                   Model->Clear();
                   Open(window_.Edit3->text());
                 }
               }});
}

// The fixed copy always goes to a new file the user names in a save dialog
// (which asks before replacing a file); the damaged archive stays as it is.
void TUnzipPage::Repair() {
  const QString damaged = window_.Edit3->text();
  const QFileInfo info(damaged);
  std::string name =
      QDir(info.absolutePath()).filePath(info.completeBaseName() + "-fixed.zip").toStdString();
  if (!window_.Host().SaveFileDialog(tr("Select a new name for the fixed file.").toStdString(),
                                     tr("Zip Files|*.ZIP").toStdString(), name))
    return;
  const std::string repaired = name;
  auto written = std::make_shared<int>(0);
  runs_.Start({[this, written, damaged, repaired] {
                 *written = RepairArchive(zip_, damaged.toStdString(), repaired);
               },
               [this, written, repaired] {
                 const QString fixed = QString::fromStdString(repaired);
                 if (*written <= 0 || !QFileInfo(fixed).isFile()) {
                   ShowMessage(window_.Host(),
                               tr("No entry could be saved from the damaged archive."));
                   return;
                 }
                 // The repaired archive is the one the user works on now.
                 Open(fixed);
                 ShowInformation(window_.Host(), tr("Repaired: %1 entries saved in %2.")
                                                     .arg(*written)
                                                     .arg(QFileInfo(fixed).fileName()));
               }});
}

}  // namespace tarvex::app
