// SPDX-License-Identifier: MIT
// Tests of extraction: files from archives made by other tools come back
// byte for byte with their dates and modes; events arrive in order; existing
// files are settled by the overwrite mode; hostile names stay inside the
// destination; entries that lie about their size or are opened with a wrong
// password never count as extracted and leave no file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Runs the command through testing::Run and passes back its result unchanged; every caller
// compares it with 0 to mean the command succeeded.
inline int Shell(const std::string& command) {
  return testing::Run(command);
}

// One file of the peer-test tree: its path under the source root and the permission bits it is
// given and must come back with.
struct SourceFile {
  const char* name;
  mode_t mode;
};

// Four files with four different modes: a text file, a binary file in a subdirectory, an empty
// file and a script two levels down. A mode that is dropped or swapped between entries therefore
// shows up as a mismatch.
const SourceFile kSources[] = {
    {"a.txt", 0644}, {"sub/b.bin", 0600}, {"empty.txt", 0640}, {"sub/deeper/run.sh", 0755}};

// Builds the tree under root. The generator's fixed seed makes the binary file's bytes the same on
// every run. The empty file keeps an empty data string, and chmod runs after the write so the file
// gets exactly its listed mode.
void MakeSources(const std::string& root) {
  std::mt19937 rng(11);
  for (const auto& s : kSources) {
    std::string data;
    std::string name = s.name;
    // 300 lines that cycle through 17 numbers, so the deflate levels have repeated text to
    // compress.
    if (name == "a.txt")
      for (int i = 0; i < 300; ++i) data += "text line " + std::to_string(i % 17) + "\n";
    if (name == "sub/b.bin") {
      data.resize(70000);
      // About one byte in seven takes the low byte of a second random draw and the rest are 'q',
      // giving 70000 bytes that are only partly compressible.
      for (auto& c : data) c = static_cast<char>(rng() % 7 == 0 ? rng() : 'q');
    }
    if (name == "sub/deeper/run.sh") data = "#!/bin/sh\necho hi\n";
    WriteFile(root + "/" + name, data);
    ::chmod((root + "/" + name).c_str(), s.mode);
  }
}

// Modification time in whole seconds, which is the unit the peer tests compare in.
time_t MTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtime;
}

// Masked to 0777, which drops the file-type bits (and setuid, setgid and sticky) so the result
// compares directly with SourceFile::mode.
mode_t Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Sets up a run over the whole archive that keeps stored directories and replaces existing files,
// then returns the count ExtractFiles reports.
int ExtractAll(TVODIzOra& zip, const std::string& zipName, const std::string& dest) {
  zip.SetZipName(zipName);
  zip.SetDestDir(dest);
  zip.RecreateDirs = true;
  zip.DoAll = true;
  zip.OverwriteMode = Always;
  return zip.ExtractFiles();
}

// SetUp builds the source tree once per test. Each Expect call extracts into a new out-N
// directory, so one peer's output can never satisfy another's checks.
class ExtractPeers : public ::testing::Test {
 protected:
  void SetUp() override { MakeSources(dir / "src"); }
  void Expect(const std::string& zipName, const std::string& password, bool modes,
              const std::string& what) {
    SCOPED_TRACE(what);
    // test -s succeeds only for a file that exists and is not empty.
    ASSERT_EQ(Shell("test -s " + Quote(zipName)), 0) << "the peer made no archive";
    std::string out = dir / ("out-" + std::to_string(++runs));
    TVODIzOra zip;
    zip.Password = password;
    int count = ExtractAll(zip, zipName, out);
    // At least, not exactly, four: a recursive archive can also carry directory entries.
    EXPECT_GE(count, 4);
    for (const auto& s : kSources) {
      std::string src = dir / "src" + "/" + s.name, got = out + "/" + s.name;
      SCOPED_TRACE(s.name);
      ASSERT_TRUE(fs::exists(got));
      EXPECT_EQ(ReadFile(got), ReadFile(src));
      // Two seconds of slack because a DOS timestamp keeps only even seconds. A source file
      // modified at :13 comes back at :12.
      EXPECT_LE(std::llabs(static_cast<long long>(MTime(got) - MTime(src))), 2);
      // Only archives that store Unix modes are checked; the 7z run passes false here.
      if (modes) {
        EXPECT_EQ(Mode(got), s.mode);
      }
    }
  }
  // Changes into the source root first, so the archived names are relative ("a.txt", not a full
  // path).
  std::string InSrc(const std::string& command) {
    return "cd " + Quote(dir / "src") + " && " + command;
  }
  TempDir dir;
  int runs = 0;
};

