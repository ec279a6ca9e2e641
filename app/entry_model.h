// SPDX-License-Identifier: MIT
// The entries of the open archive, as a flat list or as a folder tree. The
// model shows a snapshot taken when the archive was opened: it never reads
// the component, which may be rewriting the archive on another thread while
// the list is drawn.
#pragma once

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <string>
#include <vector>

#include "base/datetime.h"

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

// One entry as it was when the archive was read.
struct TEntryRow {
  int index = 0;         // the component's entry number
  std::string fullName;  // the stored name, as the component names it
  QString path;          // folder part with '/', e.g. "sub/"
  QString name;          // file part; empty for a folder entry
  qint64 size = 0;
  qint64 zipped = 0;
  QDateTime modified;
};

struct TEntrySnapshot {
  QString archive;
  std::vector<TEntryRow> rows;
  qint64 totalSize = 0;
};

// Copies what the list shows out of the component (after a directory read).
TEntrySnapshot TakeSnapshot(TVODIzOra& zip);

class TEntryModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Column { colPath, colName, colSize, colZipped, colDate, colCount };
  // The entry number of a row (-1 for a folder that has no entry of its own).
  static constexpr int EntryRole = Qt::UserRole;
  // The stored path of a row with '/' ("sub/big.txt", "sub/" for a folder):
  // what the filter box matches.
  static constexpr int PathRole = Qt::UserRole + 1;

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

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Rows can be dragged out (the view makes the drag's files).
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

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

  TEntrySnapshot snapshot_;
  std::vector<TNode> nodes_;
  bool tree_ = false;
};

}  // namespace tarvex::app
