// SPDX-License-Identifier: MIT
// TFormFileOps: a small window that sends files to the trash and creates
// directories in the directory it shows.
#pragma once

#include <QDialog>
#include <memory>

class QAction;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tarvex {
class THost;
}

namespace tarvex::app {

class TDirBrowser;
class TFileList;

class TFormFileOps : public QDialog {
  Q_OBJECT
 public:
  // Messages go through host (the Qt dialogs when none is given).
  explicit TFormFileOps(std::shared_ptr<THost> host = nullptr, QWidget* parent = nullptr);

  // Moves one file to the trash without asking; true when it is gone.
  bool RecycleFile(const QString& fileName);
  void SetDirectory(const QString& dir);
  bool DirectoryStillExists() const;
  // Shows the parent of dir in tree (the shown directory went away).
  static void moveUpDir(TDirBrowser* tree, const QString& dir);

  TDirBrowser* DirectoryListBox1 = nullptr;
  TFileList* FileListBox1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QPushButton* Button1 = nullptr;
  QAction* a_DelFile = nullptr;
  QAction* a_CreateDir = nullptr;

  void DelFileExecute();
  void CreateDirExecute();

 protected:
  void done(int result) override;

 private:
  std::shared_ptr<THost> host_;
  void UpdateActions();
  void Run(void (TFormFileOps::*command)());
};

}  // namespace tarvex::app
