// SPDX-License-Identifier: MIT
// Files made ahead on worker threads must come out as one thread makes
// them: the same files, bytes, modes, times, links and folders, the same
// events in the same order on the caller's thread, nothing written through
// a link the archive planted, and after a cancel, a full disk or a handler
// that renames an entry, no file that one thread would not have left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "tests/support/small_disk.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::DosDateTime;
using testing::ReadFile;
using testing::SmallDisk;
using testing::StoredLink;
using testing::StoredZip;
using testing::TempDir;
using testing::TStoredEntry;
using testing::WriteFile;
namespace fs = std::filesystem;

TStoredEntry File(const std::string& name, const std::string& data, mode_t mode, int day) {
  TStoredEntry e{name, data};
  e.external = (0100000u | mode) << 16;
  e.dosDateTime = DosDateTime(2021, 1 + day % 12, 1 + day % 28, day % 24, 0, 0);
  return e;
}

TStoredEntry Folder(const std::string& name, mode_t mode, int day) {
  TStoredEntry e = File(name, "", 0, day);
  e.external = (0040000u | mode) << 16;
  return e;
}

std::string Text(int i) {
  return std::string(static_cast<size_t>(i * 37 % 3000), static_cast<char>('a' + i % 26)) +
         Format("#%d\n", i);
}

// Folders wide and deep, listed before their files (so their modes and
// times go on after them), empty folders, links inside and out, links
// planted in the way of later entries, equal names, a file and a folder
// of one name both ways round, and an entry whose data is damaged.
std::vector<TStoredEntry> TreeEntries() {
  std::vector<TStoredEntry> v;
  v.push_back(Folder("top/", 0750, 1));
  v.push_back(Folder("top/ro/", 0555, 2));
  v.push_back(Folder("top/empty/", 0711, 3));
  const mode_t modes[] = {0644, 0600, 0755, 0444, 0640};
  int n = 0;
  for (int f = 0; f < 15; ++f)
    for (int w = 0; w < 20; ++w, ++n)
      v.push_back(File(Format("top/w%02d/f%02d.txt", w, f), Text(n), modes[n % 5], n));
  std::string deep = "top/deep/";
  for (int level = 0; level < 12; ++level) {
    deep += Format("d%d/", level);
    v.push_back(File(deep + "leaf.txt", Text(level), 0644, level));
  }
  v.push_back(Folder("top/deep/d0/void/", 0700, 4));
  v.push_back(File("top/ro/a.txt", "in a read-only folder\n", 0644, 5));
  v.push_back(StoredLink("top/w01/link", "f00.txt"));
  v.push_back(StoredLink("top/w02/up", "../w03/f01.txt"));
  v.push_back(StoredLink("top/out", "../../outside"));
  v.push_back(StoredLink("top/alias", "w04"));
  v.push_back(File("top/alias/through.txt", "never through the link\n", 0644, 6));
  v.push_back(StoredLink("top/planted", "/tmp"));
  v.push_back(File("top/planted/x.txt", "below the destination\n", 0644, 7));
  v.push_back(File("top/dup.txt", "first\n", 0644, 8));
  v.push_back(File("top/clash", "a file\n", 0644, 9));
  v.push_back(File("top/clash/inner.txt", "not below a file\n", 0644, 10));
  v.push_back(File("top/clash2/inner.txt", "in a folder\n", 0644, 11));
  v.push_back(File("top/clash2", "not over a folder\n", 0644, 12));
  v.push_back(File("top/w05/bad.txt", "damaged-data-0123456789\n", 0644, 13));
  for (int i = 0; i < 400; ++i) v.push_back(File(Format("top/many/f%04d", i), Text(i), 0644, i));
  v.push_back(File("top/dup.txt", "second\n", 0600, 14));
  return v;
}

std::string MakeArchive(const std::string& path, const std::vector<TStoredEntry>& entries) {
  std::string bytes = StoredZip(entries);
  const size_t at = bytes.find("damaged-data-");
  if (at != std::string::npos) bytes[at + 3] ^= 0x20;
  WriteFile(path, bytes);
  return path;
}

