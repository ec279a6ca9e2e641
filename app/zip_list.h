// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace tarvex::app {

// The list of files to zip: full names, sorted without regard to case,
// duplicates kept; a folder (name ending in '/') stands for everything below
// it. Each item remembers the folder it was added from: stored names are
// relative to it. Accepts drags from a file list and from file managers.
class TZipList : public QListWidget {
  Q_OBJECT
 public:
  explicit TZipList(QWidget* parent = nullptr);
  // from: the folder the names were picked in; empty: each name's own folder.
  void AddFiles(const QStringList& names, const QString& from = {});
  // A folder with everything below it, stored under its own name.
  void AddFolder(const QString& folder);
  QStringList Names() const;
  // The folder the stored names start from: the one all items were added
  // from, else the deepest folder that holds all of them.
  QString BaseFolder() const;

 signals:
  void FilesDropped();
  // Files or folders dropped from another program.
  void UrlsDropped(const QStringList& names);
  void DeletePressed();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tarvex::app
