// SPDX-License-Identifier: MIT
#include "entry_model.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "zip/codec/codec.h"
#include "zip/vodizora.h"

namespace tarvex::app {

// Whole days after 30 Dec 1899; floor sends the time of day to the same date, so 1.5 gives 31 Dec
// 1899.
QDate DateOf(TDateTime value) {
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
}

// The fraction of a day in whole seconds: 1.25 gives 31 Dec 1899 06:00:00. A fraction that rounds
// to 86400 seconds rolls over to the next midnight through addSecs.
QDateTime DateTimeOf(TDateTime value) {
  const double day = std::floor(value);
  const auto seconds = static_cast<int>(std::lround((value - day) * 86400.0));
  return QDateTime(DateOf(value), QTime(0, 0)).addSecs(seconds);
}

// Clearing OmitGroupSeparator forces separators even where the locale's options leave them out, so
// 1234567 reads "1,234,567" in an English locale.
QString Grouped(qint64 value) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(value);
}

// IEC units with one decimal: 1536 bytes gives "1.5 KiB".
QString SizeText(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

// The zipped size as a rounded percentage of the size: 300 of 1000 gives 30, 1050 of 1000 gives
// 105 and is capped to 100. A size of zero or less gives 0 without dividing.
int PackedRate(qint64 size, qint64 zipped) {
  if (size <= 0) return 0;
  const double rate = std::nearbyint(static_cast<double>(zipped) * 100.0 / size);
  return rate > 100 ? 100 : static_cast<int>(rate);
}

namespace {

// Unix permissions as ls shows them when the entry comes from Unix and
// carries them; otherwise the DOS attributes (read-only, hidden, system,
// directory, archive) as letters.
QString ModeText(const TEntryRow& row) {
  // The upper 16 bits of the external attributes hold the Unix mode for entries made on Unix.
  const uint32_t mode = row.attributes >> 16;
  QString text;
  if (row.unixMode && mode != 0) {
    // 0170000 masks the file type: 0040000 is a directory, 0120000 a symbolic link, anything else
    // shows '-'.
    const uint32_t type = mode & 0170000;
    text += type == 0040000 ? 'd' : type == 0120000 ? 'l' : '-';
    const char* bits = "rwxrwxrwx";
    // Bit masks run from 0400 down to 01, so mode 0755 reads "rwxr-xr-x".
    for (int i = 0; i < 9; ++i) text += (mode & (0400u >> i)) ? QChar(bits[i]) : QChar('-');
    return text;
  }
  // DOS bits 0 to 5; bit 3 (volume label) is skipped, so five letters remain: attributes 0x21 read
  // "r---a".
  const char* letters = "rhsvda";
  for (int i = 0; i < 6; ++i)
    if (i != 3) text += (row.attributes & (1u << i)) ? QChar(letters[i]) : QChar('-');
  return text;
}

// The last folder of a folder path: "deep" for "sub/deep/".
QString FolderName(const QString& path) {
  // The trailing slash goes first so "sub/deep/" gives "deep"; a path with no slash comes back
  // whole.
  const QString inner = path.endsWith('/') ? path.chopped(1) : path;
  return inner.mid(inner.lastIndexOf('/') + 1);
}

// a1 + a2 against b1 + b2, ASCII letters folded, without joining them.
int CompareJoined(const QString& a1, const QString& a2, const QString& b1, const QString& b2) {
  // Only A to Z are folded; every other character compares by its UTF-16 code unit. When one
  // joined name is a prefix of the other, the shorter sorts first: ("a/", "b") against ("a/b",
  // "c") gives -1.
  const qsizetype na = a1.size() + a2.size();
  const qsizetype nb = b1.size() + b2.size();
  for (qsizetype i = 0, n = std::min(na, nb); i < n; ++i) {
    char16_t x = i < a1.size() ? a1[i].unicode() : a2[i - a1.size()].unicode();
    char16_t y = i < b1.size() ? b1[i].unicode() : b2[i - b1.size()].unicode();
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
  }
  return na < nb ? -1 : na > nb ? 1 : 0;
}

}  // namespace

// Copies every entry's fields into plain rows in archive order; the model reads only these rows
// afterwards, and row.index keeps the entry's position in the archive.
TEntrySnapshot TakeSnapshot(TVODIzOra& zip) {
  TEntrySnapshot snapshot;
  snapshot.archive = QString::fromStdString(zip.ZipName());
  const int count = zip.EntryCount();
  snapshot.rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    TEntryRow row;
    row.index = i;
    row.fullName = zip.EntryFullName(i);
    // Backslashes become slashes here, since FolderNode and FolderName split on '/'; fullName
    // keeps the stored separators, which StoredName searches for.
    row.path = QString::fromStdString(zip.EntryPath(i)).replace(QChar(0x5C), QChar(0x2F));
    row.name = QString::fromStdString(zip.EntryName(i));
    row.size = static_cast<qint64>(zip.EntrySize(i));
    row.zipped = static_cast<qint64>(zip.EntryCompressedSize(i));
    row.when = zip.EntryDateTime(i);
    row.modified = DateTimeOf(row.when);
    const TZipHeaderInfo& record = zip.Entry(i);
    row.crc = record.CRC32;
    row.attributes = record.ExternalAttributes;
    row.method = record.CompressionMethod;
    // The upper byte of "version made by" names the host system, and 3 is Unix in the zip format.
    row.unixMode = (record.VersionMadeBy >> 8) == 3;
    // Bit 0 of the general purpose flags marks an encrypted entry.
    row.encrypted = (record.Flags & 1) != 0;
    // Method names are looked up once per distinct method, not per entry.
    if (!snapshot.methods.contains(row.method))
      snapshot.methods.insert(row.method, QString::fromStdString(MethodName(row.method)));
    // 64 bits: the sizes of a large archive's entries easily pass 2 GiB in sum.
    snapshot.totalSize += row.size;
    snapshot.rows.push_back(std::move(row));
  }
  return snapshot;
}

