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
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "formAboutu.h"
#include "formFileOpsu.h"
#include "formHelp.h"
#include "messages.h"
#include "qt_dialogs.h"
#include "run_questions.h"
#include "settings.h"

namespace tarvex::app {

// ---- The list of files to zip ------------------------------------------------

namespace {
// Sorted without regard to case, as the list promises.
class TNameItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& other) const override {
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};
}  // namespace

TZipList::TZipList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

static constexpr int kFromRole = Qt::UserRole;

void TZipList::AddFiles(const QStringList& names, const QString& from) {
  for (const QString& name : names) {
    auto* item = new TNameItem(name);
    item->setData(kFromRole, from.isEmpty() ? QFileInfo(name).absolutePath() : from);
    addItem(item);
  }
}

void TZipList::AddFolder(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  if (clean == "/") {
    AddFiles({"/"}, "/");
    return;
  }
  AddFiles({clean + '/'}, QFileInfo(clean).absolutePath());
}

QStringList TZipList::Names() const {
  QStringList names;
  for (int i = 0; i < count(); ++i) names << item(i)->text();
  return names;
}

QString TZipList::BaseFolder() const {
  QString base;
  for (int i = 0; i < count(); ++i) {
    const QString from = QDir::cleanPath(item(i)->data(kFromRole).toString());
    if (i == 0) {
      base = from;
      continue;
    }
    // The common ancestor, component by component.
    while (base != "/" && from != base && !from.startsWith(base + '/'))
      base = QFileInfo(base).absolutePath();
  }
  return base;
}

static bool FromFileList(const QDropEvent* event) {
  return qobject_cast<TFileList*>(event->source()) != nullptr;
}

static bool FromOutside(const QDropEvent* event) {
  return !event->source() && event->mimeData()->hasUrls();
}

void TZipList::dragEnterEvent(QDragEnterEvent* event) {
  if (FromFileList(event) || FromOutside(event))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TZipList::dragMoveEvent(QDragMoveEvent* event) {
  if (FromFileList(event) || FromOutside(event))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TZipList::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  if (!FromOutside(event)) {
    // From the file list: the drop adds its selection.
    emit FilesDropped();
    return;
  }
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  emit UrlsDropped(names);
}

void TZipList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    emit DeletePressed();
    return;
  }
  QListWidget::keyPressEvent(event);
}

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

static QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

static QIcon ActionIcon(const QString& name) {
  static const QHash<QString, QStyle::StandardPixmap> fallbacks = {
      {"document-new", QStyle::SP_FileIcon},
      {"document-open", QStyle::SP_DialogOpenButton},
      {"view-refresh", QStyle::SP_BrowserReload},
      {"list-add", QStyle::SP_ArrowRight},
      {"list-remove", QStyle::SP_DialogDiscardButton},
      {"edit-clear", QStyle::SP_DialogResetButton},
      {"edit-delete", QStyle::SP_TrashIcon},
      {"archive-extract", QStyle::SP_ArrowDown},
      {"archive-insert", QStyle::SP_ArrowUp},
      {"folder-open", QStyle::SP_DirOpenIcon},
      {"tools-wizard", QStyle::SP_BrowserReload},
      {"application-x-executable", QStyle::SP_ComputerIcon},
      {"help-about", QStyle::SP_MessageBoxInformation},
      {"help-contents", QStyle::SP_DialogHelpButton},
      {"application-exit", QStyle::SP_DialogCloseButton},
      {"process-stop", QStyle::SP_BrowserStop},
      {"document-encrypt", QStyle::SP_DialogYesButton},
  };
  return ThemeIcon(name, fallbacks.value(name, QStyle::SP_FileIcon));
}

QAction* TForm1::MakeAction(const QString& caption, const QString& hint, const QString& icon,
                            void (TForm1::*handler)()) {
  auto* action = new QAction(ActionIcon(icon), caption, this);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  connect(action, &QAction::triggered, this,
          [this, handler] { Run([this, handler] { (this->*handler)(); }); });
  commands_->addAction(action);
  return action;
}

