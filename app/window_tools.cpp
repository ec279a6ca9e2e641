// SPDX-License-Identifier: MIT
// The window's tools for the open archive: testing it, and what the Unzip
// page offers beside extracting (on its Actions menu and the list's popup).
#include <QAction>

#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

void TForm1::BuildArchiveTools() {
  a_test = MakeAction(tr("Test Archive"), tr("Check every entry of the archive without extracting"),
                      "dialog-ok", [this] { unzip_->TestArchive(); });
  // Like the keys in BindShortcuts, added to the window so Ctrl+T works whichever menu bar is
  // shown.
  a_test->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  addAction(a_test);
  a_properties =
      MakeAction(tr("Properties..."), tr("Entries, sizes, methods and comment of the archive"),
                 "document-properties", [this] { unzip_->ShowProperties(); });
  a_properties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  addAction(a_properties);
  a_comment = MakeAction(tr("Edit Comment..."), tr("Change the comment of the archive"),
                         "document-edit", [this] { unzip_->EditComment(); });
  a_rename = MakeAction(tr("Rename..."), tr("Give the entry or folder a new name"), "edit-rename",
                        [this] { unzip_->StartRename(); });
  a_rename->setShortcut(QKeySequence(Qt::Key_F2));
  addAction(a_rename);
  a_addToFolder =
      MakeAction(tr("Add to Folder..."), tr("Add files into the chosen folder of the archive"),
                 "list-add", [this] { unzip_->AddToFolder(); });
  // This order is the order the tools take on the Unzip page's Actions menu and on ListBox2's
  // popup.
  archiveTools_ = {a_test, a_properties, a_comment, a_rename, a_addToFolder};
}

// Test and Properties only need an archive that can be read; changing it needs a writable one,
// Rename also a selected entry, and Add to Folder a valid folder chosen on the Unzip page.
void TForm1::UpdateArchiveTools(bool valid, bool writable, bool selected) {
  a_test->setEnabled(valid);
  a_properties->setEnabled(valid);
  a_comment->setEnabled(writable);
  a_rename->setEnabled(writable && selected);
  a_addToFolder->setEnabled(writable && unzip_->CurrentFolder().isValid());
}

}  // namespace tarvex::app