// Levels 0 to 9 run from stored up to the strongest deflate, then the same tree is encrypted,
// piped, and both. Writing to "-" sends the archive to a pipe that zip cannot seek back into.
TEST_F(ExtractPeers, InfoZipEveryLevelEncryptedAndPipedComeBackIdentical) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip missing";
  for (int level = 0; level <= 9; ++level) {
    std::string name = dir / ("l" + std::to_string(level) + ".zip");
    ASSERT_EQ(Shell(InSrc("zip -q -r -" + std::to_string(level) + " " + Quote(name) + " .")), 0);
    Expect(name, "", true, "level " + std::to_string(level));
  }
  ASSERT_EQ(Shell(InSrc("zip -q -r -P s3cret ../enc.zip .")), 0);
  Expect(dir / "enc.zip", "s3cret", true, "encrypted");
  // Files are named one by one, without -r, so this archive holds no directory entries.
  ASSERT_EQ(Shell(InSrc("zip -q - a.txt sub/b.bin empty.txt sub/deeper/run.sh > ../piped.zip")), 0);
  Expect(dir / "piped.zip", "", true, "piped");
  ASSERT_EQ(Shell(InSrc("zip -q -r -e -P s3cret - . > ../enc-piped.zip")), 0);
  Expect(dir / "enc-piped.zip", "s3cret", true, "encrypted and piped");
}

TEST_F(ExtractPeers, PythonAndSevenZipArchivesComeBackIdentical) {
  if (HaveTool("python3")) {
    WriteFile(dir / "make.py", R"PY(
import os, sys, zipfile
os.chdir(sys.argv[1])
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk("."):
        for f in files:
            z.write(os.path.join(root, f)[2:])
)PY");
    // The script walks the tree and cuts the leading "./" ([2:]) from each path, so the stored
    // names match kSources.
    ASSERT_EQ(Shell("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "src") + " " +
                    Quote(dir / "py.zip")),
              0);
    Expect(dir / "py.zip", "", true, "python");
  }
  if (HaveTool("7z")) {
    ASSERT_EQ(Shell(InSrc("7z a -tzip -bd ../seven.zip . >/dev/null")), 0);
    Expect(dir / "seven.zip", "", false, "7z");
  }
}

// ---- Small archives made with Python ----