void TForm1::BuildActions() {
  commands_ = new QActionGroup(this);
  commands_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  a_DeleteSelected = MakeAction("Delete Selected Items in List", "Remove Selected Files from List",
                                "list-remove", &TForm1::a_DeleteSelectedExecute);
  a_clear =
      MakeAction("Clear Files in List", "Clear the List", "edit-clear", &TForm1::a_clearExecute);
  a_AddSelected = MakeAction("Add Selected Files to List", "Add Selected Files to List", "list-add",
                             &TForm1::a_AddSelectedExecute);
  a_AddAll = MakeAction("Add All Directory Files to List", "Add all files to list", "folder-open",
                        &TForm1::a_AddAllExecute);
  a_AddFolder = MakeAction("Add Folder with Everything in It",
                           "Add the folder selected in the tree, with all it holds", "folder-new",
                           &TForm1::a_AddFolderExecute);
  a_new = MakeAction("Create New Zip", "Add all files to a New Zip File", "document-new",
                     &TForm1::a_newExecute);
  a_AddToCurrentZip = MakeAction("Add Files to Current Zip", "Add Files to Currently Open Zip",
                                 "archive-insert", &TForm1::a_AddToCurrentZipExecute);
  a_zOpenExisting = MakeAction("Add Files to Existing Zip File", "Add Files to an Existing Zip",
                               "document-open", &TForm1::a_zOpenExistingExecute);
  a_zMakeEXE = MakeAction("Make an Exe File", "Make an EXE file", "application-x-executable",
                          &TForm1::a_zMakeEXEExecute);
  a_encrypt = new QAction(ActionIcon("document-encrypt"), "Encrypt New Files ...", this);
  a_encrypt->setToolTip("Protect the files added to a zip with a password");
  a_encrypt->setStatusTip(a_encrypt->toolTip());
  a_encrypt->setCheckable(true);
  connect(a_encrypt, &QAction::toggled, this, &TForm1::EncryptToggled);
  commands_->addAction(a_encrypt);
  a_openUnzip = MakeAction("Open a File to Unzip", "Open an Existing Files to Unzip",
                           "document-open", &TForm1::a_openUnzipExecute);
  a_uOpenCurrent = MakeAction("Re-open Current Zip File", "Open the Current Zip File",
                              "view-refresh", &TForm1::a_uOpenCurrentExecute);
  a_unzipSel =
      MakeAction("Unzip Selected Files", "Unzip Selected Files into the Current Directory.",
                 "archive-extract", &TForm1::a_unzipSelExecute);
  a_unZipAll =
      MakeAction("Unzip All Files in Zip File", "Unzip All Files into the Current Directory",
                 "folder-open", &TForm1::a_unZipAllExecute);
  a_delete = MakeAction("Delete Selected Files in Zip", "Delete Selected Files in the Zip",
                        "edit-delete", &TForm1::a_deleteExecute);
  a_uFix = MakeAction("Fix Zip File", "Tries to extract any uncorrupt files from an incomplete zip",
                      "tools-wizard", &TForm1::a_uFixExecute);
  a_info = MakeAction("&Info ...", "Help and Information", "help-contents", &TForm1::a_infoExecute);
  a_about = MakeAction("&About ...", "About", "help-about", &TForm1::a_aboutExecute);
  a_Tut = MakeAction("&Tutorial ...", "Tutorial", "help-contents", &TForm1::a_TutExecute);
  a_fileOps = MakeAction("File Operations ...", "File Operations", "folder-open",
                         &TForm1::a_fileOpsExecute);
  a_updateFiles =
      MakeAction("&Update Files", "Update Files", "view-refresh", &TForm1::a_updateFilesExecute);
  a_exit = new QAction(ActionIcon("application-exit"), "E&xit", this);
  connect(a_exit, &QAction::triggered, this, &QWidget::close);
  BuildExtras();
  BindShortcuts();
  SetToolbarTexts();
}

