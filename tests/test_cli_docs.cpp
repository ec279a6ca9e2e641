// SPDX-License-Identifier: MIT
// The documents of tarvex-cli agree with each other: the README's command
// summary, --help, the manual page and the bash completion name the same
// options for each command; the manual pages render and the completions
// load and are installed where the shells look for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;

using OptionSet = std::set<std::string>;

using testing::kCli;
const std::string kSource = TARVEX_SOURCE_DIR;
const char* const kCommands[] = {"list",   "extract", "test", "add",
                                 "delete", "repair",  "sfx",  "comment"};

// Every word of the text that is written as an option: "-r", "--level" (of
// "--level=9"), "-0" ... "-9" standing for the ten levels.
OptionSet OptionsIn(const std::string& text) {
  static const std::regex kOption(R"((?:^|[\s\[|(,'"])(--?[A-Za-z0-9][A-Za-z0-9-]*))");
  OptionSet found;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it)
    found.insert((*it)[1]);
  if (found.count("-0") && found.count("-9"))
    for (char d = '1'; d < '9'; ++d) found.insert(std::string("-") + d);
  return found;
}

// The lines of a summary that tell of one command: "tarvex-cli COMMAND ..."
// and the indented lines after it.
std::map<std::string, std::string> CommandBlocks(const std::string& text) {
  std::map<std::string, std::string> blocks;
  std::string* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (std::regex_search(line, m, std::regex(R"(^\s*tarvex-cli ([a-z]+) )")))
      current = &blocks[m[1]];
    else if (std::regex_search(line, std::regex(R"(^\s*tarvex-cli )")))
      current = nullptr;  // "tarvex-cli --help", "tarvex-cli COMMAND --help"
    else if (line.empty() || !std::isspace(static_cast<unsigned char>(line[0])))
      current = nullptr;
    if (current) *current += line + "\n";
  }
  return blocks;
}

std::string ReadmeSummary() {
  const std::string readme = ReadFile(kSource + "/README.md");
  const size_t section = readme.find("## Command line");
  const size_t open = readme.find("```\n", section);
  const size_t close = readme.find("```\n", open + 4);
  if (section == std::string::npos || close == std::string::npos) return {};
  return readme.substr(open + 4, close - open - 4);
}

// The page as man shows it, in one long line per paragraph, with ASCII
// hyphens (the C locale), so that options read as they are typed.
std::string RenderedPage(const std::string& page, int* status = nullptr) {
  return Capture("LC_ALL=C MANWIDTH=2000 man -l " + Quote(kSource + "/docs/man/" + page) + " 2>&1",
                 status);
}

std::string ManSynopsis() {
  const std::string page = RenderedPage("tarvex-cli.1");
  const size_t from = page.find("\nSYNOPSIS\n");
  const size_t to = page.find("\nDESCRIPTION\n");
  if (from == std::string::npos || to == std::string::npos) return {};
  return page.substr(from, to - from);
}

// What the bash completion offers after "tarvex-cli COMMAND -".
OptionSet CompletedOptions(const std::string& command) {
  const std::string script = "source " + Quote(kSource + "/completions/tarvex-cli.bash") +
                             "; COMP_WORDS=(tarvex-cli " + command +
                             " -); COMP_CWORD=2; _tarvex_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return OptionsIn(Capture("bash -c " + Quote(script)));
}

// What the fish completion offers after "tarvex-cli COMMAND -".
OptionSet FishCompletedOptions(const std::string& command) {
  const std::string script = "source " + Quote(kSource + "/completions/tarvex-cli.fish") +
                             "; complete -C " + Quote("tarvex-cli " + command + " -");
  return OptionsIn(Capture("fish -c " + Quote(script) + " | cut -f1"));
}

std::string Missing(const OptionSet& from, const OptionSet& in) {
  std::string out;
  for (const std::string& o : from)
    if (!in.count(o)) out += " " + o;
  return out;
}

TEST(CliDocs, ReadmeManPageAndCompletionNameTheSameOptionsForEachCommand) {
  if (!HaveTool("man")) GTEST_SKIP() << "man is not installed";
  const auto readme = CommandBlocks(ReadmeSummary());
  const auto man = CommandBlocks(ManSynopsis());
  for (const char* command : kCommands) {
    ASSERT_TRUE(readme.count(command)) << "README has no line for " << command;
    ASSERT_TRUE(man.count(command)) << "the manual page's synopsis has no line for " << command;
    const OptionSet inReadme = OptionsIn(readme.at(command));
    const OptionSet inMan = OptionsIn(man.at(command));
    // -h and --help, which every command takes, have a synopsis line of their own.
    OptionSet completed = CompletedOptions(command);
    completed.erase("-h");
    completed.erase("--help");
    EXPECT_EQ(inReadme, inMan) << command << ": only in README:" << Missing(inReadme, inMan)
                               << "; only in the manual page:" << Missing(inMan, inReadme);
    EXPECT_EQ(completed, inMan) << command << ": only completed:" << Missing(completed, inMan)
                                << "; not completed:" << Missing(inMan, completed);
    if (HaveTool("fish")) {
      OptionSet fish = FishCompletedOptions(command);
      fish.erase("-h");
      fish.erase("--help");
      EXPECT_EQ(fish, inMan) << command << ": only fish completes:" << Missing(fish, inMan)
                             << "; fish does not complete:" << Missing(inMan, fish);
    }
  }
}

