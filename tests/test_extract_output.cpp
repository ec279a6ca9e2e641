// SPDX-License-Identifier: MIT
// Tests of how extraction makes its output files: a name that is already
// taken (a file, a link, a directory) is settled by the overwrite mode and
// never followed; the folder an entry goes into is the right one however
// entries of several folders and links made by the run alternate, even when
// a folder is swapped for a link during the run; new and replaced files get
// the stored mode under any umask, and the local time of their entry in the
// time zone of the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::DosDateTime;
using testing::ReadFile;
using testing::StoredDosFile;
using testing::StoredLink;
using testing::StoredZip;
using testing::TempDir;
using testing::TStoredEntry;
using testing::WriteFile;

struct TRunResult {
  int extracted = 0;
  std::vector<std::string> skipped;  // "reason name"
};

TRunResult Extract(const std::string& zipName, const std::string& dest, TUZOverwriteMode mode,
                   const std::function<void(int)>& onStart = nullptr) {
  TVODIzOra zip;
  TRunResult result;
  zip.OnSkippingFile = [&result](TVODIzOra&, TSkipReason r, const std::string& name, int, bool&) {
    result.skipped.push_back(std::to_string(static_cast<int>(r)) + " " + name);
  };
  if (onStart)
    zip.OnStartUnZip = [&onStart](TVODIzOra&, int index, std::string&, bool&) { onStart(index); };
  zip.SetZipName(zipName);
  zip.SetDestDir(dest);
  zip.RecreateDirs = true;
  zip.DoAll = true;
  zip.OverwriteMode = mode;
  result.extracted = zip.ExtractFiles();
  return result;
}

std::string Skip(TSkipReason reason, const std::string& name) {
  return std::to_string(static_cast<int>(reason)) + " " + name;
}

mode_t LMode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

std::string LinkAt(const std::string& path) {
  std::error_code ec;
  fs::path target = fs::read_symlink(path, ec);
  return ec ? std::string("(no link)") : target.string();
}

// ---- A name already taken ----

TEST(ExtractOutput, NameAlreadyTakenIsSettledByTheModeAndNeverFollowed) {
  enum class TAt { Nothing, File, DanglingLink, LinkToFile, Directory };
  struct Case {
    const char* what;
    TAt at;
    TUZOverwriteMode mode;
    bool extracted;    // f.txt is the entry's regular file afterwards
    TSkipReason skip;  // when not extracted
  } cases[] = {
      {"nothing, never", TAt::Nothing, Never, true, skFileExists},
      {"nothing, always", TAt::Nothing, Always, true, skFileExists},
      {"file, never", TAt::File, Never, false, skFileExists},
      {"file, always", TAt::File, Always, true, skFileExists},
      {"dangling link out, never", TAt::DanglingLink, Never, false, skFileExists},
      {"dangling link out, always", TAt::DanglingLink, Always, true, skFileExists},
      {"link to a file outside, never", TAt::LinkToFile, Never, false, skFileExists},
      {"link to a file outside, always", TAt::LinkToFile, Always, true, skFileExists},
      {"directory, never", TAt::Directory, Never, false, skFileExists},
      {"directory, always", TAt::Directory, Always, false, skCreateFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir / "dest");
    fs::create_directories(dir / "outside");
    const std::string at = dir / "dest/f.txt";
    switch (c.at) {
      case TAt::Nothing:
        break;
      case TAt::File:
        WriteFile(at, "old");
        break;
      case TAt::DanglingLink:
        fs::create_symlink(dir / "outside/f.txt", at);
        break;
      case TAt::LinkToFile:
        WriteFile(dir / "outside/f.txt", "outside");
        fs::create_symlink(dir / "outside/f.txt", at);
        break;
      case TAt::Directory:
        fs::create_directories(at);
        break;
    }
    WriteFile(dir / "f.zip", StoredZip({{"f.txt", "new"}, {"g.txt", "next"}}));
    TRunResult run = Extract(dir / "f.zip", dir / "dest", c.mode);
    EXPECT_EQ(run.extracted, c.extracted ? 2 : 1);
    EXPECT_EQ(ReadFile(dir / "dest/g.txt"), "next");
    if (c.extracted) {
      EXPECT_TRUE(S_ISREG(LMode(at)));
      EXPECT_EQ(ReadFile(at), "new");
      EXPECT_TRUE(run.skipped.empty());
    } else {
      EXPECT_EQ(run.skipped, std::vector<std::string>{Skip(c.skip, at)});
    }
    // Whatever the mode, nothing outside was made or changed.
    if (c.at == TAt::LinkToFile) {
      EXPECT_EQ(ReadFile(dir / "outside/f.txt"), "outside");
    } else {
      EXPECT_FALSE(fs::exists(dir / "outside/f.txt"));
    }
    if (!c.extracted && c.at == TAt::File) {
      EXPECT_EQ(ReadFile(at), "old");
    }
    if (!c.extracted && (c.at == TAt::DanglingLink || c.at == TAt::LinkToFile)) {
      EXPECT_EQ(LinkAt(at), dir / "outside/f.txt");
    }
    if (c.at == TAt::Directory) {
      EXPECT_TRUE(fs::is_directory(at));
    }
  }
}