// Short captions for the toolbars, where text stands beside each icon; the
// menus keep the full captions.
void TForm1::SetToolbarTexts() {
  const std::pair<QAction*, const char*> texts[] = {{a_DeleteSelected, "Remove"},
                                                    {a_clear, "Clear"},
                                                    {a_AddSelected, "Add"},
                                                    {a_AddAll, "Add All"},
                                                    {a_AddFolder, "Add Folder"},
                                                    {a_new, "New Zip"},
                                                    {a_AddToCurrentZip, "Add to Current"},
                                                    {a_zOpenExisting, "Add to Zip..."},
                                                    {a_zMakeEXE, "Make Executable"},
                                                    {a_openUnzip, "Open"},
                                                    {a_uOpenCurrent, "Reload"},
                                                    {a_unzipSel, "Unzip Selected"},
                                                    {a_unZipAll, "Unzip All"},
                                                    {a_delete, "Delete"},
                                                    {a_uFix, "Fix"}};
  for (const auto& [action, text] : texts) action->setIconText(text);
}

// The desktop's standard keys where there is one. The window owns every
// command, so a key works on both pages whichever menu bar is shown; the
// Delete keys belong to their lists, where they act on the selection.
void TForm1::BindShortcuts() {
  a_openUnzip->setShortcut(QKeySequence::Open);
  a_new->setShortcut(QKeySequence::New);
  a_unzipSel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  a_unZipAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  a_uOpenCurrent->setShortcut(QKeySequence::Refresh);
  a_info->setShortcut(QKeySequence::HelpContents);
  // Some desktops bind no key to Quit; Ctrl+Q is what users try.
  QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
  if (quit.isEmpty()) quit << QKeySequence(Qt::CTRL | Qt::Key_Q);
  a_exit->setShortcuts(quit);
  for (QAction* a : {a_openUnzip, a_new, a_unzipSel, a_unZipAll, a_uOpenCurrent, a_info, a_exit})
    addAction(a);
  a_delete->setShortcut(QKeySequence::Delete);
  a_delete->setShortcutContext(Qt::WidgetShortcut);
  a_DeleteSelected->setShortcut(QKeySequence::Delete);
  a_DeleteSelected->setShortcutContext(Qt::WidgetShortcut);
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  connect(find, &QAction::triggered, this, [this] {
    ShowUnzipPage();
    EntryFilterBox->setFocus(Qt::ShortcutFocusReason);
    EntryFilterBox->selectAll();
  });
  addAction(find);
}

static QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

void TForm1::BuildStrip(QWidget* parent) {
  auto* strip = new QWidget(parent);
  auto* grid = new QGridLayout(strip);
  grid->addWidget(new QLabel("Current Zip File:", strip), 0, 0);
  Edit3 = new QLineEdit(strip);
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

QWidget* TForm1::BuildZipPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  ToolBar1 = new QToolBar(page);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar1->addActions({a_DeleteSelected, a_clear, a_AddSelected, a_AddAll, a_AddFolder});
  ToolBar1->addSeparator();
  ToolBar1->addActions({a_new, a_AddToCurrentZip, a_zOpenExisting});
  ToolBar1->addSeparator();
  ToolBar1->addAction(a_zMakeEXE);
  ToolBar1->addAction(a_encrypt);
  layout->addWidget(ToolBar1);

  auto* splitter = new QSplitter(page);
  auto* dirs = new QWidget(splitter);
  auto* dirsLayout = new QVBoxLayout(dirs);
  dirsLayout->setContentsMargins(0, 0, 0, 0);
  dirsLayout->addWidget(Heading("Drives and Directories", dirs));
  DirectoryListBox1 = new TDirBrowser(dirs);
  dirsLayout->addWidget(DirectoryListBox1);

  auto* files = new QWidget(splitter);
  auto* filesLayout = new QVBoxLayout(files);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  filesLayout->addWidget(Heading("Files in Current Directory", files));
  filesLayout->addWidget(new QLabel("Files in Directory", files));
  FileListBox1 = new TFileList(files);
  filesLayout->addWidget(FileListBox1);

  auto* list = new QWidget(splitter);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(Heading("List of Files to Zip", list));
  listLayout->addWidget(new QLabel("Files to zip", list));
  ListBox1 = new TZipList(list);
  listLayout->addWidget(ListBox1);

  splitter->addWidget(dirs);
  splitter->addWidget(files);
  splitter->addWidget(list);
  splitter->setSizes({173, 185, 500});
  splitter->setStretchFactor(2, 1);
  layout->addWidget(splitter, 1);

  connect(FileListBox1, &TFileList::FileActivated, this,
          [this](const QString&) { Run([this] { a_AddSelectedExecute(); }); });
  connect(ListBox1, &TZipList::FilesDropped, this,
          [this] { Run([this] { a_AddSelectedExecute(); }); });
  connect(ListBox1, &TZipList::UrlsDropped, this,
          [this](const QStringList& names) { Run([this, names] { AddDropped(names); }); });
  connect(ListBox1, &TZipList::DeletePressed, this, [this] {
    UpdateActions();
    if (a_DeleteSelected->isEnabled()) a_DeleteSelected->trigger();
  });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { SetStatus(); });
  connect(FileListBox1, &TFileList::DeletePressed, this,
          [this] { Run([this] { delFile(FileListBox1); }); });
  return page;
}

