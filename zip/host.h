// SPDX-License-Identifier: MIT
// THost: what a component needs from the program that runs it. Questions
// (may a file be replaced, the next disk, another password, a file or a
// directory to use), progress and a cancel token. Each component holds its
// own host and never reaches the front end any other way, so two components
// on two threads share nothing.
//
// The component's events come first: the host answers only where no event
// handler is assigned. Its methods are called on the thread that runs the
// component; a program whose user interface lives on another thread
// marshals the question there and waits for the answer.
//
// This base class is the headless host: dialogs are cancelled, message
// boxes get their default button, progress goes nowhere and nothing cancels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialogs.h"

namespace tarvex {

class THost {
 public:
  THost() = default;
  virtual ~THost() = default;
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  // ---- Questions ---------------------------------------------------------
  // defaultResult is the button a user gets by pressing Enter.
  virtual int MessageBox(const std::string& text, const std::string& caption,
                         platform::TMsgButtons buttons, platform::TMsgIcon icon, int defaultResult);
  // Return false when cancelled; fileName carries the initial and chosen name.
  virtual bool OpenFileDialog(const std::string& title, const std::string& filter,
                              std::string& fileName);
  virtual bool SaveFileDialog(const std::string& title, const std::string& filter,
                              std::string& fileName);
  virtual bool SelectDirectory(const std::string& title, std::string& directory);
  // May the existing file name be replaced? Asked through MessageBox with
  // Yes as the default.
  virtual bool ConfirmOverwrite(const std::string& name);
  // Has the user put in disk n of a spanned set? Asked through MessageBox
  // with OK as the default.
  virtual bool ConfirmNextDisk(int n);
  // Another password for an entry the current one does not open; false
  // (the default) gives up on the entry.
  virtual bool AskPassword(const std::string& entryName, std::string& password);
  // Something the user should know that does not end the run.
  virtual void Warn(const std::string& text);

  // ---- Progress ----------------------------------------------------------
  // A phase that may take a while (reading a directory, a repair) begins or
  // ends; calls come in pairs but may nest.
  virtual void SetBusyCursor(bool busy);
  // How far the run is: bytes done of all it will handle (decoded bytes when
  // extracting or testing, source bytes read when adding). Called for every
  // piece of data, next to the percent events and whether or not they are
  // assigned, so it must be cheap.
  virtual void Progress(int64_t done, int64_t total);

  // ---- Cancelling --------------------------------------------------------
  // Polled before every piece of input is read and every piece of output is
  // written; true ends the run as the component's Cancel() does. Must be
  // cheap and safe to call from the run's thread.
  virtual bool CancelRequested() const;
};

}  // namespace tarvex
