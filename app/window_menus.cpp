// SPDX-License-Identifier: MIT
// The window's menus, per page, and the popup menus of its lists and trees.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

#include "browser.h"
#include "entry_view.h"
#include "tarvexu.h"

namespace tarvex::app {

void TForm1::BuildMenus() {
  auto* file1 = new QMenu(tr("&File"), this);
  // RecentMenu, SettingsMenu and the shared actions appear in both pages' lists; only one list is
  // on the menu bar at a time, so nothing shows twice.
  file1->addMenu(RecentMenu);
  file1->addSeparator();
  file1->addAction(a_exit);
  auto* edit1 = new QMenu(tr("&Edit"), this);
  edit1->addActions({a_DeleteSelected, a_clear, a_AddSelected, a_AddAll, a_AddFolder});
  auto* actions1 = new QMenu(tr("&Actions"), this);
  actions1->addActions({a_new, a_AddToCurrentZip, a_zOpenExisting, a_zMakeEXE});
  actions1->addSeparator();
  actions1->addAction(a_encrypt);
  auto* help1 = new QMenu(tr("&Help"), this);
  help1->addActions({a_info, a_about, a_Tut});
  // The order of this list is the order of the menus on the bar.
  zipMenus_ = {file1, edit1, actions1, SettingsMenu, help1};

  auto* file2 = new QMenu(tr("&File"), this);
  file2->addAction(a_openUnzip);
  file2->addMenu(RecentMenu);
  file2->addActions({a_uOpenCurrent, a_uFix});
  file2->addSeparator();
  file2->addAction(a_exit);
  auto* actions2 = new QMenu(tr("&Actions"), this);
  actions2->addActions({a_extractHere, a_extractToFolder});
  actions2->addSeparator();
  actions2->addActions({a_unzipSel, a_unZipAll, a_delete});
  actions2->addSeparator();
  // archiveTools_ is filled by BuildArchiveTools during BuildActions, so BuildMenus must run after
  // it.
  actions2->addActions(archiveTools_);
  auto* help2 = new QMenu(tr("&Help"), this);
  help2->addActions({a_info, a_about, a_Tut});
  unzipMenus_ = {file2, actions2, SettingsMenu, help2};
}

void TForm1::BuildPopups() {
  // Each call makes a new separator owned by the window, because one action placed twice in a
  // widget's list would show only once.
  auto separator = [this] {
    auto* s = new QAction(this);
    s->setSeparator(true);
    return s;
  };
  // The browsers' menu: the two directory trees and the Unzip page's files.
  const QList<QAction*> browserMenu = {a_fileOps, separator(), a_updateFiles};
  for (QWidget* w :
       {static_cast<QWidget*>(DirectoryListBox1->Tree()),
        static_cast<QWidget*>(DirectoryListBox2->Tree()), static_cast<QWidget*>(FileListBox2)}) {
    // The popup shows the widget's actions list, in the order they were added.
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    w->addActions(browserMenu);
  }
  FileListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  FileListBox1->addActions({a_AddAll, a_AddSelected});
  // Added after the shared browser menu, Add Folder comes last on this tree's popup only; the
  // second tree does not get it.
  DirectoryListBox1->Tree()->addAction(a_AddFolder);
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  ListBox1->addActions({a_DeleteSelected, a_clear});
  ListBox2->setContextMenuPolicy(Qt::ActionsContextMenu);
  ListBox2->addActions({a_extractHere, a_extractToFolder, separator(), a_openUnzip, a_uOpenCurrent,
                        separator(), a_unzipSel, a_unZipAll, a_delete, separator()});
  ListBox2->addActions(archiveTools_);
}

void TForm1::ShowMenus(bool zipPage) {
  // The menus are children of the window, so clearing the bar only takes them off it, and the next
  // call can put them back.
  menuBar()->clear();
  for (QMenu* menu : zipPage ? zipMenus_ : unzipMenus_) menuBar()->addMenu(menu);
}

void TForm1::RebuildEdit3Popup() {
  // Everything is removed first, so repeated calls do not pile up actions.
  for (QAction* a : Edit3->actions()) Edit3->removeAction(a);
  if (ZipPageActive())
    Edit3->addActions({a_new, a_AddToCurrentZip, a_zOpenExisting});
  else
    Edit3->addActions({a_openUnzip, a_uOpenCurrent});
}

}  // namespace tarvex::app
