// SPDX-License-Identifier: MIT
// Tests of the archive writer. Every archive it writes is checked by the
// peers (Info-ZIP unzip, Python's zipfile, 7-Zip) and extracted by them to
// byte-identical files; failures half-way through an update must leave the
// old archive byte for byte as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "fsutil/pathutil.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipfile_entries.h"
#include "zip/format/zip_errors.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

int Shell(const std::string& command) {
  return testing::Run(command);
}

// An entry the way zipfile sees it:
// flags/flag bits|method|crc|csize|size|date_time|sha1 of the raw entry data
std::string Summary(const testing::ZipfileEntry& e) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", e.crc);
  return std::to_string(e.localFlags) + "/" + std::to_string(e.centralFlags) + "|" +
         std::to_string(e.method) + "|" + crc + "|" + std::to_string(e.compressedSize) + "|" +
         std::to_string(e.size) + "|" + e.dateTime + "|" + e.digest;
}

struct Fixture {
  TempDir dir;
  std::string src = dir / "src";
  std::string tmp = dir / "tmp";  // TempPath of the writer, expected empty after every run
  Fixture() { fs::create_directories(tmp); }
  // The entries by name, each as Summary gives it.
  std::map<std::string, std::string> Entries(const std::string& zip) const {
    std::map<std::string, std::string> out;
    for (const auto& e : testing::ZipfileEntries(zip)) out[e.name] = Summary(e);
    return out;
  }
  bool TempEmpty() const { return fs::is_empty(tmp); }
};

