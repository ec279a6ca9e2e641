// SPDX-License-Identifier: MIT
// TForm1, the main window: the Zip and Unzip pages over one archive
// component. Each page is a class of its own (zip_page.h, unzip_page.h)
// with its widgets and its commands; the runs on the worker thread belong to
// the run controller (run_controller.h). The window builds the commands
// (window_actions.cpp), menus and popups (window_menus.cpp), keeps what the
// pages share (the current archive, the status bar) and offers the pages'
// widgets and operations under the names the rest of the program uses.
#pragma once

#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <memory>

#include "progress_strip.h"
#include "run_controller.h"
#include "zip/host.h"
#include "zip/zorazi.h"
#include "zip_list.h"

class QLabel;
class QMimeData;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QCloseEvent;
class QToolBar;

namespace tarvex::app {

class TDirBrowser;
class TEntryModel;
class TEntryView;
class TFileList;
class TFormAbout;
class TFormFileOps;
class TUnzipPage;
class TZipPage;
class ThelpContents;
class TRunQuestions;
class TRunNotice;

// The folder "Extract to NAME/" fills: beside the archive, named after it.
QString ExtractFolderFor(const QString& archive);

// The archive name that a command line names: the arguments after the
// program's own name joined by blanks, with every double quote removed.
QString ArchiveFromArguments(const QStringList& arguments);
// The name a later instance hands over: that archive as an absolute path,
// since the running instance works in a folder of its own.
QString HandOverName(const QStringList& arguments);

// The window's title: the open archive's name on the Unzip page, else the
// page's caption.
QString WindowTitleFor(bool zipPage, const QString& archive);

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
  void UpdateTitle();
  void UpdateActions() override;
  void RefreshBrowsers();
  // When Edit3 no longer names an existing file: empty it and both lists.
  void ForgetVanishedArchive();
  // Sends the selected file of a file list to the trash after confirming.
  void delFile(TFileList* list);
  // Shows the open dialog on the active page's folder; the chosen name, or
  // empty when cancelled.
  QString AskOpenZip(const QString& title);
  // After a file dialog: the active page's tree follows the chosen name;
  // cancelled, the Unzip page shows the current archive again.
  void DialogClosed(const QString& chosen);
  void ShowZipPage();
  void ShowUnzipPage();
  bool ZipPageActive() const;
  // True while a run of the component is under way on its worker thread.
  bool Running() const;
  // Asks the run under way to stop; it ends with "Cancelled".
  void CancelRun();
  // Says in the status bar that the user cancelled (a run, or the dialog
  // that would have started one); said until the next run starts.
  void SayCancelled();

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
  QLabel* RunOutcome = nullptr;  // "Cancelled", until the next run
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabZip = nullptr;
  QWidget* TabUnzip = nullptr;

  TDirBrowser* DirectoryListBox1 = nullptr;
  TFileList* FileListBox1 = nullptr;
  TZipList* ListBox1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QComboBox* ZipMethodBox = nullptr;  // the Zip page's compression
  QSpinBox* ZipLevelBox = nullptr;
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
  TRunNotice* RunNotice = nullptr;  // how the last extraction went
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
  // Tools for the open archive (window_tools.cpp).
  QAction* a_test = nullptr;
  QAction* a_properties = nullptr;
  QAction* a_comment = nullptr;
  QAction* a_addToFolder = nullptr;  // files into the folder row that is current
  QAction* a_rename = nullptr;       // F2: the current entry's name is edited in the list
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
                      std::function<void()> handler);
  void BuildActions();
  void BindShortcuts();
  void SetToolbarTexts();
  void BuildStrip(QWidget* parent);
  void BuildPages(QWidget* parent);
  void MirrorDirectories();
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
  void SetRunning(bool running);
  // The end of a run, as the controller asks of the window.
  void CloseAfterRun() override;
  void TellRunEnd(const TRunEnd& end) override;
  void TidyAfterUnfinishedRun() override;
  void RefreshPage() override;

  // The small windows (tarvexu_maint.cpp).
  void a_infoExecute();
  void a_aboutExecute();
  void a_TutExecute();
  void a_fileOpsExecute();
  void a_updateFilesExecute();

  // Recent archives, preferences (tarvexu_extras.cpp).
  void BuildExtras();
  void BuildCharsetMenu(QMenu* menu);
  void SetCharset(const QString& name);
  void FillRecentMenu();
  void OpenRecent(const QString& name);
  void UpdateExtraActions(bool valid);

  // Tools for the open archive (window_tools.cpp).
  void BuildArchiveTools();
  void UpdateArchiveTools(bool valid, bool writable, bool selected);
  QList<QAction*> archiveTools_;

  // The runs on the worker, and what waits for their end.
  TRunController* runs_ = nullptr;
  TZipPage* zip_ = nullptr;
  TUnzipPage* unzip_ = nullptr;
  QList<QMenu*> zipMenus_;
  QList<QMenu*> unzipMenus_;
  QObject* actionUpdates_ = nullptr;
  QActionGroup* commands_ = nullptr;  // disabled as one while a run is under way
  bool syncing_ = false;              // the two directory trees are being aligned
};

}  // namespace tarvex::app