// Every entry's time is in 2021; files there before the run are older.
constexpr time_t kMadeNow = 1700000000;
constexpr time_t kBefore = 1500000000;

// Everything below root as lstat shows it: kind, mode, time, and the bytes
// of a file or the target of a link.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& f : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(::lstat(f.path().c_str(), &st), 0);
    // A folder no entry stamps has the time it was made.
    const bool now = S_ISDIR(st.st_mode) && st.st_mtim.tv_sec > kMadeNow;
    std::string what = Format("%o ", static_cast<unsigned>(st.st_mode)) +
                       (now ? "now " : Format("%lld ", static_cast<long long>(st.st_mtim.tv_sec)));
    if (S_ISREG(st.st_mode)) what += ReadFile(f.path());
    if (S_ISLNK(st.st_mode)) what += fs::read_symlink(f.path()).string();
    // Lexically: fs::relative would follow a link to its target.
    tree[f.path().lexically_relative(root).generic_string()] = what;
  }
  return tree;
}

struct TOutcome {
  std::vector<std::string> events;
  std::map<std::string, std::string> tree;
  std::string error;  // what the run ended with, when it did not end well
  bool offThread = false;
};

class TRecordingHost : public THost {
 public:
  explicit TRecordingHost(std::vector<std::string>& events) : events_(events) {}
  void Progress(int64_t done, int64_t total) override {
    events_.push_back(
        Format("progress %lld/%lld", static_cast<long long>(done), static_cast<long long>(total)));
  }

 private:
  std::vector<std::string>& events_;
};

void Record(TVODIzOra& zip, TOutcome& out, const std::string& dest) {
  const std::thread::id caller = std::this_thread::get_id();
  auto note = [&out, caller](std::string event) {
    if (std::this_thread::get_id() != caller) out.offThread = true;
    out.events.push_back(std::move(event));
  };
  auto rel = [dest](const std::string& name) {
    return name.compare(0, dest.size(), dest) == 0 ? name.substr(dest.size()) : name;
  };
  zip.SetHost(std::make_shared<TRecordingHost>(out.events));
  zip.OnStartUnZip = [note, rel](TVODIzOra&, int i, std::string& name, bool&) {
    note(Format("start %d ", i) + rel(name));
  };
  zip.OnEndUnZip = [note, rel](TVODIzOra&, int i, const std::string& name) {
    note(Format("end %d ", i) + rel(name));
  };
  zip.OnBadCRC = [note](TVODIzOra&, uint32_t calc, uint32_t stored, int i) {
    note(Format("crc %d %08x %08x", i, calc, stored));
  };
  zip.OnSkippingFile = [note, rel, &zip](TVODIzOra&, TSkipReason reason, const std::string& name,
                                         int i, bool&) {
    note(Format("skip %d %d ", static_cast<int>(reason), i) + rel(name) + " " + zip.SkipDetail());
  };
  zip.OnFilePercentDone = [note](TVODIzOra&, int percent) { note(Format("file %d%%", percent)); };
}

using TSetUp = std::function<void(TVODIzOra&, TOutcome&, const std::string& dest)>;

TOutcome Extract(const std::string& archive, const std::string& dest, int threads,
                 const TSetUp& setUp = {}) {
  TOutcome out;
  TVODIzOra zip;
  zip.SetThreads(threads);
  zip.SetZipName(archive);
  zip.SetDestDir(dest);
  zip.RecreateDirs = true;
  zip.OverwriteMode = Always;
  zip.FilesList().Add("*");
  Record(zip, out, dest + "/");
  if (setUp) setUp(zip, out, dest + "/");
  try {
    out.events.push_back(Format("result %d", zip.ExtractFiles()));
  } catch (const std::exception& e) {
    out.error = e.what();
    const size_t at = out.error.find(dest);
    if (at != std::string::npos) out.error.erase(at, dest.size());
  }
  out.tree = Snapshot(dest);
  return out;
}

