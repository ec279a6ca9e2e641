// SPDX-License-Identifier: MIT
// The stub's questions without a terminal: zenity (GNOME and most others) or
// kdialog (KDE), and notify-send for the outcome.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "sfx/run_tool.h"
#include "sfx/ui.h"

namespace tarvex::sfx {

namespace {

// The terms shown by zenity come from a file; this one is removed again
// whatever the answer.
class TTextFile {
 public:
  // mkstemp replaces the XXXXXX in place, which is why it gets pattern.data(). An empty TMPDIR
  // counts as unset. If creation fails, path_ stays empty, and Agree then treats the terms as
  // declined.
  explicit TTextFile(const std::string& text) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvex-terms-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
    // The descriptor is closed first, and the text is written through a stream opened by name.
    std::ofstream(path_, std::ios::binary) << text;
  }
  // Only a file that was actually created is removed.
  ~TTextFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Copying is forbidden so that two objects never remove the same file.
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Drops every CR, so CR LF line ends become plain LF.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

class TDesktopUi : public TStubUi {
 public:
  // Without a display, every tool path stays empty: CanAsk is false and Tell shows nothing.
  explicit TDesktopUi(const std::string& caption) : caption_(caption) {
    // Dialogs and notifications need a graphical session to appear in.
    if (!HaveDisplay()) return;
    zenity_ = FindOnPath("zenity");
    // zenity is preferred, and kdialog is looked up only when zenity is missing. At most one
    // dialog program is therefore set, and a non-empty kdialog_ means zenity is absent.
    if (zenity_.empty()) kdialog_ = FindOnPath("kdialog");
    notify_ = FindOnPath("notify-send");
  }

  // Only a dialog program makes questions possible; notify-send alone can just tell.
  bool CanAsk() const override { return !zenity_.empty() || !kdialog_.empty(); }

  bool Agree(const std::string& title, const std::string& text) override {
    const std::string shown = WithoutCarriageReturns(text);
    const std::string heading = title.empty() ? caption_ : title;
    // kdialog shows the whole text in a yes/no box labelled Agree and Decline. Exit status 0 means
    // the first button.
    if (!kdialog_.empty())
      return Run({kdialog_, "--title", heading, "--yes-label", "Agree", "--no-label", "Decline",
                  "--yesno", shown})
                 .status == 0;
    // zenity's text-info dialog reads the terms from a file rather than from an argument.
    TTextFile file(shown);
    if (file.path().empty()) return false;
    // The box must be ticked before the dialog lets the user go on.
    return Run({zenity_, "--text-info", "--title=" + heading, "--filename=" + file.path(),
                "--checkbox=I agree to these terms", "--width=640", "--height=480"})
               .status == 0;
  }

  std::optional<std::string> AskDestination(const std::string& suggested) override {
    const TToolResult r =
        !kdialog_.empty()
            ? Run({kdialog_, "--title", caption_, "--inputbox", "Extract to:", suggested})
            : Run({zenity_, "--entry", "--title=" + caption_,
                   "--text=Extract to:", "--entry-text=" + suggested});
    // A cancel, or a tool that could not run (-1), gives nullopt, which Extract reports as
    // cancelled.
    if (r.status != 0) return std::nullopt;
    // An empty answer keeps the suggested folder.
    return r.output.empty() ? suggested : r.output;
  }

  bool AskYesNo(const std::string& question, bool defaultYes) override {
    // defaultYes only affects zenity, where --default-cancel puts the focus on No; kdialog gets no
    // such option.
    if (!kdialog_.empty())
      return Run({kdialog_, "--title", caption_, "--yesno", question}).status == 0;
    std::vector<std::string> argv = {zenity_, "--question", "--no-markup", "--title=" + caption_,
                                     "--text=" + question};
    if (!defaultYes) argv.push_back("--default-cancel");
    return Run(argv).status == 0;
  }

  std::string AskPassword(const std::string& prompt) override {
    const TToolResult r = !kdialog_.empty()
                              ? Run({kdialog_, "--title", caption_, "--password", prompt})
                              : Run({zenity_, "--password", "--title=" + prompt});
    // A cancelled dialog gives an empty password.
    return r.status == 0 ? r.output : std::string();
  }

  // notify-send is preferred because a notification does not wait for a click. Otherwise a dialog
  // box shows the text, and with no tool nothing is shown.
  void Tell(const std::string& title, const std::string& text, bool problem) override {
    if (!notify_.empty()) {
      Run({notify_, problem ? "--urgency=critical" : "--urgency=normal", "--icon",
           problem ? "dialog-error" : "dialog-information", title, text});
    } else if (!kdialog_.empty()) {
      Run({kdialog_, "--title", title, problem ? "--error" : "--msgbox", text});
    } else if (!zenity_.empty()) {
      Run({zenity_, problem ? "--error" : "--info", "--no-markup", "--title=" + title,
           "--text=" + text});
    }
  }

 private:
  // stdout is flushed before each tool, so what the stub has printed is out before it blocks
  // waiting for the user.
  static TToolResult Run(const std::vector<std::string>& argv) {
    std::fflush(stdout);
    return RunTool(argv);
  }

  std::string caption_, zenity_, kdialog_, notify_;
};

}  // namespace

// Either an X11 or a Wayland session counts; an empty value counts as unset.
bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::unique_ptr<TStubUi> MakeDesktopUi(const std::string& caption) {
  return std::make_unique<TDesktopUi>(caption);
}

}  // namespace tarvex::sfx
