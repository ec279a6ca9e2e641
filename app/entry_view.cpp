// SPDX-License-Identifier: MIT
#include "entry_view.h"

#include <QCheckBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <array>

#include "drops.h"
#include "entry_model.h"
#include "settings.h"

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

bool TEntryFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto* entries = static_cast<const TEntryModel*>(sourceModel());
  if (entries->IsTree()) {
    const bool leftFolder = entries->IsFolder(left);
    const bool rightFolder = entries->IsFolder(right);
    // Folders first, whichever way the rows go (a descending sort asks
    // with the two rows swapped).
    if (leftFolder != rightFolder)
      return sortOrder() == Qt::AscendingOrder ? leftFolder : rightFolder;
  }
  return entries->Less(left, right, mode_);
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
  // A double click shows the entry; a name is edited only through the
  // window's Rename command (F2), which knows whether the archive may change.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A long name keeps its start and its end (the suffix says what it is);
  // the whole name is in the tooltip.
  setTextElideMode(Qt::ElideMiddle);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setAcceptDrops(true);  // files for a folder row (dropEvent)
  QHeaderView* head = header();
  head->setStretchLastSection(false);
  head->setSectionsMovable(false);
  head->setSectionResizeMode(QHeaderView::Interactive);
  // Sizing a column to its contents measures the rows in view and the
  // model's longest cell (FitColumns), not a thousand rows per column: with
  // tens of thousands of entries that held up the window.
  head->setResizeContentsPrecision(0);
  head->setSectionsClickable(true);
  head->setSortIndicatorShown(true);
  connect(head, &QHeaderView::sectionClicked, this, &TEntryView::HeaderClicked);
  const TPreferences kept = getPreferences();
  SetSort(kept.sortMode, kept.sortReversed);
  FitColumns();
  // Snapshots are replaced as a whole: size the columns to each new one.
  connect(entries_, &QAbstractItemModel::modelReset, this, &TEntryView::FitColumns);
  // Opening a folder may bring longer names into view.
  // expandAll tells of every folder it opens, one by one: the columns are
  // sized once, after the last (with 65,535 entries, once per folder held
  // the window for minutes).
  connect(this, &QTreeView::expanded, this, [this] {
    if (fitPending_) return;
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
      fitPending_ = false;
      FitColumns();
    });
  });
}

int TEntryView::ContentWidth(int column) {
  resizeColumnToContents(column);
  int width = columnWidth(column);
  int depth = 0;
  const QModelIndex longest = filter_->mapFromSource(entries_->LongestCell(column, &depth));
  if (longest.isValid()) {
    int cell = sizeHintForIndex(longest).width();
    if (column == TEntryModel::colPath && entries_->IsTree()) cell += indentation() * (depth + 1);
    width = std::max(width, cell);
  }
  return width;
}

void TEntryView::FitColumns() {
  using M = TEntryModel;
  setColumnHidden(M::colName, entries_->IsTree());
  std::array<int, M::colCount> width{};
  for (int c = 0; c < M::colCount; ++c)
    if (!isColumnHidden(c)) width[c] = ContentWidth(c);
  // The sizes and the date stay whole and in view; the names share what is
  // left, down to a dozen characters each (the rest is elided).
  const int room =
      viewport()->width() - width[M::colSize] - width[M::colZipped] - width[M::colDate];
  const int names = width[M::colPath] + width[M::colName];
  if (names > room) {
    const int least = fontMetrics().averageCharWidth() * 12;
    int& path = width[M::colPath];
    int& name = width[M::colName];
    if (name == 0) {
      path = std::max(least, room);
    } else if (path <= name) {
      // The narrower keeps its width up to half the room; the other takes the rest.
      path = std::min(path, std::max(least, room / 2));
      name = std::max(least, room - path);
    } else {
      name = std::min(name, std::max(least, room / 2));
      path = std::max(least, room - name);
    }
  }
  int used = 0;
  for (int c = 0; c < M::colCount; ++c) {
    if (isColumnHidden(c)) continue;
    setColumnWidth(c, width[c]);
    used += width[c];
  }
  // Whatever width is left goes to the path: it shows whole, and the user
  // can still drag every column.
  const int spare = viewport()->width() - used;
  if (spare > 0) setColumnWidth(M::colPath, width[M::colPath] + spare);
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
  // The tree shows the file names in its first column.
  ApplySort();
  FitColumns();
}

void TEntryView::SetSort(TZipSortMode mode, bool reversed) {
  sortMode_ = mode > ByNone ? ByNone : mode;
  reversed_ = sortMode_ != ByNone && reversed;
  ApplySort();
}

void TEntryView::ApplySort() {
  const int column = entries_->ColumnOf(sortMode_);
  const bool modeChanged = filter_->SortMode() != sortMode_;
  filter_->SetSortMode(sortMode_);
  if (column < 0) {
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    filter_->sort(-1);
    return;
  }
  // Names go from A to Z; dates, sizes and rates from the largest.
  const bool upwards =
      sortMode_ == ByName || sortMode_ == ByFileName || sortMode_ == ByDirectoryName;
  const Qt::SortOrder order = upwards != reversed_ ? Qt::AscendingOrder : Qt::DescendingOrder;
  header()->setSortIndicator(column, order);
  // Two modes share the path column: the proxy does not sort again for the
  // same column and order by itself.
  if (modeChanged && filter_->sortColumn() == column && filter_->sortOrder() == order)
    filter_->invalidate();
  else
    filter_->sort(column, order);
}

void TEntryView::HeaderClicked(int column) {
  const TZipSortMode mode = entries_->ModeOf(column);
  if (mode == ByNone) {
    // No described order goes by this column: the order stays.
    ApplySort();
    return;
  }
  if (entries_->ColumnOf(sortMode_) != column) {
    sortMode_ = mode;
    reversed_ = false;
  } else if (!reversed_) {
    reversed_ = true;
  } else {
    sortMode_ = ByNone;
    reversed_ = false;
  }
  ApplySort();
  TPreferences kept = getPreferences();
  kept.sortMode = sortMode_;
  kept.sortReversed = reversed_;
  savePreferences(kept);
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

QModelIndex TEntryView::DropFolder(const QDropEvent* event) const {
  // Entries dragged out of this list are copies made for the drag.
  if (event->source() == this || !event->mimeData()->hasUrls()) return {};
  for (const QUrl& url : event->mimeData()->urls())
    if (!url.isLocalFile()) return {};
  const QModelIndex at = filter_->mapToSource(indexAt(event->position().toPoint()));
  if (!at.isValid() || !entries_->IsFolder(at)) return {};
  return at.siblingAtColumn(0);
}

void TEntryView::dragEnterEvent(QDragEnterEvent* event) {
  // Taken for now: the rows it moves over decide (dragMoveEvent).
  if (event->source() != this && event->mimeData()->hasUrls())
    AcceptAsCopy(event);
  else
    event->ignore();
}

void TEntryView::dragMoveEvent(QDragMoveEvent* event) {
  const QModelIndex folder = DropFolder(event);
  if (!folder.isValid() || !AcceptAsCopy(event)) event->ignore();
}

void TEntryView::dropEvent(QDropEvent* event) {
  const QModelIndex folder = DropFolder(event);
  if (!folder.isValid() || !AcceptAsCopy(event)) {
    event->ignore();
    return;
  }
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls()) files << url.toLocalFile();
  emit FilesDropped(folder, files);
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