void ExpectSame(const TOutcome& one, const TOutcome& many) {
  EXPECT_EQ(many.error, one.error);
  for (const auto& [name, what] : one.tree) {
    const auto it = many.tree.find(name);
    if (it == many.tree.end())
      ADD_FAILURE() << name << " is missing";
    else if (it->second != what)
      ADD_FAILURE() << name << " is " << it->second.substr(0, 40) << ", not " << what.substr(0, 40);
  }
  for (const auto& [name, what] : many.tree)
    if (!one.tree.count(name)) ADD_FAILURE() << name << " should not be there";
  EXPECT_EQ(many.events, one.events);
  EXPECT_FALSE(many.offThread);
}

// An entry's turn ends once: with its file, a skip or a bad CRC.
void ExpectOneEndPerEntry(const std::vector<std::string>& events) {
  std::map<int, int> ends;
  for (const std::string& event : events) {
    int index = -1, reason = 0;
    if (std::sscanf(event.c_str(), "end %d", &index) == 1 ||
        std::sscanf(event.c_str(), "crc %d", &index) == 1 ||
        std::sscanf(event.c_str(), "skip %d %d", &reason, &index) == 2)
      ++ends[index];
  }
  for (const auto& [index, count] : ends) EXPECT_EQ(count, 1) << "entry " << index;
}

class FilesMadeOnThreads : public ::testing::TestWithParam<int> {};

TEST_P(FilesMadeOnThreads, GiveTheTreeAndEventsOfOneThread) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  const std::string archive = MakeArchive(dir / "tree.zip", TreeEntries());
  const TOutcome one = Extract(archive, dir / "one", 1);
  const TOutcome many = Extract(archive, dir / "many", GetParam());
  ExpectSame(one, many);
  ExpectOneEndPerEntry(many.events);
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  const auto& tree = many.tree;
  EXPECT_EQ(tree.count("top/w05/bad.txt"), 0u);
  EXPECT_EQ(tree.count("top/alias/through.txt"), 0u);
  EXPECT_EQ(tree.count("top/clash/inner.txt"), 0u);
  EXPECT_EQ(tree.count("top/planted/x.txt"), 1u);
  EXPECT_EQ(tree.count("top/out"), 0u);
  EXPECT_EQ(tree.count("top/many/f0399"), 1u);
  EXPECT_EQ(tree.count("top/deep/d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/leaf.txt"), 1u);
  EXPECT_EQ(tree.at("top/dup.txt").substr(0, 6), "100600");
  EXPECT_EQ(tree.at("top/ro").substr(0, 5), "40555");
  EXPECT_EQ(tree.at("top/empty").substr(0, 5), "40711");
  EXPECT_EQ(tree.at("top/w01/link").substr(0, 6), "120777");
}

// A handler that skips entries or sends one to the name of a later entry
// (which a worker may have made already) gets what it gets on one thread.
TEST_P(FilesMadeOnThreads, FollowHandlersThatSkipAndRename) {
  TempDir dir;
  const std::string archive = MakeArchive(dir / "tree.zip", TreeEntries());
  const TSetUp setUp = [](TVODIzOra& zip, TOutcome& out, const std::string& dest) {
    auto before = zip.OnStartUnZip;
    zip.OnStartUnZip = [before, dest](TVODIzOra& z, int i, std::string& name, bool& skip) {
      before(z, i, name, skip);
      if (name == dest + "top/many/f0200") name = dest + "top/many/f0230";
      if (i % 9 == 0) skip = true;
    };
    static_cast<void>(out);
  };
  ExpectSame(Extract(archive, dir / "one", 1, setUp),
             Extract(archive, dir / "many", GetParam(), setUp));
}

