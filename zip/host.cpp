// SPDX-License-Identifier: MIT
#include "zip/host.h"

#include "base/format.h"

namespace tarvex {

int THost::MessageBox(const std::string&, const std::string&, platform::TMsgButtons buttons,
                      platform::TMsgIcon, int defaultResult) {
  // Headless answer: the caller's default button, or whatever FirstButton picks from the button
  // set when the default is mrNone.
  return defaultResult != platform::mrNone ? defaultResult : platform::FirstButton(buttons);
}

// Headless hosts report every dialog as cancelled and leave fileName as it came in.
bool THost::OpenFileDialog(const std::string&, const std::string&, std::string&) {
  return false;
}

bool THost::SaveFileDialog(const std::string&, const std::string&, std::string&) {
  return false;
}

bool THost::SelectDirectory(const std::string&, std::string&) {
  return false;
}

bool THost::ConfirmOverwrite(const std::string& name) {
  // With the base MessageBox this always returns true, since the default is mrYes; a subclass that
  // overrides MessageBox changes the answer.
  return MessageBox("Replace existing file " + name + "?", "File Exists Alert", platform::mbYesNo,
                    platform::miQuestion, platform::mrYes) == platform::mrYes;
}

bool THost::ConfirmNextDisk(int n) {
  // Like ConfirmOverwrite, this is true unless MessageBox is overridden to return something other
  // than mrOk.
  return MessageBox(Format("Please insert disk %d of the multi-disk set.", n), "",
                    platform::mbOKCancel, platform::miInformation,
                    platform::mrOk) == platform::mrOk;
}

// Returning false makes the caller give up on the entry; the password is left untouched.
bool THost::AskPassword(const std::string&, std::string&) {
  return false;
}

void THost::Warn(const std::string& text) {
  MessageBox(text, "", platform::mbOK, platform::miWarning, platform::mrOk);
}

void THost::SetBusyCursor(bool) {}

void THost::Progress(int64_t, int64_t) {}

// The headless host never asks to cancel.
bool THost::CancelRequested() const {
  return false;
}

}  // namespace tarvex
