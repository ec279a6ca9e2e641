// SPDX-License-Identifier: MIT
#include "entry_model.h"

#include <QHash>
#include <QLocale>
#include <cmath>

#include "zip/vodizora.h"

namespace tarvex::app {

QDate DateOf(TDateTime value) {
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
}

QDateTime DateTimeOf(TDateTime value) {
  const double day = std::floor(value);
  const auto seconds = static_cast<int>(std::lround((value - day) * 86400.0));
  return QDateTime(DateOf(value), QTime(0, 0)).addSecs(seconds);
}

QString Grouped(qint64 value) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(value);
}

TEntrySnapshot TakeSnapshot(TVODIzOra& zip) {
  TEntrySnapshot snapshot;
  snapshot.archive = QString::fromStdString(zip.ZipName());
  const int count = zip.EntryCount();
  snapshot.rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    TEntryRow row;
    row.index = i;
    row.fullName = zip.EntryFullName(i);
    row.path = QString::fromStdString(zip.EntryPath(i)).replace(QChar(0x5C), QChar(0x2F));
    row.name = QString::fromStdString(zip.EntryName(i));
    row.size = static_cast<qint64>(zip.EntrySize(i));
    row.zipped = static_cast<qint64>(zip.EntryCompressedSize(i));
    row.modified = DateTimeOf(zip.EntryDateTime(i));
    // 64 bits: the sizes of a large archive's entries easily pass 2 GiB in sum.
    snapshot.totalSize += row.size;
    snapshot.rows.push_back(std::move(row));
  }
  return snapshot;
}

TEntryModel::TEntryModel(QObject* parent) : QAbstractItemModel(parent) {
  BuildNodes();
}

void TEntryModel::Reload(TEntrySnapshot snapshot) {
  beginResetModel();
  snapshot_ = std::move(snapshot);
  BuildNodes();
  endResetModel();
}

void TEntryModel::Clear() {
  Reload({});
}

void TEntryModel::SetTree(bool tree) {
  if (tree == tree_) return;
  beginResetModel();
  tree_ = tree;
  BuildNodes();
  endResetModel();
}

int TEntryModel::AddNode(int parent, int entry, const QString& label) {
  TNode node;
  node.parent = parent;
  node.entry = entry;
  node.label = label;
  node.row = static_cast<int>(nodes_[parent].children.size());
  nodes_.push_back(node);
  const int at = static_cast<int>(nodes_.size()) - 1;
  nodes_[parent].children.push_back(at);
  return at;
}

// The node of a folder ("a/b/"), made with its parents when first met.
int TEntryModel::FolderNode(const QString& path, QHash<QString, int>& folders) {
  if (path.isEmpty()) return 0;
  if (auto it = folders.find(path); it != folders.end()) return *it;
  const QString inner = path.chopped(1);
  const int slash = inner.lastIndexOf('/');
  const QString parentPath = slash < 0 ? QString() : inner.left(slash + 1);
  const int parent = FolderNode(parentPath, folders);
  const int node = AddNode(parent, -1, inner.mid(slash + 1));
  nodes_[node].folder = path;
  folders.insert(path, node);
  return node;
}

void TEntryModel::BuildNodes() {
  nodes_.assign(1, TNode{});
  const int count = static_cast<int>(snapshot_.rows.size());
  if (!tree_) {
    nodes_.reserve(count + 1);
    for (int r = 0; r < count; ++r) AddNode(0, r, snapshot_.rows[r].name);
    return;
  }
  QHash<QString, int> folders;
  for (int r = 0; r < count; ++r) {
    const TEntryRow& row = snapshot_.rows[r];
    const int folder = FolderNode(row.path, folders);
    if (row.name.isEmpty() && folder != 0)
      nodes_[folder].entry = r;  // the folder's own entry
    else
      AddNode(folder, r, row.name);
  }
}

QModelIndex TEntryModel::index(int row, int column, const QModelIndex& parent) const {
  const int p = parent.isValid() ? static_cast<int>(parent.internalId()) : 0;
  if (p < 0 || p >= static_cast<int>(nodes_.size()) || row < 0 || column < 0 ||
      column >= colCount || row >= static_cast<int>(nodes_[p].children.size()))
    return {};
  return createIndex(row, column, static_cast<quintptr>(nodes_[p].children[row]));
}

QModelIndex TEntryModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int p = nodes_[child.internalId()].parent;
  if (p <= 0) return {};
  return createIndex(nodes_[p].row, 0, static_cast<quintptr>(p));
}

int TEntryModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  const int p = parent.isValid() ? static_cast<int>(parent.internalId()) : 0;
  return static_cast<int>(nodes_[p].children.size());
}

int TEntryModel::columnCount(const QModelIndex&) const {
  return colCount;
}

QString TEntryModel::Cell(const TNode& node, int column) const {
  if (node.entry < 0) return column == colPath ? node.label + '/' : QString();
  const TEntryRow& row = snapshot_.rows[node.entry];
  switch (column) {
    case colPath:
      if (!tree_) return row.path;
      return row.name.isEmpty() ? node.label + '/' : row.name;
    case colName:
      return row.name;
    case colSize:
      return Grouped(row.size);
    case colZipped:
      return Grouped(row.zipped);
    case colDate:
      return QLocale().toString(row.modified, QLocale::ShortFormat);
  }
  return {};
}

QModelIndex TEntryModel::LongestCell(int column, int* depth) const {
  auto depthOf = [this](size_t n) {
    int d = 0;
    for (int p = nodes_[n].parent; p > 0; p = nodes_[p].parent) ++d;
    return d;
  };
  // Characters, with each level of the tree counted as a few.
  auto weight = [&](size_t n) -> qint64 {
    const TNode& node = nodes_[n];
    const TEntryRow* row = node.entry < 0 ? nullptr : &snapshot_.rows[node.entry];
    switch (column) {
      case colPath:
        if (tree_) return node.label.size() + 1 + 3 * depthOf(n);
        return row ? row->path.size() : 0;
      case colName:
        return row ? row->name.size() : 0;
      case colSize:
        return row ? row->size : -1;
      case colZipped:
        return row ? row->zipped : -1;
    }
    return row ? 1 : 0;  // dates all take one form
  };
  size_t best = 0;
  qint64 most = -1;
  for (size_t n = 1; n < nodes_.size(); ++n) {
    const qint64 w = weight(n);
    if (w > most) {
      most = w;
      best = n;
    }
  }
  if (best == 0) return {};
  if (depth) *depth = depthOf(best);
  return createIndex(nodes_[best].row, column, static_cast<quintptr>(best));
}

Qt::ItemFlags TEntryModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QVariant TEntryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TNode& node = nodes_[index.internalId()];
  switch (role) {
    case Qt::DisplayRole:
      return Cell(node, index.column());
    case EntryRole:
      return node.entry < 0 ? -1 : snapshot_.rows[node.entry].index;
    case PathRole:
      if (!node.folder.isEmpty()) return node.folder;
      return node.entry < 0 ? QString()
                            : snapshot_.rows[node.entry].path + snapshot_.rows[node.entry].name;
    case Qt::TextAlignmentRole: {
      const bool number = index.column() == colSize || index.column() == colZipped;
      return QVariant::fromValue(
          Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
  }
  return {};
}

QVariant TEntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case colPath:
      return tree_ ? tr("Name") : tr("Relative Path");
    case colName:
      return tr("Filename");
    case colSize:
      return tr("Size");
    case colZipped:
      return tr("Zipped Size");
    case colDate:
      return tr("Date");
  }
  return {};
}

}  // namespace tarvex::app