// ---- The folder an entry goes into ----

TEST(ExtractOutput, EntriesLandInTheirOwnFolderHoweverFoldersAndLinksAlternate) {
  struct Case {
    const char* what;
    std::vector<TStoredEntry> entries;
    std::map<std::string, std::string> files;  // below dest: what each holds
    std::vector<std::string> skipped;          // below dest
  } cases[] = {
      {"two entries of one folder after an entry of another",
       {{"a/1", "a1"}, {"b/1", "b1"}, {"a/2", "a2"}, {"a/3", "a3"}, {"top", "t"}, {"a/4", "a4"}},
       {{"a/1", "a1"}, {"b/1", "b1"}, {"a/2", "a2"}, {"a/3", "a3"}, {"top", "t"}, {"a/4", "a4"}},
       {}},
      {"a folder and its subfolder in turns",
       {{"a/1", "a1"}, {"a/s/1", "s1"}, {"a/2", "a2"}, {"a/s/2", "s2"}},
       {{"a/1", "a1"}, {"a/s/1", "s1"}, {"a/2", "a2"}, {"a/s/2", "s2"}},
       {}},
      {"an entry whose folder is a link an earlier entry made",
       {{"a/1", "a1"}, StoredLink("l", "a"), {"l/2", "through"}, {"a/3", "a3"}},
       {{"a/1", "a1"}, {"a/3", "a3"}},
       {"l/2"}},
      {"a link entry over the folder of the entries before",
       {{"a/1", "a1"}, StoredLink("a", "b"), {"a/2", "a2"}},
       {{"a/1", "a1"}, {"a/2", "a2"}},
       {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "f.zip", StoredZip(c.entries));
    TRunResult run = Extract(dir / "f.zip", dir / "dest", Always);
    for (const auto& [name, data] : c.files) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(S_ISREG(LMode(dir / "dest/" + name)));
      EXPECT_EQ(ReadFile(dir / "dest/" + name), data);
    }
    ASSERT_EQ(run.skipped.size(), c.skipped.size());
    for (size_t i = 0; i < c.skipped.size(); ++i)
      EXPECT_NE(run.skipped[i].find(dir / "dest/" + c.skipped[i]), std::string::npos)
          << run.skipped[i];
    EXPECT_FALSE(fs::exists(dir / "dest/b/2"));
  }
}

// A folder of the destination swapped for a link to the outside between two
// of its entries: the second entry still goes into the folder that was
// checked (now under its new name), never through the link.
TEST(ExtractOutput, FolderSwappedForALinkDuringTheRunIsNeverWrittenThrough) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  WriteFile(dir / "f.zip", StoredZip({{"a/1", "a1"}, {"a/2", "a2"}, {"a/3", "a3"}}));
  const std::string dest = dir / "dest";
  TRunResult run = Extract(dir / "f.zip", dest, Always, [&](int index) {
    if (index != 1) return;
    fs::rename(dest + "/a", dest + "/moved");
    fs::create_directory_symlink(dir / "outside", dest + "/a");
  });
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  EXPECT_EQ(ReadFile(dest + "/moved/1"), "a1");
  EXPECT_EQ(ReadFile(dest + "/moved/2"), "a2");
}

