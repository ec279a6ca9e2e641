// SPDX-License-Identifier: MIT
// The icons of the entry list: a type icon from the icon theme for each file,
// looked up once per suffix (an archive of 65,535 entries holds a handful of
// kinds), a folder icon, and the same icons with a padlock for encrypted
// entries.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

namespace tarvex::app {

class TEntryIcons {
 public:
  // The icon of a file by its name's suffix; with a padlock when encrypted.
  QIcon File(const QString& name, bool encrypted);
  QIcon Folder(bool encrypted = false);

 private:
  QIcon Cached(const QString& key, bool encrypted, QIcon (*make)(const QString&));
  QHash<QString, QIcon> cache_;
};

// The icon with a padlock in its lower right corner.
QIcon WithLock(const QIcon& icon);

}  // namespace tarvex::app
