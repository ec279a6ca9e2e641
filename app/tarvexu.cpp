// SPDX-License-Identifier: MIT
#include "tarvexu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "archive_probe.h"
#include "browser.h"
#include "drops.h"
#include "entry_model.h"
#include "entry_view.h"
#include "formAboutu.h"
#include "formFileOpsu.h"
#include "formHelp.h"
#include "messages.h"
#include "qt_dialogs.h"
#include "run_notice.h"
#include "run_questions.h"
#include "settings.h"
#include "unzip_page.h"
#include "zip_page.h"

namespace tarvex::app {

QString ArchiveFromArguments(const QStringList& arguments) {
  QString name = arguments.join(' ');
  name.remove('"');
  return name;
}

QString HandOverName(const QStringList& arguments) {
  const QString name = ArchiveFromArguments(arguments);
  return name.isEmpty() ? name : QFileInfo(name).absoluteFilePath();
}

// ---- Construction ------------------------------------------------------------

void TForm1::BuildStrip(QWidget* parent) {
  auto* strip = new QWidget(parent);
  auto* grid = new QGridLayout(strip);
  auto* current = new QLabel(tr("Current Zip File:"), strip);
  grid->addWidget(current, 0, 0);
  Edit3 = new QLineEdit(strip);
  current->setBuddy(Edit3);
  Edit3->setReadOnly(true);
  Edit3->setObjectName("Edit3");
  Edit3->setContextMenuPolicy(Qt::ActionsContextMenu);
  grid->addWidget(Edit3, 0, 1);
  Progress = new TProgressStrip(strip);
  ProgressBar1 = Progress->Bar;
  CancelButton = Progress->Cancel;
  connect(CancelButton, &QPushButton::clicked, this, &TForm1::CancelRun);
  runs_->SetStrip(Progress);
  grid->addWidget(Progress, 1, 1);
  parent->layout()->addWidget(strip);
}

TForm1::TForm1(std::shared_ptr<THost> host, QWidget* parent)
    : QMainWindow(parent), host_(host ? std::move(host) : std::make_shared<TQtDialogs>()) {
  ZORAzi1.SetHost(host_);
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  Questions = new TRunQuestions(this);
  runs_ = new TRunController(ZORAzi1, *host_, *Questions, *this, this);
  connect(runs_, &TRunController::RunningChanged, this, &TForm1::SetRunning);
  runs_->ConnectComponent();
  BuildActions();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  BuildStrip(central);
  BuildPages(central);
  layout->addWidget(PageControl1, 1);
  setCentralWidget(central);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setMinimumWidth(100);
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setMinimumWidth(50);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1, 1);
  // A label of its own, not a timed status message: it stays until the next
  // run, and the panels beside it stay visible.
  RunOutcome = new QLabel(this);
  RunOutcome->setObjectName("RunOutcome");
  statusBar()->addPermanentWidget(RunOutcome);

  BuildMenus();
  BuildPopups();

  FormAbout = new TFormAbout(this);
  helpContents = new ThelpContents(this);
  FormFileOps = new TFormFileOps(host_, this);

  MirrorDirectories();

  Edit1->clear();
  Edit3->clear();
  Edit5->clear();
  RestoreLastArchive();
  RebuildEdit3Popup();
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (!Running()) {
      Run([this] { PageChanged(); });
      return;
    }
    // The run keeps the component: the page shows what it showed, with its
    // menus, and is brought up to date when the run has ended.
    ShowPageFrame();
    runs_->QueuePageRefresh();
  });
  PageControl1->blockSignals(true);
  PageControl1->setCurrentWidget(TabUnzip);
  PageControl1->blockSignals(false);
  Run([this] { PageChanged(); });
  setAcceptDrops(true);
  UpdateTitle();
  connect(Edit3, &QLineEdit::textChanged, this, [this] { UpdateTitle(); });

  ConnectActionUpdates();
  UpdateActions();
}

