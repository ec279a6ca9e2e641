// SPDX-License-Identifier: MIT
#include "entry_icons.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace tarvex::app {

namespace {

QIcon StyleIcon(QStyle::StandardPixmap which) {
  return QApplication::style()->standardIcon(which);
}

// The theme's icon for the kind of file a suffix names; the style's plain
// file icon when the theme has none (or no theme is installed).
QIcon TypeIcon(const QString& suffix) {
  if (!suffix.isEmpty()) {
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName("x." + suffix);
    for (const QMimeType& type : types) {
      for (const QString& name : {type.iconName(), type.genericIconName()}) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
      }
    }
  }
  const QIcon plain = QIcon::fromTheme("text-x-generic");
  return plain.isNull() ? StyleIcon(QStyle::SP_FileIcon) : plain;
}

QIcon FolderIcon(const QString&) {
  const QIcon icon = QIcon::fromTheme("folder");
  return icon.isNull() ? StyleIcon(QStyle::SP_DirIcon) : icon;
}

// A small padlock of our own for themes without a lock emblem.
void DrawLock(QPainter& p, const QRectF& box) {
  const qreal w = box.width();
  const QRectF body(box.left() + w * 0.1, box.top() + w * 0.45, w * 0.8, w * 0.55);
  const QRectF shackle(box.left() + w * 0.25, box.top() + w * 0.05, w * 0.5, w * 0.8);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(60, 60, 60), std::max<qreal>(1.0, w * 0.14)));
  p.drawArc(shackle, 0, 180 * 16);
  p.setPen(QPen(QColor(60, 60, 60), 1.0));
  p.setBrush(QColor(230, 180, 40));
  p.drawRoundedRect(body, w * 0.1, w * 0.1);
}

}  // namespace

QIcon WithLock(const QIcon& icon) {
  const QIcon emblem = QIcon::fromTheme("emblem-locked");
  QIcon locked;
  for (int size : {16, 22, 24, 32, 48}) {
    QPixmap pixmap = icon.pixmap(size);
    if (pixmap.isNull()) {
      pixmap = QPixmap(size, size);
      pixmap.fill(Qt::transparent);
    }
    QPainter p(&pixmap);
    const qreal lock = size * 0.6;
    const QRectF box(size - lock, size - lock, lock, lock);
    if (!emblem.isNull())
      emblem.paint(&p, box.toRect());
    else
      DrawLock(p, box);
    p.end();
    locked.addPixmap(pixmap);
  }
  return locked;
}

QIcon TEntryIcons::Cached(const QString& key, bool encrypted, QIcon (*make)(const QString&)) {
  const QString full = encrypted ? key + QStringLiteral("\n+lock") : key;
  if (auto it = cache_.constFind(full); it != cache_.constEnd()) return *it;
  QIcon icon = encrypted ? WithLock(Cached(key, false, make)) : make(key);
  return *cache_.insert(full, icon);
}

QIcon TEntryIcons::File(const QString& name, bool encrypted) {
  const int dot = name.lastIndexOf('.');
  // A leading dot names a hidden file, not a suffix; long tails are no kind.
  QString suffix = dot > 0 && name.size() - dot <= 16 ? name.mid(dot + 1).toLower() : QString();
  return Cached(QStringLiteral("file:") + suffix, encrypted,
                [](const QString& key) { return TypeIcon(key.mid(5)); });
}

QIcon TEntryIcons::Folder(bool encrypted) {
  return Cached(QStringLiteral("folder"), encrypted, FolderIcon);
}

}  // namespace tarvex::app
