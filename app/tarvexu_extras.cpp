// SPDX-License-Identifier: MIT
// What users of other archive tools reach for first: the recently used
// archives in the File menu, the "Extract here" and "Extract to NAME/"
// commands (carried out by the Unzip page), and the program's preferences
// (legacy code page of names, symbolic links, the entry tree).
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QUrl>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "messages.h"
#include "platform/charset.h"
#include "preferences_dialog.h"
#include "settings.h"
#include "tarvexu.h"
#include "unzip_page.h"

namespace tarvex::app {

// Builds the extract commands, the Open Recent menu and the Settings menu; the extract commands
// only call into the Unzip page, and their enabled state and caption are set later by
// UpdateExtraActions.
void TForm1::BuildExtras() {
  a_extractHere = MakeAction(tr("Extract Here"),
                             tr("Unzip beside the archive: a single top item as it is, several "
                                "items into a folder named after the archive"),
                             "archive-extract", [this] { unzip_->ExtractHere(); });
  a_extractToFolder = MakeAction(tr("Extract to Folder"),
                                 tr("Unzip every file into a folder named after the archive"),
                                 "archive-extract", [this] { unzip_->ExtractToFolder(); });
  RecentMenu = new QMenu(tr("Open &Recent"), this);
  RecentMenu->setIcon(QIcon::fromTheme("document-open-recent"));
  // The list is rebuilt each time the menu opens, so it reflects the stored recent files and
  // whether a command is under way at that moment.
  connect(RecentMenu, &QMenu::aboutToShow, this, &TForm1::FillRecentMenu);
  SettingsMenu = new QMenu(tr("&Settings"), this);
  BuildCharsetMenu(SettingsMenu->addMenu(tr("Code Page of Old &Names")));
  a_storeLinks = SettingsMenu->addAction(tr("Zip Symbolic Links as &Links"));
  a_storeLinks->setCheckable(true);
  a_storeLinks->setChecked(getPreferences().storeLinks);
  a_storeLinks->setToolTip(
      tr("Store a symbolic link as a link, not the file it points to (links that lead out of the "
         "destination are never made when unzipping)"));
  // Reads the stored preferences afresh and changes one field, so the other saved preferences are
  // written back unchanged.
  connect(a_storeLinks, &QAction::toggled, this, [](bool on) {
    TPreferences p = getPreferences();
    p.storeLinks = on;
    savePreferences(p);
  });
  SettingsMenu->addSeparator();
  a_preferences =
      SettingsMenu->addAction(QIcon::fromTheme("preferences-system"), tr("&Preferences..."));
  a_preferences->setShortcut(QKeySequence::Preferences);
  a_preferences->setToolTip(
      tr("Settings without a menu item of their own: the threads a run may use and the "
         "compression level"));
  connect(a_preferences, &QAction::triggered, this, [this] {
    TPreferencesDialog dialog(this);
    // The Zip page starts from the level the preferences give.
    if (dialog.exec() == QDialog::Accepted) ZipLevelBox->setValue(getPackLevel());
  });
}

void TForm1::BuildCharsetMenu(QMenu* menu) {
  auto* group = new QActionGroup(menu);
  const QString current = getPreferences().charset;
  // The component takes the saved code page while the menu is built, whether or not the menu is
  // ever opened.
  ZORAzi1.Charset = current.toStdString();
  // The empty first name stands for the default cp437 and matches an empty saved charset, so that
  // item is checked when none was chosen.
  QStringList names{QString()};
  for (const std::string& name : platform::KnownCharsets()) {
    const QString n = QString::fromStdString(name);
    // Any spelling of cp437 from the platform's list is skipped, since the empty first entry
    // already stands for it.
    if (n.compare("cp437", Qt::CaseInsensitive) != 0) names << n;
  }
  for (const QString& name : names) {
    QAction* a = menu->addAction(name.isEmpty() ? tr("cp437 (DOS, the default)") : name);
    a->setCheckable(true);
    a->setChecked(name == current);
    a->setData(name);
    group->addAction(a);
    connect(a, &QAction::triggered, this,
            [this, name] { Run([this, name] { SetCharset(name); }); });
  }
}

void TForm1::SetCharset(const QString& name) {
  TPreferences p = getPreferences();
  p.charset = name;
  savePreferences(p);
  ZORAzi1.Charset = name.toStdString();
  // Names are decoded when the directory is read: read it again, even
  // though the file has not changed.
  ZORAzi1.CloseArchive();
  if (IsCurrentArchiveValid()) openTheZip(Edit3->text());
}

void TForm1::FillRecentMenu() {
  RecentMenu->clear();
  for (const QString& name : getRecentFiles()) {
    // Shows the file name, then the full path, e.g. "a.zip  [/d/a.zip]".
    QAction* a = RecentMenu->addAction(QFileInfo(name).fileName() + "  [" + name + "]");
    a->setEnabled(!runs_->CommandUnderWay() && QFileInfo(name).isFile());
    connect(a, &QAction::triggered, this, [this, name] { OpenRecent(name); });
  }
  // The emptiness check comes before the separator is added; the separator and Clear List are
  // added whether or not the list is empty.
  if (RecentMenu->isEmpty()) RecentMenu->addAction(tr("(none)"))->setEnabled(false);
  RecentMenu->addSeparator();
  RecentMenu->addAction(tr("&Clear List"), this, [] { clearRecentFiles(); });
}

void TForm1::OpenRecent(const QString& name) {
  Run([this, name] {
    // Checked again when the command runs, since the file can disappear between opening the menu
    // and the command starting.
    if (!QFileInfo(name).isFile()) {
      ShowMessage(*host_, tr("Cannot find %1").arg(name));
      return;
    }
    OpenOnUnzipPage(name);
  });
}

// The folder an "Extract to" command fills: the archive's name without .zip.
QString ExtractFolderFor(const QString& archive) {
  const QFileInfo info(archive);
  QString base = info.fileName();
  // For "/d/Data.ZIP" the folder is "/d/Data"; for a file named just ".zip" the stripped name is
  // empty and the whole name is kept.
  if (base.endsWith(".zip", Qt::CaseInsensitive)) base.chop(4);
  if (base.isEmpty()) base = info.fileName();
  return QDir(info.absolutePath()).filePath(base);
}

void TForm1::UpdateExtraActions(bool valid) {
  a_extractHere->setEnabled(valid && !runs_->CommandUnderWay());
  a_extractToFolder->setEnabled(valid && !runs_->CommandUnderWay());
  // For the archive "/d/Data.zip" the caption reads "Extract to Data/"; without a valid archive it
  // shows a translated placeholder.
  const QString folder = valid ? QFileInfo(ExtractFolderFor(Edit3->text())).fileName() : tr("NAME");
  a_extractToFolder->setText(tr("Extract to %1/").arg(folder));
}

}  // namespace tarvex::app