// The overwrite question may give an entry a new name in its folder: the
// name of a later entry that a worker may have made already.
TEST_P(FilesMadeOnThreads, FollowTheOverwriteQuestionsRenames) {
  TempDir dir;
  const std::string archive = MakeArchive(dir / "tree.zip", TreeEntries());
  const TSetUp setUp = [](TVODIzOra& zip, TOutcome& out, const std::string& dest) {
    for (const char* name : {"top/many/f0200", "top/w07/f09.txt"}) {
      WriteFile(dest + name, "there before\n");
      const struct timespec times[2] = {{kBefore, 0}, {kBefore, 0}};
      ::utimensat(AT_FDCWD, (dest + name).c_str(), times, 0);
    }
    zip.OverwriteMode = Prompt;
    zip.OnPromptForOverwrite = [&out, dest](TVODIzOra&, bool& overwrite, int i, std::string& name) {
      out.events.push_back(Format("asked %d ", i) + name.substr(dest.size()));
      overwrite = false;
      if (name == dest + "top/many/f0200") name = dest + "top/many/f0230";
    };
  };
  const TOutcome one = Extract(archive, dir / "one", 1, setUp);
  ExpectSame(one, Extract(archive, dir / "many", GetParam(), setUp));
  const std::string& renamed = one.tree.at("top/many/f0230");
  EXPECT_EQ(renamed.substr(renamed.size() - Text(200).size()), Text(200));
}

// Cancels the run once a third of its bytes are out.
class TCancelAtHost : public THost {
 public:
  explicit TCancelAtHost(TVODIzOra& zip) : zip_(zip) {}
  void Progress(int64_t done, int64_t total) override {
    if (done >= total / 3) zip_.Cancel();
  }

 private:
  TVODIzOra& zip_;
};

TEST_P(FilesMadeOnThreads, LeaveOnlyReportedFilesWhenCancelled) {
  TempDir dir;
  std::vector<TStoredEntry> entries;
  for (int i = 0; i < 3000; ++i)
    entries.push_back(File(Format("d%d/f%04d", i % 4, i), Text(i), 0644, i));
  const std::string archive = MakeArchive(dir / "many.zip", entries);
  TVODIzOra zip;
  zip.SetThreads(GetParam());
  zip.SetZipName(archive);
  zip.SetDestDir(dir / "out");
  zip.RecreateDirs = true;
  zip.FilesList().Add("*");
  zip.SetHost(std::make_shared<TCancelAtHost>(zip));
  std::map<std::string, int> ended;
  zip.OnEndUnZip = [&ended](TVODIzOra&, int i, const std::string& name) { ended[name] = i; };
  EXPECT_THROW(zip.ExtractFiles(), EUserCanceled);
  size_t left = 0;
  for (const auto& f : fs::recursive_directory_iterator(dir / "out")) {
    if (!f.is_regular_file()) continue;
    ++left;
    SCOPED_TRACE(f.path().string());
    const auto it = ended.find(f.path().string());
    ASSERT_NE(it, ended.end());
    EXPECT_EQ(ReadFile(f.path()), Text(it->second));
  }
  EXPECT_EQ(left, ended.size());
  EXPECT_LT(left, entries.size());
}

// A full disk ends the run at the entry where it ends on one thread: files
// made ahead must not take the room of the one being written.
TEST_P(FilesMadeOnThreads, EndAtTheSameEntryOnAFullDisk) {
  TempDir dir;
  std::vector<TStoredEntry> entries;
  for (int i = 0; i < 120; ++i)
    entries.push_back(File(Format("d/f%03d", i), std::string(3000, 'a' + i % 26), 0644, i));
  const std::string archive = MakeArchive(dir / "many.zip", entries);
  auto run = [&](const std::string& name, int threads) {
    fs::create_directories(dir / name);
    SmallDisk disk(dir / name, "size=256k");
    if (!disk.Mounted()) return TOutcome{};
    TOutcome out = Extract(archive, dir / (name + "/out"), threads);
    EXPECT_NE(out.error, "");
    return out;
  };
  const TOutcome one = run("one", 1);
  if (one.tree.empty()) GTEST_SKIP() << "mounting a small file system needs root";
  ExpectSame(one, run("many", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Threads, FilesMadeOnThreads, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return Format("t%d", info.param); });

}  // namespace
}  // namespace tarvex
