// SPDX-License-Identifier: MIT
// Text from an archive never reaches the terminal raw: a crafted link
// target, name or message could otherwise retitle the terminal, clear it and
// print fake results. Every command's output is checked for the bytes that
// start a terminal control sequence.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::kCli;
using testing::Quote;
using testing::StoredLink;
using testing::StoredZip;
using testing::TempDir;
using testing::WriteFile;

// ESC, BEL, CSI as UTF-8 (U+009B), and CR, which rewrites the line.
bool HasControlBytes(const std::string& out) {
  return out.find('\x1b') != std::string::npos || out.find('\a') != std::string::npos ||
         out.find("\xc2\x9b") != std::string::npos || out.find('\r') != std::string::npos;
}

TEST(CliArchiveText, TerminalEscapesFromTheArchiveAreNeverPrintedRaw) {
  const std::string title = "\x1b]0;owned\a";
  const std::string clear = "\x1b[2J\x1b[H";
  const std::string csi =
      "\xc2\x9b"
      "2J";
  struct Case {
    const char* what;
    std::vector<testing::TStoredEntry> entries;
    bool damage;        // the first "DATA" made "BAD!", so the CRC-32 fails
    const char* args;   // A stands for the archive, D for a folder beside it
    const char* shown;  // what stands in the output instead
  } cases[] = {
      {"link target leading outside",
       {StoredLink("l", "../" + title + clear + "x")},
       false,
       "extract A -d D",
       "^[]0;owned^G^[[2J^[[Hx"},
      {"C1 control in a link target",
       {StoredLink("l", "/" + csi)},
       false,
       "extract A -d D",
       "<U+009B>2J"},
      {"deleted name",
       {{"a" + clear + ".txt", "DATA"}, {"b.txt", "DATA"}},
       false,
       "delete A 'a*'",
       "a^[[2J^[[H.txt"},
      {"repaired name", {{"n" + title + ".txt", "DATA"}}, true, "repair A D", "n^[]0;owned^G.txt"},
      {"bad CRC in a test", {{"t" + clear, "DATA"}}, true, "test A", "t^[[2J^[[H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string bytes = StoredZip(c.entries);
    if (c.damage) bytes.replace(bytes.find("DATA"), 4, "BAD!");
    WriteFile(dir / "a.zip", bytes);
    std::string args;
    for (const char* p = c.args; *p; ++p)
      args += *p == 'A'   ? Quote(dir / "a.zip")
              : *p == 'D' ? Quote(dir / "out")
                          : std::string(1, *p);
    const std::string out = Capture(Quote(kCli) + " " + args + " 2>&1");
    EXPECT_FALSE(HasControlBytes(out)) << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvex
