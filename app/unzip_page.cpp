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
#include <QUrl>
#include <QVBoxLayout>

#include "browser.h"
#include "entry_model.h"
#include "entry_view.h"
#include "headings.h"
#include "run_controller.h"
#include "settings.h"
#include "tarvexu.h"

namespace tarvex::app {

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

  auto* splitter = new QSplitter(this);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(Heading("Destination for Files", left));
  DestText = new QLineEdit(left);
  DestText->setReadOnly(true);
  leftLayout->addWidget(DestText);
  Dest = new TDirBrowser(left);
  // The drive selector sits above the label, the tree below it.
  leftLayout->addWidget(Dest->DriveCombo());
  leftLayout->addWidget(new QLabel("Destination Directory", left));
  leftLayout->addWidget(Dest, 2);
  leftLayout->addWidget(new QLabel("Files in Current Directory", left));
  DestFiles = new TFileList(left);
  leftLayout->addWidget(DestFiles, 1);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* totals = new QHBoxLayout;
  totals->addWidget(Heading("Files in Current Zip File", right));
  totals->addStretch(1);
  totals->addWidget(new QLabel("Unzipped:", right));
  Unzipped = new QLineEdit(right);
  Unzipped->setReadOnly(true);
  totals->addWidget(Unzipped);
  totals->addWidget(new QLabel("Zipped:", right));
  Zipped = new QLineEdit(right);
  Zipped->setReadOnly(true);
  totals->addWidget(Zipped);
  rightLayout->addLayout(totals);

  Model = new TEntryModel(this);
  Entries = new TEntryView(Model, right);
  rightLayout->addWidget(MakeEntryListBar(Entries, right, &FilterBox, &TreeBox));
  TreeBox->setChecked(getPreferences().entryTree);
  rightLayout->addWidget(Entries, 1);

  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setSizes({173, 600});
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);
}

void TUnzipPage::Connect() {
  TForm1& w = window_;
  connect(TreeBox, &QCheckBox::toggled, this, [](bool on) {
    TPreferences p = getPreferences();
    p.entryTree = on;
    savePreferences(p);
  });
  auto view = [this](const QModelIndex& index) {
    const int entry = index.data(TEntryModel::EntryRole).toInt();
    if (entry >= 0) runs_.Command([this, entry] { ViewEntry(entry); });
  };
  connect(Entries, &QAbstractItemView::doubleClicked, this, view);
  connect(Entries, &TEntryView::EntryActivated, this, view);
  Entries->MakeDragData = [this] { return DragSelectedEntries(); };
  // Commands follow the selection at once (keys act on it straight away).
  connect(Entries->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [&w] { w.UpdateActions(); });
  connect(Entries, &TEntryView::DeletePressed, this, [&w] {
    w.UpdateActions();
    if (w.a_delete->isEnabled()) w.a_delete->trigger();
  });
  connect(DestFiles, &TFileList::FileActivated, this,
          [this](const QString& file) { runs_.Command([this, file] { FileActivated(file); }); });
  connect(DestFiles, &TFileList::DeletePressed, this,
          [this, &w] { runs_.Command([this, &w] { w.delFile(DestFiles); }); });
}

void TUnzipPage::Clear() {
  window_.Edit3->clear();
  Unzipped->clear();
  Zipped->clear();
  Model->Clear();
}

void TUnzipPage::FileActivated(const QString& file) {
  if (QFileInfo(file).fileName().toLower().endsWith(".zip"))
    Open(file);
  else if (QFileInfo(file).isFile())
    window_.OpenUrl(QUrl::fromLocalFile(file));
}

}  // namespace tarvex::app
