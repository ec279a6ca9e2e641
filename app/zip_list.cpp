// SPDX-License-Identifier: MIT
#include "zip_list.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "browser.h"
#include "drops.h"

namespace tarvex::app {

namespace {
// Sorted without regard to case, as the list promises.
class TNameItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  // Replaces the default case-sensitive order: "b.txt" sorts before "C.txt" here, where a plain
  // comparison puts 'C' (67) before 'b' (98).
  bool operator<(const QListWidgetItem& other) const override {
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};
}  // namespace

TZipList::TZipList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With sorting on, each added item goes to its sorted place, so an item's row is not the order
  // it was added in.
  setSortingEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

// The role under which each item keeps the folder it was added from; BaseFolder reads it back.
static constexpr int kFromRole = Qt::UserRole;

void TZipList::AddFiles(const QStringList& names, const QString& from) {
  for (const QString& name : names) {
    auto* item = new TNameItem(name);
    // With from empty, the item's own folder is used: "/home/u/a.txt" is kept with "/home/u".
    item->setData(kFromRole, from.isEmpty() ? QFileInfo(name).absolutePath() : from);
    addItem(item);
  }
}

void TZipList::AddFolder(const QString& folder) {
  // cleanPath drops a trailing slash and resolves "..": "/x/y/" becomes "/x/y", stored as "/x/y/"
  // from "/x". The root needs its own case, since "/" plus '/' would give "//".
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
  // Empty list: the loop never runs and the base stays empty. Otherwise the base climbs until it
  // holds each item's folder: base "/a/b" with from "/a/c" climbs to "/a", where "/a/c" starts
  // with "/a/"; the trailing '/' keeps "/a/bc" from counting as inside "/a/b".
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
  // source is the widget a drag started in, within this program; only drags from a file list
  // count.
  return qobject_cast<TFileList*>(event->source()) != nullptr;
}

static bool FromOutside(const QDropEvent* event) {
  // With no source the drag comes from another program, and it only counts when it carries URLs.
  return !event->source() && event->mimeData()->hasUrls();
}

void TZipList::dragEnterEvent(QDragEnterEvent* event) {
  if (FromFileList(event) || FromOutside(event))
    AcceptAsCopy(event);
  else
    event->ignore();
}

void TZipList::dragMoveEvent(QDragMoveEvent* event) {
  if (FromFileList(event) || FromOutside(event))
    AcceptAsCopy(event);
  else
    event->ignore();
}

void TZipList::dropEvent(QDropEvent* event) {
  // A drop that AcceptAsCopy turns down ends here.
  if (!AcceptAsCopy(event)) return;
  if (!FromOutside(event)) {
    // From the file list: the drop adds its selection.
    emit FilesDropped();
    return;
  }
  QStringList names;
  // URLs that are no local files are left out without a word.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  emit UrlsDropped(names);
}

void TZipList::keyPressEvent(QKeyEvent* event) {
  // Delete never reaches QListWidget; it is only reported, and the page decides what it does.
  if (event->key() == Qt::Key_Delete) {
    emit DeletePressed();
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace tarvex::app