// Node 0, the invisible root, exists even with no snapshot, so nodes_[0] is always valid.
TEntryModel::TEntryModel(QObject* parent) : QAbstractItemModel(parent) {
  BuildNodes();
}

// The reset brackets the rebuild because internal ids are node positions, and BuildNodes renumbers
// every node.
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

// The child's row is its position among the parent's children, and its own position in nodes_
// becomes the internal id of its indexes. The parent is reached by number, not by reference, as
// push_back may move the vector.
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
  // The empty path is the archive's top level, node 0.
  if (path.isEmpty()) return 0;
  if (auto it = folders.find(path); it != folders.end()) return *it;
  // For "a/b/": inner is "a/b", the parent is "a/" (made first by recursion) and the label is "b".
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
  // Node 0 alone, and the longest-cell and sort-key caches emptied, since both hold node numbers
  // that are about to change.
  nodes_.assign(1, TNode{});
  longest_.fill(0);
  keys_.clear();
  const int count = static_cast<int>(snapshot_.rows.size());
  // Flat: one root child per entry in archive order, folder entries labelled by their last folder.
  if (!tree_) {
    nodes_.reserve(count + 1);
    for (int r = 0; r < count; ++r) {
      const TEntryRow& row = snapshot_.rows[r];
      AddNode(0, r, row.name.isEmpty() ? FolderName(row.path) : row.name);
    }
    return;
  }
  QHash<QString, int> folders;
  for (int r = 0; r < count; ++r) {
    const TEntryRow& row = snapshot_.rows[r];
    const int folder = FolderNode(row.path, folders);
    // A folder entry becomes the data of its folder's node instead of a child; a second entry for
    // the same folder replaces the first.
    if (row.name.isEmpty() && folder != 0)
      nodes_[folder].entry = r;  // the folder's own entry
    else
      AddNode(folder, r, row.name);
  }
}

// A parent's id of 0 stands for the root; out-of-range rows, columns or parents give an invalid
// index.
QModelIndex TEntryModel::index(int row, int column, const QModelIndex& parent) const {
  const int p = parent.isValid() ? static_cast<int>(parent.internalId()) : 0;
  if (p < 0 || p >= static_cast<int>(nodes_.size()) || row < 0 || column < 0 ||
      column >= colCount || row >= static_cast<int>(nodes_[p].children.size()))
    return {};
  return createIndex(row, column, static_cast<quintptr>(nodes_[p].children[row]));
}

// A parent of 0 is the root, which views see as an invalid index; otherwise its row among its own
// siblings, in column 0.
QModelIndex TEntryModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int p = nodes_[child.internalId()].parent;
  if (p <= 0) return {};
  return createIndex(nodes_[p].row, 0, static_cast<quintptr>(p));
}

int TEntryModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children, as tree views expect.
  if (parent.isValid() && parent.column() != 0) return 0;
  const int p = parent.isValid() ? static_cast<int>(parent.internalId()) : 0;
  return static_cast<int>(nodes_[p].children.size());
}

int TEntryModel::columnCount(const QModelIndex&) const {
  return colCount;
}

// What a name column shows: the file's name, or the folder's with a slash.
QString TEntryModel::NameOf(const TNode& node) const {
  const bool folder = node.entry < 0 || snapshot_.rows[node.entry].name.isEmpty();
  return folder ? node.label + '/' : node.label;
}

QString TEntryModel::Cell(const TNode& node, int column) const {
  // A folder with no entry of its own fills only the path column.
  if (node.entry < 0) return column == colPath ? NameOf(node) : QString();
  const TEntryRow& row = snapshot_.rows[node.entry];
  const bool folder = row.name.isEmpty();
  switch (column) {
    case colPath:
      // Flat, the path column shows the folder part alone; the name has its own column.
      return tree_ ? NameOf(node) : row.path;
    case colName:
      return NameOf(node);
    case colDate:
      return QLocale().toString(row.modified, QLocale::ShortFormat);
    case colMode:
      return ModeText(row);
  }
  // A folder has no data of its own to measure.
  if (folder) return {};
  switch (column) {
    case colSize:
      return SizeText(row.size);
    case colZipped:
      return SizeText(row.zipped);
    case colRatio:
      return QStringLiteral("%1%").arg(PackedRate(row.size, row.zipped));
    case colMethod:
      return snapshot_.methods.value(row.method);
    case colCrc:
      // Eight upper-case hex digits, zero-padded: 0x1a2b shows "00001A2B".
      return QStringLiteral("%1").arg(row.crc, 8, 16, QChar('0')).toUpper();
  }
  return {};
}

QString TEntryModel::ToolTip(const TNode& node, int column) const {
  const TEntryRow* row = node.entry < 0 ? nullptr : &snapshot_.rows[node.entry];
  if (column == colPath || column == colName) {
    // A folder with no entry shows its slash-ended path from node.folder.
    QString tip = row ? row->path + row->name : node.folder;
    if (row && row->encrypted) tip += '\n' + tr("Encrypted");
    return tip;
  }
  if (!row || row->name.isEmpty()) return {};
  // The units round: the exact count is a pointer away.
  if (column == colSize) return tr("%1 bytes").arg(Grouped(row->size));
  if (column == colZipped) return tr("%1 bytes").arg(Grouped(row->zipped));
  return {};
}

QVariant TEntryModel::Icon(const TNode& node) const {
  const TEntryRow* row = node.entry < 0 ? nullptr : &snapshot_.rows[node.entry];
  const bool locked = row && row->encrypted;
  // Folders get the folder icon, locked only when the folder's own entry is encrypted.
  if (!row || row->name.isEmpty()) return icons_.Folder(locked);
  return icons_.File(row->name, locked);
}

bool TEntryModel::IsFolder(const QModelIndex& index) const {
  const TNode& node = nodes_[index.internalId()];
  return node.entry < 0 || snapshot_.rows[node.entry].name.isEmpty();
}

// ByFileName maps to the path column in the tree because that column holds the names there; modes
// with no column give -1.
int TEntryModel::ColumnOf(TZipSortMode mode) const {
  switch (mode) {
    case ByName:
    case ByDirectoryName:
      return colPath;
    case ByFileName:
      return tree_ ? colPath : colName;
    case ByDate:
      return colDate;
    case ByCompressedSize:
      return colZipped;
    case ByUnCompressedSize:
      return colSize;
    case ByRate:
      return colRatio;
    default:
      return -1;
  }
}

// The reverse of ColumnOf; method, CRC and attribute columns give ByNone.
TZipSortMode TEntryModel::ModeOf(int column) const {
  switch (column) {
    case colPath:
      return ByName;
    case colName:
      return ByFileName;
    case colSize:
      return ByUnCompressedSize;
    case colZipped:
      return ByCompressedSize;
    case colDate:
      return ByDate;
    case colRatio:
      return ByRate;
  }
  return ByNone;
}