// Nothing that --help or a command's own help names as an option is
// unknown to the manual page.
TEST(CliDocs, HelpNamesNoOptionTheManualPageLacks) {
  if (!HaveTool("man")) GTEST_SKIP() << "man is not installed";
  int status = -1;
  const OptionSet help = OptionsIn(Capture(Quote(kCli) + " --help", &status));
  ASSERT_EQ(status, 0);
  const OptionSet page = OptionsIn(RenderedPage("tarvex-cli.1"));
  EXPECT_EQ(Missing(help, page), "") << "options of --help that the manual page does not name";
  for (const char* command : kCommands) {
    const std::string text = Capture(Quote(kCli) + " " + command + " --help 2>/dev/null", &status);
    if (status != 0) continue;  // no help of its own
    EXPECT_EQ(Missing(OptionsIn(text), page), "") << command << " --help";
  }
}

// --help names every option that the manual page's synopsis gives a command.
TEST(CliDocs, HelpNamesEveryOptionOfTheSynopsis) {
  if (!HaveTool("man")) GTEST_SKIP() << "man is not installed";
  int status = -1;
  const OptionSet help = OptionsIn(Capture(Quote(kCli) + " --help", &status));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Missing(OptionsIn(ManSynopsis()), help), "") << "options that --help does not name";
}

TEST(CliDocs, ManPagesRenderWithoutWarnings) {
  if (!HaveTool("man")) GTEST_SKIP() << "man is not installed";
  for (const char* page : {"tarvex-cli.1", "tarvex.1"}) {
    int status = -1;
    const std::string out = Capture("LC_ALL=C.UTF-8 man --warnings -l " +
                                        Quote(kSource + "/docs/man/" + page) + " 2>&1 >/dev/null",
                                    &status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_EQ(out, "") << page;  // the warnings alone
    const std::string shown = RenderedPage(page);
    EXPECT_NE(shown.find("NAME"), std::string::npos) << page;
    EXPECT_NE(shown.find("SYNOPSIS"), std::string::npos) << page;
  }
}

TEST(CliDocs, BashCompletionLoadsAndCompletes) {
  int status = -1;
  const std::string loaded =
      Capture("bash -c " + Quote("source " + Quote(kSource + "/completions/tarvex-cli.bash") +
                                 " && complete -p tarvex-cli"),
              &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(loaded, "complete -F _tarvex_cli tarvex-cli\n");
  const OptionSet passwords = CompletedOptions("add");
  for (const char* o : {"-e", "--password", "--password-file", "--password-fd", "--encrypt"})
    EXPECT_TRUE(passwords.count(o)) << o;
}

TEST(CliDocs, ZshAndFishCompletionsParse) {
  if (HaveTool("zsh")) {
    EXPECT_EQ(Capture("zsh -n " + Quote(kSource + "/completions/_tarvex-cli") + " 2>&1"), "");
  }
  if (HaveTool("fish")) {
    EXPECT_EQ(Capture("fish -n " + Quote(kSource + "/completions/tarvex-cli.fish") + " 2>&1"), "");
  }
}

TEST(CliDocs, PagesAndCompletionsAreInstalledWhereManAndTheShellsLook) {
  TempDir prefix;
  int status = -1;
  const std::string out = Capture(
      "cmake --install " + Quote(TARVEX_BUILD_DIR) + " --prefix " + Quote(prefix.path()) + " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
  // The pages go in compressed, as distributions install them; the desktop
  // program's page only with the program.
  std::vector<std::string> paths = {
      "share/man/man1/tarvex-cli.1.gz", "share/bash-completion/completions/tarvex-cli",
      "share/zsh/site-functions/_tarvex-cli", "share/fish/vendor_completions.d/tarvex-cli.fish"};
  const bool app = std::filesystem::exists(prefix / "bin/tarvex");
  if (app) paths.push_back("share/man/man1/tarvex.1.gz");
  for (const std::string& path : paths)
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / path)) << path;
  EXPECT_FALSE(std::filesystem::exists(prefix / "share/man/man1/tarvex-cli.1"))
      << "a page installed uncompressed";
  EXPECT_EQ(std::filesystem::exists(prefix / "share/man/man1/tarvex.1.gz"), app)
      << "the desktop program's page without the program, or the program without it";
  if (HaveTool("man")) {
    Capture("MANPATH=" + Quote(prefix / "share/man") + " man -w tarvex-cli", &status);
    EXPECT_EQ(status, 0) << "man does not find the installed page";
  }
}

}  // namespace
}  // namespace tarvex