// The pages, and their widgets under the window's names.
void TForm1::BuildPages(QWidget* parent) {
  PageControl1 = new QTabWidget(parent);
  zip_ = new TZipPage(*this, *runs_);
  TabZip = zip_;
  ToolBar1 = zip_->ToolBar;
  DirectoryListBox1 = zip_->Dirs;
  FileListBox1 = zip_->Files;
  ListBox1 = zip_->List;
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { SetStatus(); });
  unzip_ = new TUnzipPage(*this, *runs_);
  TabUnzip = unzip_;
  ToolBar2 = unzip_->ToolBar;
  Edit4 = unzip_->DestText;
  DirectoryListBox2 = unzip_->Dest;
  FileListBox2 = unzip_->DestFiles;
  Edit1 = unzip_->Unzipped;
  Edit5 = unzip_->Zipped;
  EntryModel = unzip_->Model;
  ListBox2 = unzip_->Entries;
  EntryFilterBox = unzip_->FilterBox;
  EntryTreeBox = unzip_->TreeBox;
  RunNotice = unzip_->Notice;
  ZipMethodBox = zip_->MethodBox;
  ZipLevelBox = zip_->LevelBox;
  PageControl1->addTab(TabZip, tr("Zip"));
  PageControl1->addTab(TabUnzip, tr("Unzip"));
  PageControl1->setAccessibleName(tr("Pages"));
  PageControl1->tabBar()->setAccessibleName(tr("Pages"));
}

// Both pages always show one directory.
void TForm1::MirrorDirectories() {
  auto mirror = [this](TDirBrowser* from, TDirBrowser* to) {
    connect(from, &TDirBrowser::DirectoryChanged, this, [this, from, to](const QString& dir) {
      if (from == DirectoryListBox1) FileListBox1->SetDirectory(dir);
      if (from == DirectoryListBox2) FileListBox2->SetDirectory(dir);
      Edit4->setText(DirectoryListBox2->Directory());
      if (syncing_) return;
      syncing_ = true;
      to->SetDirectory(dir);
      syncing_ = false;
    });
    connect(from, &TDirBrowser::VolumeChanged, this,
            [to](const QString& root) { to->SetVolume(root); });
  };
  mirror(DirectoryListBox1, DirectoryListBox2);
  mirror(DirectoryListBox2, DirectoryListBox1);
  FileListBox1->SetDirectory(DirectoryListBox1->Directory());
  DirectoryListBox2->SetDirectory(DirectoryListBox1->Directory());
  FileListBox2->SetDirectory(DirectoryListBox2->Directory());
  Edit4->setText(DirectoryListBox2->Directory());
}

TForm1::~TForm1() {
  delete actionUpdates_;
  runs_->Shutdown();
}

// Commands are enabled by what the window shows: checked whenever that
// changes, not polled.
void TForm1::ConnectActionUpdates() {
  // The connections hang on an object of their own, removed first when the
  // window goes, so that widgets being destroyed never update the rest.
  actionUpdates_ = new QObject(this);
  QObject* c = actionUpdates_;
  auto update = [this] { UpdateActions(); };
  connect(ListBox1->model(), &QAbstractItemModel::rowsInserted, c, update);
  connect(ListBox1->model(), &QAbstractItemModel::rowsRemoved, c, update);
  connect(ListBox1->model(), &QAbstractItemModel::modelReset, c, update);
  connect(ListBox1, &QListWidget::itemSelectionChanged, c, update);
  connect(EntryModel, &QAbstractItemModel::modelReset, c, update);
  connect(ListBox2->selectionModel(), &QItemSelectionModel::selectionChanged, c, update);
  connect(Edit3, &QLineEdit::textChanged, c, update);
  connect(DirectoryListBox1, &TDirBrowser::DirectoryChanged, c, update);
  connect(FileListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, c, update);
  connect(FileListBox1->model(), &QAbstractItemModel::rowsInserted, c, update);
  connect(FileListBox1->model(), &QAbstractItemModel::rowsRemoved, c, update);
  connect(FileListBox1->model(), &QAbstractItemModel::layoutChanged, c, update);
}

void TForm1::RestoreLastArchive() {
  const QString last = getLastFilename();
  if (last.isEmpty()) return;
  const QFileInfo info(last);
  if (info.isFile()) {
    Edit3->setText(last);
    DirectoryListBox1->SetDirectory(info.absolutePath());
  } else if (info.absoluteDir().exists()) {
    DirectoryListBox1->SetDirectory(info.absolutePath());
  }
}

// ---- Shared state --------------------------------------------------------------

bool TForm1::IsCurrentArchiveValid() const {
  const QFileInfo info(Edit3->text());
  return !Edit3->text().isEmpty() && info.isFile() && LooksLikeZip(info.filePath());
}

bool TForm1::ZipPageActive() const {
  return PageControl1->currentWidget() == TabZip;
}

void TForm1::ShowZipPage() {
  PageControl1->setCurrentWidget(TabZip);
}
void TForm1::ShowUnzipPage() {
  PageControl1->setCurrentWidget(TabUnzip);
}

void TForm1::ClearUnzipPage() {
  unzip_->Clear();
}

void TForm1::ForgetVanishedArchive() {
  if (!Edit3->text().isEmpty() && QFileInfo(Edit3->text()).isFile()) return;
  Edit3->clear();
  ListBox1->clear();
  EntryModel->Clear();
}

