// TForm1, the main window: the Zip and Unzip pages over one archive
// component. The pages are plain widgets; each command is a QAction whose
// handler sets the component's properties, calls one operation and shows
// the result. The handlers live in tarvexu_zip.cpp, tarvexu_unzip.cpp and
// tarvexu_maint.cpp; this file builds the window and keeps its shared state.
#pragma once

#include <QDir>
#include <QHash>
#include <QListWidget>
#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <memory>

#include "progress_strip.h"
#include "run_controller.h"
#include "view_copies.h"
#include "zip/host.h"
#include "zip/zorazi.h"

class QLabel;
class QMimeData;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QActionGroup;
class QCheckBox;
class QCloseEvent;
class QTimer;
class QToolBar;

namespace tarvex::app {

class TDirBrowser;
class TEntryModel;
class TEntryView;
class TFileList;
class TFormAbout;
class TFormFileOps;
class ThelpContents;
class TRunQuestions;
struct TOpened;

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

// The folder "Extract to NAME/" fills: beside the archive, named after it.
QString ExtractFolderFor(const QString& archive);

// The archive name that a command line names: the arguments after the
// program's own name joined by blanks, with every double quote removed.
QString ArchiveFromArguments(const QStringList& arguments);
// The name a later instance hands over: that archive as an absolute path,
// since the running instance works in a folder of its own.
QString HandOverName(const QStringList& arguments);

class TForm1 : public QMainWindow, private TRunWindow {
  Q_OBJECT
 public:
  // Questions and messages, the window's and the component's, go through
  // host (the Qt dialogs when none is given).
  explicit TForm1(std::shared_ptr<THost> host = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // ---- Window operations --------------------------------------------------
  void openTheZip(const QString& name) override;
  bool IsCurrentArchiveValid() const;
  // An archive named on the command line (arguments after the program).
  void OpenFromCommandLine(const QStringList& arguments);
  // Files dropped from the shell.
  void OpenDropped(const QStringList& names);
  // Shows the Unzip page on the archive's folder and opens the archive.
  void OpenOnUnzipPage(const QString& name);
  // A later instance handed over its archive: open it and come to the front.
  void OpenHandedOver(const QString& name) override;
  void PageChanged();
  // The active page's menus, title, status and popup, without touching the
  // component.
  void ShowPageFrame();
  void UpdateActions() override;
  void RefreshBrowsers();
  // When Edit3 no longer names an existing file: empty it and both lists.
  void ForgetVanishedArchive();
  // Sends the selected file of a file list to the trash after confirming.
  void delFile(TFileList* list);
  void ShowZipPage();
  void ShowUnzipPage();
  bool ZipPageActive() const;
  // True while a run of the component is under way on its worker thread.
  bool Running() const;
  // Asks the run under way to stop; it ends with "Cancelled".
  void CancelRun();

  // The selected entries extracted for a drag out of the list, as URLs.
  QMimeData* DragSelectedEntries();

  // Opens a document with its default program; replaceable for tests.
  std::function<bool(const QUrl&)> OpenUrl;

  // ---- The component and the window's elements -----------------------------
  THost& Host() const { return *host_; }
  TZORAzi ZORAzi1;

  QLineEdit* Edit3 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  TProgressStrip* Progress = nullptr;
  // The questions runs ask (overwrite, password).
  TRunQuestions* Questions = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabZip = nullptr;
  QWidget* TabUnzip = nullptr;

  TDirBrowser* DirectoryListBox1 = nullptr;
  TFileList* FileListBox1 = nullptr;
  TZipList* ListBox1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QPushButton* CancelButton = nullptr;

  TDirBrowser* DirectoryListBox2 = nullptr;
  TFileList* FileListBox2 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit5 = nullptr;
  TEntryView* ListBox2 = nullptr;
  TEntryModel* EntryModel = nullptr;
  QLineEdit* EntryFilterBox = nullptr;
  QCheckBox* EntryTreeBox = nullptr;
  QToolBar* ToolBar2 = nullptr;

  QAction* a_DeleteSelected = nullptr;
  QAction* a_clear = nullptr;
  QAction* a_AddSelected = nullptr;
  QAction* a_AddAll = nullptr;
  QAction* a_AddFolder = nullptr;
  QAction* a_new = nullptr;
  QAction* a_AddToCurrentZip = nullptr;
  QAction* a_zOpenExisting = nullptr;
  QAction* a_zMakeEXE = nullptr;
  QAction* a_encrypt = nullptr;  // checked: new files are encrypted
  QAction* a_openUnzip = nullptr;
  QAction* a_uOpenCurrent = nullptr;
  QAction* a_unzipSel = nullptr;
  QAction* a_unZipAll = nullptr;
  QAction* a_delete = nullptr;
  QAction* a_uFix = nullptr;
  QAction* a_info = nullptr;
  QAction* a_about = nullptr;
  QAction* a_Tut = nullptr;
  QAction* a_exit = nullptr;
  QAction* a_fileOps = nullptr;
  QAction* a_updateFiles = nullptr;
  QAction* a_extractHere = nullptr;
  QAction* a_extractToFolder = nullptr;
  QAction* a_storeLinks = nullptr;
  QAction* a_preferences = nullptr;
  QMenu* RecentMenu = nullptr;
  QMenu* SettingsMenu = nullptr;

  TFormAbout* FormAbout = nullptr;
  ThelpContents* helpContents = nullptr;
  TFormFileOps* FormFileOps = nullptr;

 signals:
  // A run started (true) or ended (false).
  void RunningChanged(bool running);

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::shared_ptr<THost> host_;
  QAction* MakeAction(const QString& caption, const QString& hint, const QString& icon,
                      void (TForm1::*handler)());
  void BuildActions();
  void BindShortcuts();
  void SetToolbarTexts();
  void BuildStrip(QWidget* parent);
  QWidget* BuildZipPage();
  QWidget* BuildUnzipPage();
  void BuildMenus();
  void BuildPopups();
  void ConnectActionUpdates();
  void ShowMenus(bool zipPage);
  void RebuildEdit3Popup();
  void RestoreLastArchive();
  void ClearUnzipPage();
  void SetStatus();
  // A command of the window (TRunController::Command).
  void Run(const std::function<void()>& command);
  // Starts a run (TRunJob): done follows a finished run, after(end) any.
  void StartRun(std::function<void()> work, std::function<void()> done,
                std::function<void(const TRunEnd&)> after = nullptr);
  void SetRunning(bool running);
  // The end of a run, as the controller asks of the window.
  void CloseAfterRun() override;
  void TellRunEnd(const TRunEnd& end) override;
  void TidyAfterUnfinishedRun() override;
  void RefreshPage() override;

  // Zip page (tarvexu_zip.cpp).
  void a_AddSelectedExecute();
  void a_AddAllExecute();
  void a_DeleteSelectedExecute();
  void a_clearExecute();
  void a_newExecute();
  void a_AddToCurrentZipExecute();
  void a_zOpenExistingExecute();
  void a_zMakeEXEExecute();
  // replace: archive names an old file that the new archive replaces.
  void ZipInto(const QString& archive, bool replace = false);
  void ReplaceWith(const QString& written, const QString& target);
  void ListFilesForRun();
  void a_AddFolderExecute();
  void AddDropped(const QStringList& names);
  void EncryptToggled(bool on);

  // Unzip page (tarvexu_unzip.cpp).
  void a_openUnzipExecute();
  void a_uOpenCurrentExecute();
  void a_unzipSelExecute();
  void a_unZipAllExecute();
  // Shows one entry (a component entry number) with its default program.
  void ViewEntry(int entry);
  void ShowViewedCopy(const QString& copy);
  void FileListBox2Activated(const QString& file);
  void Unzip(bool all);
  void DialogClosed(const QString& chosen);
  // Shows the open dialog; the chosen name, or empty when cancelled.
  QString AskOpenZip(const QString& title);
  // Opening reads the directory on the worker (tarvexu_unzip.cpp).
  void ReadArchive(const QString& name, const QString& previous,
                   const std::string& previousPassword, TOpened& opened);
  bool ReadAgain(const QString& archive, const std::string& password);
  void ShowOpened(TOpened opened);

  // Maintenance and the other windows (tarvexu_maint.cpp).
  void a_deleteExecute();
  void a_uFixExecute();
  void a_infoExecute();
  void a_aboutExecute();
  void a_TutExecute();
  void a_fileOpsExecute();
  void a_updateFilesExecute();

  // Recent archives, extracting beside the archive, preferences
  // (tarvexu_extras.cpp).
  void BuildExtras();
  void BuildCharsetMenu(QMenu* menu);
  void SetCharset(const QString& name);
  void FillRecentMenu();
  void OpenRecent(const QString& name);
  void ExtractAllInto(const QString& dest);
  void a_extractHereExecute();
  void a_extractToFolderExecute();
  void UpdateExtraActions(bool valid);
  void SelectForDrag(const QList<int>& entries);
  void ExtractForDrag(const QString& dir);
  // A new folder under the folder of this run's temporary copies.
  QString ViewFolder(const QString& name);
  int drags_ = 0;

  QList<QMenu*> zipMenus_;
  QList<QMenu*> unzipMenus_;
  // The runs on the worker, and what waits for their end.
  TRunController* runs_ = nullptr;
  QObject* actionUpdates_ = nullptr;
  QActionGroup* commands_ = nullptr;  // disabled as one while a run is under way
  // The password and method for new files while a_encrypt is checked.
  QString zipPassword_;
  TEncryption zipEncryption_ = TEncryption::Aes256;
  bool syncing_ = false;  // the two directory trees are being aligned
  // Temporary copies made for viewing, by archive and entry name.
  QHash<QString, QString> ViewedFiles;
  TViewCopies viewCopies_{QDir::tempPath()};
};

}  // namespace tarvex::app
