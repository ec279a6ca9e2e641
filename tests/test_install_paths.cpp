// SPDX-License-Identifier: MIT
// Finding the stub and the help from the program's folder, in a build tree
// (beside the program) and in an installed prefix (below it).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/install_paths.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using platform::FindProgramFile;
using testing::TempDir;
using testing::WriteFile;

struct LayoutCase {
  const char* what;
  std::vector<std::string> present;  // files made below the prefix
  const char* expected;              // path below the prefix
};

TEST(InstallPaths, InstalledProgramFindsItsStubBelowThePrefixNotOnlyBesideItself) {
  const LayoutCase cases[] = {
      {"build tree: beside the program", {"bin/ZazAVU32.bin"}, "bin/ZazAVU32.bin"},
      {"installed in libexec", {"libexec/tarvex/ZazAVU32.bin"}, "libexec/tarvex/ZazAVU32.bin"},
      {"installed in lib", {"lib/tarvex/ZazAVU32.bin"}, "lib/tarvex/ZazAVU32.bin"},
      {"beside wins over installed",
       {"bin/ZazAVU32.bin", "libexec/tarvex/ZazAVU32.bin"},
       "bin/ZazAVU32.bin"},
      {"first installed folder wins",
       {"lib/tarvex/ZazAVU32.bin", "libexec/tarvex/ZazAVU32.bin"},
       "libexec/tarvex/ZazAVU32.bin"},
      {"missing everywhere: named beside the program", {}, "bin/ZazAVU32.bin"},
  };
  for (const LayoutCase& c : cases) {
    TempDir t;
    std::filesystem::create_directories(t / "bin");
    for (const std::string& f : c.present) WriteFile(t / f, "stub");
    EXPECT_EQ(FindProgramFile(t / "bin", "ZazAVU32.bin", {"../libexec/tarvex", "../lib/tarvex"}),
              t / c.expected)
        << c.what;
  }
}

// A folder of the stub's name is no stub: running it would fail later with a
// less helpful message.
TEST(InstallPaths, DirectoryOfTheSameNameIsNotTaken) {
  TempDir t;
  std::filesystem::create_directories(t / "bin/ZazAVU32.bin");
  WriteFile(t / "libexec/tarvex/ZazAVU32.bin", "stub");
  EXPECT_EQ(FindProgramFile(t / "bin", "ZazAVU32.bin", {"../libexec/tarvex"}),
            t / "libexec/tarvex/ZazAVU32.bin");
}

TEST(InstallPaths, AbsoluteInstalledFolderIsUsedAsItIs) {
  TempDir t;
  WriteFile(t / "share/doc/tarvex/tarvexHelp.htm", "<html></html>");
  std::filesystem::create_directories(t / "elsewhere/bin");
  EXPECT_EQ(FindProgramFile(t / "elsewhere/bin", "tarvexHelp.htm", {t / "share/doc/tarvex"}),
            t / "share/doc/tarvex/tarvexHelp.htm");
}

// The test programs sit in the build tree's bin folder, next to the stub.
TEST(InstallPaths, RunningProgramFindsTheBuiltStubBesideIt) {
  EXPECT_EQ(platform::SfxStubPath(), std::string(TARVEX_BIN_DIR) + "/ZazAVU32.bin");
  EXPECT_EQ(platform::ProgramDirectory(), TARVEX_BIN_DIR);
}

}  // namespace
}  // namespace tarvex
