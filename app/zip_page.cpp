// SPDX-License-Identifier: MIT
#include "zip_page.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser.h"
#include "headings.h"
#include "messages.h"
#include "run_controller.h"
#include "settings.h"
#include "tarvexu.h"
#include "zip_list.h"

namespace tarvex::app {

TZipPage::TZipPage(TForm1& window, TRunController& runs, QWidget* parent)
    : QWidget(parent), window_(window), runs_(runs), zip_(window.ZORAzi1) {
  // Connect needs Files and List, which Build makes, so Build comes first.
  Build();
  Connect();
}

QLayout* TZipPage::BuildCompression(QWidget* parent) {
  auto* row = new QHBoxLayout;
  auto* methodLabel = new QLabel(tr("&Method:"), parent);
  MethodBox = new QComboBox(parent);
  // Deflate first: every zip tool reads it. The others make smaller
  // archives that older tools cannot open.
  const QList<QPair<QString, TWriteMethod>> methods = {
      {tr("Deflate"), TWriteMethod::Deflate}, {tr("Store"), TWriteMethod::Store},
      {tr("BZip2"), TWriteMethod::Bzip2},     {tr("LZMA"), TWriteMethod::Lzma},
      {tr("XZ"), TWriteMethod::Xz},           {tr("Zstandard"), TWriteMethod::Zstd},
      {tr("PPMd"), TWriteMethod::Ppmd}};
  // Each item carries its method as an int, which Method() casts back, so the order of the table
  // can change without changing what is written.
  for (const auto& [text, method] : methods) MethodBox->addItem(text, static_cast<int>(method));
  MethodBox->setAccessibleName(tr("Compression method"));
  MethodBox->setToolTip(tr("Methods other than Deflate and Store need a recent unzip tool"));
  methodLabel->setBuddy(MethodBox);
  auto* levelLabel = new QLabel(tr("&Level:"), parent);
  LevelBox = new QSpinBox(parent);
  // The level runs from 0 to the component's highest and starts at the one in the preferences.
  LevelBox->setRange(0, TZORAzi::kHighestPackLevel);
  LevelBox->setValue(getPackLevel());
  LevelBox->setAccessibleName(tr("Compression level"));
  LevelBox->setToolTip(
      tr("0 stores, 1 is fastest, 9 smallest; 10 to 12 make Deflate smaller still, slowly"));
  levelLabel->setBuddy(LevelBox);
  // Stored files have no level.
  connect(MethodBox, &QComboBox::currentIndexChanged, this,
          [this] { LevelBox->setEnabled(Method() != TWriteMethod::Store); });
  row->addWidget(methodLabel);
  row->addWidget(MethodBox);
  row->addSpacing(12);
  row->addWidget(levelLabel);
  row->addWidget(LevelBox);
  row->addStretch(1);
  return row;
}

TWriteMethod TZipPage::Method() const {
  // Reads back the int stored with the chosen item.
  return static_cast<TWriteMethod>(MethodBox->currentData().toInt());
}

void TZipPage::Build() {
  auto* layout = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  // Text under the icons: beside them, the Zip page's commands did not fit
  // a 1024-pixel window (and longer translations fit none).
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // The toolbar shows the window's own actions, so BuildActions must have run; disabling an action
  // elsewhere greys its button here too.
  ToolBar->addActions({window_.a_DeleteSelected, window_.a_clear, window_.a_AddSelected,
                       window_.a_AddAll, window_.a_AddFolder});
  ToolBar->addSeparator();
  ToolBar->addActions({window_.a_new, window_.a_AddToCurrentZip, window_.a_zOpenExisting});
  ToolBar->addSeparator();
  ToolBar->addAction(window_.a_zMakeEXE);
  ToolBar->addAction(window_.a_encrypt);
  layout->addWidget(ToolBar);

  auto* splitter = new QSplitter(this);
  auto* dirs = new QWidget(splitter);
  auto* dirsLayout = new QVBoxLayout(dirs);
  dirsLayout->setContentsMargins(0, 0, 0, 0);
  dirsLayout->addWidget(Heading(tr("Drives and Directories"), dirs));
  Dirs = new TDirBrowser(dirs);
  Dirs->Tree()->setAccessibleName(tr("Drives and Directories"));
  dirsLayout->addWidget(Dirs);

  auto* files = new QWidget(splitter);
  auto* filesLayout = new QVBoxLayout(files);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  // One heading per part; it names the list for the keyboard and screen
  // readers too (its buddy).
  auto* filesHeading = Heading(tr("Files in Current Directory"), files);
  filesLayout->addWidget(filesHeading);
  Files = new TFileList(files);
  filesHeading->setBuddy(Files);
  // Lists take their name from no buddy: they are named as their heading.
  Files->setAccessibleName(filesHeading->text());
  filesLayout->addWidget(Files);

  auto* list = new QWidget(splitter);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  auto* listHeading = Heading(tr("List of Files to Zip"), list);
  listLayout->addWidget(listHeading);
  List = new TZipList(list);
  listHeading->setBuddy(List);
  List->setAccessibleName(listHeading->text());
  listLayout->addWidget(List);
  listLayout->addLayout(BuildCompression(list));

  splitter->addWidget(dirs);
  splitter->addWidget(files);
  splitter->addWidget(list);
  // Starting widths in pixels; stretch factor 1 on part 2, the list, gives it the room a resized
  // window gains.
  splitter->setSizes({173, 185, 500});
  splitter->setStretchFactor(2, 1);
  layout->addWidget(splitter, 1);
}

void TZipPage::Connect() {
  TForm1& w = window_;
  connect(Files, &TFileList::FileActivated, this,
          [this](const QString&) { runs_.Command([this] { AddSelected(); }); });
  connect(List, &TZipList::FilesDropped, this,
          [this] { runs_.Command([this] { AddSelected(); }); });
  connect(List, &TZipList::UrlsDropped, this, [this](const QStringList& names) {
    // The names are copied into the command.
    runs_.Command([this, names] { AddDropped(names); });
  });
  connect(List, &TZipList::DeletePressed, this, [&w] {
    // The enabled state is brought up to date first, so Delete does nothing where the command
    // could not run; trigger then goes through the action's Run path.
    w.UpdateActions();
    if (w.a_DeleteSelected->isEnabled()) w.a_DeleteSelected->trigger();
  });
  connect(Files, &TFileList::DeletePressed, this,
          [this, &w] { runs_.Command([this, &w] { w.delFile(Files); }); });
}

void TZipPage::AddSelected() {
  // The file list's folder is passed as from, so each stored name starts from it.
  List->AddFiles(Files->SelectedFiles(), Files->Directory());
}

void TZipPage::AddAll() {
  List->AddFiles(Files->AllFiles(), Files->Directory());
}

void TZipPage::AddFolder() {
  // The folder chosen in the tree becomes one item standing for everything below it.
  List->AddFolder(Dirs->Directory());
}

void TZipPage::AddDropped(const QStringList& names) {
  for (const QString& name : names) {
    // Folders go in whole; a name gone between drag and drop is skipped; a file keeps its own
    // folder as from.
    if (QFileInfo(name).isDir())
      List->AddFolder(name);
    else if (QFileInfo(name).exists())
      List->AddFiles({name});
  }
}

void TZipPage::DeleteSelected() {
  TWaitCursor wait;
  // Walking from the end keeps the rows still to visit in place: with rows 2 and 3 selected, 3 is
  // taken, then 2.
  for (int i = List->count() - 1; i >= 0; --i)
    if (List->item(i)->isSelected()) delete List->takeItem(i);
}

void TZipPage::Clear() {
  List->clear();
}

}  // namespace tarvex::app
