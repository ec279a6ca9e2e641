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
#include <QVBoxLayout>

#include "browser.h"
#include "messages.h"
#include "qt_dialogs.h"

namespace tarvex::app {

TFormFileOps::TFormFileOps(std::shared_ptr<THost> host, QWidget* parent)
    : QDialog(parent), host_(host ? std::move(host) : std::make_shared<TQtDialogs>()) {
  setWindowTitle("Halvern's File Operations");
  resize(397, 293);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  a_DelFile = new QAction("Delete the Selected File", this);
  a_DelFile->setToolTip("Delete the Selected File");
  a_CreateDir = new QAction("Create Directory", this);
  a_CreateDir->setToolTip("Create a New Directory");
  connect(a_DelFile, &QAction::triggered, this, [this] { Run(&TFormFileOps::DelFileExecute); });
  connect(a_CreateDir, &QAction::triggered, this, [this] { Run(&TFormFileOps::CreateDirExecute); });

  auto* menu = new QMenuBar(this);
  QMenu* file = menu->addMenu("&File");
  file->addAction("E&xit", this, &QDialog::accept);
  QMenu* edit = menu->addMenu("&Edit");
  edit->addActions({a_DelFile, a_CreateDir});
  layout->setMenuBar(menu);

  auto* splitter = new QSplitter(this);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addWidget(new QLabel("Current Directory", left));
  DirectoryListBox1 = new TDirBrowser(left);
  leftLayout->addWidget(DirectoryListBox1);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->addWidget(new QLabel("File to Delete:", right));
  auto* row = new QHBoxLayout;
  Edit2 = new QLineEdit(right);
  row->addWidget(Edit2);
  SpeedButton1 = new QToolButton(right);
  SpeedButton1->setText("X");
  QFont bold = SpeedButton1->font();
  bold.setBold(true);
  SpeedButton1->setFont(bold);
  SpeedButton1->setToolTip("Delete the Selected File");
  connect(SpeedButton1, &QToolButton::clicked, this,
          [this] { Run(&TFormFileOps::DelFileExecute); });
  row->addWidget(SpeedButton1);
  rightLayout->addLayout(row);
  FileListBox1 = new TFileList(right);
  FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  FileListBox1->setDragEnabled(false);
  rightLayout->addWidget(FileListBox1, 1);
  rightLayout->addWidget(new QLabel("New Directory Name:", right));
  Edit1 = new QLineEdit(right);
  rightLayout->addWidget(Edit1);
  Button1 = new QPushButton("Create Directory", right);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, a_CreateDir, &QAction::trigger);
  rightLayout->addWidget(Button1);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setSizes({185, 212});
  layout->addWidget(splitter, 1);
  layout->addWidget(new QStatusBar(this));

  connect(DirectoryListBox1, &TDirBrowser::DirectoryChanged, FileListBox1,
          &TFileList::SetDirectory);
  connect(FileListBox1, &QListView::clicked, this,
          [this](const QModelIndex& index) { Edit2->setText(FileListBox1->FullName(index)); });
  connect(FileListBox1, &TFileList::DeletePressed, this, [this] {
    if (FileListBox1->currentIndex().isValid()) Run(&TFormFileOps::DelFileExecute);
  });
  connect(Edit1, &QLineEdit::textChanged, this, &TFormFileOps::UpdateActions);
  // Enter in the name field creates the directory, as the button beside it.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    if (a_CreateDir->isEnabled()) a_CreateDir->trigger();
  });
  connect(FileListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TFormFileOps::UpdateActions);
  UpdateActions();
}

void TFormFileOps::UpdateActions() {
  a_DelFile->setEnabled(FileListBox1->currentIndex().isValid());
  a_CreateDir->setEnabled(!Edit1->text().isEmpty());
  Button1->setEnabled(a_CreateDir->isEnabled());
}

void TFormFileOps::Run(void (TFormFileOps::*command)()) {
  try {
    (this->*command)();
  } catch (const std::exception& e) {
    ShowError(*host_, QString::fromUtf8(e.what()));
  }
}

void TFormFileOps::SetDirectory(const QString& dir) {
  DirectoryListBox1->SetDirectory(dir);
  FileListBox1->SetDirectory(DirectoryListBox1->Directory());
}

bool TFormFileOps::DirectoryStillExists() const {
  return QDir(DirectoryListBox1->Directory()).exists();
}

bool TFormFileOps::RecycleFile(const QString& fileName) {
  const QFileInfo info(fileName);
  if (fileName.isEmpty() || !info.exists() || info.isDir()) {
    ShowMessage(*host_, "Please enter a valid file.");
    return false;
  }
  if (QFile::moveToTrash(info.absoluteFilePath())) return true;
  return !QFileInfo::exists(info.absoluteFilePath());
}

void TFormFileOps::DelFileExecute() {
  TWaitCursor wait;
  if (!Confirm(*host_, "Send the file to the recycle bin?")) {
    ShowMessage(*host_, "Delete cancelled");
    return;
  }
  const QString file = Edit2->text();
  if (!RecycleFile(file)) return;
  ShowMessage(*host_, "Successfully sent: \r\n" + file + " to recycle bin.");
  FileListBox1->Refresh();
  Edit2->clear();
}

void TFormFileOps::CreateDirExecute() {
  TWaitCursor wait;
  if (Edit1->text().isEmpty()) {
    ShowMessage(*host_, "Please enter a directory name.");
    return;
  }
  const QString path = DirectoryListBox1->Directory() + "/" + Edit1->text();
  if (QFileInfo(path).isDir()) return;
  // One level only: a missing parent is an error, not something to create.
  if (!QDir().mkdir(path)) throw Exception("Cannot create " + path.toStdString());
  ShowMessage(*host_, "Successfully created directory: \r\n" + path);
  DirectoryListBox1->Refresh();
}

void TFormFileOps::moveUpDir(TDirBrowser* tree, const QString& dir) {
  tree->SetDirectory(ExistingAncestor(dir));
}

void TFormFileOps::done(int result) {
  if (!DirectoryStillExists()) moveUpDir(DirectoryListBox1, DirectoryListBox1->Directory());
  QDialog::done(result);
}

}  // namespace tarvex::app
