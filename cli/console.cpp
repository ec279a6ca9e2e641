// SPDX-License-Identifier: MIT
#include "cli/console.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/archive_setup.h"

namespace tarvex::cli {

bool StdinIsTerminal() {
  // isatty returns 1 only for a terminal, so an error result also counts as no terminal.
  return ::isatty(0) == 1;
}
bool StderrIsTerminal() {
  return ::isatty(2) == 1;
}

// Without a terminal the answer is no and no prompt is shown. Other answers repeat the question,
// and end of input counts as no.
bool AskYesNo(const std::string& question) {
  if (!StdinIsTerminal()) return false;
  for (;;) {
    std::fprintf(stderr, "%s [y/n] ", question.c_str());
    // The prompt has no newline, so it is flushed to appear before the read blocks.
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    if (line == "y" || line == "Y" || line == "yes") return true;
    if (line == "n" || line == "N" || line == "no") return false;
  }
}

namespace {

// A line typed on the terminal; nothing at its end.
std::optional<std::string> ReadAnswer(const std::string& prompt) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

// The new name's last part, or nothing while what was typed is no plain
// name of a file.
std::optional<std::string> NewLeaf(const std::string& typed) {
  // A name that is empty, "." or "..", or that holds any '/', is refused so that the result stays
  // in the same folder.
  if (typed.empty() || typed == "." || typed == ".." || typed.find('/') != std::string::npos)
    return std::nullopt;
  return typed;
}

}  // namespace

bool OverwriteQuestion::Ask(std::string& path) {
  // After All or None, every later call returns that answer without prompting.
  if (standing_ != Standing::Ask) return standing_ == Standing::All;
  if (!StdinIsTerminal()) return false;
  const std::string question =
      "replace " + EscapeControls(path) + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ";
  for (;;) {
    std::optional<std::string> answer = ReadAnswer(question);
    if (!answer) return false;
    // Case matters: "A" and "N" are standing answers, while "a" and lowercase words other than
    // y/yes/n/no ask again.
    if (*answer == "y" || *answer == "yes") return true;
    if (*answer == "n" || *answer == "no") return false;
    // The comma expression records the standing answer and returns in one step.
    if (*answer == "A") return standing_ = Standing::All, true;
    if (*answer == "N") return standing_ = Standing::None, false;
    if (*answer != "r") continue;
    for (;;) {
      std::optional<std::string> typed = ReadAnswer("new name: ");
      if (!typed) return false;
      if (std::optional<std::string> leaf = NewLeaf(*typed)) {
        const size_t slash = path.rfind('/');
        // For example, path "dir/a.txt" with "b.txt" typed becomes "dir/b.txt", and a path without
        // '/' becomes just "b.txt".
        path = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + *leaf;
        return true;
      }
      std::fprintf(stderr, "a new name is a file name in the same folder, without '/'\n");
    }
  }
}

// The icon and default result are ignored. Yes/No kinds become a y/n question, OK/Cancel and
// Retry/Cancel add " Continue?", and any other kind only prints the text and returns mrOk.
int TerminalHost::MessageBox(const std::string& text, const std::string& caption,
                             platform::TMsgButtons buttons, platform::TMsgIcon, int) {
  // The text may quote an entry's name.
  std::string line = EscapeControls(caption.empty() ? text : caption + ": " + text);
  switch (buttons) {
    case platform::mbYesNo:
    case platform::mbYesNoCancel:
      // Without a terminal AskYesNo gives no, so the result is mrNo or mrCancel.
      return AskYesNo(line) ? platform::mrYes : platform::mrNo;
    case platform::mbOKCancel:
    case platform::mbRetryCancel:
      if (AskYesNo(line + " Continue?"))
        return buttons == platform::mbOKCancel ? platform::mrOk : platform::mrRetry;
      return platform::mrCancel;
    default:
      std::fprintf(stderr, "tarvex-cli: %s\n", line.c_str());
      return platform::mrOk;
  }
}

void ProgressBar::Update(int percent) {
  // The same percentage is never redrawn, and without a terminal the bar never shows.
  if (percent == last_ || !terminal_) return;
  // The 700 ms delay counts from construction and applies only until the bar has first shown.
  if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(700)) return;
  last_ = percent;
  shown_ = true;
  const int width = 40;
  // For example, 50% fills 20 of the 40 columns. The resize pads the rest with '.' and also cuts a
  // count over 40 back to 40.
  int filled = percent * width / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(width, '.');
  // The leading '\r' draws over the same line each time.
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), percent);
  std::fflush(stderr);
}

void ProgressBar::Interrupt() {
  if (!shown_) return;
  // "\033[K" clears the line. Resetting last_ forces the next Update to draw, and shown_ stays
  // true, so there is no new delay.
  std::fprintf(stderr, "\r\033[K");
  last_ = -1;
}

void ProgressBar::Finish() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  // The destructor calls Finish, so a bar still on screen is cleared when it goes out of scope.
  shown_ = false;
}

}  // namespace tarvex::cli