// The name parts a name order compares for a node: in the tree, rows side by
// side share their folder, so their own names decide.
void TEntryModel::NameParts(size_t n, TZipSortMode mode, const QString** first,
                            const QString** second) const {
  // Static, so the pointer handed out stays valid after return.
  static const QString kEmpty;
  const TNode& node = nodes_[n];
  *first = &node.label;
  *second = &kEmpty;
  // In the tree, for a folder with no entry or by file name, the label alone decides; flat by name
  // compares path then name, and by directory name the path alone.
  if (tree_ || node.entry < 0 || mode == ByFileName) return;
  const TEntryRow& row = snapshot_.rows[node.entry];
  *first = &row.path;
  if (mode == ByName) *second = &row.name;
}

// One number per node that orders the nodes as mode does: the rank of its
// name among all names, or the value itself. Sorting compares these (eight
// bytes a node, close together) instead of reaching into the rows for each
// of the million comparisons 65,535 entries take.
const std::vector<qint64>& TEntryModel::SortKeys(TZipSortMode mode) const {
  // The keys are reused while the mode and node count stay the same; BuildNodes empties keys_, so
  // a rebuild always forces new keys.
  if (keyMode_ == mode && keys_.size() == nodes_.size()) return keys_;
  keys_.assign(nodes_.size(), 0);
  keyMode_ = mode;
  if (mode == ByName || mode == ByFileName || mode == ByDirectoryName) {
    // Nodes 1 to n-1 only; the root's key stays 0.
    std::vector<size_t> order(nodes_.size() - 1);
    std::iota(order.begin(), order.end(), size_t{1});
    auto compare = [this, mode](size_t a, size_t b) {
      const QString *a1, *a2, *b1, *b2;
      NameParts(a, mode, &a1, &a2);
      NameParts(b, mode, &b1, &b2);
      return CompareJoined(*a1, *a2, *b1, *b2);
    };
    std::sort(order.begin(), order.end(),
              [&compare](size_t a, size_t b) { return compare(a, b) < 0; });
    // Equal names share a rank: they keep the archive's order.
    qint64 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      // Names b, a, a sort to a, a, b and get ranks 0, 0, 1.
      if (i > 0 && compare(order[i - 1], order[i]) != 0) ++rank;
      keys_[order[i]] = rank;
    }
    return keys_;
  }
  for (size_t n = 1; n < nodes_.size(); ++n) {
    const int entry = nodes_[n].entry;
    // Folders without an entry keep key 0 and tie with every entry whose value is 0.
    if (entry < 0) continue;
    const TEntryRow& row = snapshot_.rows[entry];
    switch (mode) {
      case ByDate:
        // Whole seconds, so fractional days compare as integers.
        keys_[n] = std::llround(row.when * 86400.0);
        break;
      case ByCompressedSize:
        keys_[n] = row.zipped;
        break;
      case ByUnCompressedSize:
        keys_[n] = row.size;
        break;
      case ByRate:
        keys_[n] = PackedRate(row.size, row.zipped);
        break;
      default:
        // Any other mode falls back to the archive position.
        keys_[n] = entry;
    }
  }
  return keys_;
}

// The first call for a mode builds the keys in O(n log n); each later comparison is two lookups.
bool TEntryModel::Less(const QModelIndex& a, const QModelIndex& b, TZipSortMode mode) const {
  const std::vector<qint64>& keys = SortKeys(mode);
  return keys[a.internalId()] < keys[b.internalId()];
}

// Top-level nodes have depth 0.
int TEntryModel::DepthOf(size_t n) const {
  int d = 0;
  for (int p = nodes_[n].parent; p > 0; p = nodes_[p].parent) ++d;
  return d;
}

// Characters, with each level of the tree counted as a few; the sizes by
// their value.
qint64 TEntryModel::Weight(size_t n, int column) const {
  const TNode& node = nodes_[n];
  const TEntryRow* row = node.entry < 0 ? nullptr : &snapshot_.rows[node.entry];
  const bool file = row && !row->name.isEmpty();
  switch (column) {
    case colPath:
      // Label, slash and three per level: "b" at depth 2 weighs 1 + 1 + 6 = 8.
      if (tree_) return node.label.size() + 1 + 3 * DepthOf(n);
      return row ? row->path.size() : 0;
    case colName:
      return node.label.size() + (file ? 0 : 1);
    case colSize:
      // -1 for folders, so any file, even of 0 bytes, outweighs them.
      return file ? row->size : -1;
    case colZipped:
      return file ? row->zipped : -1;
    case colMethod:
      return file ? snapshot_.methods.value(row->method).size() : -1;
  }
  return row ? 1 : 0;  // dates, rates, CRCs and modes all take one form
}

