// SPDX-License-Identifier: MIT
// An archive inside an archive: Enter on it shows it in the window from a
// temporary copy, as a read-only view that says where it comes from. The
// copy's folder goes when the window closes, so it is never offered as the
// place to extract to: the files go beside the outer archive.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include "archive_probe.h"
#include "browser.h"
#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

bool TUnzipPage::OpenInner(const QString& copy, const QString& outer, const QString& entry) {
  if (!LooksLikeZip(copy)) return false;
  // The component names folders with a backslash; the user reads slashes.
  inner_.insert(Key(copy), {Key(outer), QString(entry).replace('\\', '/')});
  Open(copy);
  return true;
}

QString TUnzipPage::Key(const QString& archive) {
  return QFileInfo(archive).absoluteFilePath();
}

bool TUnzipPage::IsInnerView(const QString& archive) const {
  return !archive.isEmpty() && inner_.contains(Key(archive));
}

QString TUnzipPage::Origin(const QString& archive) const {
  if (archive.isEmpty()) return {};
  const auto found = inner_.constFind(Key(archive));
  if (found == inner_.constEnd()) return {};
  const QString outer =
      inner_.contains(found->outer) ? Origin(found->outer) : QFileInfo(found->outer).fileName();
  return tr("%1 in %2").arg(found->entry, outer);
}

QString TUnzipPage::HomeFolder(const QString& archive) const {
  QString outer = Key(archive);
  while (inner_.contains(outer)) outer = inner_.value(outer).outer;
  return QFileInfo(outer).absolutePath();
}

QString TUnzipPage::Destination() {
  const QString root = viewCopies_.Root();
  const QString shown = Dest->Directory();
  if (root.isEmpty() || (shown != root && !shown.startsWith(root + '/'))) return shown;
  const QString home = HomeFolder(window_.Edit3->text());
  Dest->SetDirectory(home);
  return home;
}

}  // namespace tarvex::app
