// SPDX-License-Identifier: MIT
// The entries of the open archive, as a flat list or as a folder tree. The
// model shows a snapshot taken when the archive was opened: it never reads
// the component, which may be rewriting the archive on another thread while
// the list is drawn.
#pragma once

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <array>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "entry_icons.h"
#include "zip/format/sorted_zip.h"

namespace tarvex {
class TVODIzOra;
}

namespace tarvex::app {

// Calendar date of a date-time value (days since 1899-12-30).
QDate DateOf(TDateTime value);
// Date and time of a date-time value, to the second.
QDateTime DateTimeOf(TDateTime value);
// A whole number grouped in thousands with the locale's separator.
QString Grouped(qint64 value);
// A size as people read it: "6 bytes", "1.5 KiB", "117.7 MiB".
QString SizeText(qint64 bytes);
// The compressed size as a whole percentage of the size (0 for an empty
// entry, at most 100): the rate the entry list sorts by.
int PackedRate(qint64 size, qint64 zipped);

// One entry as it was when the archive was read.
struct TEntryRow {
  int index = 0;         // the component's entry number
  std::string fullName;  // the stored name, as the component names it
  QString path;          // folder part with '/', e.g. "sub/"
  QString name;          // file part; empty for a folder entry
  qint64 size = 0;
  qint64 zipped = 0;
  QDateTime modified;
  TDateTime when = 0;  // the same, as a number that compares fast
  uint32_t crc = 0;
  uint32_t attributes = 0;  // external attributes as stored
  uint16_t method = 0;
  bool unixMode = false;  // attributes carry Unix permissions
  bool encrypted = false;
};

struct TEntrySnapshot {
  QString archive;
  std::vector<TEntryRow> rows;
  qint64 totalSize = 0;
  // Names of the methods met, looked up once per method.
  QHash<uint16_t, QString> methods;
};

// Copies what the list shows out of the component (after a directory read).
TEntrySnapshot TakeSnapshot(TVODIzOra& zip);

class TEntryModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  // The first five are the list's classic columns; the others follow them,
  // so that the sizes and the date stay beside the names.
  enum Column {
    colPath,
    colName,
    colSize,
    colZipped,
    colDate,
    colRatio,
    colMethod,
    colCrc,
    colMode,
    colCount
  };
  // The entry number of a row (-1 for a folder that has no entry of its own).
  static constexpr int EntryRole = Qt::UserRole;
  // The stored path of a row with '/' ("sub/big.txt", "sub/" for a folder):
  // what the filter box matches.
  static constexpr int PathRole = Qt::UserRole + 1;
  // True for an encrypted entry.
  static constexpr int EncryptedRole = Qt::UserRole + 2;

  explicit TEntryModel(QObject* parent = nullptr);

  // Shows the entries of a snapshot.
  void Reload(TEntrySnapshot snapshot);
  // Shows no rows.
  void Clear();
  // Flat list (as read) or folders with their contents below them.
  void SetTree(bool tree);
  bool IsTree() const { return tree_; }
  const TEntrySnapshot& Snapshot() const { return snapshot_; }
  // The cell of the column with the longest text (the largest number for
  // the sizes), and its depth in the tree: what a column sized to its
  // contents must fit, found without formatting or measuring every row.
  QModelIndex LongestCell(int column, int* depth) const;
  // Whether row a goes before row b in the order of mode, taken upwards
  // (names A to Z, sizes and dates from the smallest); rows that compare
  // equal keep the archive's order.
  bool Less(const QModelIndex& a, const QModelIndex& b, TZipSortMode mode) const;
  // The column that shows what a sort mode orders by, and the other way
  // round (ByNone for a column no described order goes by).
  int ColumnOf(TZipSortMode mode) const;
  TZipSortMode ModeOf(int column) const;
  // Whether a folder row (with or without an entry of its own).
  bool IsFolder(const QModelIndex& index) const;
  // The stored name a row stands for, as the component names it: the
  // entry's, or for a folder the part of its entries' names that is the
  // folder (ending in a backslash). Empty for no row.
  std::string StoredName(const QModelIndex& index) const;
  // The column that shows a row's own name, where it is edited.
  int NameColumn() const { return tree_ ? colPath : colName; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Rows can be dragged out (the view makes the drag's files).
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // An edited name is not taken into the snapshot: the model asks for the
  // rename, and shows the new name once the archive has been read again.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  void RenameAsked(const QModelIndex& index, const QString& name);

 private:
  // Node 0 is the root; every other node is a folder or an entry.
  struct TNode {
    int parent = -1;
    int row = 0;     // place among the parent's children
    int entry = -1;  // row of snapshot_.rows, -1 for a folder without entry
    QString label;   // shown in tree mode: the folder's or file's own name
    QString folder;  // a folder node's full path ("a/b/")
    std::vector<int> children;
  };
  void BuildNodes();
  int FolderNode(const QString& path, QHash<QString, int>& folders);
  int AddNode(int parent, int entry, const QString& label);
  QString Cell(const TNode& node, int column) const;
  QString NameOf(const TNode& node) const;
  QString ToolTip(const TNode& node, int column) const;
  QVariant Icon(const TNode& node) const;
  qint64 Weight(size_t n, int column) const;
  void NameParts(size_t n, TZipSortMode mode, const QString** first, const QString** second) const;
  const std::vector<qint64>& SortKeys(TZipSortMode mode) const;
  int DepthOf(size_t n) const;

  TEntrySnapshot snapshot_;
  std::vector<TNode> nodes_;
  bool tree_ = false;
  mutable TEntryIcons icons_;
  // LongestCell per column, found once per snapshot and view (0: not yet).
  mutable std::array<size_t, colCount> longest_{};
  // SortKeys of keyMode_, one per node (empty: not made yet).
  mutable std::vector<qint64> keys_;
  mutable TZipSortMode keyMode_ = ByNone;
};

}  // namespace tarvex::app
