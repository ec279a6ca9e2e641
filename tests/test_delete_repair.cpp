// SPDX-License-Identifier: MIT
// Removing entries and repairing damaged archives: what remains must be a
// sound archive holding exactly the expected entries, their data copied
// byte for byte; the original is never damaged further.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/zipfile_entries.h"
#include "zip/format/zip_errors.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using EntryInfo = testing::ZipfileEntry;

// Lists an archive through the support helper. The status starts at -1, so a helper that never
// sets it still fails the expectation. A failed listing is recorded, but whatever entries came
// back are still returned, so the calling test keeps going.
std::vector<EntryInfo> Inspect(const std::string& archive) {
  int status = -1;
  std::vector<EntryInfo> entries = testing::ZipfileEntries(archive, &status);
  EXPECT_EQ(status, 0) << archive;
  return entries;
}

// Keeps the helper's order, so comparing with an expected vector checks the entry order as well as
// the names.
std::vector<std::string> Names(const std::vector<EntryInfo>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Two independent readers must accept the archive. Quiet `unzip -t` must exit 0. Python's
// `testzip()` returns None when every CRC matches, which makes the script exit 0. The TempDir
// argument is not used.
void ExpectSound(const TempDir& t, const std::string& archive) {
  EXPECT_EQ(testing::Run("unzip -tqq " + Quote(archive) + " >/dev/null 2>&1"), 0) << archive;
  EXPECT_EQ(testing::Run("python3 -c \"import zipfile,sys; "
                         "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)\" " +
                         Quote(archive)),
            0)
      << archive;
  (void)t;
}

// Every entry of after is in before with the same raw bytes.
void ExpectCopiedUnchanged(const std::vector<EntryInfo>& before,
                           const std::vector<EntryInfo>& after) {
  // Digests are keyed by name. An entry in after that is missing from before reads back an empty
  // string through operator[], so its check fails unless its own digest is also empty.
  std::map<std::string, std::string> digests;
  for (const auto& e : before) digests[e.name] = e.digest;
  for (const auto& e : after) EXPECT_EQ(digests[e.name], e.digest) << e.name;
}

// Builds `test.zip` from six files, two of them under `docs/`, and records their listing in
// `before_` in archive order. Later tests use indices into `before_` (2, 3, 4) that rely on this
// order. Each test is skipped when zip, unzip or python3 is absent.
class ArchiveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("zip") || !HaveTool("unzip") || !HaveTool("python3"))
      GTEST_SKIP() << "zip, unzip and python3 are needed";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", Text("alpha", 3000)},        {"b.log", Text("bravo", 4000)},
        {"docs/c.txt", Text("charlie", 5000)}, {"docs/d.log", Text("delta", 2000)},
        {"docs/e.txt", Text("echo", 6000)},    {"f.bin", Noise(20000)}};
    for (const auto& [name, data] : files) WriteFile(t_ / ("src/" + name), data);
    std::string list;
    for (const auto& f : files) list += " " + f.first;
    // Running zip from inside src stores names relative to it, with no `src/` prefix. Each name in
    // list already carries its leading space.
    testing::Run("cd " + Quote(t_ / "src") + " && zip -q " + Quote(archive_) + list);
    before_ = Inspect(archive_);
    // Six entries are needed because later tests index `before_` by position.
    ASSERT_EQ(before_.size(), files.size());
  }
  // Appends word plus `i*7919%1000` until at least n bytes exist, so the result can overrun n by
  // one chunk. For example, i=0 gives "alpha0 " and i=1 gives "alpha919 ". The text compresses
  // well but is not one repeated run.
  static std::string Text(const std::string& word, int n) {
    std::string s;
    for (int i = 0; s.size() < static_cast<size_t>(n); ++i)
      s += word + std::to_string(i * 7919 % 1000) + " ";
    return s;
  }
  // Keeps the top byte of each step of a linear congruential generator with a fixed seed. The
  // bytes are the same on every run and barely compress.
  static std::string Noise(int n) {
    std::string s;
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) s += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    return s;
  }
  TempDir t_;
  // Members initialise in declaration order, so `t_` must stay declared before `archive_`, which
  // is built from its path.
  std::string archive_ = t_ / "test.zip";
  std::vector<EntryInfo> before_;
};

// ---- RemoveEntries ---------------------------------------------------------------

using RemoveTest = ArchiveFixture;

