// SPDX-License-Identifier: MIT
#include "browser.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvex::app {

QString ExistingAncestor(const QString& dir) {
  QString path = QDir::cleanPath(QDir(dir).absolutePath());
  while (!QDir(path).exists() && path != "/") path = QFileInfo(path).path();
  return path;
}

TDirBrowser::TDirBrowser(QWidget* parent)
    : QWidget(parent),
      drives_(new QComboBox(this)),
      tree_(new QTreeView(this)),
      model_(new QFileSystemModel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(drives_);
  layout->addWidget(tree_, 1);
  // Named for screen readers; a page names them after their part.
  drives_->setAccessibleName(tr("Places and drives"));
  tree_->setAccessibleName(tr("Folders"));

  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath("/");
  tree_->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->header()->hide();
  // The model reads folders in the background; show the current one once
  // its parent has been read.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
    if (!directory_.isEmpty()) tree_->scrollTo(model_->index(directory_));
  });
  FillVolumes();

  connect(drives_, &QComboBox::activated, this, [this](int i) {
    const QString root = drives_->itemData(i).toString();
    ShowDirectory(root, true);
    emit VolumeChanged(root);
  });
  // The highlighted folder is the shown one, however it moved there (mouse,
  // keyboard, right-click): what the tree marks is where files go.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            if (index.isValid()) ShowDirectory(model_->filePath(index), true);
          });
  connect(tree_, &QTreeView::clicked, this,
          [this](const QModelIndex& index) { ShowDirectory(model_->filePath(index), true); });
  ShowDirectory(QDir::homePath(), false);
}

// The user's own folders first, as file managers list them.
void TDirBrowser::AddPlaces() {
  const std::pair<QString, QStandardPaths::StandardLocation> places[] = {
      {tr("Home"), QStandardPaths::HomeLocation},
      {tr("Desktop"), QStandardPaths::DesktopLocation},
      {tr("Documents"), QStandardPaths::DocumentsLocation},
      {tr("Downloads"), QStandardPaths::DownloadLocation}};
  QStringList seen;
  for (const auto& [label, location] : places) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || seen.contains(path) || !QDir(path).exists()) continue;
    seen << path;
    drives_->addItem(
        QIcon::fromTheme(location == QStandardPaths::HomeLocation ? "user-home" : "folder"),
        QString("%1  [%2]").arg(label, path), path);
  }
  drives_->insertSeparator(drives_->count());
}

void TDirBrowser::FillVolumes() {
  drives_->clear();
  AddPlaces();
  QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
  std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
    return a.rootPath() < b.rootPath();
  });
  for (const QStorageInfo& v : volumes) {
    if (!v.isValid() || !v.isReady()) continue;
    // Pseudo file systems (proc, sysfs, cgroups) hold nothing to zip.
    const QByteArray type = v.fileSystemType();
    if (type == "proc" || type == "sysfs" || type.startsWith("cgroup") || type == "devpts" ||
        type == "securityfs" || type == "debugfs" || type == "tracefs" || type == "mqueue" ||
        type == "bpf" || type == "pstore" || type == "configfs" || type == "fusectl" ||
        type == "hugetlbfs" || type == "autofs" || type == "binfmt_misc")
      continue;
    const QString label = v.displayName() == v.rootPath()
                              ? v.rootPath()
                              : QString("%1  [%2]").arg(v.rootPath(), v.displayName());
    drives_->addItem(label, v.rootPath());
  }
  // The root folder is always a place, even where the mount table does not
  // list it (a chroot, some containers).
  if (drives_->findData(QStringLiteral("/")) < 0) drives_->addItem(QStringLiteral("/"), "/");
}

QString TDirBrowser::Volume() const {
  return QStorageInfo(directory_.isEmpty() ? QStringLiteral("/") : directory_).rootPath();
}

void TDirBrowser::SetVolume(const QString& root) {
  if (Volume() == root) return;
  ShowDirectory(root, true);
}

void TDirBrowser::SetDirectory(const QString& dir) {
  const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
  if (clean == directory_ || !QDir(clean).exists()) return;
  ShowDirectory(clean, true);
}

void TDirBrowser::ShowDirectory(const QString& dir, bool announce) {
  const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
  if (!QDir(clean).exists()) return;
  const bool changed = clean != directory_;
  directory_ = clean;
  const QModelIndex index = model_->index(clean);
  tree_->setCurrentIndex(index);
  tree_->expand(index);
  tree_->scrollTo(index);
  // A place the folder is shown as, else the volume that holds it.
  int at = drives_->findData(directory_);
  if (at < 0) at = drives_->findData(Volume(), Qt::UserRole);
  if (at >= 0) drives_->setCurrentIndex(at);
  if (announce && changed) emit DirectoryChanged(directory_);
}

void TDirBrowser::Refresh() {
  const QString root = drives_->currentData().toString();
  FillVolumes();
  const int at = drives_->findData(root);
  if (at >= 0) drives_->setCurrentIndex(at);
  if (!QDir(directory_).exists()) {
    // The shown directory went away: show the nearest one that still exists.
    ShowDirectory(ExistingAncestor(directory_), true);
  }
}

TFileList::TFileList(QWidget* parent) : QListView(parent), model_(new QFileSystemModel(this)) {
  model_->setFilter(QDir::Files);
  model_->setReadOnly(true);
  setModel(model_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  connect(this, &QListView::doubleClicked, this,
          [this](const QModelIndex& index) { emit FileActivated(FullName(index)); });
  // The model keeps folders it has been rooted in and shows them among the
  // files of their parent, whatever its filter says: hide them here.
  connect(model_, &QFileSystemModel::rowsInserted, this, &TFileList::HideFolders);
  connect(model_, &QFileSystemModel::directoryLoaded, this, &TFileList::HideFolders);
  connect(model_, &QFileSystemModel::layoutChanged, this, &TFileList::HideFolders);
}

void TFileList::HideFolders() {
  const QModelIndex root = rootIndex();
  for (int r = 0; r < model_->rowCount(root); ++r)
    setRowHidden(r, model_->isDir(model_->index(r, 0, root)));
}

void TFileList::SetDirectory(const QString& dir) {
  if (dir == directory_) return;
  directory_ = dir;
  setRootIndex(model_->setRootPath(dir));
  HideFolders();
}

void TFileList::Refresh() {
  // The model watches the directory itself; re-rooting catches changes that
  // the watcher missed (network and FUSE file systems).
  const QString dir = directory_;
  directory_.clear();
  SetDirectory(dir);
}

QString TFileList::FullName(const QModelIndex& index) const {
  return index.isValid() ? model_->filePath(index) : QString();
}

QStringList TFileList::SelectedFiles() const {
  QModelIndexList rows = selectionModel()->selectedIndexes();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList names;
  for (const QModelIndex& index : rows)
    if (index.column() == 0 && index.parent() == rootIndex() && !model_->isDir(index))
      names << FullName(index);
  return names;
}

QStringList TFileList::AllFiles() const {
  // Read from the directory itself: the model fills in the background and
  // may not have listed everything yet.
  if (directory_.isEmpty()) return {};
  QDir dir(directory_);
  QStringList names;
  for (const QString& name :
       dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware))
    names << dir.filePath(name);
  return names;
}

QString TFileList::CurrentFile() const {
  const QModelIndex index = currentIndex();
  if (index.isValid() && selectionModel()->isSelected(index)) return FullName(index);
  const QStringList selected = SelectedFiles();
  return selected.isEmpty() ? QString() : selected.first();
}

void TFileList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    emit DeletePressed();
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace tarvex::app
