// SPDX-License-Identifier: MIT
// The self-extractor started from a file manager (no terminal): it asks
// through zenity or kdialog, extracts without questions only when nothing
// needs agreeing to, and tells the outcome through notify-send. The dialog
// programs are small scripts on a PATH of the test's own, answering as the
// case says and writing down how they were called.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/format/sfx_config.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The same stub path as the other self-extractor tests, built into the binary directory.
const std::string kStub = std::string(TARVEX_BIN_DIR) + "/ZazAVU32.bin";
// Answers by environment: FAKE_AGREE (text-info/yesno of the terms),
// FAKE_DEST (entry/inputbox; FAKE_DEST_STATUS), FAKE_QUESTION (question),
// FAKE_PASSWORD (password). Every call is logged, one argument per [].
const char kFakeTool[] = R"(#!/bin/sh
{ printf '%s' "${0##*/}"; for a in "$@"; do printf ' [%s]' "$a"; done; echo; } >>"$FAKE_LOG"
case "$*" in
  *--text-info*|*--yes-label*) exit "${FAKE_AGREE:-0}" ;;
  *--entry*|*--inputbox*) printf '%s\n' "$FAKE_DEST"; exit "${FAKE_DEST_STATUS:-0}" ;;
  *--password*) printf '%s\n' "$FAKE_PASSWORD"; exit 0 ;;
  *--question*|*--yesno*) exit "${FAKE_QUESTION:-1}" ;;
esac
exit 0
)";

// Each test has its own temporary root: src holds the files to pack, bin the fake tools, run the
// working directory, and log collects the tools' calls.
class SfxDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two files, one nested, so a finished run reports 2 files and Extracted can check both.
    WriteFile(t_ / "src/readme.txt", "read me\n");
    WriteFile(t_ / "src/docs/guide.txt", std::string(4000, 'g'));
    std::filesystem::create_directories(t_ / "bin");
    std::filesystem::create_directories(t_ / "run");
  }

  // Builds the self-extractor from src with the given block and expects both files to be added.
  std::string Make(const TSFXConfig& config, const std::string& name = "setup.run") {
    std::filesystem::remove(t_ / name);  // else the run would only update it
    TZORAzi zip;
    zip.SetRootDir(t_ / "src");
    zip.SetRelativePaths(true);
    zip.AddDirEntriesOnRecurse = false;  // the count below is of files
    zip.FilesList().Add(">" + t_ / "src" + "/*");
    EXPECT_EQ(zip.MakeSelfExtractor(kStub, t_ / name, config.ConfigBlockSize(),
                                    config.ConfigBlock.data()),
              2);
    return t_ / name;
  }

  // Each tool is the same script under a different name. The script logs its own name, which is
  // how the log tells zenity, kdialog and notify-send apart.
  void InstallTools(const std::vector<std::string>& tools) {
    for (const std::string& tool : tools) {
      WriteFile(t_ / ("bin/" + tool), kFakeTool);
      std::filesystem::permissions(t_ / ("bin/" + tool), std::filesystem::perms::owner_all);
    }
  }

  // Runs the executable as a file manager would: no terminal, a display,
  // and only the fake tools on PATH. env holds extra VAR=value words.
  int Start(const std::string& exe, const std::string& env, const std::string& args = "") {
    // PATH holds only t_/bin, so the stub finds no dialog program other than the fakes. DISPLAY is
    // set so it believes a display exists. The words in env come after and can override the
    // defaults.
    int status = -1;
    output_ = Capture("cd " + Quote(t_ / "run") + " && env -u WAYLAND_DISPLAY DISPLAY=:77 PATH=" +
                          Quote(t_ / "bin") + " FAKE_LOG=" + Quote(t_ / "log") + " " + env + " " +
                          Quote(exe) + " " + args + " </dev/null 2>&1",
                      &status);
    return status;
  }

  std::string Log() const {
    // No log file means no tool was called, reported as an empty string.
    return std::filesystem::exists(t_ / "log") ? ReadFile(t_ / "log") : std::string();
  }

  // Checks both files and the guide's full content, so a partial or wrong extraction counts as not
  // extracted.
  bool Extracted(const std::string& dir) const {
    return std::filesystem::exists(dir + "/readme.txt") &&
           ReadFile(dir + "/docs/guide.txt") == std::string(4000, 'g');
  }

  TempDir t_;
  std::string output_;
};

// BuildConfigBlock is called here, so callers that change fields afterwards must call it again
// before making the executable.
TSFXConfig Config(const std::string& infoText, const std::string& defaultPath = "") {
  TSFXConfig c;
  c.Caption = "Sample Setup";
  c.InfoText = infoText;
  c.DefaultPath = defaultPath;
  c.BuildConfigBlock();
  return c;
}