// `items` are patterns written with backslash separators. `removed` is the count RemoveEntries
// must return. `remaining` lists what must be left, in archive order and with the forward slashes
// the listing shows.
TEST_F(RemoveTest, RemovesExactlyTheMatchingEntries) {
  struct Case {
    std::vector<std::string> items;
    int removed;
    std::vector<std::string> remaining;
    bool ignoreCase = false;
  } cases[] = {
      {{"*.txt"}, 3, {"b.log", "docs/d.log", "f.bin"}},
      {{"docs\\*.txt"}, 2, {"a.txt", "b.log", "docs/d.log", "f.bin"}},
      // Names are compared exactly, as Linux compares file names.
      {{"A.TXT", "docs\\d.log"}, 1, {"a.txt", "b.log", "docs/c.txt", "docs/e.txt", "f.bin"}},
      {{"*.TXT"}, 0, {"a.txt", "b.log", "docs/c.txt", "docs/d.log", "docs/e.txt", "f.bin"}},
      {{"A.TXT", "docs\\d.log"}, 2, {"b.log", "docs/c.txt", "docs/e.txt", "f.bin"}, true},
      {{"*.TXT"}, 3, {"b.log", "docs/d.log", "f.bin"}, true},
      {{"d.log"}, 0, {"a.txt", "b.log", "docs/c.txt", "docs/d.log", "docs/e.txt", "f.bin"}},
      {{"*"}, 6, {}},
  };
  const std::string original = ReadFile(archive_);
  for (const Case& c : cases) {
    // Each case restores the original bytes, so every case starts from all six entries.
    WriteFile(archive_, original);
    TZORAzi zip;
    zip.SetZipName(archive_);
    zip.ReadDirectory();
    // Set after ReadDirectory and before the patterns are used by RemoveEntries.
    zip.IgnoreCase = c.ignoreCase;
    for (const auto& item : c.items) zip.FilesList().Add(item);
    EXPECT_EQ(zip.RemoveEntries(), c.removed) << c.items[0];
    auto after = Inspect(archive_);
    EXPECT_EQ(Names(after), c.remaining) << c.items[0];
    ExpectCopiedUnchanged(before_, after);
    // Soundness is checked only when entries remain. The case that removes everything is judged by
    // names and count alone.
    if (!c.remaining.empty()) ExpectSound(t_, archive_);
    // The object's own entry count must match what is left on disk.
    EXPECT_EQ(zip.EntryCount(), static_cast<int>(c.remaining.size()));
  }
}

// Indices 0, 2 and 5 are `a.txt`, `docs/c.txt` and `f.bin` in fixture order. With entries
// selected, the `b.log` pattern is not used. The handler receives names with backslash separators,
// and the selection is cleared afterwards.
TEST_F(RemoveTest, SelectionTakesPrecedenceOverFilesList) {
  TZORAzi zip;
  zip.SetZipName(archive_);
  zip.ReadDirectory();
  for (int i : {0, 2, 5}) zip.SetEntrySelected(i, true);
  zip.FilesList().Add("b.log");
  std::vector<std::string> asked;
  zip.OnDeleteEntry = [&asked](TZORAzi&, const std::string& name, bool&) { asked.push_back(name); };
  EXPECT_EQ(zip.RemoveEntries(), 3);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.txt", "docs\\c.txt", "f.bin"}));
  EXPECT_EQ(zip.SelectedCount(), 0);
  EXPECT_EQ(Names(Inspect(archive_)),
            (std::vector<std::string>{"b.log", "docs/d.log", "docs/e.txt"}));
  ExpectSound(t_, archive_);
}

// The handler skips `a.txt`, the first match of `*.txt`, and this keeps the later matches
// `docs/c.txt` and `docs/e.txt` too. `*.log` still removes `b.log` and `docs/d.log`, so
// RemoveEntries returns 2 and exactly one udKeep action is reported.
TEST_F(RemoveTest, SkippingTheFirstMatchOfAWildcardKeepsItsLaterMatches) {
  TZORAzi zip;
  zip.SetZipName(archive_);
  zip.ReadDirectory();
  zip.FilesList().Add("*.txt");
  zip.FilesList().Add("*.log");
  int kept = 0;
  zip.OnDeleteEntry = [](TZORAzi&, const std::string& name, bool& skip) { skip = name == "a.txt"; };
  zip.OnUpdate = [&kept](TZORAzi&, TUpdateAction action, int) { kept += action == udKeep; };
  EXPECT_EQ(zip.RemoveEntries(), 2);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(Names(Inspect(archive_)),
            (std::vector<std::string>{"a.txt", "docs/c.txt", "docs/e.txt", "f.bin"}));
}

