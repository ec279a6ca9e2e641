// SPDX-License-Identifier: MIT
// The self-extractor: the configuration block's bytes, and the stub program
// extracting an archive appended to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/tempdir.h"
#include "zip/format/le.h"
#include "zip/format/sfx_config.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::Run;
using testing::TempDir;
using testing::WriteFile;

// Copies the block's bytes into a string so tests can compare them with string literals and take
// substrings at byte offsets.
std::string BlockText(const TSFXConfig& c) {
  return std::string(c.ConfigBlock.begin(), c.ConfigBlock.end());
}

// With every option left at its default the block is a 10-byte header, the default caption and a
// 2-byte trailer, 10 + 30 + 2 = 42 bytes. The fourth byte, 12, matches the defaults row of the
// flag table below, the fifth is the caption's 30 characters, and the trailer is 42 stored low
// byte first.
TEST(SfxConfigBlock, DefaultsGiveFortyTwoBytesWithFlagsTwelve) {
  TSFXConfig c;
  c.BuildConfigBlock();
  const std::string expected = std::string("MPU\x0C\x1E\x00\x00\x00\x00\x00", 10) +
                               "Tarvex self-extracting archive" + std::string("\x2A\x00", 2);
  EXPECT_EQ(c.ConfigBlockSize(), 42);
  EXPECT_EQ(BlockText(c), expected);
}

// One row of the flag table: a label printed when a row fails, the four permission and behaviour
// options, the overwrite mode, and the byte expected at offset 3 of the built block.
struct FlagCase {
  const char* name;
  bool canDisableCmd, canChoose, canChangeOverwrite, autoExtract;
  TsfxOverwriteMode mode;
  uint8_t flags;
};

// Each row builds a fresh config, so an option set in one row cannot leak into the next. Only the
// flag byte is checked, since the string lengths and texts do not depend on these options.
TEST(SfxConfigBlock, FlagsFollowTheOptions) {
  const FlagCase cases[] = {
      {"prompt, changeable, manual", false, false, true, false, omPrompt, 0},
      {"defaults", false, false, false, false, omAlways, 12},
      {"never, fixed", false, false, false, false, omNever, 20},
      {"everything allowed, auto", true, true, true, true, omPrompt, 67},
      {"always, auto, fixed", false, true, false, true, omAlways, 78},
  };
  // Passing fc.name to the failure message shows which combination produced the wrong byte.
  for (const FlagCase& fc : cases) {
    TSFXConfig c;
    c.UserCanDisableCmdLine = fc.canDisableCmd;
    c.UserCanChooseFiles = fc.canChoose;
    c.UserCanChangeOverwrite = fc.canChangeOverwrite;
    c.AutoExtract = fc.autoExtract;
    c.OverwriteMode = fc.mode;
    c.BuildConfigBlock();
    EXPECT_EQ(c.ConfigBlock[3], fc.flags) << fc.name;
  }
}

// Texts follow the header in the order caption, default path, command line, info text, title. Here
// that gives 10 + 1 + 2 + 3 + 300 + 2 + 2 = 320 bytes, with the info text at 16..315 and the title
// at 316.
TEST(SfxConfigBlock, LongInfoTextTakesTwoLengthBytesAndIsStoredWhole) {
  TSFXConfig c;
  c.Caption = "C";
  c.DefaultPath = "dp";
  c.CmdLine = "cmd";
  c.InfoText = std::string(300, 'i');
  c.InfoTitle = "tt";
  c.BuildConfigBlock();
  const std::string b = BlockText(c);
  ASSERT_EQ(b.size(), 10u + 1 + 2 + 3 + 300 + 2 + 2);
  // The info text's length sits in two little-endian bytes at offsets 7 and 8. This is why 300,
  // which does not fit in one byte, is stored whole rather than cut to 255.
  EXPECT_EQ(GetU16(&c.ConfigBlock[7]), 300);
  EXPECT_EQ(b.substr(10, 6), "Cdpcmd");
  EXPECT_EQ(b.substr(16, 300), std::string(300, 'i'));
  EXPECT_EQ(b.substr(316, 2), "tt");
}

