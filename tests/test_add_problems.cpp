// SPDX-License-Identifier: MIT
// What adding does with files it cannot take as they are: names that match
// nothing ("nothing to do", no archive), unreadable files and folders,
// pipes and dead links (named, counted, exit 18, the rest added), and files
// that change while they are read (stored as read, consistent headers).
// Exit statuses and whether an archive is left are compared with Info-ZIP
// zip in the same case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/write/entry_encoder.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// A command run as an unprivileged user when the tests run as root, so that
// permissions apply; empty when there is no way to drop them.
std::string Unprivileged() {
  if (::geteuid() != 0) return " ";
  if (HaveTool("setpriv") &&
      testing::Run("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0)
    return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (HaveTool("runuser") && testing::Run("runuser -u nobody -- true 2>/dev/null") == 0)
    return "runuser -u nobody -- ";
  return {};
}

// A tree with one of everything, readable by the unprivileged user except
// where it must not be.
void MakeTroubleTree(const TempDir& dir) {
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "secret.txt", "s");
  ::chmod((dir / "secret.txt").c_str(), 0);
  WriteFile(dir / "src/ok/1.txt", "1");
  WriteFile(dir / "src/locked/2.txt", "2");
  ::chmod((dir / "src/locked").c_str(), 0);
  fs::create_directories(dir / "empty");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  fs::create_symlink(dir / "nowhere", dir / "dead");
  ::chmod(dir.path().c_str(), 0777);  // the unprivileged user writes the archive here
}

struct TProblemCase {
  const char* name;
  std::string ours;  // arguments after "add x.zip"
  std::string zip;   // the same for zip after "x.zip"
  bool existing;     // x.zip holds a.txt before the run
  int zipStatus;     // what zip does: exit status and whether x.zip is there afterwards
  bool zipArchive;
  int status;  // what we do
  bool archive;
  const char* said;  // in our output
};

// Where we depart from zip, the task is why: zip says nothing of an
// unreadable folder, a pipe or a dead link, and leaves an empty archive
// when no file could be read.
const TProblemCase kProblemCases[] = {
    {"NothingMatches", "'nomatch*'", "'nomatch*'", false, 12, false, 12, false, "nothing to do"},
    {"OnlyAMissingFile", "missing.txt", "missing.txt", false, 12, false, 12, false, "no such file"},
    {"NothingMatchesAnExistingArchive", "'nomatch*'", "'nomatch*'", true, 12, true, 12, true,
     "was not changed"},
    {"FreshenWithNothingToFreshen", "--freshen src/ok/1.txt", "-f src/ok/1.txt", true, 12, true, 12,
     true, "nothing to do"},
    {"EmptyFolderWithoutFolderEntries", "empty -r -D", "-r -D empty", false, 12, false, 12, false,
     "nothing to do"},
    {"UnreadableFileBesideAReadableOne", "a.txt secret.txt", "a.txt secret.txt", false, 18, true,
     18, true, "secret.txt: could not open for reading"},
    // zip leaves an empty 22-byte archive
    {"OnlyAnUnreadableFile", "secret.txt", "secret.txt", false, 18, true, 18, false,
     "no archive was written"},
    // zip says nothing and exits 0
    {"UnreadableFolder", "src -r", "-r src", false, 0, true, 18, true,
     "src/locked/: folder cannot be read"},
    {"UnreadableFolderNamedItself", "src/locked -r", "-r src/locked", false, 0, true, 18, true,
     "src/locked/: folder cannot be read"},
    {"PipeBesideAFile", "a.txt pipe", "a.txt pipe", false, 0, true, 18, true,
     "pipe: is a pipe, socket or device"},
    {"DeadLinkBesideAFile", "a.txt dead", "a.txt dead", false, 0, true, 18, true,
     "dead: is a link that leads nowhere"},
    // zip warns "name not matched" and exits 0; a name given and not added
    // is a warning here
    {"MissingFileBesideAFile", "a.txt missing.txt", "a.txt missing.txt", false, 0, true, 18, true,
     "missing.txt: no such file"},
};

class AddProblems : public ::testing::TestWithParam<TProblemCase> {};

TEST_P(AddProblems, StatusAndArchiveAsZipWouldLeaveThem) {
  const TProblemCase& c = GetParam();
  const std::string as = Unprivileged();
  if (as.empty()) GTEST_SKIP() << "no way to run as an unprivileged user";
  TempDir dir;
  MakeTroubleTree(dir);
  auto run = [&](const std::string& command, int& status) {
    std::string before;
    if (c.existing) {
      testing::Run("cd " + Quote(dir.path()) + " && zip -q x.zip a.txt && chmod 666 x.zip");
      before = ReadFile(dir / "x.zip");
    }
    std::string out = Capture("cd " + Quote(dir.path()) + " && " + as + command + " 2>&1", &status);
    const bool there = fs::exists(dir / "x.zip");
    if (c.existing && there) {
      EXPECT_TRUE(ReadFile(dir / "x.zip") == before) << command;
    }
    fs::remove(dir / "x.zip");
    return std::make_pair(there, out);
  };
  if (HaveTool("zip")) {
    int zipStatus = -1;
    auto [there, out] = run("zip x.zip " + c.zip, zipStatus);
    EXPECT_EQ(zipStatus, c.zipStatus) << "zip " << c.zip << "\n" << out;
    EXPECT_EQ(there, c.zipArchive) << "zip " << c.zip;
  }
  int status = -1;
  auto [there, out] = run(Quote(kCli) + " add x.zip " + c.ours, status);
  EXPECT_EQ(status, c.status) << out;
  EXPECT_EQ(there, c.archive) << out;
  EXPECT_NE(out.find(c.said), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, AddProblems, ::testing::ValuesIn(kProblemCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddProblems, WhatCouldNotBeAddedIsCountedInTheClosingLine) {
  const std::string as = Unprivileged();
  if (as.empty()) GTEST_SKIP() << "no way to run as an unprivileged user";
  TempDir dir;
  MakeTroubleTree(dir);
  int status = -1;
  std::string out = Capture("cd " + Quote(dir.path()) + " && " + as + Quote(kCli) +
                                " add x.zip a.txt secret.txt pipe src -r 2>&1",
                            &status);
  EXPECT_EQ(status, 18) << out;
  // a.txt src/ src/ok/ src/ok/1.txt src/locked/ went in; secret.txt, the
  // pipe and the contents of src/locked did not.
  EXPECT_NE(out.find("added 5 of 8 files; 3 could not be added"), std::string::npos) << out;
}

// ---- Files that change while they are read --------------------------------

enum class TChange { Shrink, Grow, GrowWhileRead };

struct TChangeCase {
  const char* name;
  int64_t size;
  TChange change;
  std::string password;
  TEncryption encryption;
  int threads;
};

class AddChangingFile : public ::testing::TestWithParam<TChangeCase> {};

// The file is stored as it was read, the rest is added, the run says so,
// and the headers agree with the bytes: the peers test the archive clean.
TEST_P(AddChangingFile, IsStoredAsReadAndTheRestAdded) {
  const TChangeCase& c = GetParam();
  TempDir dir;
  const std::string log = dir / "log.txt";
  std::string data;
  for (int64_t i = 0; static_cast<int64_t>(data.size()) < c.size; ++i)
    data += "line " + std::to_string(i) + "\n";
  data.resize(static_cast<size_t>(c.size));
  WriteFile(log, data);
  WriteFile(dir / "other.txt", "other");
  TZORAzi zip;
  zip.SetThreads(c.threads);
  zip.Password = c.password;
  zip.Encryption = c.encryption;
  zip.SetZipName(dir / "x.zip");
  zip.FilesList().Add(log);
  zip.FilesList().Add(dir / "other.txt");
  std::vector<std::string> changed;
  zip.OnSourceProblem = [&changed](TZORAzi&, const std::string& n, TSourceProblem p) {
    if (p == TSourceProblem::Changed) changed.push_back(n);
  };
  auto append = [&log](const std::string& more) {
    FILE* f = std::fopen(log.c_str(), "ab");
    std::fwrite(more.data(), 1, more.size(), f);
    std::fclose(f);
  };
  bool once = false;
  zip.OnStartZip = [&](TZORAzi&, const std::string& n, TZipHeaderInfo&, bool&) {
    if (n != log || once) return;
    once = true;
    if (c.change == TChange::Shrink) ::truncate(log.c_str(), c.size / 3);
    if (c.change == TChange::Grow) append(std::string(70000, 'g'));
  };
  int grown = 0;
  if (c.change == TChange::GrowWhileRead)
    zip.OnFilePercentDone = [&](TVODIzOra&, int) {
      if (grown++ < 5) append("grown while read\n");
    };
  EXPECT_EQ(zip.CompressFiles(), 2);
  EXPECT_EQ(changed, std::vector<std::string>{log});
  const std::string now = ReadFile(log);
  // What was stored is the file as it was read: the file as it is now, or,
  // where the file grew again after its last bytes were read (a large file
  // is read in pieces ahead of the progress reports), the start of it.
  const std::string pw = c.password.empty() ? "" : " -P " + Quote(c.password);
  const std::string sizes = Capture(
      "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
      "print([i.file_size for i in z.infolist()])\" " +
      Quote(dir / "x.zip"));
  size_t stored = now.size();
  if (c.change == TChange::GrowWhileRead) {
    stored = std::stoul(sizes.substr(1));
    EXPECT_GT(stored, static_cast<size_t>(c.size)) << "bytes added while the file was read";
    ASSERT_LE(stored, now.size());
  }
  if (c.encryption == TEncryption::ZipCrypto) {  // Info-ZIP unzip knows no AES
    EXPECT_TRUE(Capture("unzip -p" + pw + " " + Quote(dir / "x.zip") + " log.txt") ==
                now.substr(0, stored));
    EXPECT_EQ(testing::Run("unzip -tq" + pw + " " + Quote(dir / "x.zip") + " >/dev/null"), 0);
  }
  if (HaveTool("7z")) {
    EXPECT_EQ(
        testing::Run("7z t -p" + Quote(c.password) + " " + Quote(dir / "x.zip") + " >/dev/null"),
        0);
  }
  // Local and central headers agree (unzip -t checks the data; Python's
  // reader compares the local name and sizes again).
  EXPECT_EQ(sizes, "[" + std::to_string(stored) + ", 5]\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddChangingFile,
    ::testing::Values(
        TChangeCase{"BigFileShrinks", 3 << 20, TChange::Shrink, "", TEncryption::ZipCrypto, 1},
        TChangeCase{"SmallFileGrows", 5000, TChange::Grow, "", TEncryption::ZipCrypto, 1},
        TChangeCase{"BigFileGrowsWhileRead", 2 << 20, TChange::GrowWhileRead, "",
                    TEncryption::ZipCrypto, 1},
        TChangeCase{"ShrinksOverThreads", 3 << 20, TChange::Shrink, "", TEncryption::ZipCrypto, 2},
        TChangeCase{"GrowsOverThreads", 5000, TChange::Grow, "", TEncryption::ZipCrypto, 2},
        TChangeCase{"EncryptedShrinks", 3 << 20, TChange::Shrink, "pw", TEncryption::ZipCrypto, 1},
        TChangeCase{"AesGrowsWhileRead", 2 << 20, TChange::GrowWhileRead, "pw", TEncryption::Aes256,
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

// A source whose bytes differ on every reading from its start: each seek to
// the beginning makes a new version of it (different bytes, and one byte
// longer). Versions past `changes` stay as they are.
class TShiftingSource : public TStream {
 public:
  TShiftingSource(int64_t size, int changes) : size_(size), changes_(changes) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t size = size_ + version_;
    const int64_t n = std::max<int64_t>(0, std::min(count, size - pos_));
    std::memset(buffer, 'a' + version_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, int origin) override {
    if (origin == soBeginning && offset == 0 && version_ < changes_) ++version_;
    if (origin == soBeginning) pos_ = offset;
    return pos_;
  }
  void SetSize(int64_t) override {}

 private:
  const int64_t size_;
  const int changes_;
  int version_ = 0;
  int64_t pos_ = 0;
};

class TVectorSink : public TEntrySink {
 public:
  void Write(const uint8_t* data, size_t count) override {
    bytes.insert(bytes.end(), data, data + count);
  }
  int64_t Size() const override { return static_cast<int64_t>(bytes.size()); }
  void Restart() override { bytes.clear(); }
  std::vector<uint8_t> bytes;
};

// With traditional encryption the header's check byte is the CRC-32 of a
// first reading: a file whose second reading differs is read again; one
// that differs on every reading cannot be stored consistently and is given
// up (the writer leaves it out and goes on).
TEST(AddChangingFile, EncryptedSourceIsReadAgainUntilTwoReadingsAgree) {
  struct TCase {
    int changes;
    bool givenUp;
  } cases[] = {{0, false}, {1, false}, {3, false}, {100, true}};
  for (const TCase& c : cases) {
    TShiftingSource source(100000, c.changes);
    TEncodeSettings settings;
    settings.password = "pw";
    TDeflateBuffers buffers;
    TVectorSink sink;
    const std::string name = "shifting";
    TEntryEncoder encoder(source, 100000, name, settings, buffers, sink, {});
    if (c.givenUp) {
      EXPECT_THROW(encoder.Run(), ESourceChanged) << c.changes;
      continue;
    }
    TEncodeResult r = encoder.Run();
    EXPECT_EQ(r.size, 100000 + c.changes) << c.changes;
    EXPECT_EQ(r.changed, c.changes > 0) << c.changes;
  }
}

}  // namespace
}  // namespace tarvex
