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
  zip_.OnEndUnZip = [this](TVODIzOra&, int, const std::string&) { ++filesWritten_; };
  zip_.OnPromptForOverwrite = [this](TVODIzOra& zip, bool& overwrite, int index,
                                     std::string& name) {
    bool cancel = false;
    overwrite = questions_.Overwrite(OverwriteFacts(zip, index, name), cancel);
    if (cancel) zip.Cancel();
  };
  zip_.OnBadPassword = [this](TVODIzOra& zip, int index, std::string& password) {
    const bool wrongBefore = !zip.Password.empty();
    questions_.Password(QString::fromStdString(zip.ZipName()),
                        QString::fromStdString(zip.EntryFullName(index)).replace('\\', '/'),
                        wrongBefore, password);
  };
  zip_.OnInCompleteZip = [this](TVODIzOra&, TIncompleteZipMode&) { IncompleteZip(); };
}

void TRunController::IncompleteZip() {
  ShowWarning(
      host_,
      "The zip appears to be incomplete.\r\nOr it isn't a zip file.\r\nIf you downloaded it, you "
      "might wish to try to \r\ndownload it again\r\nYou may wish to delete this file.");
  throw EAbort();
}

}  // namespace tarvex::app
