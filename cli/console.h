// SPDX-License-Identifier: MIT
// Terminal services of tarvex-cli: the engine's host questions answered on
// the terminal, yes/no prompts, and a progress bar on standard
// error for long runs.
#pragma once

#include <chrono>
#include <string>

#include "zip/host.h"

namespace tarvex::cli {

bool StdinIsTerminal();
bool StderrIsTerminal();
// Asks a yes/no question on the terminal; without one, the answer is no.
bool AskYesNo(const std::string& question);

// The question for a file that exists, as unzip asks it: "replace NAME?
// [y]es, [n]o, [A]ll, [N]one, [r]ename: ". All and None answer it for the
// rest of the run without asking again; rename asks for a new name in the
// same folder. Without a terminal the answer is no.
class OverwriteQuestion {
 public:
  // True when the file at path is to be replaced; path may come back as
  // another path in the same folder, to be written instead.
  bool Ask(std::string& path);

 private:
  enum class Standing { Ask, All, None };
  Standing standing_ = Standing::Ask;
};

// The host every command hands to its component: message boxes become
// terminal questions; without a terminal the cautious answer is taken (No,
// Cancel), and dialogs are cancelled.
class TerminalHost : public THost {
 public:
  int MessageBox(const std::string& text, const std::string& caption, platform::TMsgButtons buttons,
                 platform::TMsgIcon icon, int defaultResult) override;
};

// A one-line bar on standard error, shown only when it is a terminal and the
// run has lasted a moment, so short runs print nothing.
class ProgressBar {
 public:
  // A quiet bar is never shown (-q).
  explicit ProgressBar(std::string label, bool quiet = false)
      : label_(std::move(label)), terminal_(!quiet && StderrIsTerminal()) {}
  ~ProgressBar() { Finish(); }
  void Update(int percent);
  void Finish();
  // Clears the bar so that a message can be printed; it reappears on the
  // next update.
  void Interrupt();

 private:
  std::string label_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // Asked once: a run over many small entries updates the bar per entry.
  bool terminal_;
  bool shown_ = false;
  int last_ = -1;
};

}  // namespace tarvex::cli
