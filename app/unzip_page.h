// SPDX-License-Identifier: MIT
// The Unzip page: the destination tree with its files, the entries of the
// archive open, and the commands that open an archive, extract the selected
// or all entries (also beside the archive and for a drag out), view one
// entry, delete entries and repair a damaged archive.
#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <string>

#include "view_copies.h"
#include "zip/zorazi.h"

class QCheckBox;
class QLineEdit;
class QMimeData;
class QToolBar;

namespace tarvex::app {

// The open dialogs' filter.
QString ZipFilter();

class TDirBrowser;
class TEntryModel;
class TEntryView;
class TFileList;
class TForm1;
class TRunController;
class TTestResults;
class TPropertiesDialog;
class TRunNotice;
struct TOpened;

class TUnzipPage : public QWidget {
  Q_OBJECT
 public:
  // The page's toolbar holds the window's commands, which must exist.
  TUnzipPage(TForm1& window, TRunController& runs, QWidget* parent = nullptr);

  QToolBar* ToolBar = nullptr;
  QLineEdit* DestText = nullptr;  // the destination folder
  TDirBrowser* Dest = nullptr;
  TFileList* DestFiles = nullptr;
  QLineEdit* Unzipped = nullptr;  // the entries' total size
  QLineEdit* Zipped = nullptr;    // the archive's size
  TEntryModel* Model = nullptr;
  TEntryView* Entries = nullptr;
  QLineEdit* FilterBox = nullptr;
  QCheckBox* TreeBox = nullptr;
  // How the last extraction went, with a button that shows the files.
  TRunNotice* Notice = nullptr;

  // Opening (unzip_open.cpp). The directory is read on the worker; while a
  // run is under way the open waits for its end.
  void Open(const QString& name);
  void OpenChosen();
  void Reopen();
  // Empties the page and the name of the current archive.
  void Clear();

  // Extracting (unzip_extract.cpp).
  void UnzipSelected();
  void UnzipAll();
  // Every entry into the archive's own folder, or one named after it.
  void ExtractHere();
  void ExtractToFolder();
  // The selected entries extracted for a drag out of the list, as URLs.
  QMimeData* DragSelectedEntries();
  // Shows one entry (a component entry number) with its default program.
  void ViewEntry(int entry);

  // An archive inside an archive is shown from a temporary copy of it, as a
  // read-only view (inner_archives.cpp). Where the archive comes from
  // ("inner/plain.zip in nested.zip"), empty for a file of the user's.
  QString Origin(const QString& archive) const;
  bool IsInnerView(const QString& archive) const;
  // Where files of the archive go by default: its folder, or for an inner
  // view the folder of the outermost archive, never a temporary one.
  QString HomeFolder(const QString& archive) const;

  // Changing the archive (unzip_changes.cpp).
  void DeleteSelected();
  void Repair();

  // Tools for the open archive (unzip_tools.cpp).
  void TestArchive();
  void ShowProperties();
  // Asks for a new comment and writes it (a rewrite, as delete does).
  void EditComment();

  // Renaming (unzip_rename.cpp): edits the current row's name in the list;
  // a name the user gave there renames the entry, or everything under a
  // folder.
  void StartRename();
  void RenameEntry(const QModelIndex& index, const QString& name);

  // Adding files into a folder of the archive (unzip_add.cpp): the folder
  // row that is current (a source index; invalid when it is no folder), the
  // files the user picks for it, and the files given for a folder.
  QModelIndex CurrentFolder() const;
  void AddToFolder();
  void AddFilesToFolder(const QModelIndex& folder, const QStringList& files);
  TTestResults* Results = nullptr;  // made when first needed
  TPropertiesDialog* Properties = nullptr;

 private:
  void Build();
  void Connect();
  void FileActivated(const QString& file);
  void ReadArchive(const QString& name, const QString& previous,
                   const std::string& previousPassword, TOpened& opened);
  bool ReadAgain(const QString& archive, const std::string& password);
  void ShowOpened(TOpened opened);
  void Unzip(bool all);
  QStringList FoldersToMake(const QString& dest, bool all) const;
  QString SingleTopItem() const;
  void ExtractAllInto(const QString& dest);
  void SelectForDrag(const QList<int>& entries);
  void ExtractForDrag(const QString& dir);
  void ShowViewedCopy(const QString& copy);
  // The viewed copy of an entry is an archive: shown as an inner view.
  bool OpenInner(const QString& copy, const QString& outer, const QString& entry);
  static QString Key(const QString& archive);
  // The destination shown, unless it is a temporary folder.
  QString Destination();
  // A new folder under the folder of this run's temporary copies.
  QString ViewFolder(const QString& name);

  TForm1& window_;
  TRunController& runs_;
  TZORAzi& zip_;
  int drags_ = 0;
  // Temporary copies made for viewing, by archive and entry name.
  QHash<QString, QString> viewed_;
  // Copies of inner archives: the archive and the entry each comes from.
  struct TInner {
    QString outer;
    QString entry;
  };
  QHash<QString, TInner> inner_;
  TViewCopies viewCopies_{QDir::tempPath()};
};

}  // namespace tarvex::app