TEST_F(RemoveTest, InterruptedRemovalLeavesTheArchiveUnchanged) {
  const std::string original = ReadFile(archive_);
  // The run is interrupted in two ways: the handler calls Cancel, or it throws. Either must
  // surface as an Exception, leave the archive bytes unchanged and leave no extra file in the
  // directory.
  for (bool throwInHandler : {false, true}) {
    TZORAzi zip;
    zip.SetZipName(archive_);
    zip.ReadDirectory();
    zip.FilesList().Add("*.log");
    zip.OnDeleteEntry = [throwInHandler](TZORAzi& z, const std::string&, bool&) {
      if (throwInHandler) throw EBadZipFile("handler failed");
      z.Cancel();
    };
    EXPECT_THROW(zip.RemoveEntries(), Exception);
    EXPECT_EQ(ReadFile(archive_), original);
    std::vector<std::string> leftovers;
    for (const auto& e : std::filesystem::directory_iterator(t_.path()))
      leftovers.push_back(e.path().filename());
    // directory_iterator gives no fixed order, so the names are sorted before comparing.
    std::sort(leftovers.begin(), leftovers.end());
    EXPECT_EQ(leftovers, (std::vector<std::string>{"src", "test.zip"}))
        << "a temporary file was left behind";
  }
}

TEST_F(RemoveTest, CommandLineDeletesByPattern) {
  // TARVEX_BIN_DIR must be defined by the build for this test to compile.
  const std::string cli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";
  // The pattern uses a forward slash and removes all three `docs` entries.
  EXPECT_EQ(testing::Run(Quote(cli) + " delete " + Quote(archive_) + " 'docs/*' >/dev/null"), 0);
  EXPECT_EQ(Names(Inspect(archive_)), (std::vector<std::string>{"a.txt", "b.log", "f.bin"}));
  // A pattern that matches nothing must give a non-zero exit status.
  EXPECT_NE(
      testing::Run(Quote(cli) + " delete " + Quote(archive_) + " nothing.here >/dev/null 2>&1"), 0);
  // A missing archive must fail and must not be created as a side effect.
  EXPECT_NE(
      testing::Run(Quote(cli) + " delete " + Quote(t_ / "missing.zip") + " a.txt >/dev/null 2>&1"),
      0);
  EXPECT_FALSE(std::filesystem::exists(t_ / "missing.zip"));
}

// ---- RepairArchive ----------------------------------------------------------------

using RepairTest = ArchiveFixture;

// Returns the names of entries whose data ends at or before size, skipping index corrupt (-1 skips
// none). For example, a size halfway through entry 3's data yields entries 0 to 2.
std::vector<std::string> IntactUpTo(const std::vector<EntryInfo>& entries, int64_t size,
                                    int corrupt = -1) {
  std::vector<std::string> names;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i)
    if (entries[i].dataEnd <= size && i != corrupt) names.push_back(entries[i].name);
  return names;
}

TEST_F(RepairTest, KeepsExactlyTheIntactEntriesInOrder) {
  const std::string original = ReadFile(archive_);
  // The central directory is taken to begin where the last entry's data ends.
  const int64_t cdOffset = before_.back().dataEnd;
  const int64_t size = static_cast<int64_t>(original.size());
  struct Case {
    const char* name;
    std::string damaged;
    std::vector<std::string> expected;
  };
  std::string garbageCd = original;
  // Overwrites the directory but leaves the last 22 bytes alone. That is the length of an end
  // record with no comment, so the end record survives.
  for (int64_t i = cdOffset; i < size - 22; ++i) garbageCd[i] = static_cast<char>(i * 37);
  std::string corrupted = original;
  // Flipping bits 100 bytes into entry 2's data must drop that entry alone.
  corrupted[before_[2].dataStart + 100] ^= 0x55;
  // This point lies halfway through entry 3's data, so entries 0 to 2 are intact before it.
  const int64_t midEntry = (before_[3].dataStart + before_[3].dataEnd) / 2;
  const Case cases[] = {
      {"truncated inside the central directory", original.substr(0, cdOffset + 30),
       IntactUpTo(before_, size)},
      {"truncated inside an entry's data", original.substr(0, midEntry),
       IntactUpTo(before_, midEntry)},
      {"central directory overwritten", garbageCd, IntactUpTo(before_, size)},
      {"cut at 90 percent", original.substr(0, size * 9 / 10), IntactUpTo(before_, size * 9 / 10)},
      {"an entry's data corrupted", corrupted, IntactUpTo(before_, size, 2)},
  };
  for (const Case& c : cases) {
    const std::string damaged = t_ / "damaged.zip", repaired = t_ / "repaired.zip";
    WriteFile(damaged, c.damaged);
    // A repaired file left over from the previous case must not satisfy this one.
    std::filesystem::remove(repaired);
    TZORAzi zip;
    int written = zip.RepairArchive(damaged, repaired);
    // Repair only reads its input, so the damaged bytes must be exactly what was written.
    EXPECT_EQ(ReadFile(damaged), c.damaged) << c.name << ": the damaged file was modified";
    EXPECT_EQ(written, static_cast<int>(c.expected.size())) << c.name;
    auto after = Inspect(repaired);
    EXPECT_EQ(Names(after), c.expected) << c.name;
    ExpectCopiedUnchanged(before_, after);
    ExpectSound(t_, repaired);
  }
}

