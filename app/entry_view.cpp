// SPDX-License-Identifier: MIT
#include "entry_view.h"

#include <QCheckBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <algorithm>

#include "entry_model.h"

namespace tarvex::app {

TEntryFilter::TEntryFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  setRecursiveFilteringEnabled(true);
  // A folder whose own name matches shows everything in it.
  setAutoAcceptChildRows(true);
}

void TEntryFilter::SetPattern(const QString& text) {
  text_ = text.trimmed();
  const bool wild = text_.contains('*') || text_.contains('?');
  wildcard_ = wild
                  ? QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                           text_, QRegularExpression::UnanchoredWildcardConversion),
                                       QRegularExpression::CaseInsensitiveOption)
                  : QRegularExpression();
  invalidateFilter();
}

bool TEntryFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  if (text_.isEmpty()) return true;
  const QString path = sourceModel()->index(row, 0, parent).data(TEntryModel::PathRole).toString();
  if (wildcard_.isValid() && !wildcard_.pattern().isEmpty()) {
    // A pattern names files: "*.txt" matches the name, not the folders.
    const QString name = path.endsWith('/') ? path : path.mid(path.lastIndexOf('/') + 1);
    return wildcard_.match(name).hasMatch() || wildcard_.match(path).hasMatch();
  }
  return path.contains(text_, Qt::CaseInsensitive);
}

TEntryView::TEntryView(TEntryModel* entries, QWidget* parent)
    : QTreeView(parent), entries_(entries), filter_(new TEntryFilter(this)) {
  filter_->setSourceModel(entries_);
  setModel(filter_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformRowHeights(true);
  setWordWrap(false);
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  QHeaderView* head = header();
  head->setStretchLastSection(false);
  head->setSectionsMovable(false);
  head->setSectionResizeMode(QHeaderView::Interactive);
  // Sizing a column to its contents measures the rows in view and the
  // model's longest cell (FitColumns), not a thousand rows per column: with
  // tens of thousands of entries that held up the window.
  head->setResizeContentsPrecision(0);
  FitColumns();
  // Snapshots are replaced as a whole: size the columns to each new one.
  connect(entries_, &QAbstractItemModel::modelReset, this, &TEntryView::FitColumns);
  // Opening a folder may bring longer names into view.
  connect(this, &QTreeView::expanded, this, &TEntryView::FitColumns);
}

void TEntryView::FitColumns() {
  setColumnHidden(TEntryModel::colName, entries_->IsTree());
  int used = 0;
  for (int c = 0; c < TEntryModel::colCount; ++c) {
    if (isColumnHidden(c)) continue;
    resizeColumnToContents(c);
    int depth = 0;
    const QModelIndex longest = filter_->mapFromSource(entries_->LongestCell(c, &depth));
    if (longest.isValid()) {
      int width = sizeHintForIndex(longest).width();
      if (c == TEntryModel::colPath && entries_->IsTree()) width += indentation() * (depth + 1);
      if (width > columnWidth(c)) setColumnWidth(c, width);
    }
    used += columnWidth(c);
  }
  // Whatever width is left goes to the path: it shows whole, and the user
  // can still drag every column.
  const int spare = viewport()->width() - used;
  if (spare > 0) setColumnWidth(TEntryModel::colPath, columnWidth(TEntryModel::colPath) + spare);
}

void TEntryView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  FitColumns();
}

void TEntryView::SetTree(bool tree) {
  entries_->SetTree(tree);
  setRootIsDecorated(tree);
  // While the list is narrowed, the matches are what the user looks for:
  // show them, not closed folders.
  if (tree && !filter_->Pattern().isEmpty()) expandAll();
  FitColumns();
}

void TEntryView::Collect(const QModelIndex& index, QList<int>& entries) const {
  const int entry = index.data(TEntryModel::EntryRole).toInt();
  if (entry >= 0) entries << entry;
  const QAbstractItemModel* m = index.model();
  for (int r = 0; r < m->rowCount(index); ++r) Collect(m->index(r, 0, index), entries);
}

QList<int> TEntryView::SelectedEntries() const {
  QList<int> entries;
  for (const QModelIndex& row : selectionModel()->selectedRows()) Collect(row, entries);
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

QStringList TEntryView::SelectedPaths() const {
  QStringList paths;
  for (const QModelIndex& row : selectionModel()->selectedRows())
    paths << row.data(TEntryModel::PathRole).toString();
  paths.sort();
  paths.removeDuplicates();
  QStringList picked;
  for (const QString& path : paths) {
    const bool inside = std::any_of(picked.begin(), picked.end(), [&path](const QString& p) {
      return p.endsWith('/') && path.startsWith(p);
    });
    if (!path.isEmpty() && !inside) picked << path;
  }
  return picked;
}

void TEntryView::startDrag(Qt::DropActions) {
  if (!MakeDragData) return;
  QMimeData* data = MakeDragData();
  if (!data) return;
  // A file manager copies the extracted files where they are dropped.
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TEntryView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentIndex().isValid() && state() != EditingState) {
    emit EntryActivated(currentIndex());
    return;
  }
  if (event->matches(QKeySequence::Delete)) {
    emit DeletePressed();
    return;
  }
  QTreeView::keyPressEvent(event);
}

QWidget* MakeEntryListBar(TEntryView* view, QWidget* parent, QLineEdit** filterBox,
                          QCheckBox** treeBox) {
  auto* bar = new QWidget(parent);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* filter = new QLineEdit(bar);
  filter->setObjectName("EntryFilter");
  filter->setPlaceholderText(QObject::tr("Filter by name (Ctrl+F)"));
  filter->setClearButtonEnabled(true);
  QObject::connect(filter, &QLineEdit::textChanged, view, [view](const QString& text) {
    view->Filter()->SetPattern(text);
    if (view->Entries()->IsTree() && !text.isEmpty()) view->expandAll();
  });
  auto* tree = new QCheckBox(QObject::tr("Folders as a &tree"), bar);
  tree->setObjectName("EntryTree");
  QObject::connect(tree, &QCheckBox::toggled, view, [view](bool on) { view->SetTree(on); });
  layout->addWidget(filter, 1);
  layout->addWidget(tree);
  *filterBox = filter;
  *treeBox = tree;
  return bar;
}

}  // namespace tarvex::app
