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

class QLineEdit;
class QCheckBox;

namespace tarvex::app {

class TEntryModel;

// Rows whose stored path contains the typed text (letter case ignored), or
// matches it as a wildcard pattern when it holds '*' or '?'. Folders stay
// while something below them matches.
class TEntryFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit TEntryFilter(QObject* parent = nullptr);
  void SetPattern(const QString& text);
  const QString& Pattern() const { return text_; }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  QString text_;
  QRegularExpression wildcard_;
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
  // Sizes the columns to what they hold; the first one takes the rest.
  void FitColumns();

  // Makes what a drag out of the list carries (files extracted for it), or
  // nullptr when nothing can be dragged.
  std::function<QMimeData*()> MakeDragData;

 signals:
  // Enter on a row (a double click is QAbstractItemView::doubleClicked).
  void EntryActivated(const QModelIndex& index);
  void DeletePressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  void Collect(const QModelIndex& index, QList<int>& entries) const;

  TEntryModel* entries_;
  TEntryFilter* filter_;
};

// The filter box and the "folders as a tree" switch above the list.
QWidget* MakeEntryListBar(TEntryView* view, QWidget* parent, QLineEdit** filterBox,
                          QCheckBox** treeBox);

}  // namespace tarvex::app
