// SPDX-License-Identifier: MIT
// The stub's questions on a terminal.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "sfx/ui.h"

namespace tarvex::sfx {

namespace {

// Prompts go to stderr so that stdout keeps only the listing and the report. End of input gives an
// empty answer, which the callers take as the default.
std::string AskLine(const std::string& prompt) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  std::string line;
  if (!std::getline(std::cin, line)) return {};
  return line;
}

// Texts written on Windows end their lines with CR LF; a terminal shows the
// CR as a stray return.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

class TTerminalUi : public TStubUi {
 public:
  // Always true here; --auto is applied by the caller.
  bool CanAsk() const override { return true; }

  bool Agree(const std::string& title, const std::string& text) override {
    if (!title.empty()) std::fprintf(stderr, "\n%s\n\n", title.c_str());
    std::fprintf(stderr, "%s\n\n", WithoutCarriageReturns(text).c_str());
    // No is the default, so an empty line or end of input refuses the terms.
    return AskYesNo("Do you agree?", false);
  }

  std::optional<std::string> AskDestination(const std::string& suggested) override {
    std::string answer = AskLine("Extract to [" + suggested + "]: ");
    // An empty answer keeps the suggestion. The terminal never returns nullopt, so extraction
    // cannot be cancelled here.
    return answer.empty() ? suggested : answer;
  }

  bool AskYesNo(const std::string& question, bool defaultYes) override {
    std::string answer = AskLine(question + (defaultYes ? " [Y/n] " : " [y/N] "));
    if (answer.empty()) return defaultYes;
    // Only the first character counts: "yes" or "Yup" mean yes, anything else means no.
    return answer[0] == 'y' || answer[0] == 'Y';
  }

  std::string AskPassword(const std::string& prompt) override {
    termios old{};
    // When stdin is not a terminal, tcgetattr fails and echo is left as it is.
    bool echoOff = tcgetattr(STDIN_FILENO, &old) == 0;
    if (echoOff) {
      termios quiet = old;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also discards input typed ahead that has not been read yet.
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line = AskLine(prompt);
    // Echo is restored before returning, whatever was typed.
    if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The user's Enter was not echoed, so the line break is written here.
    std::fprintf(stderr, "\n");
    return line;
  }

  // The outcome is on the terminal already.
  void Tell(const std::string&, const std::string&, bool) override {}
};

}  // namespace

bool HaveTerminal() {
  // Only stdin is tested: output redirected to a file still counts as a terminal session.
  return isatty(STDIN_FILENO) == 1;
}

std::unique_ptr<TStubUi> MakeTerminalUi() {
  return std::make_unique<TTerminalUi>();
}

}  // namespace tarvex::sfx