// The fixture tree: text, incompressible and empty files, names beyond
// ASCII (one that code page 437 holds and one it does not), a subdirectory.
const std::map<std::string, std::string>& TreeFiles() {
  static const std::map<std::string, std::string> files = [] {
    std::string text, noise;
    for (int i = 0; i < 4000; ++i)
      text += "line " + std::to_string(i * 7 % 1000) + " of the fixture text\n";
    uint32_t x = 12345;
    for (int i = 0; i < 70000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    return std::map<std::string, std::string>{{"text.txt", text},
                                              {"noise.bin", noise},
                                              {"empty", ""},
                                              {"sub/grüße.txt", "grüße\n"},
                                              {"sub/deep/日本語.txt", "nihongo\n"}};
  }();
  return files;
}

void MakeTree(const std::string& root) {
  for (const auto& [name, data] : TreeFiles()) {
    WriteFile(root + "/" + name, data);
    Shell("touch -d '2021-03-04 05:06:08' " + Quote(root + "/" + name));
  }
}

// The tree's files, and entries of their folders only when asked (the
// tests count files).
void ZipTree(TZORAzi& zip, const std::string& archive, const std::string& root,
             bool folderEntries = false) {
  zip.AddDirEntriesOnRecurse = folderEntries;
  zip.SetZipName(archive);
  zip.SetRootDir(root);
  zip.SetRelativePaths(true);
  zip.FilesList().Add(root + "/*");
  zip.CompressFiles();
}

std::string PeerTest(const std::string& tool, const std::string& zip, const std::string& password) {
  int status = -1;
  std::string cmd;
  if (tool == "unzip")
    cmd = "unzip -tq " + (password.empty() ? "" : "-P " + Quote(password) + " ") + Quote(zip);
  if (tool == "7z") cmd = "7z t -p" + Quote(password) + " " + Quote(zip);
  if (tool == "python3")
    cmd =
        "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
        "z.setpassword(sys.argv[2].encode());"
        " sys.exit(z.testzip() is not None)\" " +
        Quote(zip) + " " + Quote(password);
  std::string out = Capture(cmd + " 2>&1", &status);
  return status == 0 ? "" : tool + " failed: " + out;
}

std::string PeerExtract(const std::string& tool, const std::string& zip,
                        const std::string& password, const std::string& dest) {
  std::string cmd;
  if (tool == "unzip")
    cmd = "unzip -qo " + (password.empty() ? "" : "-P " + Quote(password) + " ") + Quote(zip) +
          " -d " + Quote(dest);
  if (tool == "7z") cmd = "7z x -y -p" + Quote(password) + " -o" + Quote(dest) + " " + Quote(zip);
  if (tool == "python3")
    cmd =
        "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
        "z.extractall(sys.argv[3], pwd=sys.argv[2].encode())\" " +
        Quote(zip) + " " + Quote(password) + " " + Quote(dest);
  return Capture(cmd + " >/dev/null 2>&1; echo $?");
}

// ---- Interoperability ------------------------------------------------------

struct PeerCase {
  int level;
  std::string password;
};

class WriterPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(WriterPeers, ArchivePassesPeersAndExtractsIdentically) {
  const PeerCase& c = GetParam();
  Fixture f;
  MakeTree(f.src);
  TZORAzi zip;
  zip.SetPackLevel(c.level);
  zip.Password = c.password;
  ZipTree(zip, f.dir / "out.zip", f.src);
  EXPECT_EQ(zip.EntryCount(), static_cast<int>(TreeFiles().size()));

  for (const char* tool : {"unzip", "python3", "7z"}) {
    if (!HaveTool(tool)) continue;
    EXPECT_EQ(PeerTest(tool, f.dir / "out.zip", c.password), "");
    std::string dest = f.dir / (std::string("x-") + tool);
    PeerExtract(tool, f.dir / "out.zip", c.password, dest);
    for (const auto& [name, data] : TreeFiles()) {
      // Names that code page 437 holds are stored in it; Info-ZIP unzip and
      // p7zip on Linux give such names as Latin-1 or raw bytes, never UTF-8.
      // zipfile decodes them, and checks them here.
      if (std::string(tool) != "python3" && name == "sub/grüße.txt") continue;
      EXPECT_EQ(ReadFile(dest + "/" + name), data) << tool << " " << name;
      struct stat st {};
      ASSERT_EQ(::stat((dest + "/" + name).c_str(), &st), 0) << tool << " " << name;
      EXPECT_EQ(st.st_size, static_cast<off_t>(data.size()));
    }
  }
  for (const auto& [name, info] : f.Entries(f.dir / "out.zip")) {
    EXPECT_NE(info.find("|2021-3-4-5-6-8|"), std::string::npos) << name << " " << info;
    bool encrypted = std::stoi(info) & 1;
    EXPECT_EQ(encrypted, !c.password.empty()) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndPasswords, WriterPeers,
                         ::testing::Values(PeerCase{0, ""}, PeerCase{1, ""}, PeerCase{6, ""},
                                           PeerCase{9, ""}, PeerCase{0, "secret"},
                                           PeerCase{1, "secret"}, PeerCase{6, "pa ss"},
                                           PeerCase{9, "secret"}),
                         [](const auto& info) {
                           return "Level" + std::to_string(info.param.level) +
                                  (info.param.password.empty() ? "Plain" : "Encrypted");
                         });

TEST(Writer, UpdatingAnInfoZipArchiveKeepsOtherEntriesByteIdentical) {
  if (!HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip missing";
  Fixture f;
  MakeTree(f.src);
  std::string archive = f.dir / "peer.zip";
  ASSERT_EQ(
      Shell("cd " + Quote(f.src) + " && zip -qr " + Quote(archive) + " text.txt noise.bin sub"), 0);
  auto before = f.Entries(archive);
  Shell("touch -d '2022-01-01 00:00:00' " + Quote(f.src + "/text.txt"));
  WriteFile(f.src + "/new.txt", "new file\n");

  TZORAzi zip;
  zip.SetZipName(archive);
  zip.SetRootDir(f.src);
  zip.SetRelativePaths(true);
  zip.TempPath = f.tmp;
  zip.FilesList().Add(f.src + "/text.txt");
  zip.FilesList().Add(f.src + "/new.txt");
  EXPECT_EQ(zip.CompressFiles(), 2);  // text.txt is newer: replaced; new.txt added

  auto after = f.Entries(archive);
  for (const auto& [name, info] : before)
    if (name != "text.txt") {
      EXPECT_EQ(after[name], info) << name;
    }
  EXPECT_NE(after["text.txt"], before["text.txt"]);
  EXPECT_TRUE(after.count("new.txt"));
  EXPECT_EQ(PeerTest("unzip", archive, ""), "");
  EXPECT_EQ(PeerTest("python3", archive, ""), "");
  EXPECT_TRUE(f.TempEmpty());
}

// A comment over the format's 65,535 bytes was cut to that length without a
// word, the rest of the user's text lost. It is refused, the archive as it
// was; the longest comment that fits is kept whole.
TEST(Writer, CommentTooLongIsRefusedNotCut) {
  Fixture f;
  WriteFile(f.src + "/a.txt", "alpha\n");
  const std::string archive = f.dir / "c.zip";
  {
    TZORAzi zip;
    zip.SetZipName(archive);
    zip.SetRootDir(f.src);
    zip.SetRelativePaths(true);
    zip.FilesList().Add(f.src + "/a.txt");
    ASSERT_EQ(zip.CompressFiles(), 1);
  }
  const std::string before = ReadFile(archive);
  TZORAzi zip;
  zip.SetZipName(archive);
  zip.ReadDirectory();
  EXPECT_THROW(zip.SetArchiveComment(std::string(65536, 'c')), ECommentTooLong);
  EXPECT_THROW(zip.SetEntryComment(0, std::string(65536, 'e')), ECommentTooLong);
  EXPECT_EQ(zip.ArchiveComment(), "");
  EXPECT_EQ(zip.EntryComment(0), "");
  EXPECT_EQ(ReadFile(archive), before);
  zip.SetArchiveComment(std::string(65535, 'c'));
  zip.SaveModifiedArchive();
  TZORAzi reread;
  reread.SetZipName(archive);
  reread.ReadDirectory();
  EXPECT_EQ(reread.ArchiveComment(), std::string(65535, 'c'));
}

// Entries that a streaming writer gave a data descriptor are copied with the
// flag cleared (plain) or with flag and descriptor kept (encrypted, whose
// password check depends on the flag).
TEST(Writer, CopiedDataDescriptorEntriesStayValid) {
  if (!HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip missing";
  Fixture f;
  MakeTree(f.src);
  for (std::string password : {"", "pw"}) {
    std::string archive = f.dir / ("dd" + password + ".zip");
    std::string opt = password.empty() ? "" : "-P " + password + " ";
    ASSERT_EQ(Shell("cat " + Quote(f.src + "/text.txt") + " | zip -q " + opt + "-fd - - > " +
                    Quote(archive)),
              0);
    auto before = f.Entries(archive);
    ASSERT_TRUE(std::stoi(before["-"]) & 8) << "peer wrote no descriptor";
    TZORAzi zip;
    zip.SetZipName(archive);
    zip.Password = password;
    zip.FilesList().Add(f.src + "/empty");
    zip.CompressFiles();
    auto after = f.Entries(archive);
    EXPECT_EQ(std::stoi(after["-"]) & 8, password.empty() ? 0 : 8);
    EXPECT_EQ(after["-"].substr(after["-"].rfind('|')), before["-"].substr(before["-"].rfind('|')));
    for (const char* tool : {"unzip", "python3", "7z"})
      EXPECT_EQ(PeerTest(tool, archive, password), "") << password;
  }
}

// ---- Entry values and list handling --------------------------------------

TEST(Writer, EntryValuesFollowTheFormatRules) {
  Fixture f;
  MakeTree(f.src);
  TZORAzi zip;
  zip.SetPackLevel(9);
  zip.Password = "x";
  zip.NoCompressList().Add("*.txt");
  ZipTree(zip, f.dir / "v.zip", f.src, true);
  auto entries = f.Entries(f.dir / "v.zip");
  // Directory entries: method 0, sizes 0, CRC 0, attributes 32.
  ASSERT_TRUE(entries.count("sub/"));
  EXPECT_EQ(entries["sub/"].substr(0, entries["sub/"].find("|20")), "0/0|0|00000000|0|0");
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const TZipHeaderInfo& e = zip.Entry(i);
    if (e.FileName().empty()) {
      EXPECT_EQ(e.ExternalAttributes & 0xFF, 32u);
      continue;
    }
    EXPECT_TRUE(e.IsEncrypted()) << e.FullName();
    EXPECT_FALSE(e.HasDataDescriptor());
    const bool stored =
        e.FileName().ends_with(".txt") || e.UncompressedSize == 0 || e.FileName() == "noise.bin";
    if (e.FileName().ends_with(".txt")) {
      EXPECT_EQ(e.CompressionMethod, 0) << e.FullName();
    }
    if (e.CompressionMethod == 0) {
      EXPECT_EQ(e.CompressedSize, e.UncompressedSize + 12) << e.FullName();
    }
    if (!stored) {
      EXPECT_EQ(e.Flags & 2, 2);  // level 9 marks "maximum"
    }
  }
  EXPECT_EQ(PeerTest("unzip", f.dir / "v.zip", "x"), "");
}

TEST(Writer, PropertySetterRules) {
  TZORAzi zip;
  struct {
    int given, stored;
  } levels[] = {{-5, 0}, {0, 0}, {6, 6}, {9, 9}, {12, 12}, {42, 12}};
  for (auto l : levels) {
    zip.SetPackLevel(l.given);
    EXPECT_EQ(zip.PackLevel(), l.stored);
  }
  zip.SetStoreVolumes(true);
  EXPECT_TRUE(zip.StorePaths());
  zip.SetRelativePaths(true);
  EXPECT_TRUE(zip.Recurse);
  zip.SetStorePaths(false);
  EXPECT_FALSE(zip.StoreVolumes());
  EXPECT_FALSE(zip.RelativePaths());
  zip.SetZipName("   ");
  zip.FilesList().Add("/etc/hostname");
  EXPECT_EQ(zip.CompressFiles(), 0);
}

TEST(Writer, UpdateFreshenDuplicatesAndTheArchiveItself) {
  Fixture f;
  MakeTree(f.src);
  std::string archive = f.src + "/self.zip";  // inside the tree the wildcard walks
  TZORAzi zip;
  zip.TempPath = f.tmp;
  ZipTree(zip, archive, f.src);
  EXPECT_EQ(zip.EntryCount(), static_cast<int>(TreeFiles().size()));
  std::string first = ReadFile(archive);

  // Unchanged files keep their entries: nothing is compressed.
  int kept = 0;
  zip.OnUpdate = [&kept](TZORAzi&, TUpdateAction a, int) { kept += a == udKeep; };
  ZipTree(zip, archive, f.src);
  EXPECT_EQ(kept, static_cast<int>(TreeFiles().size()));
  EXPECT_EQ(f.Entries(archive), [&] {
    WriteFile(f.dir / "first.zip", first);
    return f.Entries(f.dir / "first.zip");
  }());

  // Freshen ignores files that have no entry yet: with nothing else there is
  // nothing to do, and the archive is left as it was.
  WriteFile(f.src + "/other.txt", "x");
  zip.ZipAction = zaFreshen;
  zip.SetZipName(archive);
  zip.FilesList().Add(f.src + "/other.txt");
  const std::string beforeFreshen = ReadFile(archive);
  EXPECT_THROW(zip.CompressFiles(), ENothingToDo);
  EXPECT_TRUE(ReadFile(archive) == beforeFreshen);
  EXPECT_EQ(zip.EntryCount(), static_cast<int>(TreeFiles().size()));

  // Two items with one stored name: the second is skipped with reason 1.
  TZORAzi flat;
  std::vector<TSkipReason> reasons;
  flat.OnSkippingFile = [&reasons](TVODIzOra&, TSkipReason r, const std::string&, int, bool&) {
    reasons.push_back(r);
  };
  WriteFile(f.dir / "b/text.txt", "other");
  flat.SetZipName(f.dir / "flat.zip");
  flat.FilesList().Add(f.src + "/text.txt");
  flat.FilesList().Add(f.dir / "b/text.txt");
  EXPECT_EQ(flat.CompressFiles(), 1);
  EXPECT_EQ(reasons, std::vector<TSkipReason>{skFileExists});
  EXPECT_EQ(flat.FilesList().Count(), 0);
}

TEST(Writer, ExcludeListAndMissingFiles) {
  Fixture f;
  MakeTree(f.src);
  TZORAzi zip;
  std::vector<std::string> missing;
  zip.OnNoSuchFile = [&missing](TZORAzi&, const std::string& n) { missing.push_back(n); };
  zip.ExcludeList().Add("*.bin");
  zip.ExcludeList().Add("*/sub/deep/*");
  zip.FilesList().Add(f.src + "/nope.txt");
  ZipTree(zip, f.dir / "x.zip", f.src);
  EXPECT_EQ(missing, std::vector<std::string>{f.src + "/nope.txt"});
  std::set<std::string> names;
  for (int i = 0; i < zip.EntryCount(); ++i) names.insert(zip.EntryFullName(i));
  EXPECT_EQ(names, (std::set<std::string>{"text.txt", "empty", "sub\\grüße.txt"}));
}

// ---- Failures leave the archive as it was -----------------------------------

// (A file that changes while it is read no longer fails the run: it is
// stored as read; see test_add_problems.cpp.)
enum class Failure { Cancel, StopNow, WriteError };

struct FailureCase {
  const char* name;
  Failure failure;
};

class WriterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriterFailure, LeavesArchiveUnchangedAndNoTemporaryFile) {
  Fixture f;
  MakeTree(f.src);
  std::string archive = f.dir / "keep.zip";
  TZORAzi zip;
  ZipTree(zip, archive, f.src);
  const std::string before = ReadFile(archive);
  const int entries = zip.EntryCount();

  std::string big = f.dir / "big.dat";
  WriteFile(big, std::string(3 << 20, 'z'));
  zip.TempPath = f.tmp;
  zip.SetPackLevel(1);
  zip.FilesList().Add(f.src + "/text.txt");  // compressed first, then the failure
  zip.FilesList().Add(big);
  zip.ZipAction = zaReplace;
  rlimit saved{};
  switch (GetParam().failure) {
    case Failure::Cancel:
      zip.OnEndZip = [](TZORAzi& z, const std::string&, int64_t, int64_t, int64_t) { z.Cancel(); };
      break;
    case Failure::StopNow:
      zip.OnStartZipInfo = [](TZORAzi&, int, int64_t, TEndCentral&, bool& stop) { stop = true; };
      break;
    case Failure::WriteError: {
      // The temporary file may not grow past 1 MiB.
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit small = saved;
      small.rlim_cur = 1 << 20;
      zip.SetPackLevel(0);
      setrlimit(RLIMIT_FSIZE, &small);
      break;
    }
  }
  std::string message;
  try {
    zip.CompressFiles();
  } catch (const Exception& e) {
    message = e.Message();
  }
  if (GetParam().failure == Failure::WriteError) setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(message.empty()) << "the run reported success";
  EXPECT_TRUE(ReadFile(archive) == before) << "archive changed";
  EXPECT_TRUE(f.TempEmpty()) << "temporary file left behind";
  EXPECT_EQ(zip.EntryCount(), entries);
  EXPECT_EQ(zip.FilesList().Count(), 0);
  EXPECT_FALSE(zip.Busy());
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterFailure,
                         ::testing::Values(FailureCase{"Cancel", Failure::Cancel},
                                           FailureCase{"StopNow", Failure::StopNow},
                                           FailureCase{"WriteError", Failure::WriteError}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, FailedCreationLeavesNoArchive) {
  Fixture f;
  WriteFile(f.dir / "a.txt", "a");
  TZORAzi zip;
  zip.SetZipName(f.dir / "new.zip");
  zip.FilesList().Add(f.dir / "a.txt");
  zip.OnStartZipInfo = [](TZORAzi&, int, int64_t, TEndCentral&, bool& stop) { stop = true; };
  EXPECT_THROW(zip.CompressFiles(), EUserCanceled);
  EXPECT_FALSE(fs::exists(f.dir / "new.zip"));
}

}  // namespace
}  // namespace tarvex
