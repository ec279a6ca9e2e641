// SPDX-License-Identifier: MIT
// Tools of the Unzip page for the open archive: testing it, its
// properties, its comment.
#include <QLineEdit>
#include <QStatusBar>
#include <memory>

#include "comment_dialog.h"
#include "properties_dialog.h"
#include "run_controller.h"
#include "tarvexu.h"
#include "test_results.h"
#include "unzip_page.h"

namespace tarvex::app {

void TUnzipPage::TestArchive() {
  auto test = std::make_shared<TArchiveTest>();
  runs_.Start({[this, test] { *test = app::TestArchive(zip_); },
               [this, test] {
                 if (!Results) Results = new TTestResults(&window_);
                 Results->Show(*test);
               }});
}

void TUnzipPage::ShowProperties() {
  if (!Properties) Properties = new TPropertiesDialog(&window_);
  Properties->Show(GatherFacts(zip_));
}

void TUnzipPage::EditComment() {
  const QString archive = window_.Edit3->text();
  TCommentDialog ask(archive, QString::fromStdString(zip_.ArchiveCommentText()), &window_);
  if (ask.exec() != QDialog::Accepted) return;
  const std::string text = ask.Text().toStdString();
  if (text == zip_.ArchiveCommentText()) return;
  // Written to a temporary file that then takes the archive's place: the
  // archive is never left half rewritten.
  runs_.Start({[this, text] {
                 zip_.SetArchiveComment(text);
                 zip_.SaveModifiedArchive();
               },
               [this, archive] {
                 Open(archive);
                 window_.statusBar()->showMessage(tr("Comment saved."), 5000);
               }});
}

}  // namespace tarvex::app