class ExtractCases : public ::testing::Test {
 protected:
  // Every test of this fixture builds its archives with Python, so all of them are skipped when
  // python3 is missing.
  void SetUp() override {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  }
  // entries: Python expressions of (name, data) pairs, stored or deflated.
  std::string Make(const std::string& file, const std::string& entries, bool deflate = true) {
    // Each entry gets the same fixed ZipInfo timestamp, so entry times never depend on the clock
    // while the archive is made.
    WriteFile(dir / "make.py",
              std::string("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', ") +
                  (deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") +
                  ") as z:\n    for n, d in [" + entries +
                  "]:\n"
                  "        z.writestr(zipfile.ZipInfo(n, (2020, 5, 6, 7, 8, 10)), d)\n");
    std::string path = dir / file;
    // EXPECT rather than ASSERT: the path is returned even if the script failed, and the test's
    // own checks then fail.
    EXPECT_EQ(Shell("python3 " + Quote(dir / "make.py") + " " + Quote(path)), 0);
    return path;
  }
  TempDir dir;
};

TEST_F(ExtractCases, EventsArriveInOrder) {
  std::string zipName = Make("ev.zip", "('one.txt', 'x' * 100000), ('two.txt', 'y')");
  TVODIzOra zip;
  std::vector<std::string> log;
  // Collapses runs of the same event into one, so the many percent callbacks during the
  // 100000-byte entry leave single marks.
  auto add = [&log](const std::string& e) {
    if (log.empty() || log.back() != e) log.push_back(e);
  };
  zip.OnStartUnZipInfo = [&](TVODIzOra&, int n, int64_t bytes, bool&) {
    add("info " + std::to_string(n) + " " + std::to_string(bytes));
  };
  zip.OnStartUnZip = [&](TVODIzOra&, int i, std::string&, bool&) {
    add("start " + std::to_string(i));
  };
  zip.OnFilePercentDone = [&](TVODIzOra&, int) { add("file%"); };
  zip.OnTotalPercentDone = [&](TVODIzOra&, int) { add("total%"); };
  zip.OnEndUnZip = [&](TVODIzOra&, int i, const std::string&) { add("end " + std::to_string(i)); };
  zip.OnUnZipComplete = [&](TVODIzOra&, int n) { add("complete " + std::to_string(n)); };
  EXPECT_EQ(ExtractAll(zip, zipName, dir / "out"), 2);
  std::vector<std::string> collapsed;
  for (const auto& e : log)
    if (e != "file%" && e != "total%") collapsed.push_back(e);
  // 100001 is the total uncompressed size, 100000 bytes of 'x' plus the one 'y', reported once
  // before any entry starts.
  EXPECT_EQ(collapsed, (std::vector<std::string>{"info 2 100001", "start 0", "end 0", "start 1",
                                                 "end 1", "complete 2"}));
  // The percent events are dropped from the order check, but at least one file percent event must
  // have fired.
  EXPECT_NE(std::find(log.begin(), log.end(), "file%"), log.end());
}

// The table shows the rule for a file already on disk. ifNewer replaces only when that file is
// older than the entry, ifOlder only when it is newer, and equal times replace under neither. A
// read-only file is replaced only when ReplaceReadOnly is set.
TEST_F(ExtractCases, OverwriteModesSettleAnExistingFile) {
  std::string zipName = Make("ow.zip", "('f.txt', 'new contents')");
  struct Case {
    const char* what;
    TUZOverwriteMode mode;
    int fileAgeSeconds;  // relative to the entry's time; 0: the same time
    bool readOnly;
    bool replaceReadOnly;
    bool replaced;
  } cases[] = {
      {"never", Never, -100, false, false, false},
      {"always", Always, 100, false, false, true},
      {"if newer, equal times", ifNewer, 0, false, false, false},
      {"if older, equal times", ifOlder, 0, false, false, false},
      {"if newer, file older", ifNewer, -100, false, false, true},
      {"if newer, file newer", ifNewer, 100, false, false, false},
      {"if older, file newer", ifOlder, 100, false, false, true},
      {"read-only kept", Always, 0, true, false, false},
      {"read-only replaced", Always, 0, true, true, true},
  };
  // The entry's time as the file system sees it: extract it once.
  TVODIzOra first;
  ASSERT_EQ(ExtractAll(first, zipName, dir / "ref"), 1);
  // The on-disk time of the freshly extracted entry; a replaced file must end up with exactly this
  // time.
  time_t entryTime = MTime(dir / "ref/f.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's index in the table (o-0 to o-8), so each case starts from its own directory.
    std::string out = dir / (std::string("o-") + std::to_string(&c - cases));
    std::string target = out + "/f.txt";
    WriteFile(target, "old");
    // The existing file's age is set relative to the reference copy. For example, -100 makes it
    // 100 seconds older than the entry.
    fs::last_write_time(
        target, fs::last_write_time(dir / "ref/f.txt") + std::chrono::seconds(c.fileAgeSeconds));
    if (c.readOnly) ::chmod(target.c_str(), 0444);
    TVODIzOra zip;
    std::vector<TSkipReason> skips;
    zip.OnSkippingFile = [&skips](TVODIzOra&, TSkipReason r, const std::string&, int, bool&) {
      skips.push_back(r);
    };
    zip.SetZipName(zipName);
    zip.SetDestDir(out);
    zip.DoAll = true;
    zip.OverwriteMode = c.mode;
    zip.ReplaceReadOnly = c.replaceReadOnly;
    // A kept file counts 0 and raises exactly one skip event (the check two lines down); a
    // replaced one counts 1 and raises none.
    EXPECT_EQ(zip.ExtractFiles(), c.replaced ? 1 : 0);
    EXPECT_EQ(ReadFile(target), c.replaced ? "new contents" : "old");
    if (c.replaced) {
      EXPECT_EQ(MTime(target), entryTime);
    }
    EXPECT_EQ(skips.size(), c.replaced ? 0u : 1u);
  }
}

// Names with a leading "..", an absolute path, ".." in the middle, a drive prefix, a bare "..",
// and a path that ends in "..". They are stored uncompressed.
TEST_F(ExtractCases, HostileNamesLandInsideTheDestination) {
  std::string zipName =
      Make("evil.zip",
           "('../x1', 'a'), ('/tmp/tarvex-abs-x2', 'b'), ('a/../../x3', 'c'), ('C:\\\\x4', 'd'),"
           "('..', 'e'), ('sub/..', 'f'), ('./ok.txt', 'g'), ('d/../../../x5', 'h')",
           false);
  for (bool recreate : {true, false}) {
    SCOPED_TRACE(recreate ? "recreating directories" : "flat");
    std::string out = dir / (recreate ? "in/deep/r" : "in/deep/f");
    TVODIzOra zip;
    zip.SetZipName(zipName);
    zip.SetDestDir(out);
    zip.RecreateDirs = recreate;
    zip.DoAll = true;
    zip.OverwriteMode = Always;
    // The count is not checked; this test is only about where files land.
    zip.ExtractFiles();
    for (auto it = fs::recursive_directory_iterator(dir.path());
         it != fs::recursive_directory_iterator(); ++it) {
      std::string p = it->path().string();
      // rfind(prefix, 0) == 0 is a starts-with test. Apart from the destination tree, only the
      // files this fixture made may exist anywhere under the temporary directory.
      bool inside = p.rfind(dir / "in/deep/", 0) == 0 || p == dir / "in/deep" || p == dir / "in" ||
                    p == dir / "evil.zip" || p == dir / "make.py" || p == dir / "ref";
      EXPECT_TRUE(inside) << p;
    }
    EXPECT_FALSE(fs::exists("/tmp/tarvex-abs-x2"));
    // "../x1" lands as x1 directly in the destination: its leading ".." is dropped rather than
    // followed.
    EXPECT_EQ(ReadFile(out + "/x1"), "a");
    // With directories recreated, the absolute name keeps its folders below the destination; flat
    // extraction keeps only the file name.
    EXPECT_EQ(ReadFile(out + (recreate ? "/tmp/tarvex-abs-x2" : "/tarvex-abs-x2")), "b");
    EXPECT_EQ(ReadFile(out + "/ok.txt"), "g");
  }
}

// RootDir is stripped from stored directories of exactly its name (in any
// letter case only when IgnoreCase asks for it); a drive letter in a stored
// directory never reaches the host path.
TEST_F(ExtractCases, RootDirIsStrippedAndDriveLettersDropped) {
  std::string zipName =
      Make("root.zip", "('Data/sub/f.txt', 'f'), ('C:/docs/g.txt', 'g'), ('other/h.txt', 'h')");
  struct Case {
    const char* root;
    bool ignoreCase;
    const char* fPath;
  } cases[] = {
      {"Data", false, "sub/f.txt"}, {"data", false, "Data/sub/f.txt"}, {"data", true, "sub/f.txt"}};
  // Stripping with "Data" matches exactly; "data" strips only with IgnoreCase. The other two
  // entries land the same way in all three cases.
  for (const Case& c : cases) {
    // All three cases share one output directory, so it is cleared before each one.
    fs::remove_all(dir / "out");
    TVODIzOra zip;
    zip.SetZipName(zipName);
    zip.SetDestDir(dir / "out");
    zip.SetRootDir(c.root);
    zip.IgnoreCase = c.ignoreCase;
    zip.RecreateDirs = true;
    zip.DoAll = true;
    EXPECT_EQ(zip.ExtractFiles(), 3);
    EXPECT_EQ(ReadFile(dir / (std::string("out/") + c.fPath)), "f") << c.root << c.ignoreCase;
    // "C:/docs/g.txt" loses its drive letter and lands under docs.
    EXPECT_EQ(ReadFile(dir / "out/docs/g.txt"), "g");
    EXPECT_EQ(ReadFile(dir / "out/other/h.txt"), "h");
  }
}

// An entry whose data decodes to more than its declared size fails and leaves
// no file; the archive's other entries still extract.
void ExpectTooLongEntryFails(const std::string& archive, const std::string& out,
                             const std::string& tooLong, int othersExtracted) {
  // The oversized entry must be reported through OnBadCRC exactly once, and the index it gives
  // must name that entry.
  SCOPED_TRACE(archive);
  TVODIzOra zip;
  std::vector<int> badCrc;
  zip.OnBadCRC = [&badCrc](TVODIzOra&, uint32_t, uint32_t, int i) { badCrc.push_back(i); };
  EXPECT_EQ(ExtractAll(zip, archive, out), othersExtracted);
  ASSERT_EQ(badCrc.size(), 1u);
  EXPECT_EQ(zip.EntryFullName(badCrc[0]), tooLong);
  EXPECT_FALSE(fs::exists(out + "/" + tooLong));
}

TEST_F(ExtractCases, DataLongerThanTheDeclaredSizeFailsAndLeavesNoFile) {
  // Stored, so the data bytes are the 40 content bytes themselves.
  std::string stored = Make("long.zip", "('long.txt', 'z' * 40)", false);
  std::string bytes = ReadFile(stored);
  // Finds the first central directory record. The field at offset 24 is the uncompressed size: 4
  // signature bytes, then six 2-byte fields, then 4 CRC bytes and 4 compressed-size bytes make 24.
  size_t central = bytes.find("PK\x01\x02");
  // Only the low byte is written, since the field's upper bytes are already 0 for a size of 40.
  // The local header still says 40.
  bytes[central + 24] = 10;  // declared uncompressed size: 10 of 40
  WriteFile(stored, bytes);
  ExpectTooLongEntryFails(stored, dir / "out", "long.txt", 0);
}

// Same check on a deflated entry: "first" fails and the archive's one other entry extracts.
TEST(InteropExtract, DeflatedDataLongerThanTheDeclaredSizeFailsAndLeavesNoFile) {
  TempDir dir;
  ExpectTooLongEntryFails(
      testing::TestData("interop/la_test_read_format_zip_size_exceeds_declared_deflate.zip"),
      dir / "out", "first", 1);
}

TEST_F(ExtractCases, WrongPasswordIsNeverReportedAsSuccess) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip missing";
  WriteFile(dir / "src/secret.txt", std::string(5000, 's') + "end");
  ASSERT_EQ(Shell("cd " + Quote(dir / "src") + " && zip -q -P right ../pw.zip secret.txt"), 0);
  {
    // "first" is wrong. The handler then offers "wrong1", "wrong2" and "right" in turn, and the
    // file must extract on the third offer.
    TVODIzOra zip;  // a handler offering passwords in turn
    std::vector<std::string> offers = {"wrong1", "wrong2", "right"};
    size_t asked = 0;
    zip.Password = "first";
    zip.OnBadPassword = [&](TVODIzOra&, int, std::string& pw) {
      if (asked < offers.size()) pw = offers[asked++];
    };
    EXPECT_EQ(ExtractAll(zip, dir / "pw.zip", dir / "ok"), 1);
    EXPECT_EQ(ReadFile(dir / "ok/secret.txt"), ReadFile(dir / "src/secret.txt"));
  }
  // An empty password, wrong ones, and "rightt", a near miss that has the right password as a
  // prefix.
  for (const char* password : {"", "wrong", "WRONG!", "rightt"}) {
    SCOPED_TRACE(password);
    TVODIzOra zip;  // no handler: skipped, and nothing created
    zip.Password = password;
    std::vector<TSkipReason> skips;
    zip.OnSkippingFile = [&skips](TVODIzOra&, TSkipReason r, const std::string&, int, bool&) {
      skips.push_back(r);
    };
    EXPECT_EQ(ExtractAll(zip, dir / "pw.zip", dir / "no"), 0);
    // Exactly one skip, with the wrong-password reason; the entry is not counted and its file is
    // never created.
    EXPECT_EQ(skips, std::vector<TSkipReason>{skWrongPassword});
    EXPECT_FALSE(fs::exists(dir / "no/secret.txt"));
    EXPECT_FALSE(zip.TestEntry(0));
  }
}