// The round trip covers an empty text, one character, the largest one-byte length and a text
// needing two length bytes. Each time the trailer must equal the total size and parsing must give
// the texts back unchanged.
TEST(SfxConfigBlock, LastTwoBytesHoldTheLengthAndTheBlockParsesBack) {
  const std::string texts[] = {"", "x", std::string(255, 'a'), std::string(1000, 'b')};
  for (const std::string& t : texts) {
    TSFXConfig c;
    // The caption is cut to 255 here so that it equals what the builder stores, which lets the
    // parsed caption be compared with c.Caption directly.
    c.Caption = t.substr(0, 255);
    c.InfoText = t;
    c.CmdLine = t.substr(0, 7);
    c.BuildConfigBlock();
    const size_t n = c.ConfigBlock.size();
    EXPECT_EQ(GetU16(&c.ConfigBlock[n - 2]), n);
    TSFXOptions o;
    // Starting at 99 proves the parser writes the start offset. The block alone is the whole
    // buffer, so it must report 0.
    size_t start = 99;
    ASSERT_TRUE(ParseConfigBlock(c.ConfigBlock.data(), n, o, start));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(o.Caption, c.Caption);
    EXPECT_EQ(o.InfoText, t);
    EXPECT_EQ(o.CmdLine, c.CmdLine);
  }
}

// Lengths stored modulo 256 would make the stub read the wrong bytes as
// strings; over-long texts are cut to what their length fields can say.
TEST(SfxConfigBlock, OverlongTextsAreTruncatedNotWrapped) {
  // A 300-character caption must come back as its first 255, not as 300 modulo 256. The 70000-byte
  // info text must shrink until the whole block, trailer included, still fits the 16-bit total.
  TSFXConfig c;
  c.Caption = std::string(300, 'c');
  c.InfoText = std::string(70000, 'i');
  c.BuildConfigBlock();
  EXPECT_EQ(c.ConfigBlock[4], 255);
  EXPECT_LE(c.ConfigBlock.size(), 65535u);
  EXPECT_EQ(GetU16(&c.ConfigBlock[c.ConfigBlock.size() - 2]), c.ConfigBlock.size());
  TSFXOptions o;
  size_t start = 0;
  ASSERT_TRUE(ParseConfigBlock(c.ConfigBlock.data(), c.ConfigBlock.size(), o, start));
  EXPECT_EQ(o.Caption, std::string(255, 'c'));
}

// Each case starts from a fresh copy of a good block and damages one thing: the signature, a
// length byte so the texts no longer add up to the total, and the trailer so it claims more bytes
// than the buffer holds.
TEST(SfxConfigBlock, DamagedBlocksAreNotParsed) {
  TSFXConfig c;
  c.InfoText = "terms";
  c.BuildConfigBlock();
  TSFXOptions o;
  size_t start = 0;
  std::vector<uint8_t> bad = c.ConfigBlock;
  bad[0] = 'X';
  EXPECT_FALSE(ParseConfigBlock(bad.data(), bad.size(), o, start)) << "signature";
  bad = c.ConfigBlock;
  bad[5] = 3;
  EXPECT_FALSE(ParseConfigBlock(bad.data(), bad.size(), o, start)) << "lengths disagree with total";
  bad = c.ConfigBlock;
  PutU16(&bad[bad.size() - 2], 60000);
  EXPECT_FALSE(ParseConfigBlock(bad.data(), bad.size(), o, start)) << "total beyond the data";
}

// ---- The stub ---------------------------------------------------------------------

const std::string kStub = std::string(TARVEX_BIN_DIR) + "/ZazAVU32.bin";

// A small tree with a nested directory, an empty file and a binary file.
std::map<std::string, std::string> MakeTree(const std::string& root) {
  // Builds 70000 bytes from a fixed formula, so the binary content is the same on every run and
  // spans many byte values.
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131) ^ (i >> 5));
  std::map<std::string, std::string> files = {{"readme.txt", "hello, self-extractor\n"},
                                              {"empty.dat", ""},
                                              {"docs/guide.txt", std::string(5000, 'g') + "end"},
                                              {"docs/deep/data.bin", binary}};
  // WriteFile is given nested paths such as docs/deep/data.bin; the returned map, keyed by
  // relative path, is what ExpectTree later compares against.
  for (const auto& [name, data] : files) WriteFile(root + "/" + name, data);
  return files;
}