// The run copies each entry in turn into the memory of the copy before it;
// the file it makes is named after that copy. A name that kept bytes of a
// longer one before it, or took another folder, lands as the wrong file.
TEST(ExtractOutput, EachEntryComesOutUnderItsOwnNameWhateverCameBefore) {
  const std::string longName = "deep/er/" + std::string(180, 'n') + ".txt";
  struct Case {
    const char* what;
    std::vector<TStoredEntry> entries;
  } cases[] = {
      {"long, then shorter", {{longName, "1"}, {"deep/b.txt", "2"}, {"c", "3"}}},
      {"short, then longer", {{"c", "3"}, {"deep/b.txt", "2"}, {longName, "1"}}},
      {"same length, other folder", {{"x/one.txt", "a"}, {"y/two.txt", "b"}, {"one.txt", "c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "f.zip", StoredZip(c.entries));
    TRunResult run = Extract(dir / "f.zip", dir / "dest", Always);
    EXPECT_EQ(run.extracted, static_cast<int>(c.entries.size()));
    std::vector<std::string> made;
    for (const auto& item : fs::recursive_directory_iterator(dir / "dest"))
      if (item.is_regular_file())
        made.push_back(fs::relative(item.path(), dir / "dest").string() + "=" +
                       ReadFile(item.path()));
    std::vector<std::string> want;
    for (const TStoredEntry& e : c.entries) want.push_back(e.name + "=" + e.data);
    std::sort(made.begin(), made.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(made, want);
  }
}

// ---- Modes and times ----

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

TEST(ExtractOutput, FilesGetTheStoredModeUnderAnyUmask) {
  struct Entry {
    TStoredEntry entry;
    mode_t expected;  // under umask 0; the umask takes from entries without a Unix mode
    bool umaskApplies;
  };
  auto unix = [](const char* name, mode_t mode) {
    TStoredEntry e{name, "x"};
    e.external = (S_IFREG | mode) << 16;
    return e;
  };
  const std::vector<Entry> entries = {
      {unix("u755", 0755), 0755, false},
      {unix("u600", 0600), 0600, false},
      {unix("u664", 0664), 0664, false},
      {unix("u444", 0444), 0444, false},
      {StoredDosFile("dos", "x", false), 0666, true},
      {StoredDosFile("dos-ro", "x", true), 0444, true},
  };
  std::vector<TStoredEntry> stored;
  for (const auto& e : entries) stored.push_back(e.entry);
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0277}}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE("umask " + std::to_string(mask) + (existing ? ", over files" : ", new files"));
      TempDir dir;
      WriteFile(dir / "f.zip", StoredZip(stored));
      // An existing file keeps its own mode unless the entry gives one.
      fs::create_directories(dir / "dest");
      if (existing)
        for (const auto& e : entries) {
          WriteFile(dir / "dest/" + e.entry.name, "old");
          ::chmod((dir / "dest/" + e.entry.name).c_str(), 0640);
        }
      ScopedUmask umask(mask);
      TRunResult run = Extract(dir / "f.zip", dir / "dest", Always);
      EXPECT_EQ(run.extracted, static_cast<int>(entries.size()));
      for (const auto& e : entries) {
        SCOPED_TRACE(e.entry.name);
        mode_t want = e.expected;
        if (e.umaskApplies) want = existing ? (0640 & e.expected) : (e.expected & ~mask);
        EXPECT_EQ(LMode(dir / "dest/" + e.entry.name) & 07777, want);
        EXPECT_EQ(ReadFile(dir / "dest/" + e.entry.name), "x");
      }
    }
  }
}