QWidget* TForm1::BuildUnzipPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  ToolBar2 = new QToolBar(page);
  ToolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar2->addActions({a_openUnzip, a_uOpenCurrent});
  ToolBar2->addSeparator();
  ToolBar2->addActions({a_unzipSel, a_unZipAll, a_delete});
  ToolBar2->addSeparator();
  ToolBar2->addAction(a_uFix);
  layout->addWidget(ToolBar2);

  auto* splitter = new QSplitter(page);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(Heading("Destination for Files", left));
  Edit4 = new QLineEdit(left);
  Edit4->setReadOnly(true);
  leftLayout->addWidget(Edit4);
  DirectoryListBox2 = new TDirBrowser(left);
  // The drive selector sits above the label, the tree below it.
  leftLayout->addWidget(DirectoryListBox2->DriveCombo());
  leftLayout->addWidget(new QLabel("Destination Directory", left));
  leftLayout->addWidget(DirectoryListBox2, 2);
  leftLayout->addWidget(new QLabel("Files in Current Directory", left));
  FileListBox2 = new TFileList(left);
  leftLayout->addWidget(FileListBox2, 1);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* totals = new QHBoxLayout;
  totals->addWidget(Heading("Files in Current Zip File", right));
  totals->addStretch(1);
  totals->addWidget(new QLabel("Unzipped:", right));
  Edit1 = new QLineEdit(right);
  Edit1->setReadOnly(true);
  totals->addWidget(Edit1);
  totals->addWidget(new QLabel("Zipped:", right));
  Edit5 = new QLineEdit(right);
  Edit5->setReadOnly(true);
  totals->addWidget(Edit5);
  rightLayout->addLayout(totals);

  EntryModel = new TEntryModel(this);
  ListBox2 = new TEntryView(EntryModel, right);
  rightLayout->addWidget(MakeEntryListBar(ListBox2, right, &EntryFilterBox, &EntryTreeBox));
  EntryTreeBox->setChecked(getPreferences().entryTree);
  connect(EntryTreeBox, &QCheckBox::toggled, this, [](bool on) {
    TPreferences p = getPreferences();
    p.entryTree = on;
    savePreferences(p);
  });
  rightLayout->addWidget(ListBox2, 1);

  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setSizes({173, 600});
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);

  auto view = [this](const QModelIndex& index) {
    const int entry = index.data(TEntryModel::EntryRole).toInt();
    if (entry >= 0) Run([this, entry] { ViewEntry(entry); });
  };
  connect(ListBox2, &QAbstractItemView::doubleClicked, this, view);
  connect(ListBox2, &TEntryView::EntryActivated, this, view);
  ListBox2->MakeDragData = [this] { return DragSelectedEntries(); };
  // Commands follow the selection at once (keys act on it straight away).
  connect(ListBox2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TForm1::UpdateActions);
  connect(ListBox2, &TEntryView::DeletePressed, this, [this] {
    UpdateActions();
    if (a_delete->isEnabled()) a_delete->trigger();
  });
  connect(FileListBox2, &TFileList::FileActivated, this,
          [this](const QString& file) { Run([this, file] { FileListBox2Activated(file); }); });
  connect(FileListBox2, &TFileList::DeletePressed, this,
          [this] { Run([this] { delFile(FileListBox2); }); });
  return page;
}