// Collects only regular files, so directories are not compared. Any extra file, such as one left
// by a command, or any missing file, including the empty one, makes the maps differ.
void ExpectTree(const std::string& root, const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      found[std::filesystem::relative(e.path(), root).string()] = ReadFile(e.path());
  EXPECT_EQ(found, files);
}

// stub + block + a zip made by Info-ZIP; with fixOffsets the archive's offsets
// are made absolute (zip -A), else they leave the prefix out.
std::string MakeExecutable(const TempDir& t, const TSFXConfig& c, bool fixOffsets) {
  // zip -r into an existing a.zip would update it rather than start fresh, so callers that build
  // twice delete a.zip between builds.
  Run("cd " + Quote(t / "src") + " && zip -qr " + Quote(t / "a.zip") + " .");
  std::string exe = t / "setup";
  // The executable is the plain concatenation stub + block + archive. Without -A the archive's
  // offsets still count from the start of a.zip, not of the file.
  WriteFile(exe, ReadFile(kStub) + BlockText(c) + ReadFile(t / "a.zip"));
  // Without the owner execute bit the shell could not start the file.
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  if (fixOffsets) {
    // zip -A rewrites the offsets in place so they count from the start of the executable, prefix
    // included.
    EXPECT_EQ(Run("zip -qA " + Quote(exe)), 0);
  }
  return exe;
}

class SfxStub : public ::testing::Test {
 protected:
  // Skipping in SetUp skips every test of the fixture, so none of them runs MakeExecutable without
  // zip present.
  void SetUp() override {
    if (!HaveTool("zip") || !HaveTool("unzip")) GTEST_SKIP() << "Info-ZIP zip and unzip are needed";
    files_ = MakeTree(t_ / "src");
  }
  int RunStub(const std::string& exe, const std::string& args, std::string* out = nullptr) {
    // The stub runs with run as its working directory, so relative destinations and default paths
    // land under t_/run.
    std::filesystem::create_directories(t_ / "run");
    int status = -1;
    // No display either: on a developer's desktop the stub would otherwise
    // ask through its dialogs.
    std::string text =
        Capture("cd " + Quote(t_ / "run") + " && env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(exe) +
                    " " + args + " </dev/null 2>&1",
                &status);
    // Output goes to the caller only when asked for; stderr was merged so the failure message
    // shows both streams.
    if (out) *out = text;
    return status;
  }
  TempDir t_;
  std::map<std::string, std::string> files_;
};

// The stub must find the archive both when offsets are absolute and when they omit the
// stub-and-block prefix.
TEST_F(SfxStub, ReproducesTheTreeWithAbsoluteOrPrefixShiftedOffsets) {
  for (bool fixOffsets : {true, false}) {
    TSFXConfig c;
    c.BuildConfigBlock();
    std::string exe = MakeExecutable(t_, c, fixOffsets);
    // Each pass starts from an empty run directory so ExpectTree sees only this pass's files.
    std::filesystem::remove_all(t_ / "run");
    std::string out;
    EXPECT_EQ(RunStub(exe, "", &out), 0) << out;
    ExpectTree(t_ / "run", files_);
    // Removing a.zip makes the next pass's zip -r create a new archive instead of updating this
    // one.
    std::filesystem::remove(t_ / "a.zip");
  }
}

// With absolute offsets the executable is also an ordinary zip to unzip: -l must name every file
// and -t must pass.
TEST_F(SfxStub, OtherToolsListTheExecutable) {
  TSFXConfig c;
  c.BuildConfigBlock();
  std::string exe = MakeExecutable(t_, c, true);
  std::string listing = Capture("unzip -l " + Quote(exe));
  for (const auto& [name, data] : files_) EXPECT_NE(listing.find(name), std::string::npos) << name;
  EXPECT_EQ(testing::Run("unzip -tq " + Quote(exe) + " >/dev/null"), 0);
}

// A relative DefaultPath is resolved against the working directory, here t_/run. A directory given
// as the argument replaces it.
TEST_F(SfxStub, ExtractsIntoTheDefaultPathOrTheGivenDirectory) {
  TSFXConfig c;
  c.DefaultPath = "unpacked/here";
  c.BuildConfigBlock();
  std::string exe = MakeExecutable(t_, c, true);
  ASSERT_EQ(RunStub(exe, ""), 0);
  ExpectTree(t_ / "run/unpacked/here", files_);
  ASSERT_EQ(RunStub(exe, Quote(t_ / "chosen")), 0);
  ExpectTree(t_ / "chosen", files_);
}