// A default ACL "user::rwx group::r-x other::---" on dir; false when the
// file system has no ACLs.
bool SetDefaultAcl(const std::string& dir) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct {
    uint32_t version = 2;
    Entry entries[3] = {{0x01, 7, ~0u}, {0x04, 5, ~0u}, {0x20, 0, ~0u}};
  } acl;
  return ::setxattr(dir.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0;
}

// In a folder with a default ACL the umask has no say: the ACL takes from
// the mode a file is created with, and an entry with a mode of its own
// still gets exactly that mode.
TEST(ExtractOutput, FilesInAFolderWithADefaultAclGetTheStoredMode) {
  TempDir dir;
  fs::create_directories(dir / "dest/acl");
  if (!SetDefaultAcl(dir / "dest/acl")) GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  auto unix = [](const char* name, mode_t mode) {
    TStoredEntry e{name, "x"};
    e.external = (S_IFREG | mode) << 16;
    return e;
  };
  WriteFile(dir / "f.zip", StoredZip({unix("acl/u755", 0755), unix("acl/u644", 0644),
                                      unix("acl/u600", 0600), StoredDosFile("acl/dos", "x", false),
                                      StoredDosFile("acl/dos-ro", "x", true)}));
  const struct {
    const char* name;
    mode_t mode;
  } expected[] = {{"u755", 0755}, {"u644", 0644}, {"u600", 0600}, {"dos", 0640}, {"dos-ro", 0440}};
  for (mode_t mask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    for (const auto& x : expected) fs::remove(dir / "dest/acl/" + x.name);
    ScopedUmask umask(mask);
    EXPECT_EQ(Extract(dir / "f.zip", dir / "dest", Always).extracted, 5);
    for (const auto& x : expected) {
      SCOPED_TRACE(x.name);
      EXPECT_EQ(LMode(dir / "dest/acl/" + x.name) & 07777, x.mode);
    }
  }
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
    Set(zone);
  }
  ~ScopedTimeZone() {
    if (hadOld_)
      Set(old_.c_str());
    else
      ::unsetenv("TZ"), ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  static void Set(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return ::mktime(&tm);
}

// DOS dates are local times: each file gets its entry's time in the zone the
// run starts in, in winter and summer, in the hour that clocks skip and in
// the one they repeat; a later run in another zone follows that zone.
TEST(ExtractOutput, FileTimesAreTheEntriesLocalTimesInTheZoneOfTheRun) {
  struct When {
    const char* name;
    int y, mo, d, h, mi, s;
  } const times[] = {
      {"winter", 2020, 1, 15, 12, 34, 56},     {"summer", 2020, 7, 1, 8, 0, 2},
      {"skipped hour", 2020, 3, 29, 2, 30, 0}, {"repeated hour", 2020, 10, 25, 2, 30, 0},
      {"midnight", 2021, 12, 31, 23, 59, 58},  {"first DOS day", 1980, 1, 1, 0, 0, 0},
  };
  // Each time once for a file and once for a link to it.
  std::vector<TStoredEntry> stored;
  for (const auto& t : times) {
    TStoredEntry e{t.name, "x"};
    TStoredEntry link = StoredLink(std::string("link to ") + t.name, t.name);
    e.dosDateTime = link.dosDateTime = DosDateTime(t.y, t.mo, t.d, t.h, t.mi, t.s);
    stored.push_back(e);
    stored.push_back(link);
  }
  for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC0", "EST5EDT,M3.2.0,M11.1.0"}) {
    SCOPED_TRACE(zone);
    ScopedTimeZone tz(zone);
    TempDir dir;
    WriteFile(dir / "f.zip", StoredZip(stored));
    ASSERT_EQ(Extract(dir / "f.zip", dir / "dest", Always).extracted,
              static_cast<int>(stored.size()));
    for (const auto& t : times) {
      SCOPED_TRACE(t.name);
      for (const std::string& name : {std::string(t.name), std::string("link to ") + t.name}) {
        struct stat st {};
        ASSERT_EQ(::lstat((dir / "dest/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mtime, LocalTime(t.y, t.mo, t.d, t.h, t.mi, t.s)) << name;
      }
    }
  }
}

}  // namespace
}  // namespace tarvex
