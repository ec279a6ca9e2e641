// SPDX-License-Identifier: MIT
#include "formFileOpsu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser.h"
#include "messages.h"
#include "qt_dialogs.h"

namespace tarvex::app {

// The host carries every message box of this window; when none is given a TQtDialogs is made, so
// host_ is never null and the message helpers dereference it without a check.
TFormFileOps::TFormFileOps(std::shared_ptr<THost> host, QWidget* parent)
    : QDialog(parent), host_(host ? std::move(host) : std::make_shared<TQtDialogs>()) {
  setWindowTitle(tr("Halvern's File Operations"));
  resize(397, 293);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  a_DelFile = new QAction(tr("Delete the Selected File"), this);
  a_DelFile->setToolTip(tr("Delete the Selected File"));
  a_CreateDir = new QAction(tr("Create Directory"), this);
  a_CreateDir->setToolTip(tr("Create a New Directory"));
  // Both actions go through Run, so an exception from a command (CreateDirExecute throws when
  // mkdir fails) ends as an error box instead of leaving the slot.
  connect(a_DelFile, &QAction::triggered, this, [this] { Run(&TFormFileOps::DelFileExecute); });
  connect(a_CreateDir, &QAction::triggered, this, [this] { Run(&TFormFileOps::CreateDirExecute); });

  auto* menu = new QMenuBar(this);
  QMenu* file = menu->addMenu(tr("&File"));
  file->addAction(tr("E&xit"), this, &QDialog::accept);
  QMenu* edit = menu->addMenu(tr("&Edit"));
  edit->addActions({a_DelFile, a_CreateDir});
  layout->setMenuBar(menu);

  auto* splitter = new QSplitter(this);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  auto* dirLabel = new QLabel(tr("Current Directory"), left);
  leftLayout->addWidget(dirLabel);
  DirectoryListBox1 = new TDirBrowser(left);
  // Tree() is the part of the browser that takes the focus, so the label's buddy and the
  // accessible name go on it rather than on the browser itself.
  dirLabel->setBuddy(DirectoryListBox1->Tree());
  DirectoryListBox1->Tree()->setAccessibleName(dirLabel->text());
  leftLayout->addWidget(DirectoryListBox1);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  auto* fileLabel = new QLabel(tr("File to Delete:"), right);
  rightLayout->addWidget(fileLabel);
  auto* row = new QHBoxLayout;
  Edit2 = new QLineEdit(right);
  fileLabel->setBuddy(Edit2);
  row->addWidget(Edit2);
  SpeedButton1 = new QToolButton(right);
  SpeedButton1->setText("X");
  QFont bold = SpeedButton1->font();
  bold.setBold(true);
  SpeedButton1->setFont(bold);
  SpeedButton1->setToolTip(tr("Delete the Selected File"));
  SpeedButton1->setAccessibleName(SpeedButton1->toolTip());
  connect(SpeedButton1, &QToolButton::clicked, this,
          [this] { Run(&TFormFileOps::DelFileExecute); });
  row->addWidget(SpeedButton1);
  rightLayout->addLayout(row);
  FileListBox1 = new TFileList(right);
  // One current index at a time is what UpdateActions and the Delete key test.
  FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  FileListBox1->setDragEnabled(false);
  FileListBox1->setAccessibleName(tr("Files in Current Directory"));
  rightLayout->addWidget(FileListBox1, 1);
  auto* nameLabel = new QLabel(tr("New Directory Name:"), right);
  rightLayout->addWidget(nameLabel);
  Edit1 = new QLineEdit(right);
  nameLabel->setBuddy(Edit1);
  rightLayout->addWidget(Edit1);
  Button1 = new QPushButton(tr("Create Directory"), right);
  Button1->setAutoDefault(false);
  // The button triggers the action rather than calling the command, so it shares Run and the
  // action's enabled state.
  connect(Button1, &QPushButton::clicked, a_CreateDir, &QAction::trigger);
  rightLayout->addWidget(Button1);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setSizes({185, 212});
  layout->addWidget(splitter, 1);
  layout->addWidget(new QStatusBar(this));

  // A directory chosen in the tree reloads the file list; SetDirectory does the same by hand when
  // the directory is set from outside.
  connect(DirectoryListBox1, &TDirBrowser::DirectoryChanged, FileListBox1,
          &TFileList::SetDirectory);
  connect(FileListBox1, &QListView::clicked, this,
          [this](const QModelIndex& index) { Edit2->setText(FileListBox1->FullName(index)); });
  connect(FileListBox1, &TFileList::DeletePressed, this, [this] {
    // The Delete key deletes only while a file is current; on an empty list it does nothing.
    if (FileListBox1->currentIndex().isValid()) Run(&TFormFileOps::DelFileExecute);
  });
  connect(Edit1, &QLineEdit::textChanged, this, &TFormFileOps::UpdateActions);
  // Enter in the name field creates the directory, as the button beside it.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    // Only when the field holds a name, the same condition that enables the action.
    if (a_CreateDir->isEnabled()) a_CreateDir->trigger();
  });
  connect(FileListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TFormFileOps::UpdateActions);
  // Run once so that both commands start disabled: no file is current and the name field is empty.
  UpdateActions();
}

void TFormFileOps::UpdateActions() {
  // Delete follows the list's current index, not Edit2's text, so a name typed by hand does not
  // enable the menu item, while SpeedButton1 is never disabled.
  a_DelFile->setEnabled(FileListBox1->currentIndex().isValid());
  a_CreateDir->setEnabled(!Edit1->text().isEmpty());
  // Button1 is connected to the action's trigger, not to its state, so its enabled state is copied
  // here.
  Button1->setEnabled(a_CreateDir->isEnabled());
}

// A member-function pointer lets every command share one catch; only std::exception is caught, and
// its text is read as UTF-8.
void TFormFileOps::Run(void (TFormFileOps::*command)()) {
  try {
    (this->*command)();
  } catch (const std::exception& e) {
    ShowError(*host_, QString::fromUtf8(e.what()));
  }
}

void TFormFileOps::SetDirectory(const QString& dir) {
  DirectoryListBox1->SetDirectory(dir);
  // Directory() is read back rather than dir, so the list shows the directory the tree settled on.
  FileListBox1->SetDirectory(DirectoryListBox1->Directory());
}

bool TFormFileOps::DirectoryStillExists() const {
  return QDir(DirectoryListBox1->Directory()).exists();
}

bool TFormFileOps::RecycleFile(const QString& fileName) {
  const QFileInfo info(fileName);
  // An empty name, a path that does not exist or a directory gets a message and false.
  if (fileName.isEmpty() || !info.exists() || info.isDir()) {
    ShowMessage(*host_, tr("Please enter a valid file."));
    return false;
  }
  if (QFile::moveToTrash(info.absoluteFilePath())) return true;
  // A failed move still counts as success when the file is gone, for example removed by another
  // program in between.
  return !QFileInfo::exists(info.absoluteFilePath());
}

void TFormFileOps::DelFileExecute() {
  TWaitCursor wait;
  // The question comes before Edit2 is read, so even an invalid name is confirmed first and only
  // then rejected by RecycleFile.
  if (!Confirm(*host_, tr("Send the file to the recycle bin?"))) {
    ShowMessage(*host_, tr("Delete cancelled"));
    return;
  }
  const QString file = Edit2->text();
  // RecycleFile has already shown a message for an invalid name; a failed move returns here with
  // no message.
  if (!RecycleFile(file)) return;
  ShowMessage(*host_, tr("Successfully sent: \r\n%1 to recycle bin.").arg(file));
  // The list is refreshed and the field cleared only after success, so a failed delete keeps the
  // name for another try.
  FileListBox1->Refresh();
  Edit2->clear();
}

void TFormFileOps::CreateDirExecute() {
  TWaitCursor wait;
  if (Edit1->text().isEmpty()) {
    ShowMessage(*host_, tr("Please enter a directory name."));
    return;
  }
  // The name is joined onto the tree's directory: "/home/u" and "docs" give "/home/u/docs". A
  // directory that exists already returns without a message.
  const QString path = DirectoryListBox1->Directory() + "/" + Edit1->text();
  if (QFileInfo(path).isDir()) return;
  // One level only: a missing parent is an error, not something to create.
  if (!QDir().mkdir(path)) throw Exception(tr("Cannot create %1").arg(path).toStdString());
  ShowMessage(*host_, tr("Successfully created directory: \r\n%1").arg(path));
  // The tree is refreshed so that the new directory appears in it.
  DirectoryListBox1->Refresh();
}

void TFormFileOps::moveUpDir(TDirBrowser* tree, const QString& dir) {
  tree->SetDirectory(ExistingAncestor(dir));
}

void TFormFileOps::done(int result) {
  // accept and reject both end here, so before the window closes the tree moves off a shown
  // directory that was removed while it was open.
  if (!DirectoryStillExists()) moveUpDir(DirectoryListBox1, DirectoryListBox1->Directory());
  QDialog::done(result);
}

}  // namespace tarvex::app
