// SPDX-License-Identifier: MIT
// The window's commands: one QAction each, with its caption, hint, icon and
// keys; triggered, it runs as a command of the window on the page it belongs to.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QStyle>
#include <utility>

#include "own_icons.h"
#include "tarvexu.h"
#include "unzip_page.h"
#include "zip_page.h"

namespace tarvex::app {

static QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

static QIcon ActionIcon(const QString& name) {
  // Our own before Qt's stand-ins, which repeat each other.
  const QIcon own = OwnIcon(name);
  // With an icon of our own, the theme still comes first and ours only fills in for a missing
  // theme icon; the table below is then never read.
  if (!own.isNull()) return QIcon::fromTheme(name, own);
  // Built once, on the first call. A name missing from the table, such as "archive-insert" or
  // "tools-wizard" when there is no own icon either, gets SP_FileIcon through the default of
  // value().
  static const QHash<QString, QStyle::StandardPixmap> fallbacks = {
      {"document-new", QStyle::SP_FileIcon},
      {"document-open", QStyle::SP_DialogOpenButton},
      {"view-refresh", QStyle::SP_BrowserReload},
      {"list-add", QStyle::SP_ArrowRight},
      {"list-remove", QStyle::SP_DialogDiscardButton},
      {"edit-clear", QStyle::SP_DialogResetButton},
      {"edit-delete", QStyle::SP_TrashIcon},
      {"folder-open", QStyle::SP_DirOpenIcon},
      {"folder-new", QStyle::SP_FileDialogNewFolder},
      {"application-x-executable", QStyle::SP_ComputerIcon},
      {"help-about", QStyle::SP_MessageBoxInformation},
      {"help-contents", QStyle::SP_DialogHelpButton},
      {"application-exit", QStyle::SP_DialogCloseButton},
      {"process-stop", QStyle::SP_BrowserStop},
  };
  return ThemeIcon(name, fallbacks.value(name, QStyle::SP_FileIcon));
}

QAction* TForm1::MakeAction(const QString& caption, const QString& hint, const QString& icon,
                            std::function<void()> handler) {
  // The window is the parent, so it owns the action and deletes it with itself.
  auto* action = new QAction(ActionIcon(icon), caption, this);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  // The handler is moved into the lambda, so each action keeps its own; a trigger hands it to the
  // window's Run instead of calling it directly.
  connect(action, &QAction::triggered, this,
          [this, handler = std::move(handler)] { Run(handler); });
  // commands_ must already exist, which is why BuildActions creates the group before its first
  // MakeAction call.
  commands_->addAction(action);
  return action;
}

void TForm1::BuildActions() {
  // Made first: every MakeAction call below adds its action to this group.
  commands_ = new QActionGroup(this);
  // With no exclusion the group only gathers the commands; a checkable one such as a_encrypt
  // checks and unchecks on its own instead of unchecking the others.
  commands_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  a_DeleteSelected =
      MakeAction(tr("Delete Selected Items in List"), tr("Remove Selected Files from List"),
                 "list-remove", [this] { zip_->DeleteSelected(); });
  a_clear = MakeAction(tr("Clear Files in List"), tr("Clear the List"), "edit-clear",
                       [this] { zip_->Clear(); });
  a_AddSelected = MakeAction(tr("Add Selected Files to List"), tr("Add Selected Files to List"),
                             "list-add", [this] { zip_->AddSelected(); });
  a_AddAll = MakeAction(tr("Add All Directory Files to List"), tr("Add all files to list"),
                        "folder-open", [this] { zip_->AddAll(); });
  a_AddFolder = MakeAction(tr("Add Folder with Everything in It"),
                           tr("Add the folder selected in the tree, with all it holds"),
                           "folder-new", [this] { zip_->AddFolder(); });
  a_new = MakeAction(tr("Create New Zip"), tr("Add all files to a New Zip File"), "document-new",
                     [this] { zip_->NewZip(); });
  a_AddToCurrentZip =
      MakeAction(tr("Add Files to Current Zip"), tr("Add Files to Currently Open Zip"),
                 "archive-insert", [this] { zip_->AddToCurrentZip(); });
  a_zOpenExisting =
      MakeAction(tr("Add Files to Existing Zip File"), tr("Add Files to an Existing Zip"),
                 "document-open", [this] { zip_->AddToExistingZip(); });
  a_zMakeEXE = MakeAction(tr("Make an Exe File"), tr("Make an EXE file"),
                          "application-x-executable", [this] { zip_->MakeExe(); });
  // a_encrypt is built by hand rather than with MakeAction: it is checkable and reacts to toggled
  // with the new state, going to the page without Run, yet it still joins commands_.
  a_encrypt = new QAction(ActionIcon("document-encrypt"), tr("Encrypt New Files ..."), this);
  a_encrypt->setToolTip(tr("Protect the files added to a zip with a password"));
  a_encrypt->setStatusTip(a_encrypt->toolTip());
  a_encrypt->setCheckable(true);
  // toggled also fires when the state is changed in code, which is why EncryptToggled blocks the
  // action's signals before it unchecks it after a cancelled dialog.
  connect(a_encrypt, &QAction::toggled, this, [this](bool on) { zip_->EncryptToggled(on); });
  commands_->addAction(a_encrypt);
  a_openUnzip = MakeAction(tr("Open a File to Unzip"), tr("Open an Existing Files to Unzip"),
                           "document-open", [this] { unzip_->OpenChosen(); });
  a_uOpenCurrent = MakeAction(tr("Re-open Current Zip File"), tr("Open the Current Zip File"),
                              "view-refresh", [this] { unzip_->Reopen(); });
  a_unzipSel =
      MakeAction(tr("Unzip Selected Files"), tr("Unzip Selected Files into the Current Directory."),
                 "archive-extract", [this] { unzip_->UnzipSelected(); });
  a_unZipAll = MakeAction(tr("Unzip All Files in Zip File"),
                          tr("Unzip All Files into the Current Directory"), "folder-open",
                          [this] { unzip_->UnzipAll(); });
  a_delete = MakeAction(tr("Delete Selected Files in Zip"), tr("Delete Selected Files in the Zip"),
                        "edit-delete", [this] { unzip_->DeleteSelected(); });
  a_uFix = MakeAction(tr("Fix Zip File"),
                      tr("Tries to extract any uncorrupt files from an incomplete zip"),
                      "tools-wizard", [this] { unzip_->Repair(); });
  a_info = MakeAction(tr("&Info ..."), tr("Help and Information"), "help-contents",
                      [this] { a_infoExecute(); });
  a_about = MakeAction(tr("&About ..."), tr("About"), "help-about", [this] { a_aboutExecute(); });
  a_Tut =
      MakeAction(tr("&Tutorial ..."), tr("Tutorial"), "help-contents", [this] { a_TutExecute(); });
  a_fileOps = MakeAction(tr("File Operations ..."), tr("File Operations"), "folder-open",
                         [this] { a_fileOpsExecute(); });
  a_updateFiles = MakeAction(tr("&Update Files"), tr("Update Files"), "view-refresh",
                             [this] { a_updateFilesExecute(); });
  // Exit is not in commands_ and does not go through Run: it closes the window directly.
  a_exit = new QAction(ActionIcon("application-exit"), tr("E&xit"), this);
  connect(a_exit, &QAction::triggered, this, &QWidget::close);
  // These steps set keys, texts and more actions on the ones made above, so they must come after
  // them.
  BuildExtras();
  BuildArchiveTools();
  BindShortcuts();
  SetToolbarTexts();
}

// Short captions for the toolbars, where text stands beside each icon; the
// menus keep the full captions.
void TForm1::SetToolbarTexts() {
  // QT_TR_NOOP only marks the strings for translation; the tr() in the loop translates them at run
  // time in the window's context.
  const std::pair<QAction*, const char*> texts[] = {
      {a_DeleteSelected, QT_TR_NOOP("Remove")},
      {a_clear, QT_TR_NOOP("Clear")},
      {a_AddSelected, QT_TR_NOOP("Add")},
      {a_AddAll, QT_TR_NOOP("Add All")},
      {a_AddFolder, QT_TR_NOOP("Add Folder")},
      {a_new, QT_TR_NOOP("New Zip")},
      {a_AddToCurrentZip, QT_TR_NOOP("Add to Current")},
      {a_zOpenExisting, QT_TR_NOOP("Add to Zip...")},
      {a_zMakeEXE, QT_TR_NOOP("Make Executable")},
      {a_openUnzip, QT_TR_NOOP("Open")},
      {a_uOpenCurrent, QT_TR_NOOP("Reload")},
      {a_unzipSel, QT_TR_NOOP("Unzip Selected")},
      {a_unZipAll, QT_TR_NOOP("Unzip All")},
      {a_delete, QT_TR_NOOP("Delete")},
      {a_uFix, QT_TR_NOOP("Fix")},
      {a_encrypt, QT_TR_NOOP("Encrypt")}};
  // The icon text is what a toolbar shows beside the icon; the menus keep the action's full text.
  for (const auto& [action, text] : texts) action->setIconText(tr(text));
}

// The desktop's standard keys where there is one. The window owns every
// command, so a key works on both pages whichever menu bar is shown; the
// Delete keys belong to their lists, where they act on the selection.
void TForm1::BindShortcuts() {
  a_openUnzip->setShortcut(QKeySequence::Open);
  a_new->setShortcut(QKeySequence::New);
  // Extracting has no standard key sequence, so Ctrl+E and Ctrl+Shift+E are fixed here.
  a_unzipSel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  a_unZipAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  a_uOpenCurrent->setShortcut(QKeySequence::Refresh);
  a_info->setShortcut(QKeySequence::HelpContents);
  // Some desktops bind no key to Quit; Ctrl+Q is what users try.
  QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
  // keyBindings returns what the platform defines for Quit, which can be an empty list; only then
  // is Ctrl+Q added.
  if (quit.isEmpty()) quit << QKeySequence(Qt::CTRL | Qt::Key_Q);
  a_exit->setShortcuts(quit);
  // A shortcut only works while its action is in a shown widget; added to the window itself, these
  // keys work whichever menu bar ShowMenus has put up.
  for (QAction* a : {a_openUnzip, a_new, a_unzipSel, a_unZipAll, a_uOpenCurrent, a_info, a_exit})
    addAction(a);
  a_delete->setShortcut(QKeySequence::Delete);
  // Both Delete actions use the same key; as widget shortcuts each fires only while a widget it
  // was added to has focus, so the two never compete.
  a_delete->setShortcutContext(Qt::WidgetShortcut);
  a_DeleteSelected->setShortcut(QKeySequence::Delete);
  a_DeleteSelected->setShortcutContext(Qt::WidgetShortcut);
  // A hidden action: it is in no menu or toolbar and exists only for its key, which works once it
  // is added to the window.
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  connect(find, &QAction::triggered, this, [this] {
    // The filter box is on the Unzip page, so that page is shown first; focus cannot go to a
    // hidden widget.
    ShowUnzipPage();
    EntryFilterBox->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old filter lets typing replace it at once.
    EntryFilterBox->selectAll();
  });
  addAction(find);
}

}  // namespace tarvex::app