void TForm1::RefreshBrowsers() {
  DirectoryListBox1->Refresh();
  DirectoryListBox2->Refresh();
  FileListBox1->Refresh();
  FileListBox2->Refresh();
}

void TForm1::SetStatus() {
  if (ZipPageActive())
    StatusPanel0->setText(tr("Files to Zip: %1").arg(ListBox1->count()));
  else
    StatusPanel0->setText(tr("File Count: %1").arg(Grouped(EntryModel->Snapshot().rows.size())));
  const QString origin = unzip_->Origin(Edit3->text());
  StatusPanel1->setText(origin.isEmpty() ? tr("Current File Name: %1").arg(Edit3->text())
                                         : tr("Read-only view of %1").arg(origin));
}

void TForm1::PageChanged() {
  DirectoryListBox2->Refresh();
  FileListBox2->Refresh();
  FileListBox1->Refresh();
  DirectoryListBox1->Refresh();
  ShowPageFrame();
  if (!ZipPageActive()) {
    Edit1->clear();
    Edit5->clear();
    if (IsCurrentArchiveValid())
      openTheZip(Edit3->text());
    else
      ClearUnzipPage();
  }
  SetStatus();
  RebuildEdit3Popup();
}

void TForm1::ShowPageFrame() {
  ShowMenus(ZipPageActive());
  UpdateTitle();
  SetStatus();
  RebuildEdit3Popup();
}

// One title for one state, whatever brought it about (page change,
// activation, an archive opened): the Unzip page names its archive; the Zip
// page and an empty Unzip page keep their captions.
void TForm1::UpdateTitle() {
  setWindowTitle(WindowTitleFor(ZipPageActive(), Edit3->text()));
}

QString WindowTitleFor(bool zipPage, const QString& archive) {
  if (zipPage) return TForm1::tr("Halvern's Tarvex - Make a Zip File");
  if (archive.isEmpty()) return TForm1::tr("Halvern's Tarvex - Unzip a File");
  //: The window's title with an archive open: its file name, then the program.
  return TForm1::tr("%1 — Tarvex").arg(QFileInfo(archive).fileName());
}

void TForm1::UpdateActions() {
  const bool valid = IsCurrentArchiveValid();
  UpdateExtraActions(valid);
  const bool listed = ListBox1->count() > 0;
  const bool filesShown = !FileListBox1->IsEmpty();
  const bool entriesSelected = ListBox2->selectionModel()->hasSelection();
  a_AddSelected->setEnabled(filesShown && !FileListBox1->SelectedFiles().isEmpty());
  a_AddAll->setEnabled(filesShown);
  a_AddFolder->setEnabled(!DirectoryListBox1->Directory().isEmpty());
  a_DeleteSelected->setEnabled(listed && !ListBox1->selectedItems().isEmpty());
  a_clear->setEnabled(listed);
  a_new->setEnabled(listed);
  a_zMakeEXE->setEnabled(listed);
  // An inner archive is shown from a temporary copy: changing it would
  // change nothing the user keeps.
  const bool writable = valid && !unzip_->IsInnerView(Edit3->text());
  a_AddToCurrentZip->setEnabled(writable && listed);
  a_zOpenExisting->setEnabled(listed);
  a_openUnzip->setEnabled(true);
  a_uOpenCurrent->setEnabled(valid);
  a_uFix->setEnabled(writable);
  a_unzipSel->setEnabled(valid && entriesSelected);
  a_unZipAll->setEnabled(valid);
  a_delete->setEnabled(writable && entriesSelected);
  UpdateArchiveTools(valid, writable, entriesSelected);
  for (QAction* a : {a_info, a_about, a_Tut, a_fileOps, a_updateFiles}) a->setEnabled(true);
  SetStatus();
}

void TForm1::Run(const std::function<void()>& command) {
  // The notice of the last extraction stays until the user does something
  // else (the runs that follow a run by themselves leave it).
  if (!runs_->Running() && !runs_->CommandUnderWay()) RunNotice->hide();
  runs_->Command(command);
}

bool TForm1::Running() const {
  return runs_->Running();
}

void TForm1::CancelRun() {
  runs_->Cancel();
}

void TForm1::SayCancelled() {
  RunOutcome->setText(tr("Cancelled"));
}

void TForm1::SetRunning(bool running) {
  // One state for the whole window: no command may start on the component
  // while it works; Cancel, the pages and the browsers stay usable.
  commands_->setEnabled(!running);
  if (running) RunOutcome->clear();
  emit RunningChanged(running);
}

// ---- What the pages share ----------------------------------------------------

