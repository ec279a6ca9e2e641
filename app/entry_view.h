// SPDX-License-Identifier: MIT
// The list of the open archive's entries on the Unzip page: a filter box
// that narrows the list by name as the user types, and a view that shows the
// entries flat or as folders. Commands ask the view for the entries the
// selection stands for: a selected folder stands for everything under it.
#pragma once

#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <functional>

#include "zip/format/sorted_zip.h"

class QLineEdit;
class QCheckBox;

namespace tarvex::app {

class TEntryModel;

// Rows whose stored path contains the typed text (letter case ignored), or
// matches it as a wildcard pattern when it holds '*' or '?'. Folders stay
// while something below them matches. Sorted, the rows follow one of the
// entry list's sort modes; in the tree, folders come before files.
class TEntryFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit TEntryFilter(QObject* parent = nullptr);
  void SetPattern(const QString& text);
  const QString& Pattern() const { return text_; }
  // The order sort() gives; ByNone shows the archive's order.
  void SetSortMode(TZipSortMode mode) { mode_ = mode; }
  TZipSortMode SortMode() const { return mode_; }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  QString text_;
  QRegularExpression wildcard_;
  TZipSortMode mode_ = ByNone;
};

class TEntryView : public QTreeView {
  Q_OBJECT
 public:
  TEntryView(TEntryModel* entries, QWidget* parent = nullptr);

  TEntryModel* Entries() const { return entries_; }
  TEntryFilter* Filter() const { return filter_; }
  // Component entry numbers of the selected rows and of every shown row
  // below a selected folder, ascending and each once.
  QList<int> SelectedEntries() const;
  // Stored paths of the selected rows ("sub/big.txt", "sub/" for a folder)
  // without those inside a selected folder, sorted: what the user picked.
  QStringList SelectedPaths() const;
  // Shows the entries flat or as a folder tree, with the matching columns.
  void SetTree(bool tree);
  // Sizes the columns to what they hold; the first one takes the rest. Long
  // names give way (elided in the middle) so that the sizes and the date
  // stay in view.
  void FitColumns();
  // Orders the rows by mode (ByNone: as in the archive), the other way
  // round from the mode's own direction when reversed. A click on a column
  // header chooses the mode of that column, then reverses it, then goes back
  // to the archive's order; the choice is kept in the preferences.
  void SetSort(TZipSortMode mode, bool reversed);
  TZipSortMode SortMode() const { return sortMode_; }
  bool SortReversed() const { return reversed_; }

  // Makes what a drag out of the list carries (files extracted for it), or
  // nullptr when nothing can be dragged.
  std::function<QMimeData*()> MakeDragData;

 signals:
  // Enter on a row (a double click is QAbstractItemView::doubleClicked).
  void EntryActivated(const QModelIndex& index);
  void DeletePressed();
  // Local files dropped on a folder row (a source index of the entries).
  void FilesDropped(const QModelIndex& folder, const QStringList& files);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  // Files dragged over a folder row go into that folder; anywhere else the
  // drop is left to the window.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Collect(const QModelIndex& index, QList<int>& entries) const;
  // The folder row under pos for a drop of local files from elsewhere; an
  // invalid index when the drop is not one for a folder.
  QModelIndex DropFolder(const QDropEvent* event) const;
  void HeaderClicked(int column);
  void ApplySort();
  int ContentWidth(int column);

  TEntryModel* entries_;
  TEntryFilter* filter_;
  TZipSortMode sortMode_ = ByNone;
  bool reversed_ = false;
  bool fitPending_ = false;  // FitColumns is due when the event loop turns
};

// The filter box and the "folders as a tree" switch above the list.
QWidget* MakeEntryListBar(TEntryView* view, QWidget* parent, QLineEdit** filterBox,
                          QCheckBox** treeBox);

}  // namespace tarvex::app