void TForm1::BuildMenus() {
  auto* file1 = new QMenu("&File", this);
  file1->addMenu(RecentMenu);
  file1->addSeparator();
  file1->addAction(a_exit);
  auto* edit1 = new QMenu("&Edit", this);
  edit1->addActions({a_DeleteSelected, a_clear, a_AddSelected, a_AddAll, a_AddFolder});
  auto* actions1 = new QMenu("&Actions", this);
  actions1->addActions({a_new, a_AddToCurrentZip, a_zOpenExisting, a_zMakeEXE});
  actions1->addSeparator();
  actions1->addAction(a_encrypt);
  auto* help1 = new QMenu("&Help", this);
  help1->addActions({a_info, a_about, a_Tut});
  zipMenus_ = {file1, edit1, actions1, SettingsMenu, help1};

  auto* file2 = new QMenu("&File", this);
  file2->addAction(a_openUnzip);
  file2->addMenu(RecentMenu);
  file2->addActions({a_uOpenCurrent, a_uFix});
  file2->addSeparator();
  file2->addAction(a_exit);
  auto* actions2 = new QMenu("&Actions", this);
  actions2->addActions({a_extractHere, a_extractToFolder});
  actions2->addSeparator();
  actions2->addActions({a_unzipSel, a_unZipAll, a_delete});
  auto* help2 = new QMenu("&Help", this);
  help2->addActions({a_info, a_about, a_Tut});
  unzipMenus_ = {file2, actions2, SettingsMenu, help2};
}

void TForm1::BuildPopups() {
  auto separator = [this] {
    auto* s = new QAction(this);
    s->setSeparator(true);
    return s;
  };
  // The browsers' menu: the two directory trees and the Unzip page's files.
  const QList<QAction*> browserMenu = {a_fileOps, separator(), a_updateFiles};
  for (QWidget* w :
       {static_cast<QWidget*>(DirectoryListBox1->Tree()),
        static_cast<QWidget*>(DirectoryListBox2->Tree()), static_cast<QWidget*>(FileListBox2)}) {
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    w->addActions(browserMenu);
  }
  FileListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  FileListBox1->addActions({a_AddAll, a_AddSelected});
  DirectoryListBox1->Tree()->addAction(a_AddFolder);
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  ListBox1->addActions({a_DeleteSelected, a_clear});
  ListBox2->setContextMenuPolicy(Qt::ActionsContextMenu);
  ListBox2->addActions({a_extractHere, a_extractToFolder, separator(), a_openUnzip, a_uOpenCurrent,
                        separator(), a_unzipSel, a_unZipAll, a_delete});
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
  PageControl1 = new QTabWidget(central);
  TabZip = BuildZipPage();
  TabUnzip = BuildUnzipPage();
  PageControl1->addTab(TabZip, "Zip");
  PageControl1->addTab(TabUnzip, "Unzip");
  layout->addWidget(PageControl1, 1);
  setCentralWidget(central);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setMinimumWidth(100);
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setMinimumWidth(50);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1, 1);

  BuildMenus();
  BuildPopups();

  FormAbout = new TFormAbout(this);
  helpContents = new ThelpContents(this);
  FormFileOps = new TFormFileOps(host_, this);

  // Both pages always show one directory.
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
  setWindowTitle(kVersionString);

  ConnectActionUpdates();
  UpdateActions();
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
  return !Edit3->text().isEmpty() && info.isFile() && info.fileName().toLower().endsWith(".zip");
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
  Edit3->clear();
  Edit1->clear();
  Edit5->clear();
  EntryModel->Clear();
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

void TForm1::ShowMenus(bool zipPage) {
  menuBar()->clear();
  for (QMenu* menu : zipPage ? zipMenus_ : unzipMenus_) menuBar()->addMenu(menu);
}

