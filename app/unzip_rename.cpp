// SPDX-License-Identifier: MIT
// Renaming an entry or a folder of the open archive in the list (F2): the
// archive is rewritten with every other entry copied as it is stored, and
// replaced only when the whole new archive is written.
#include <QLineEdit>
#include <QStatusBar>

#include "entry_model.h"
#include "entry_view.h"
#include "messages.h"
#include "run_controller.h"
#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

namespace {

// The stored name with its last part replaced by name: folders keep their
// separator, and a backslash typed in the name is part of it (inside the
// component it is kept as a slash).
std::string WithOwnName(const std::string& stored, const QString& name) {
  const bool folder = !stored.empty() && stored.back() == '\\';
  const std::string body = folder ? stored.substr(0, stored.size() - 1) : stored;
  std::string own = name.toStdString();
  for (char& c : own)
    if (c == '\\') c = '/';
  const size_t slash = body.rfind('\\');
  const std::string parent = slash == std::string::npos ? std::string() : body.substr(0, slash + 1);
  return parent + own + (folder ? "\\" : "");
}

}  // namespace

void TUnzipPage::StartRename() {
  const QModelIndex current = Entries->currentIndex();
  if (!current.isValid()) return;
  Entries->scrollTo(current);
  Entries->edit(current.siblingAtColumn(Model->NameColumn()));
}

void TUnzipPage::RenameEntry(const QModelIndex& index, const QString& name) {
  if (runs_.Running() || IsInnerView(window_.Edit3->text())) return;
  if (name.isEmpty()) {
    ShowWarning(window_.Host(), tr("A name cannot be empty."));
    return;
  }
  if (name.contains('/')) {
    ShowWarning(window_.Host(), tr("A name cannot contain \"/\": \"%1\".").arg(name));
    return;
  }
  const std::string from = Model->StoredName(index);
  if (from.empty()) return;
  const std::string to = WithOwnName(from, name);
  const QString archive = window_.Edit3->text();
  runs_.Start({[this, from, to] {
                 zip_.RenameEntries({{from, to}});
               },
               [this, archive, name] {
                 Model->Clear();
                 Open(archive);
                 window_.statusBar()->showMessage(tr("Renamed to %1.").arg(name), 5000);
               }});
}

}  // namespace tarvex::app