// One desktop scenario: a label for failures, which fake tools exist, whether there are terms, the
// answers given through the environment, the expected exit status, where the files must end up,
// and fragments expected in the log.
struct DesktopCase {
  const char* fault;
  std::vector<std::string> tools;
  std::string infoText;
  std::string env;
  int status;
  bool extractedToChosen;           // into $FAKE_DEST
  bool extractedToDefault;          // into run/unpacked, the block's default path
  std::vector<std::string> logged;  // parts of the tools' log, in any order
};

TEST_F(SfxDesktop, WithoutTerminalAsksThroughDialogsOrRefusesTermsAndAlwaysTells) {
  // Where the fake entry dialog tells the stub to extract, through FAKE_DEST.
  const std::string chosen = t_ / "chosen";
  const DesktopCase cases[] = {
      {"terms and destination are asked through zenity",
       {"zenity", "notify-send"},
       "Accept these terms.",
       "FAKE_AGREE=0 FAKE_DEST=" + chosen,
       0,
       true,
       false,
       {"zenity [--text-info]", "[--checkbox=I agree to these terms]", "zenity [--entry]",
        "[--entry-text=unpacked]", "notify-send", "2 files extracted to " + chosen}},
      {"declined terms extract nothing and say so",
       {"zenity", "notify-send"},
       "Accept these terms.",
       "FAKE_AGREE=1 FAKE_DEST=" + chosen,
       3,
       false,
       false,
       {"zenity [--text-info]", "the terms were not agreed to"}},
      {"kdialog is used where zenity is missing",
       {"kdialog", "notify-send"},
       "Accept these terms.",
       "FAKE_AGREE=0 FAKE_DEST=" + chosen,
       0,
       true,
       false,
       {"kdialog [--title] [Sample Setup] [--yes-label] [Agree]", "[--inputbox] [Extract to:]",
        "2 files extracted to " + chosen}},
      {"a cancelled destination extracts nothing",
       {"zenity", "notify-send"},
       "",
       "FAKE_DEST_STATUS=1",
       3,
       false,
       false,
       {"zenity [--entry]", "Nothing was extracted: cancelled."}},
      {"terms with nobody to ask are refused, and the user is told why",
       {"notify-send"},
       "Accept these terms.",
       "",
       3,
       false,
       false,
       {"notify-send [--urgency=critical]",
        "Start it in a terminal, or install zenity or kdialog"}},
      {"no terms and nobody to ask: the block's defaults, and a notification",
       {"notify-send"},
       "",
       "",
       0,
       false,
       true,
       {"notify-send [--urgency=normal]", "2 files extracted to " + t_ / "run/unpacked" + "."}},
      {"without notify-send the outcome comes as a dialog",
       {"zenity"},
       "",
       "FAKE_DEST=" + chosen,
       0,
       true,
       false,
       {"zenity [--info] [--no-markup] [--title=Sample Setup]", "2 files extracted to " + chosen}},
  };
  // Each case starts clean: no tools from the previous case, an empty run directory, no chosen
  // directory and no log.
  for (const DesktopCase& c : cases) {
    std::filesystem::remove_all(t_ / "bin");
    std::filesystem::remove_all(t_ / "run");
    std::filesystem::remove_all(chosen);
    std::filesystem::remove(t_ / "log");
    std::filesystem::create_directories(t_ / "run");
    InstallTools(c.tools);
    // Every case uses the default path unpacked, so a run that never asks for a destination
    // extracts into run/unpacked.
    const std::string exe = Make(Config(c.infoText, "unpacked"));
    EXPECT_EQ(Start(exe, c.env), c.status) << c.fault << "\n" << output_;
    EXPECT_EQ(Extracted(chosen), c.extractedToChosen) << c.fault;
    EXPECT_EQ(Extracted(t_ / "run/unpacked"), c.extractedToDefault) << c.fault;
    const std::string log = Log();
    for (const std::string& part : c.logged)
      EXPECT_NE(log.find(part), std::string::npos) << c.fault << ": no " << part << " in\n" << log;
  }
}

// A terminal-less run in a session without a display (a script, a cron job)
// must not wait for a dialog nobody sees.
TEST_F(SfxDesktop, NoDisplayMeansNoDialogsEvenWhenZenityIsInstalled) {
  InstallTools({"zenity", "notify-send"});
  const std::string exe = Make(Config("Accept these terms."));
  int status = -1;
  Capture("cd " + Quote(t_ / "run") +
              " && env -u DISPLAY -u WAYLAND_DISPLAY PATH=" + Quote(t_ / "bin") +
              " FAKE_LOG=" + Quote(t_ / "log") + " " + Quote(exe) + " </dev/null 2>&1",
          &status);
  // Without DISPLAY or WAYLAND_DISPLAY the stub uses no tools at all, not even notify-send. The
  // terms therefore go unanswered and it exits with 3.
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(Extracted(t_ / "run"));
}