// Scans every node once per column and caches the heaviest by Weight, the first on ties; a cached
// 0 after the scan means there are no nodes and gives an invalid index.
QModelIndex TEntryModel::LongestCell(int column, int* depth) const {
  if (column < 0 || column >= colCount) return {};
  size_t& best = longest_[column];
  if (best == 0) {
    qint64 most = -1;
    for (size_t n = 1; n < nodes_.size(); ++n) {
      const qint64 w = Weight(n, column);
      if (w > most) {
        most = w;
        best = n;
      }
    }
  }
  if (best == 0) return {};
  if (depth) *depth = DepthOf(best);
  return createIndex(nodes_[best].row, column, static_cast<quintptr>(best));
}

Qt::ItemFlags TEntryModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  if (index.isValid() && index.column() == NameColumn()) f |= Qt::ItemIsEditable;
  return f;
}

// Never changes the model: a new label only emits RenameAsked, and false keeps the old text shown
// until the snapshot is reloaded.
bool TEntryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  if (value.toString() != nodes_[index.internalId()].label)
    emit RenameAsked(index, value.toString());
  return false;
}

std::string TEntryModel::StoredName(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  size_t n = index.internalId();
  if (nodes_[n].entry >= 0) return snapshot_.rows[nodes_[n].entry].fullName;
  // A folder without an entry of its own: its name starts the names of the
  // entries under it, as many parts as it has (counted in parts, not in
  // characters: a name that is not UTF-8 is shown with stand-ins).
  const qsizetype parts = nodes_[n].folder.count('/');
  while (nodes_[n].entry < 0 && !nodes_[n].children.empty()) n = nodes_[n].children.front();
  if (nodes_[n].entry < 0 || parts == 0) return {};
  const std::string& below = snapshot_.rows[nodes_[n].entry].fullName;
  size_t end = 0;
  for (qsizetype k = 0; k < parts && end != std::string::npos; ++k)
    end = below.find('\\', k == 0 ? 0 : end + 1);
  return end == std::string::npos ? std::string() : below.substr(0, end + 1);
}

QVariant TEntryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TNode& node = nodes_[index.internalId()];
  switch (role) {
    case Qt::DisplayRole:
      return Cell(node, index.column());
    case Qt::EditRole:
      return index.column() == NameColumn() ? node.label : QVariant();
    case EntryRole:
      // The entry's position in the archive, or -1 for a folder with no entry.
      return node.entry < 0 ? -1 : snapshot_.rows[node.entry].index;
    case PathRole:
      if (!node.folder.isEmpty()) return node.folder;
      return node.entry < 0 ? QString()
                            : snapshot_.rows[node.entry].path + snapshot_.rows[node.entry].name;
    case EncryptedRole:
      return node.entry >= 0 && snapshot_.rows[node.entry].encrypted;
    case Qt::ToolTipRole:
      return ToolTip(node, index.column());
    case Qt::DecorationRole:
      // Only the column that shows the name carries the icon: the path column in the tree, the
      // name column in the flat list.
      if (index.column() != (tree_ ? colPath : colName)) return {};
      return Icon(node);
    case Qt::AccessibleDescriptionRole:
      if (node.entry >= 0 && snapshot_.rows[node.entry].encrypted) return tr("Encrypted");
      return {};
    case Qt::TextAlignmentRole: {
      const int c = index.column();
      // Sizes and ratios are right-aligned so digits line up.
      const bool number = c == colSize || c == colZipped || c == colRatio;
      return QVariant::fromValue(
          Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
  }
  return {};
}

QVariant TEntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::ToolTipRole && section == colRatio)
    return tr("The zipped size as a share of the size");
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case colPath:
      // The first column holds names in the tree and folder paths in the flat list.
      return tree_ ? tr("Name") : tr("Relative Path");
    case colName:
      return tr("Filename");
    case colSize:
      return tr("Size");
    case colZipped:
      return tr("Zipped Size");
    case colDate:
      return tr("Date");
    case colRatio:
      return tr("Ratio");
    case colMethod:
      return tr("Method");
    case colCrc:
      return tr("CRC-32");
    case colMode:
      return tr("Attributes");
  }
  return {};
}

}  // namespace tarvex::app