QString TForm1::AskOpenZip(const QString& title) {
  TDirBrowser* tree = ZipPageActive() ? DirectoryListBox1 : DirectoryListBox2;
  std::string name = (tree->Directory() + "/").toStdString();
  const bool chosen = host_->OpenFileDialog(title.toStdString(), ZipFilter().toStdString(), name);
  const QString result = chosen ? QString::fromStdString(name) : QString();
  DialogClosed(result);
  return result;
}

void TForm1::DialogClosed(const QString& chosen) {
  // The active page's tree follows the folder the user browsed to.
  if (!chosen.isEmpty()) {
    TDirBrowser* tree = ZipPageActive() ? DirectoryListBox1 : DirectoryListBox2;
    tree->SetDirectory(QFileInfo(chosen).absolutePath());
    // A run on the chosen file follows and brings the page up to date.
    return;
  }
  if (IsCurrentArchiveValid())
    openTheZip(Edit3->text());
  else
    ClearUnzipPage();
}

void TForm1::openTheZip(const QString& name) {
  unzip_->Open(name);
}

QMimeData* TForm1::DragSelectedEntries() {
  return unzip_->DragSelectedEntries();
}

// ---- The end of a run ----------------------------------------------------------

void TForm1::CloseAfterRun() {
  close();
}

void TForm1::TellRunEnd(const TRunEnd& end) {
  StatusPanel1->clear();
  if (end.kind == TRunEnd::Cancelled)
    SayCancelled();
  else if (end.kind == TRunEnd::Failed)
    ShowError(*host_, end.error);
}

void TForm1::TidyAfterUnfinishedRun() {
  ZORAzi1.FilesList().Clear();
  ForgetVanishedArchive();
  RefreshBrowsers();
}

void TForm1::RefreshPage() {
  PageChanged();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!Running()) {
    event->accept();
    return;
  }
  event->ignore();
  if (runs_->Queued().kind == TAfterRun::CloseWindow) return;
  if (!Confirm(*host_, tr("A run is under way. Cancel it and close the window?"))) return;
  // The window closes when the run has ended (TRunController::Ended).
  runs_->QueueClose();
  Questions->Refuse();
  CancelRun();
}

// ---- Start-up, drops and activation ----------------------------------------------

void TForm1::OpenFromCommandLine(const QStringList& arguments) {
  if (arguments.isEmpty()) return;
  if (Running() || runs_->CommandUnderWay()) {
    // The archive named wins over the last one being restored (or whatever
    // else is under way): it opens once that has ended, nothing comes after.
    runs_->QueueHandOver(ArchiveFromArguments(arguments));
    return;
  }
  Run([this, arguments] {
    const QString name = ArchiveFromArguments(arguments);
    if (!QFileInfo::exists(name)) {
      // Said, and the page left as it was: a name that finds nothing (a
      // typing error, a relative name from elsewhere) is no reason to
      // close the archive the user has open.
      ShowMessage(*host_, tr("Cannot find the file %1.").arg(name));
      return;
    }
    if (!LooksLikeZip(name)) {
      ShowMessage(*host_, tr("This is not a zip file."));
      return;
    }
    OpenOnUnzipPage(name);
  });
}

void TForm1::OpenOnUnzipPage(const QString& name) {
  PageControl1->blockSignals(true);
  ShowUnzipPage();
  PageControl1->blockSignals(false);
  // A temporary copy of an inner archive (handed back by a viewer) keeps the
  // outer archive's folder.
  DirectoryListBox1->SetDirectory(unzip_->HomeFolder(name));
  RefreshBrowsers();
  ShowPageFrame();
  openTheZip(name);
}

void TForm1::OpenDropped(const QStringList& names) {
  if (names.isEmpty()) return;
  Run([this, names] {
    const QString name = names.size() >= 2 ? names[1] : names[0];
    OpenOnUnzipPage(name);
  });
}

void TForm1::OpenHandedOver(const QString& name) {
  if (Running() || runs_->CommandUnderWay()) {
    // Opened when the run, or the command with its dialog, has ended: the
    // component is theirs until then.
    runs_->QueueHandOver(name);
  } else if (!name.isEmpty()) {
    OpenFromCommandLine({name});
  }
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Files from the shell; drags inside the window are the list's business.
  if (event->mimeData()->hasUrls() && !event->source())
    AcceptAsCopy(event);
  else
    event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  if (!AcceptAsCopy(event)) return;
  OpenDropped(names);
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || runs_->CommandUnderWay() ||
      Running())
    return;
  ShowMenus(ZipPageActive());
  UpdateTitle();
}
}  // namespace tarvex::app
