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
  a_test->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  addAction(a_test);
  archiveTools_ = {a_test};
}

void TForm1::UpdateArchiveTools(bool valid, bool, bool) {
  a_test->setEnabled(valid);
}

}  // namespace tarvex::app