// Without a terminal nobody can read the text, so nobody agreed to it.
TEST_F(SfxStub, InformationTextNeedsAgreement) {
  TSFXConfig c;
  c.InfoText = "You must accept these terms.";
  c.AutoExtract = true;
  c.BuildConfigBlock();
  std::string exe = MakeExecutable(t_, c, true);
  EXPECT_EQ(RunStub(exe, "out"), 3);
  EXPECT_FALSE(std::filesystem::exists(t_ / "run/out"));
  EXPECT_EQ(RunStub(exe, "out --yes"), 0);
  ExpectTree(t_ / "run/out", files_);
}

// With stdin not a terminal and no display nobody can answer, so the prompt mode keeps the
// existing file just like never does.
TEST_F(SfxStub, OverwriteModeOfTheBlockIsHonoured) {
  struct Case {
    TsfxOverwriteMode mode;
    bool replaced;
  } cases[] = {{omAlways, true}, {omNever, false}, {omPrompt, false}};
  for (const Case& k : cases) {
    TSFXConfig c;
    c.OverwriteMode = k.mode;
    c.BuildConfigBlock();
    std::string exe = MakeExecutable(t_, c, true);
    std::filesystem::remove_all(t_ / "run");
    // A file of the same name as an archive entry is planted before each run, so the check shows
    // whether it was replaced.
    WriteFile(t_ / "run/readme.txt", "mine");
    EXPECT_EQ(RunStub(exe, ""), 0);
    EXPECT_EQ(ReadFile(t_ / "run/readme.txt"), k.replaced ? files_["readme.txt"] : "mine")
        << k.mode;
    std::filesystem::remove(t_ / "a.zip");
  }
}

// The command runs in the destination, which is why the relative readme.txt resolves to the
// extracted copy.
TEST_F(SfxStub, RunsTheCommandInTheDestinationAfterExtracting) {
  TSFXConfig c;
  c.CmdLine = "cat readme.txt > ran.txt";
  c.UserCanDisableCmdLine = true;
  c.BuildConfigBlock();
  std::string exe = MakeExecutable(t_, c, true);
  ASSERT_EQ(RunStub(exe, "dest"), 0);
  EXPECT_EQ(ReadFile(t_ / "run/dest/ran.txt"), files_["readme.txt"]);
  // --no-run is accepted only because UserCanDisableCmdLine was granted; in a new destination it
  // must leave no ran.txt.
  ASSERT_EQ(RunStub(exe, "other --no-run"), 0);
  EXPECT_FALSE(std::filesystem::exists(t_ / "run/other/ran.txt"));
}

// A default block grants no user choices, so each of these options, like an unknown one, ends with
// exit status 2 before anything is extracted.
TEST_F(SfxStub, OptionsTheMakerDidNotGrantAreRefused) {
  TSFXConfig c;
  c.CmdLine = "true";
  c.BuildConfigBlock();
  std::string exe = MakeExecutable(t_, c, true);
  for (const char* args : {"--overwrite never", "--no-run", "--only readme.txt", "--bogus"})
    EXPECT_EQ(RunStub(exe, args), 2) << args;
  EXPECT_FALSE(std::filesystem::exists(t_ / "run/readme.txt"));
}