void TForm1::RebuildEdit3Popup() {
  for (QAction* a : Edit3->actions()) Edit3->removeAction(a);
  if (ZipPageActive())
    Edit3->addActions({a_new, a_AddToCurrentZip, a_zOpenExisting});
  else
    Edit3->addActions({a_openUnzip, a_uOpenCurrent});
}

void TForm1::SetStatus() {
  if (ZipPageActive())
    StatusPanel0->setText("Files to Zip: " + QString::number(ListBox1->count()));
  else
    StatusPanel0->setText("File Count: " + QString::number(EntryModel->Snapshot().rows.size()));
  StatusPanel1->setText("Current File Name: " + Edit3->text());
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
  setWindowTitle(ZipPageActive() ? "Halvern's Tarvex - Make a Zip File"
                                 : "Halvern's Tarvex - Unzip a File");
  SetStatus();
  RebuildEdit3Popup();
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
  a_AddToCurrentZip->setEnabled(valid && listed);
  a_zOpenExisting->setEnabled(listed);
  a_openUnzip->setEnabled(true);
  a_uOpenCurrent->setEnabled(valid);
  a_uFix->setEnabled(valid);
  a_unzipSel->setEnabled(valid && entriesSelected);
  a_unZipAll->setEnabled(valid);
  a_delete->setEnabled(valid && entriesSelected);
  for (QAction* a : {a_info, a_about, a_Tut, a_fileOps, a_updateFiles}) a->setEnabled(true);
  SetStatus();
}

void TForm1::Run(const std::function<void()>& command) {
  runs_->Command(command);
}

bool TForm1::Running() const {
  return runs_->Running();
}

void TForm1::CancelRun() {
  runs_->Cancel();
}

void TForm1::StartRun(std::function<void()> work, std::function<void()> done,
                      std::function<void(const TRunEnd&)> after) {
  runs_->Start({std::move(work), std::move(done), std::move(after)});
}

void TForm1::SetRunning(bool running) {
  // One state for the whole window: no command may start on the component
  // while it works; Cancel, the pages and the browsers stay usable.
  commands_->setEnabled(!running);
  emit RunningChanged(running);
}

void TForm1::CloseAfterRun() {
  close();
}

void TForm1::TellRunEnd(const TRunEnd& end) {
  StatusPanel1->clear();
  if (end.kind == TRunEnd::Cancelled)
    statusBar()->showMessage("Cancelled", 5000);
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
  if (!Confirm(*host_, "A run is under way. Cancel it and close the window?")) return;
  // The window closes when the run has ended (TRunController::Ended).
  runs_->QueueClose();
  Questions->Refuse();
  CancelRun();
}

// ---- Start-up, drops and activation ----------------------------------------------

void TForm1::OpenFromCommandLine(const QStringList& arguments) {
  if (arguments.isEmpty()) return;
  Run([this, arguments] {
    const QString name = ArchiveFromArguments(arguments);
    if (!QFileInfo::exists(name)) {
      // Said, and the page left as it was: a name that finds nothing (a
      // typing error, a relative name from elsewhere) is no reason to
      // close the archive the user has open.
      ShowMessage(*host_, "Cannot find the file " + name + ".");
      return;
    }
    if (!QFileInfo(name).fileName().toLower().endsWith(".zip")) {
      ShowMessage(*host_, "This is not a zip file.");
      return;
    }
    OpenOnUnzipPage(name);
  });
}

void TForm1::OpenOnUnzipPage(const QString& name) {
  PageControl1->blockSignals(true);
  ShowUnzipPage();
  PageControl1->blockSignals(false);
  DirectoryListBox1->SetDirectory(QFileInfo(name).absolutePath());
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
  if (Running()) {
    // Opened when the run has ended: the component is the run's until then.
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
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  event->acceptProposedAction();
  OpenDropped(names);
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || runs_->CommandUnderWay() ||
      Running())
    return;
  if (ZipPageActive()) {
    ShowMenus(true);
    setWindowTitle("Make a Zip File");
  } else {
    ShowMenus(false);
    setWindowTitle("Halvern's Tarvex - Unzip a File");
  }
}

}  // namespace tarvex::app