TEST_F(RepairTest, RefusesToWriteOverTheDamagedFile) {
  const std::string damaged = t_ / "damaged.zip";
  // Cut 5 bytes past the end of entry 4's data.
  const std::string bytes = ReadFile(archive_).substr(0, before_[4].dataEnd + 5);
  WriteFile(damaged, bytes);
  TZORAzi zip;
  // Using the same path for input and output must throw and leave the damaged bytes as they were.
  EXPECT_THROW(zip.RepairArchive(damaged, damaged), Exception);
  EXPECT_EQ(ReadFile(damaged), bytes);
}

TEST_F(RepairTest, CommandLineRepairs) {
  const std::string cli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";
  const std::string damaged = t_ / "cut.zip", repaired = t_ / "fixed.zip";
  // Cut 3 bytes past the end of entry 3's data, so entries 0 to 3 must come back.
  WriteFile(damaged, ReadFile(archive_).substr(0, before_[3].dataEnd + 3));
  EXPECT_EQ(testing::Run(Quote(cli) + " repair " + Quote(damaged) + " " + Quote(repaired) +
                         " >/dev/null"),
            0);
  EXPECT_EQ(Names(Inspect(repaired)), IntactUpTo(before_, before_[3].dataEnd));
}

// Entries rebuilt from local headers have no host byte; written as from an
// MS-DOS host, a UTF-8 name would come out of Info-ZIP unzip converted from
// the OEM code page, and with a Unix host but no mode, unreadable.
TEST(RepairNames, RebuiltUtf8NamesStayReadableForUnzip) {
  TempDir t;
  // Python writes one entry with a UTF-8 name and one with an ASCII name. The file is then cut at
  // the first central directory signature.
  const std::string archive = t / "utf8.zip", damaged = t / "cut.zip", repaired = t / "fixed.zip";
  testing::Run("python3 -c " + Quote("import zipfile\n"
                                     "with zipfile.ZipFile('" +
                                     archive +
                                     "', 'w') as z:\n"
                                     "    z.writestr('\u65e5\u672c.txt', 'x' * 100)\n"
                                     "    z.writestr('b.txt', 'y' * 100)\n"));
  std::string bytes = ReadFile(archive);
  // The whole directory is gone: every entry is rebuilt from its local header.
  WriteFile(damaged, bytes.substr(0, bytes.find("PK\x01\x02")));
  TZORAzi zip;
  zip.RepairArchive(damaged, repaired);
  std::string listing = testing::Capture("unzip -Z1 " + Quote(repaired));
  // The `unzip -Z1` listing must hold exactly the UTF-8 name bytes the script wrote.
  EXPECT_NE(listing.find("\xe6\x97\xa5\xe6\x9c\xac.txt"), std::string::npos) << listing;
  // Extraction must also produce a file under that name holding the original 100 bytes.
  ASSERT_EQ(testing::Run("cd " + Quote(t.path()) + " && unzip -q " + Quote(repaired) + " -d out"),
            0);
  EXPECT_EQ(ReadFile(t / "out/\xe6\x97\xa5\xe6\x9c\xac.txt"), std::string(100, 'x'));
}

}  // namespace
}  // namespace tarvex