// Testing the same entry twice starts decoding only once, passes no file name to OnStartUnZip, and
// writes nothing to disk.
TEST_F(ExtractCases, TestEntryTwiceDecodesOnceAndStoresNothing) {
  std::string zipName = Make("t.zip", "('a.txt', 'abc' * 1000), ('b.txt', 'b')");
  TVODIzOra zip;
  int started = 0;
  zip.OnStartUnZip = [&started](TVODIzOra&, int, std::string& fname, bool&) {
    ++started;
    EXPECT_EQ(fname, "");
  };
  zip.SetZipName(zipName);
  zip.ReadDirectory();
  EXPECT_TRUE(zip.TestEntry(0));
  EXPECT_TRUE(zip.TestEntry(0));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(zip.SelectedCount(), 0);
  zip.SetEntrySelected(0, true);
  zip.SetEntrySelected(1, true);
  // -1 tests the selected entries; afterwards the selection is empty again.
  EXPECT_TRUE(zip.TestEntry(-1));
  EXPECT_EQ(zip.SelectedCount(), 0);
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
}

TEST_F(ExtractCases, ExtractSelectedTakesOnlyTheMarkedEntries) {
  std::string zipName = Make("s.zip", "('a.txt', 'a'), ('b.txt', 'b'), ('c.txt', 'c')");
  TVODIzOra zip;
  zip.SetZipName(zipName);
  zip.ReadDirectory();
  zip.SetEntrySelected(1, true);
  zip.SetDestDir(dir / "sel");
  // Only entry 1 is selected, so only b.txt is written, and the selection is cleared afterwards.
  EXPECT_EQ(zip.ExtractSelected(), 1);
  EXPECT_EQ(zip.SelectedCount(), 0);
  EXPECT_TRUE(fs::exists(dir / "sel/b.txt"));
  EXPECT_FALSE(fs::exists(dir / "sel/a.txt"));
  zip.FilesList().Add("C*");  // patterns match case-sensitively by default
  EXPECT_EQ(zip.ExtractFiles(), 0);
  EXPECT_FALSE(fs::exists(dir / "sel/c.txt"));
  zip.IgnoreCase = true;
  // The pattern is added again before the case-insensitive run; after that run the list is found
  // empty, as the last check shows.
  zip.FilesList().Add("C*");
  EXPECT_EQ(zip.ExtractFiles(), 1);
  EXPECT_TRUE(fs::exists(dir / "sel/c.txt"));
  EXPECT_EQ(zip.FilesList().Count(), 0);
}

