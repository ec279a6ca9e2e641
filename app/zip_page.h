// SPDX-License-Identifier: MIT
// The Zip page: the folder tree, the files of the folder shown, the list of
// files to zip, and the commands that fill the list and zip it into a new,
// the current or another archive, or into a self-extracting executable.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "zip/zorazi.h"

class QComboBox;
class QLayout;
class QSpinBox;
class QToolBar;

namespace tarvex::app {

class TDirBrowser;
class TFileList;
class TForm1;
class TRunController;
class TZipList;

class TZipPage : public QWidget {
  Q_OBJECT
 public:
  // The page's toolbar holds the window's commands, which must exist.
  TZipPage(TForm1& window, TRunController& runs, QWidget* parent = nullptr);

  QToolBar* ToolBar = nullptr;
  TDirBrowser* Dirs = nullptr;
  TFileList* Files = nullptr;
  TZipList* List = nullptr;
  // How the run compresses: the method, and the level (from the
  // preferences until the user picks one here).
  QComboBox* MethodBox = nullptr;
  QSpinBox* LevelBox = nullptr;
  TWriteMethod Method() const;

  // Commands that fill the list (zip_page.cpp).
  void AddSelected();
  void AddAll();
  void AddFolder();
  // Files and folders dropped from another program.
  void AddDropped(const QStringList& names);
  void DeleteSelected();
  void Clear();

  // Commands that zip the list (zip_page_runs.cpp).
  void NewZip();
  void AddToCurrentZip();
  void AddToExistingZip();
  void MakeExe();
  // Checked: new files are encrypted with a password asked for now.
  void EncryptToggled(bool on);

 private:
  void Build();
  QLayout* BuildCompression(QWidget* parent);
  void Connect();
  // replace: archive names an old file that the new archive replaces.
  void ZipInto(const QString& archive, bool replace = false);
  void ReplaceWith(const QString& written, const QString& target);
  void ListFilesForRun();

  TForm1& window_;
  TRunController& runs_;
  TZORAzi& zip_;
  // The password and method for new files while Encrypt is checked.
  QString password_;
  TEncryption encryption_ = TEncryption::Aes256;
};

}  // namespace tarvex::app