TEST_F(SfxDesktop, AutomaticExtractionStillAsksForTheTermsButNotTheDestination) {
  InstallTools({"zenity", "notify-send"});
  // Config built the block already; it is rebuilt after AutoExtract is set, or the change would
  // not reach the block.
  TSFXConfig c = Config("Accept these terms.");
  c.AutoExtract = true;
  c.BuildConfigBlock();
  EXPECT_EQ(Start(Make(c), "FAKE_AGREE=0"), 0) << output_;
  // No destination is asked and the block has no default path, so the files land in the working
  // directory.
  EXPECT_TRUE(Extracted(t_ / "run"));
  EXPECT_NE(Log().find("--text-info"), std::string::npos);
  EXPECT_EQ(Log().find("--entry"), std::string::npos);
}

TEST_F(SfxDesktop, ReplacingAnExistingFileIsAskedThroughTheDialog) {
  InstallTools({"zenity", "notify-send"});
  // Only the overwrite mode changes here; the empty info text means no terms dialog.
  TSFXConfig c = Config("");
  c.OverwriteMode = omPrompt;
  c.BuildConfigBlock();
  // FAKE_QUESTION=0 answers yes and the file is replaced; 1 answers no and the planted file stays.
  for (const char* answer : {"0", "1"}) {
    WriteFile(t_ / "run/readme.txt", "mine");
    // FAKE_DEST=. extracts into the working directory, where readme.txt was just planted; Make
    // rewrites setup.run on each pass.
    EXPECT_EQ(Start(Make(c), std::string("FAKE_DEST=. FAKE_QUESTION=") + answer), 0) << output_;
    EXPECT_EQ(ReadFile(t_ / "run/readme.txt"), answer[0] == '0' ? "read me\n" : "mine");
  }
  EXPECT_NE(Log().find("[--text=Replace existing file ./readme.txt?]"), std::string::npos) << Log();
}

// The archive is encrypted with a password; the stub must ask for it through zenity --password,
// and the fake answers with the same word.
TEST_F(SfxDesktop, PasswordIsAskedThroughTheDialog) {
  InstallTools({"zenity", "notify-send"});
  TSFXConfig c = Config("");
  TZORAzi zip;
  zip.SetRootDir(t_ / "src");
  zip.SetRelativePaths(true);
  zip.Password = "s3cret";
  // Only readme.txt is added, so MakeSelfExtractor reports one entry.
  zip.FilesList().Add(t_ / "src/readme.txt");
  ASSERT_EQ(
      zip.MakeSelfExtractor(kStub, t_ / "locked.run", c.ConfigBlockSize(), c.ConfigBlock.data()),
      1);
  EXPECT_EQ(Start(t_ / "locked.run", "FAKE_DEST=. FAKE_PASSWORD=s3cret"), 0) << output_;
  EXPECT_EQ(ReadFile(t_ / "run/readme.txt"), "read me\n");
  EXPECT_NE(Log().find("zenity [--password]"), std::string::npos) << Log();
}

// ---- Names of new self-extractors ---------------------------------------------

// A name without an extension gets .run; one the user gives is kept.
TEST(SfxNames, CliNamesANewSelfExtractorRunUnlessTheUserChoosesAnExtension) {
  const struct {
    const char* given;
    const char* written;
  } cases[] = {{"setup", "setup.run"},
               {"setup.exe", "setup.exe"},
               {"setup.run", "setup.run"},
               {"v1.2/setup", "v1.2/setup.run"}};
  // Each case gets its own temporary directory, so a file written by one case cannot satisfy
  // another.
  for (const auto& c : cases) {
    TempDir t;
    WriteFile(t / "a.txt", "a");
    // The dot in v1.2 belongs to a directory, so setup there still counts as having no extension
    // and becomes setup.run.
    std::filesystem::create_directories(t / "v1.2");
    int status = -1;
    const std::string out =
        Capture("cd " + Quote(t.path()) + " && " + Quote(kCli) + " sfx " + c.given + " a.txt 2>&1",
                &status);
    EXPECT_EQ(status, 0) << c.given << ": " << out;
    EXPECT_TRUE(std::filesystem::is_regular_file(t / c.written)) << c.given;
    // When the CLI adds .run, no file of the bare given name may be left beside it.
    if (std::string(c.given) != c.written) {
      EXPECT_FALSE(std::filesystem::exists(t / c.given)) << c.given;
    }
  }
}

}  // namespace
}  // namespace tarvex