// ---- Archives of the legacy methods made by other tools ----

TEST(InteropExtract, LegacyArchivesExtractByteIdentically) {
  const std::string legacy = testing::TestData("legacy/");
  for (const auto& item : fs::directory_iterator(legacy)) {
    std::string name = item.path().filename().string();
    // Both letter cases of the extension count; every other file in the directory is skipped.
    if (item.path().extension() != ".zip" && item.path().extension() != ".ZIP") continue;
    SCOPED_TRACE(name);
    TempDir dir;
    TVODIzOra zip;
    int count = ExtractAll(zip, item.path().string(), dir.path());
    // Every entry of each legacy archive must extract.
    EXPECT_EQ(count, zip.EntryCount());
    // Archives whose names start with "hw_" have their source files under inputs/ to compare byte
    // for byte.
    if (name.rfind("hw_", 0) == 0) {
      for (int i = 0; i < zip.EntryCount(); ++i)
        EXPECT_EQ(ReadFile(dir / zip.EntryName(i)), ReadFile(legacy + "inputs/" + zip.EntryName(i)))
            << zip.EntryName(i);
    }
    if (name == "wrapped_zip2_reduce4_hamlet_2048.zip") {
      // The extracted file is compared with the expected text file kept beside the archives.
      EXPECT_EQ(ReadFile(dir / "HAMLET.2K"), ReadFile(legacy + "expected_hamlet_head_2048.txt"));
    }
  }
}

}  // namespace
}  // namespace tarvex
