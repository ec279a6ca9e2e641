// SPDX-License-Identifier: MIT
// How the stub talks to the person who started it.
//
// On a terminal it asks there. Started from a file manager there is no
// terminal: it asks through a dialog program of the desktop (zenity or
// kdialog) when one is installed, and otherwise asks nothing, so that an
// archive whose terms need agreeing to is not extracted. Either way the
// outcome is told, as a desktop notification where notify-send is
// installed, because nobody reads the standard error of a program started
// by a double-click.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tarvex::sfx {

class TStubUi {
 public:
  virtual ~TStubUi() = default;
  // Whether anyone can answer a question.
  virtual bool CanAsk() const = 0;
  // Shows the terms and asks for agreement; false when declined.
  virtual bool Agree(const std::string& title, const std::string& text) = 0;
  // The folder to extract to; nullopt when the user cancelled.
  virtual std::optional<std::string> AskDestination(const std::string& suggested) = 0;
  virtual bool AskYesNo(const std::string& question, bool defaultYes) = 0;
  virtual std::string AskPassword(const std::string& prompt) = 0;
  // Tells the outcome; problem marks a failure or refusal.
  virtual void Tell(const std::string& title, const std::string& text, bool problem) = 0;
};

// Questions on the terminal; the outcome is printed by the caller already.
std::unique_ptr<TStubUi> MakeTerminalUi();

// Without a terminal: dialogs through zenity or kdialog when one is on PATH
// and a display is there, else nobody to ask; caption titles the dialogs.
// Notifications through
// notify-send when it is on PATH.
std::unique_ptr<TStubUi> MakeDesktopUi(const std::string& caption);

// Whether standard input is a terminal that someone types on.
bool HaveTerminal();
// Whether the process has a graphical session to show dialogs in.
bool HaveDisplay();

}  // namespace tarvex::sfx