TEST_F(SfxStub, BareStubReportsThatNoArchiveIsAttached) {
  std::string out;
  // The stub on its own has no block or archive after it; it must fail and say something rather
  // than exit silently.
  EXPECT_NE(RunStub(kStub, "", &out), 0);
  EXPECT_FALSE(out.empty());
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// ---- MakeSelfExtractor ---------------------------------------------------------

class MakeSfx : public ::testing::Test {
 protected:
  // The library writes the archive itself, so only unzip is needed here; the block is built once
  // and shared by every test of the fixture.
  void SetUp() override {
    if (!HaveTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is needed";
    files_ = MakeTree(t_ / "src");
    config_.BuildConfigBlock();
  }
  int Make(const std::string& target) {
    TZORAzi zip;
    zip.SetRootDir(t_ / "src");
    zip.SetRelativePaths(true);
    // Directory entries would add to the count MakeSelfExtractor returns, which tests compare with
    // the number of files.
    zip.AddDirEntriesOnRecurse = false;  // the tests count files
    zip.FilesList().Add(">" + t_ / "src" + "/*");
    // Returns the number of entries added; the stub path is read and the block bytes are written
    // after it.
    return zip.MakeSelfExtractor(kStub, target, config_.ConfigBlockSize(),
                                 config_.ConfigBlock.data());
  }
  TempDir t_;
  TSFXConfig config_;
  std::map<std::string, std::string> files_;
};

TEST_F(MakeSfx, WritesAnExecutableWithAbsoluteOffsetsThatExtractsItself) {
  const std::string exe = t_ / "setup.exe";
  // Four files are added: readme.txt, empty.dat and the two under docs, with no entries for the
  // directories.
  EXPECT_EQ(Make(exe), static_cast<int>(files_.size()));
  EXPECT_NE(std::filesystem::status(exe).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  const std::string bytes = ReadFile(exe), stub = ReadFile(kStub);
  // The file must start with the stub byte for byte, followed directly by the block.
  EXPECT_EQ(bytes.substr(0, stub.size()), stub);
  EXPECT_EQ(bytes.substr(stub.size(), config_.ConfigBlockSize()), BlockText(config_));
  // unzip warns about "extra bytes" when offsets leave out a prefix.
  int status = -1;
  std::string test = Capture("unzip -t " + Quote(exe) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << test;
  EXPECT_EQ(test.find("extra bytes"), std::string::npos) << test;
  if (HaveTool("python3")) {
    // Python's testzip returns None when every entry checks out, so the exit status is 0 only on
    // success.
    EXPECT_EQ(testing::Run("python3 -c \"import zipfile,sys; "
                           "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)\" " +
                           Quote(exe)),
              0);
  }
  std::filesystem::create_directories(t_ / "run");
  // No display and no terminal, so the stub extracts without asking, into its working directory.
  EXPECT_EQ(testing::Run("cd " + Quote(t_ / "run") + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                         Quote(exe) + " </dev/null >/dev/null"),
            0);
  ExpectTree(t_ / "run", files_);
}

// The new executable is NAME.run: file managers on Linux hand an .exe to Wine.
TEST_F(MakeSfx, AnExistingZipBecomesANewRunFileAndStaysAsItWas) {
  if (!HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip is needed";
  // old.zip holds only readme.txt, so the following Make must skip it and add the other three
  // files.
  testing::Run("cd " + Quote(t_ / "src") + " && zip -qr " + Quote(t_ / "old.zip") + " readme.txt");
  const std::string before = ReadFile(t_ / "old.zip");
  EXPECT_EQ(Make(t_ / "old.zip"),
            static_cast<int>(files_.size()) - 1);  // readme.txt is kept, not re-added
  // The zip given as target is left byte for byte as it was; the self-extractor goes to the name
  // with .run.
  EXPECT_EQ(ReadFile(t_ / "old.zip"), before);
  ASSERT_TRUE(std::filesystem::exists(t_ / "old.run"));
  EXPECT_FALSE(std::filesystem::exists(t_ / "old.exe"));
  EXPECT_EQ(testing::Run("unzip -tqq " + Quote(t_ / "old.run") + " >/dev/null 2>&1"), 0);
  std::filesystem::create_directories(t_ / "run");
  EXPECT_EQ(testing::Run("cd " + Quote(t_ / "run") + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                         Quote(t_ / "old.run") + " </dev/null >/dev/null"),
            0);
  // The extracted tree is complete: readme.txt comes from the old archive and the rest from this
  // run.
  ExpectTree(t_ / "run", files_);
}

// A stub that cannot be read throws Exception before any target file is created.
TEST_F(MakeSfx, MissingStubWritesNothing) {
  TZORAzi zip;
  zip.FilesList().Add(t_ / "src/readme.txt");
  EXPECT_THROW(zip.MakeSelfExtractor(t_ / "no-stub.bin", t_ / "x.exe", 0, nullptr), Exception);
  EXPECT_FALSE(std::filesystem::exists(t_ / "x.exe"));
}

}  // namespace
}  // namespace tarvex
