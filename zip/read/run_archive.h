// SPDX-License-Identifier: MIT
// What an extraction or test run may see and do of the reader component
// that started it, and nothing more: the entries by index, the archive file
// and its volumes, the cancel request, the events and the host; and where
// it hands back what the caller sees after the run (a password the user
// gave, why the last entry was skipped, the Selected marks it used up).
// Its settings the run has from its options (extract_options.h).
//
// Every member is an inline call on the component: a run asks these things
// for each entry and each piece of data, and this costs it nothing over
// reading the component itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fsutil/pathutil.h"
#include "zip/format/zip_records.h"
#include "zip/host.h"
#include "zip/vodizora.h"

namespace tarvex {

class TRunArchive {
 public:
  explicit TRunArchive(TVODIzOra& zip) : zip_(zip) {}

  // ---- Entries, in the order the component shows them ----
  int EntryCount() const { return zip_.EntryCount(); }
  TZipHeaderInfo& Entry(int i) const { return zip_.EntryAt(i); }
  // Why the entry cannot be trusted, as the directory read found; empty
  // for a sound one.
  std::string DamageOf(const TZipHeaderInfo& entry) const { return zip_.DamageOf(&entry); }
  // The run took an entry by its Selected mark and cleared the mark.
  void SelectionUsed() { --zip_.selectedCount_; }

  // ---- The archive file ----
  // The open archive (the current volume); null once a volume switch that
  // failed released it.
  TStream* Stream() const { return zip_.archiveStream_.get(); }
  // The archive's entries lie on more than one volume.
  bool Spanned() const { return zip_.endRecord_.ThisDisk != 0; }
  // Local headers may be checked against the central records: the
  // directory was read from them, on the volume the entries are on.
  bool CentralHere() const { return zip_.endRecord_.ThisDisk == 0 && !zip_.directoryRebuilt_; }
  // One file that other threads may read through descriptors of their own:
  // no volumes, no parts read as one.
  bool OneFile() const {
    return !Spanned() && zip_.GetMultiMode() == mmNone && !zip_.joinedParts_ &&
           zip_.archiveStream_ && zip_.archiveStream_->Handle() >= 0;
  }
  // Its descriptor, for threads that open it again; -1 when there is none.
  int StreamHandle() const { return zip_.archiveStream_ ? zip_.archiveStream_->Handle() : -1; }
  int CurrentDisk() const { return zip_.currentDisk_; }
  // A next volume can be asked for when the data runs on past this one.
  bool HasVolumes() const { return zip_.GetMultiMode() != mmNone && zip_.OnGetNextDisk; }
  // Opens volume n (1-based) in place of the current one.
  TStream& SwitchToDisk(int n) { return *zip_.SwitchToDisk(n); }

  // ---- Cancelling ----
  void ThrowIfCancelled() const { zip_.ThrowIfCancelled(); }
  // The request itself, for threads that must not ask the host.
  bool CancelFlagSet() const { return zip_.cancel_.load(); }

  // ---- Events and questions, each with the component as the sender ----
  // OnStartUnZipInfo; true when the handler stops the run.
  bool StartInfo(int numFiles, int64_t totalBytes) {
    bool stop = false;
    if (zip_.OnStartUnZipInfo) zip_.OnStartUnZipInfo(zip_, numFiles, totalBytes, stop);
    return stop;
  }
  // OnStartUnZip; true when the handler skips the entry.
  bool StartEntry(int index, std::string& fname) {
    bool skip = false;
    if (zip_.OnStartUnZip) zip_.OnStartUnZip(zip_, index, fname, skip);
    return skip;
  }
  void EndEntry(int index, const std::string& fname) {
    if (zip_.OnEndUnZip) zip_.OnEndUnZip(zip_, index, fname);
  }
  // OnPromptForOverwrite, or the host when no handler is assigned.
  bool ConfirmOverwrite(int index, std::string& fname, std::string_view shownName) {
    if (!zip_.OnPromptForOverwrite) return zip_.host_->ConfirmOverwrite(std::string(shownName));
    bool overwrite = false;
    zip_.OnPromptForOverwrite(zip_, overwrite, index, fname);
    return overwrite;
  }
  // OnBadPassword, or the host when no handler is assigned: password holds
  // the one tried and comes back with the one to try. False when the host
  // gave none.
  bool AskPassword(int index, const std::string& name, std::string& password) {
    if (zip_.OnBadPassword) {
      zip_.OnBadPassword(zip_, index, password);
      return true;
    }
    return zip_.host_->AskPassword(name, password);
  }
  void Skipping(TSkipReason reason, const std::string& name, int index) {
    bool retry = false;  // the event's argument; no caller asks for a retry
    if (zip_.OnSkippingFile) zip_.OnSkippingFile(zip_, reason, name, index, retry);
  }
  // A damaged entry found by the directory read: OnEntryError, else OnBadCRC.
  void ReportDamage(int index, const std::string& message) {
    zip_.ReportEntryError(index, message);
  }
  bool HasEntryErrorHandler() const { return static_cast<bool>(zip_.OnEntryError); }
  void EntryError(int index, const std::string& message) {
    zip_.OnEntryError(zip_, index, message);
  }
  void BadCrc(uint32_t calculated, uint32_t stored, int index) {
    if (zip_.OnBadCRC) zip_.OnBadCRC(zip_, calculated, stored, index);
  }
  // The percentages of the entry and of the run, and the host's progress.
  void Progress(int64_t entryDone, int64_t entrySize, int64_t runDone, int64_t runTotal) {
    if (zip_.OnFilePercentDone) zip_.OnFilePercentDone(zip_, PercentDone64(entryDone, entrySize));
    if (zip_.OnTotalPercentDone) zip_.OnTotalPercentDone(zip_, PercentDone64(runDone, runTotal));
    zip_.host_->Progress(runDone, runTotal);
  }

  // ---- What the caller sees after the run ----
  // A password the user gave: the component keeps it for the runs after
  // this one, and handlers of this one read it there.
  void TakePassword(const std::string& password) { zip_.Password = password; }
  // Why the entry about to be skipped is skipped (SkipDetail).
  void SetSkipDetail(std::string detail) { zip_.skipDetail_ = std::move(detail); }

 private:
  TVODIzOra& zip_;
};

}  // namespace tarvex
