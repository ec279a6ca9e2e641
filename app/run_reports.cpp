// SPDX-License-Identifier: MIT
// How the component's events reach the window while a run is under way.
// They are raised on the worker: the handlers only store what they are told
// and post a refresh when one is due; questions wait on the worker for the
// user's answer.
#include "messages.h"
#include "run_controller.h"
#include "run_questions.h"
#include "zip/zorazi.h"

namespace tarvex::app {

void TRunController::ConnectComponent() {
  zip_.RecreateDirs = true;
  zip_.IncompleteZipMode = izAssumeBad;
  // The window never pumps messages: runs are on a worker thread.
  zip_.DoProcessMessages = false;
  zip_.OnFilePercentDone = [](TVODIzOra&, int) {};
  zip_.OnTotalPercentDone = [this](TVODIzOra&, int percent) {
    progress_.SetPercent(percent);
    ReportProgress();
  };
  zip_.OnStartUnZipInfo = [this](TVODIzOra&, int, int64_t total, bool&) { progress_.Begin(total); };
  zip_.OnStartZipInfo = [this](TZORAzi&, int, int64_t total, TEndCentral&, bool&) {
    progress_.Begin(total);
  };
  zip_.OnStartUnZip = [this](TVODIzOra&, int, std::string& name, bool&) {
    ReportFile(QString::fromStdString(name));
  };
  zip_.OnStartZip = [this](TZORAzi&, const std::string& name, TZipHeaderInfo&, bool&) {
    ReportFile(QString::fromStdString(name));
  };
  // Totals count files: folder entries are made or dropped along the way and
  // are no file the user asked for.
  zip_.OnEndUnZip = [this](TVODIzOra&, int, const std::string&) { ++filesDone_; };
  zip_.OnEndZip = [this](TZORAzi&, const std::string& name, int64_t, int64_t, int64_t) {
    if (!IsFolderName(name)) ++filesDone_;
  };
  zip_.OnDeleteEntry = [this](TZORAzi&, const std::string& name, bool&) {
    if (!IsFolderName(name)) ++filesDone_;
  };
  zip_.OnPromptForOverwrite = [this](TVODIzOra& zip, bool& overwrite, int index,
                                     std::string& name) {
    bool cancel = false;
    overwrite = questions_.Overwrite(OverwriteFacts(zip, index, name), cancel);
    if (cancel) zip.Cancel();
  };
  zip_.OnBadPassword = [this](TVODIzOra& zip, int index, std::string& password) {
    const bool wrongBefore = !zip.Password.empty();
    // Declining the password ends the run: the entries it guards cannot be
    // written, and a run that went on would report files it never wrote.
    if (!questions_.Password(QString::fromStdString(zip.ZipName()),
                             QString::fromStdString(zip.EntryFullName(index)).replace('\\', '/'),
                             wrongBefore, password)) {
      passwordDeclined_ = true;
      zip.Cancel();
    }
  };
  zip_.OnInCompleteZip = [this](TVODIzOra&, TIncompleteZipMode&) { IncompleteZip(); };
}

bool IsFolderName(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

void TRunController::IncompleteZip() {
  // Fix Zip File saves what is left; deleting the file would lose that too.
  ShowWarning(host_, IncompleteZipText());
  throw EAbort();
}

QString IncompleteZipText() {
  return TRunController::tr(
      "The zip appears to be incomplete.\nOr it isn't a zip file.\nIf you downloaded it, you "
      "might wish to try to download it again.\nFix Zip File (in the File menu) saves the "
      "entries that are still whole into a new zip file.");
}

}  // namespace tarvex::app
