// SPDX-License-Identifier: MIT
// Damaged and hostile archives built byte by byte: each test is named after
// a fault the reader once had (a crash, a damaged archive reported as good,
// a message that named the wrong cause) and checks that the reader now
// refuses the damage with a true message, through the engine and through
// tarvex-cli.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/format/crc32.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::CliStatus;
using testing::TempDir;
using testing::WriteFile;

using testing::Put16;
using testing::Put32;

uint32_t CrcOf(const std::string& data) {
  return Crc32(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// One entry as the central directory and the local header describe it. The
// local fields start equal to the central ones; a test changes one side.
struct Entry {
  std::string name;
  std::string data;  // the bytes stored after the local header
  uint16_t method = 0;
  uint32_t crc = 0, packed = 0, size = 0;
  uint16_t disk = 0;
  std::string localName;
  uint16_t localMethod = 0;
  uint32_t localPacked = 0, localSize = 0;
  std::string localExtra;
  bool writeLocal = true;
  int64_t offset = -1;  // the central record's offset; -1: where the local header went
};

Entry Stored(const std::string& name, const std::string& data) {
  Entry e;
  e.name = e.localName = name;
  e.data = data;
  e.crc = CrcOf(data);
  e.packed = e.size = e.localPacked = e.localSize = static_cast<uint32_t>(data.size());
  return e;
}

// A deflate stream of one stored block holding plain.
std::string StoredBlock(const std::string& plain) {
  std::string out(1, '\x01');
  Put16(out, static_cast<uint32_t>(plain.size()));
  Put16(out, static_cast<uint32_t>(~plain.size() & 0xFFFF));
  return out + plain;
}

Entry Deflated(const std::string& name, const std::string& plain) {
  Entry e = Stored(name, StoredBlock(plain));
  e.method = e.localMethod = 8;
  e.crc = CrcOf(plain);
  e.size = e.localSize = static_cast<uint32_t>(plain.size());
  return e;
}

std::string LocalHeader(const Entry& e) {
  std::string h = "PK\x03\x04";
  Put16(h, 20);
  Put16(h, 0);
  Put16(h, e.localMethod);
  Put32(h, 0x5A210000);  // 2025-01-01
  Put32(h, e.crc);
  Put32(h, e.localPacked);
  Put32(h, e.localSize);
  Put16(h, static_cast<uint32_t>(e.localName.size()));
  Put16(h, static_cast<uint32_t>(e.localExtra.size()));
  return h + e.localName + e.localExtra;
}

struct Layout {
  std::string prefix;       // bytes before the archive that its offsets count
  std::string unaccounted;  // bytes before the archive that its offsets do not count
  uint16_t thisDisk = 0;
};

std::string Build(std::vector<Entry> entries, const Layout& layout = {}) {
  std::string out = layout.prefix;
  for (Entry& e : entries) {
    if (!e.writeLocal) continue;
    if (e.offset < 0) e.offset = static_cast<int64_t>(out.size());
    out += LocalHeader(e) + e.data;
  }
  uint32_t central = static_cast<uint32_t>(out.size());
  for (const Entry& e : entries) {
    std::string r = "PK\x01\x02";
    Put16(r, 0x031E);  // Unix, 3.0
    Put16(r, 20);
    Put16(r, 0);
    Put16(r, e.method);
    Put32(r, 0x5A210000);
    Put32(r, e.crc);
    Put32(r, e.packed);
    Put32(r, e.size);
    Put16(r, static_cast<uint32_t>(e.name.size()));
    Put16(r, 0);
    Put16(r, 0);
    Put16(r, e.disk);
    Put16(r, 0);
    Put32(r, 0x81A40000);
    Put32(r, static_cast<uint32_t>(std::max<int64_t>(e.offset, 0)));
    out += r + e.name;
  }
  uint32_t size = static_cast<uint32_t>(out.size()) - central;
  std::string end = "PK\x05\x06";
  Put16(end, layout.thisDisk);
  Put16(end, layout.thisDisk);
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put32(end, size);
  Put32(end, central);
  Put16(end, 0);
  return layout.unaccounted + out + end;
}

// What a test run of every entry reports through the engine's events.
struct TestOutcome {
  int good = 0;
  std::vector<std::string> errors;  // OnEntryError messages
  int badCrc = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;  // adjustments of a sound archive
};

class Damaged : public ::testing::Test {
 protected:
  TestOutcome TestAll(const std::string& bytes) {
    WriteFile(dir / "t.zip", bytes);
    TVODIzOra zip;
    zip.DoProcessMessages = false;
    zip.SetZipName(dir / "t.zip");
    zip.ReadDirectory();
    TestOutcome outcome;
    outcome.warnings = zip.DirectoryWarnings();
    outcome.notes = zip.DirectoryNotes();
    zip.OnEntryError = [&](TVODIzOra&, int, const std::string& message) {
      outcome.errors.push_back(message);
    };
    zip.OnBadCRC = [&](TVODIzOra&, uint32_t, uint32_t, int) { ++outcome.badCrc; };
    zip.OnEndUnZip = [&](TVODIzOra&, int, const std::string&) { ++outcome.good; };
    for (int i = 0; i < zip.EntryCount(); ++i) zip.SetEntrySelected(i, true);
    zip.TestEntry(-1);
    return outcome;
  }
  TempDir dir;
};

TEST_F(Damaged, SoundArchiveHasNoWarningsAndEveryEntryTestsGood) {
  TestOutcome o = TestAll(Build({Stored("a.txt", "alpha"), Deflated("d/b.txt", "bravo bravo")}));
  EXPECT_TRUE(o.warnings.empty());
  EXPECT_TRUE(o.errors.empty());
  EXPECT_EQ(o.good, 2);
}

TEST_F(Damaged, FailedVolumeSwitchEndsTheRunInsteadOfReadingAReleasedStream) {
  // The end record claims a second volume and the deflated entry's size runs
  // 1 MiB past the end of the file, so reading it asks for a volume that is
  // not there. The failed switch released the archive stream, inflate took
  // the error for a damaged entry, and the next entry read the released
  // stream.
  Entry a = Deflated("a.txt", "alpha");
  a.packed = a.localPacked = 1 << 20;
  Entry b = Stored("b.txt", "bravo");
  a.disk = b.disk = 1;
  Layout layout;
  layout.thisDisk = 1;
  EXPECT_THROW(TestAll(Build({a}, layout)), EFatalUnzipError);
  std::string out;
  EXPECT_EQ(CliStatus("test t.zip", out, dir.path()), 2) << out;
  EXPECT_NE(out.find("Volume not found"), std::string::npos) << out;
  // With an entry behind it, the first entry's span covers the second.
  TestOutcome o = TestAll(Build({a, b}, layout));
  EXPECT_EQ(o.good, 0);
  EXPECT_EQ(o.errors.size(), 2u);
  EXPECT_EQ(CliStatus("test t.zip", out, dir.path()), 2) << out;
  EXPECT_EQ(CliStatus("extract t.zip -d out", out, dir.path()), 2) << out;
}

TEST_F(Damaged, FaultsInOneEntryAreReportedWithTheirCause) {
  struct Case {
    const char* fault;
    Entry entry;
    const char* message;
  };
  std::vector<Case> cases;
  auto add = [&cases](const char* fault, Entry e, const char* message) {
    cases.push_back({fault, std::move(e), message});
  };
  Entry e = Stored("", "");
  add("empty name", e, "entry 1 has an empty name");
  e = Stored("dir/", "");
  e.size = e.localSize = 1000;
  add("directory entry with a size", e, "directory entry with data: dir/");
  e = Stored("dir/", "12345678");
  e.size = e.localSize = 0;
  add("directory entry with data", e, "directory entry with data: dir/");
  e = Stored("a.txt", "alpha");
  e.localName = "b.txt";
  add("other name in the local header", e,
      "local header does not match the central directory: a.txt");
  e = Stored("dir/", "");
  e.localName = "other/";
  add("directory entry with another name in the local header", e,
      "local header does not match the central directory: dir/");
  e = Stored("a.txt", "alpha");
  e.localMethod = 8;
  add("other method in the local header", e,
      "local header does not match the central directory: a.txt");
  e = Stored("a.txt", "alpha");
  e.localPacked = e.localSize = 4;
  add("other sizes in the local header", e,
      "local header does not match the central directory: a.txt");
  e = Stored("a.txt", "alpha");
  e.offset = 1;
  add("offset to no local header", e, "bad local header offset: a.txt");
  e = Stored("a.txt", "alpha");
  e.localExtra = std::string("UT\x58\x00", 4) + "12345";
  add("extra block longer than the field", e, "extra field longer than its record: a.txt");
  e = Stored("a.txt", "alpha");
  e.size = e.localSize = 3;
  add("stored entry with differing sizes", e, "sizes of a stored entry differ: a.txt");
  e = Deflated("a.txt", "alpha and more");
  e.size = e.localSize = 5;
  e.crc = CrcOf("alpha");
  add("data longer than declared", e, "entry data longer than its declared size: a.txt");
  for (const Case& c : cases) {
    TestOutcome o = TestAll(Build({c.entry, Stored("ok.txt", "fine")}));
    EXPECT_EQ(o.good, 1) << c.fault;
    ASSERT_EQ(o.errors.size(), 1u) << c.fault;
    EXPECT_EQ(o.errors[0], c.message) << c.fault;
    EXPECT_EQ(o.badCrc, 0) << c.fault;
    std::string out;
    EXPECT_EQ(CliStatus("test t.zip", out, dir.path()), 2) << c.fault << "\n" << out;
    EXPECT_EQ(out.find("No errors detected"), std::string::npos) << c.fault << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.fault << "\n" << out;
    EXPECT_EQ(CliStatus("extract t.zip -d out --overwrite always", out, dir.path()), 2)
        << c.fault << "\n"
        << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.fault << "\n" << out;
  }
}

TEST_F(Damaged, NamelessEntriesAreNotTakenForDirectories) {
  std::vector<Entry> entries;
  for (int i = 0; i < 4; ++i) {
    Entry e = Stored("", "");
    e.size = e.localSize = 16 << 20;
    entries.push_back(e);
  }
  TestOutcome o = TestAll(Build(entries));
  EXPECT_EQ(o.good, 0);
  EXPECT_EQ(o.errors.size(), 4u);
  std::string out;
  EXPECT_EQ(CliStatus("test t.zip", out, dir.path()), 2) << out;
  EXPECT_EQ(out.find("No errors detected"), std::string::npos) << out;
  EXPECT_NE(out.find("empty name"), std::string::npos) << out;
}

TEST_F(Damaged, OverlappingEntriesOfAQuotedBombAreRefused) {
  // The first entry's stored data quotes the second entry's local header and
  // data, so both share bytes: the layout of an overlapping zip bomb.
  Entry inner = Stored("inner.txt", std::string(64, 'z'));
  std::string quoted = LocalHeader(inner) + inner.data;
  Entry outer = Stored("outer.txt", quoted);
  inner.writeLocal = false;
  inner.offset = static_cast<int64_t>(LocalHeader(outer).size());
  TestOutcome o = TestAll(Build({outer, inner}));
  EXPECT_EQ(o.good, 0);
  ASSERT_EQ(o.errors.size(), 2u);
  EXPECT_EQ(o.errors[0], "entry data overlaps another entry: outer.txt");
  EXPECT_EQ(o.errors[1], "entry data overlaps another entry: inner.txt");
  std::string out;
  EXPECT_EQ(CliStatus("extract t.zip -d out", out, dir.path()), 2) << out;
  EXPECT_NE(out.find("overlaps"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/inner.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/outer.txt"));
}

// The checks of each record and of the spans between records go in one pass
// over the entries: an entry whose own record is wrong is reported for that,
// not for the overlap it also has, and the records after it are checked too,
// whatever order the directory lists them in.
TEST_F(Damaged, AnEntrysOwnFaultIsReportedBeforeItsOverlap) {
  struct Case {
    const char* what;
    bool innerFirst;  // the central record of the quoted entry comes first
  } cases[] = {{"directory in the order of the data", false},
               {"directory out of the order of the data", true}};
  for (const Case& c : cases) {
    Entry inner = Stored("a-inner.txt", std::string(64, 'z'));
    inner.size = inner.localSize = 3;  // a stored entry whose sizes differ
    Entry outer = Stored("b-outer.txt", LocalHeader(inner) + inner.data);
    inner.writeLocal = false;
    inner.offset = static_cast<int64_t>(LocalHeader(outer).size());
    Entry last = Stored("c-last.txt", "gamma");
    last.size = last.localSize = 4;
    TestOutcome o =
        TestAll(c.innerFirst ? Build({inner, outer, last}) : Build({outer, inner, last}));
    EXPECT_EQ(o.good, 0) << c.what;
    std::vector<std::string> errors = o.errors;
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"entry data overlaps another entry: b-outer.txt",
                                                "sizes of a stored entry differ: a-inner.txt",
                                                "sizes of a stored entry differ: c-last.txt"}))
        << c.what;
  }
}

TEST_F(Damaged, WorkaroundsOfTheReaderMakeTheArchiveDamagedForTestExtractAndList) {
  struct Case {
    const char* fault;
    std::string bytes;
    const char* warning;  // part of the warning; empty: none expected
    bool damaged;         // the warning makes the archive damaged
  };
  std::vector<Entry> two = {Stored("a.txt", "alpha"), Stored("b.txt", "bravo")};
  Layout shifted;
  shifted.unaccounted = std::string(100, 'x');
  Layout stub;
  stub.prefix = std::string(100, 'x');
  std::vector<Entry> shared = two;
  shared[1].writeLocal = false;
  shared[1].offset = 0;  // both records name a.txt's local header
  std::string junk = Build(two);
  junk.insert(junk.find("PK\x05\x06"), "junk!");
  Case cases[] = {
      {"executable stub counted by the offsets", Build(two, stub), "", false},
      // Every offset shifted by the same prefix, every entry intact: a
      // stub put in front with cat, which peers read too.
      {"data before the archive that the offsets do not count", Build(two, shifted),
       "100 bytes before the archive, offsets adjusted", false},
      {"two central records naming one local header", Build(shared), "one local header", true},
      {"bytes between the central directory and the end record", junk,
       "5 extra bytes between the central directory", true},
  };
  for (const Case& c : cases) {
    TestOutcome o = TestAll(c.bytes);
    std::string all;
    for (const std::string& w : o.warnings) all += w + "\n";
    std::string notes;
    for (const std::string& n : o.notes) notes += n + "\n";
    std::string out;
    int status = CliStatus("test t.zip", out, dir.path());
    if (!c.damaged) {
      EXPECT_TRUE(o.warnings.empty()) << c.fault << "\n" << all;
      EXPECT_NE(notes.find(c.warning), std::string::npos) << c.fault << "\n" << notes;
      EXPECT_EQ(status, 0) << c.fault << "\n" << out;
      EXPECT_NE(out.find("No errors detected"), std::string::npos) << c.fault << "\n" << out;
      EXPECT_NE(out.find(c.warning), std::string::npos) << c.fault << "\n" << out;
      EXPECT_EQ(CliStatus("extract t.zip -d out --overwrite always", out, dir.path()), 0)
          << c.fault << "\n"
          << out;
    } else {
      EXPECT_NE(all.find(c.warning), std::string::npos) << c.fault << "\n" << all;
      EXPECT_EQ(status, 2) << c.fault << "\n" << out;
      EXPECT_EQ(out.find("No errors detected"), std::string::npos) << c.fault << "\n" << out;
      EXPECT_NE(out.find(c.warning), std::string::npos) << c.fault << "\n" << out;
      EXPECT_EQ(CliStatus("extract t.zip -d out --overwrite always", out, dir.path()), 2)
          << c.fault << "\n"
          << out;
    }
    // A listing of a damaged archive said nothing and exited 0.
    status = CliStatus("list t.zip", out, dir.path());
    EXPECT_EQ(status, c.damaged ? 2 : 0) << c.fault << "\n" << out;
    EXPECT_NE(out.find(c.warning), std::string::npos) << c.fault << "\n" << out;
  }
}

TEST_F(Damaged, EmptyFileIsNotReportedAsAGoodArchive) {
  WriteFile(dir / "t.zip", "");
  std::string out;
  EXPECT_EQ(CliStatus("test t.zip", out, dir.path()), 9) << out;
  EXPECT_NE(out.find("empty file, not a zip archive"), std::string::npos) << out;
  EXPECT_EQ(CliStatus("extract t.zip -d out", out, dir.path()), 9) << out;
}

}  // namespace
}  // namespace tarvex
