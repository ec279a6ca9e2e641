// SPDX-License-Identifier: MIT
// The file-system browsers of the window: a volume selector chained to a
// directory tree, and the file list of one directory.
#pragma once

#include <QListView>
#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace tarvex::app {

// dir itself when it exists, else its nearest existing ancestor ("/" at worst).
QString ExistingAncestor(const QString& dir);

// Places (home, desktop, documents, downloads) and mounted volumes in a combo
// box above the directory tree; the tree starts at the home folder.
class TDirBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit TDirBrowser(QWidget* parent = nullptr);

  QString Directory() const { return directory_; }
  // Shows dir (an existing directory); does nothing when it is shown already.
  void SetDirectory(const QString& dir);
  // Re-reads the volumes and the shown directory.
  void Refresh();

  QComboBox* DriveCombo() const { return drives_; }
  QTreeView* Tree() const { return tree_; }
  // The root path of the volume holding the shown directory.
  QString Volume() const;
  void SetVolume(const QString& root);

 signals:
  void DirectoryChanged(const QString& dir);
  void VolumeChanged(const QString& root);

 private:
  void AddPlaces();
  void FillVolumes();
  void ShowDirectory(const QString& dir, bool announce);

  QComboBox* drives_;
  QTreeView* tree_;
  QFileSystemModel* model_;
  QString directory_;
};

// The files (not directories) of one directory, sorted by name.
class TFileList : public QListView {
  Q_OBJECT
 public:
  explicit TFileList(QWidget* parent = nullptr);

  QString Directory() const { return directory_; }
  void SetDirectory(const QString& dir);
  void Refresh();

  // Full names of the selected files, in list order.
  QStringList SelectedFiles() const;
  // Full names of every file of the directory, in list order.
  QStringList AllFiles() const;
  // Full name of the file with the focus, or empty.
  QString CurrentFile() const;
  bool IsEmpty() const { return AllFiles().isEmpty(); }
  QString FullName(const QModelIndex& index) const;

 signals:
  void FileActivated(const QString& fullName);
  void DeletePressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void HideFolders();

  QFileSystemModel* model_;
  QString directory_;
};

}  // namespace tarvex::app
