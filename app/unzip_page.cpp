// SPDX-License-Identifier: MIT
#include "unzip_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "headings.h"
#include "run_controller.h"
#include "run_notice.h"
#include "settings.h"
#include "tarvexu.h"

namespace tarvex::app {

// zip_ refers to the window's ZORAzi1 component, so every page shares it. Build must run before
// Connect, because Connect connects to TreeBox, Entries, Model and DestFiles, which only Build
// creates.
TUnzipPage::TUnzipPage(TForm1& window, TRunController& runs, QWidget* parent)
    : QWidget(parent), window_(window), runs_(runs), zip_(window.ZORAzi1) {
  Build();
  Connect();
}

void TUnzipPage::Build() {
  TForm1& w = window_;
  auto* layout = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  // Text under the icons: beside them, the Zip page's commands did not fit
  // a 1024-pixel window (and longer translations fit none).
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar->addActions({w.a_openUnzip, w.a_uOpenCurrent});
  ToolBar->addSeparator();
  ToolBar->addActions({w.a_unzipSel, w.a_unZipAll, w.a_delete});
  ToolBar->addSeparator();
  ToolBar->addAction(w.a_uFix);
  layout->addWidget(ToolBar);
  Notice = new TRunNotice(this);
  // Links in the notice are opened by the window.
  Notice->OpenUrl = [&w](const QUrl& url) { return w.OpenUrl(url); };
  layout->addWidget(Notice);

  auto* splitter = new QSplitter(this);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  // Each heading and label is its widget's buddy: the name a screen reader
  // gives it.
  auto* destHeading = Heading(tr("Destination for Files"), left);
  leftLayout->addWidget(destHeading);
  DestText = new QLineEdit(left);
  DestText->setReadOnly(true);
  destHeading->setBuddy(DestText);
  leftLayout->addWidget(DestText);
  Dest = new TDirBrowser(left);
  // The drive selector sits above the label, the tree below it.
  leftLayout->addWidget(Dest->DriveCombo());
  auto* destLabel = new QLabel(tr("Destination Directory"), left);
  destLabel->setBuddy(Dest->Tree());
  Dest->Tree()->setAccessibleName(destLabel->text());
  leftLayout->addWidget(destLabel);
  // Spare height goes to the destination tree and the file list in a 2:1 ratio.
  leftLayout->addWidget(Dest, 2);
  auto* filesLabel = new QLabel(tr("Files in Current Directory"), left);
  leftLayout->addWidget(filesLabel);
  DestFiles = new TFileList(left);
  filesLabel->setBuddy(DestFiles);
  // Lists take their name from no buddy: they are named as their label.
  DestFiles->setAccessibleName(filesLabel->text());
  leftLayout->addWidget(DestFiles, 1);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* totals = new QHBoxLayout;
  auto* entriesHeading = Heading(tr("Files in Current Zip File"), right);
  totals->addWidget(entriesHeading);
  totals->addStretch(1);
  auto* unzippedLabel = new QLabel(tr("Unzipped:"), right);
  totals->addWidget(unzippedLabel);
  Unzipped = new QLineEdit(right);
  Unzipped->setReadOnly(true);
  unzippedLabel->setBuddy(Unzipped);
  totals->addWidget(Unzipped);
  auto* zippedLabel = new QLabel(tr("Zipped:"), right);
  totals->addWidget(zippedLabel);
  Zipped = new QLineEdit(right);
  Zipped->setReadOnly(true);
  zippedLabel->setBuddy(Zipped);
  totals->addWidget(Zipped);
  rightLayout->addLayout(totals);

  Model = new TEntryModel(this);
  Entries = new TEntryView(Model, right);
  entriesHeading->setBuddy(Entries);
  Entries->setAccessibleName(entriesHeading->text());
  // MakeEntryListBar fills FilterBox and TreeBox through the pointers it is given, so both are
  // still null until this call returns.
  rightLayout->addWidget(MakeEntryListBar(Entries, right, &FilterBox, &TreeBox));
  // This restores the saved tree setting. Connect runs after Build, so this setChecked does not
  // reach the toggled handler and writes nothing back.
  TreeBox->setChecked(getPreferences().entryTree);
  FilterBox->setAccessibleName(tr("Filter by name"));
  rightLayout->addWidget(Entries, 1);

  splitter->addWidget(left);
  splitter->addWidget(right);
  // The panes start 173 and 600 pixels wide. Stretch factor 1 on the entry pane gives it any extra
  // width when the window grows, while the left pane keeps its size.
  splitter->setSizes({173, 600});
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);
}

void TUnzipPage::Connect() {
  TForm1& w = window_;
  // Each toggle re-reads the whole preference set and changes only entryTree, so other preferences
  // are kept as stored.
  connect(TreeBox, &QCheckBox::toggled, this, [](bool on) {
    TPreferences p = getPreferences();
    p.entryTree = on;
    savePreferences(p);
  });
  // EntryRole holds the component's entry number. A negative value is ignored, so such a row opens
  // nothing when double-clicked or activated.
  auto view = [this](const QModelIndex& index) {
    const int entry = index.data(TEntryModel::EntryRole).toInt();
    if (entry >= 0) runs_.Command([this, entry] { ViewEntry(entry); });
  };
  connect(Entries, &QAbstractItemView::doubleClicked, this, view);
  connect(Entries, &TEntryView::FilesDropped, this,
          [this](const QModelIndex& folder, const QStringList& files) {
            runs_.Command([this, folder, files] { AddFilesToFolder(folder, files); });
          });
  connect(Model, &TEntryModel::RenameAsked, this,
          [this](const QModelIndex& index, const QString& name) {
            runs_.Command([this, index, name] { RenameEntry(index, name); });
          });
  // Activation from the keyboard shares the double-click handler, so both paths view the same
  // entry.
  connect(Entries, &TEntryView::EntryActivated, this, view);
  Entries->MakeDragData = [this] { return DragSelectedEntries(); };
  // Commands follow the selection at once (keys act on it straight away).
  connect(Entries->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [&w] { w.UpdateActions(); });
  // UpdateActions runs first so that a_delete's enabled state matches the current selection.
  // Deletion is then triggered only when that command allows it.
  connect(Entries, &TEntryView::DeletePressed, this, [&w] {
    w.UpdateActions();
    if (w.a_delete->isEnabled()) w.a_delete->trigger();
  });
  connect(DestFiles, &TFileList::FileActivated, this,
          [this](const QString& file) { runs_.Command([this, file] { FileActivated(file); }); });
  // Deleting in the destination file list runs as a command, just like the other list actions.
  connect(DestFiles, &TFileList::DeletePressed, this,
          [this, &w] { runs_.Command([this, &w] { w.delFile(DestFiles); }); });
}

// Edit3 holds the name of the current archive. Once it is cleared, Reopen and Rename have no
// archive to work on.
void TUnzipPage::Clear() {
  window_.Edit3->clear();
  Unzipped->clear();
  Zipped->clear();
  Model->Clear();
}

void TUnzipPage::FileActivated(const QString& file) {
  // The test matches the name case-insensitively, so "Data.ZIP" goes to Open, which still checks
  // the content. Other names open in their default program, but only when they are regular files;
  // for example, a folder name does nothing.
  if (QFileInfo(file).fileName().toLower().endsWith(".zip"))
    Open(file);
  else if (QFileInfo(file).isFile())
    window_.OpenUrl(QUrl::fromLocalFile(file));
}

}  // namespace tarvex::app
