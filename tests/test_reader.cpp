// SPDX-License-Identifier: MIT
// Tests of the archive reader: archives made at test time by Info-ZIP zip,
// Python's zipfile and 7-Zip are read and every field the reader reports is
// compared with what Python's zipfile reports for the same file; then the
// damaged and unusual layouts: empty files, records that lie, truncated
// archives under each incomplete-archive mode, a hand-built volume set, the
// configuration file that stands in for a missing end record, and the
// archives from other projects' test suites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/stream.h"
#include "fsutil/pathutil.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/format/crc32.h"
#include "zip/format/zip_errors.h"
#include "zip/format/zip_records.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::Quote;
using testing::RandomBytes;
using testing::ReadFile;
inline int Shell(const std::string& command) {
  return testing::Run(command);
}
using testing::TempDir;
using testing::WriteFile;

// Directory prefix for the archives taken from other projects' test suites; file names are
// appended to it directly, so it keeps its trailing slash.
const std::string kInterop = testing::TestData("interop/");

// What Python's zipfile reports, in local header order. Texts come as hex so
// that no byte of a name or comment can break the line format.
constexpr const char* kListScript = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("C", z.comment.hex() or "-")
for i in sorted(z.infolist(), key=lambda i: i.header_offset):
    y, mo, d, h, mi, s = i.date_time
    dos = ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s // 2)
    print("E", i.filename.encode().hex(), i.file_size, i.compress_size, i.CRC, i.compress_type,
          dos, i.comment.hex() or "-", i.external_attr, i.create_system, i.flag_bits)
)PY";

// One "E" line of the script's output, with the fields in the order the script prints them; system
// is zipfile's create_system, and dos is the packed DOS date-time that the script rebuilds from
// date_time.
struct PeerEntry {
  std::string name;
  uint32_t size = 0, packed = 0, crc = 0, method = 0, dos = 0;
  std::string comment;
  uint32_t attributes = 0, system = 0, flags = 0;
};

// Turns the script's hex text back into bytes, two digits at a time, so "6869" gives "hi". "-" is
// the script's mark for an empty text, because an empty token would vanish when the line is read
// with >>. A lone trailing digit is dropped.
std::string FromHex(const std::string& hex) {
  if (hex == "-") return {};
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The archive comment plus the entries, in local header order.
struct PeerArchive {
  std::string comment;
  std::vector<PeerEntry> entries;
};

// Writes the listing script into dir, runs python3 on zip and parses the output line by line. A
// "C" tag carries the archive comment, and every other tag is read as an entry. A nonzero exit
// status is recorded as a failure, but whatever output came is still parsed.
PeerArchive PeerList(const TempDir& dir, const std::string& zip) {
  WriteFile(dir / "list.py", kListScript);
  int status = 0;
  std::istringstream in(Capture("python3 " + Quote(dir / "list.py") + " " + Quote(zip), &status));
  EXPECT_EQ(status, 0) << zip;
  PeerArchive a;
  std::string tag, hex;
  // Reading by whitespace works only because names and comments arrive as hex, so none of them can
  // hold a space.
  while (in >> tag) {
    if (tag == "C") {
      in >> hex;
      a.comment = FromHex(hex);
      continue;
    }
    PeerEntry e;
    std::string comment;
    in >> hex >> e.size >> e.packed >> e.crc >> e.method >> e.dos >> comment >> e.attributes >>
        e.system >> e.flags;
    e.name = FromHex(hex);
    // zipfile reports "/" separators, while the reader's names use backslashes (see "sub\\b.bin"
    // below), so the peer's names are converted before any comparison.
    std::replace(e.name.begin(), e.name.end(), '/', '\\');
    e.comment = FromHex(comment);
    a.entries.push_back(e);
  }
  return a;
}

// A small tree of files to archive: text, random bytes, an empty file and
// two directory levels.
void MakeSourceTree(const std::string& root) {
  std::string text;
  // 200 nearly equal lines deflate well, so stored and deflated archives differ in packed size.
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of a repetitive text\n";
  WriteFile(root + "/a.txt", text);
  // 5000 bytes from seed 7 barely compress, and the truncation test later checks for exactly this
  // size.
  const std::string random = RandomBytes(5000, 7);
  WriteFile(root + "/sub/b.bin", random);
  WriteFile(root + "/empty.txt", "");
  WriteFile(root + "/sub/deeper/c.txt", "deep\n");
}

// The count is asserted first because the loop indexes the peer's entries with the reader's index.
// Pairing by index holds only if the reader lists entries in local header order, the order the
// script sorts by.
void ExpectSameAsPeer(TVODIzOra& zip, const PeerArchive& peer, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(zip.EntryCount(), static_cast<int>(peer.entries.size()));
  EXPECT_EQ(zip.ArchiveComment(), peer.comment);
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const PeerEntry& p = peer.entries[static_cast<size_t>(i)];
    const TZipHeaderInfo& e = zip.Entry(i);
    SCOPED_TRACE(p.name);
    EXPECT_EQ(zip.EntryFullName(i), p.name);
    // Both the full name and the path joined to the name must give the peer's name, so the split
    // at the last backslash loses nothing.
    EXPECT_EQ(zip.EntryPath(i) + zip.EntryName(i), p.name);
    EXPECT_EQ(zip.EntrySize(i), p.size);
    EXPECT_EQ(zip.EntryCompressedSize(i), p.packed);
    EXPECT_EQ(e.CRC32, p.crc);
    EXPECT_EQ(e.CompressionMethod, p.method);
    EXPECT_EQ(e.DosDateTime, p.dos);
    // The extra fields give the exact second, which the 2-second DOS time
    // (all zipfile shows) rounds.
    EXPECT_NEAR(zip.EntryDateTime(i), DosDateTimeToDateTime(p.dos), 2.5 / 86400);
    EXPECT_EQ(zip.EntryComment(i), p.comment);
    EXPECT_EQ(e.ExternalAttributes, p.attributes);
    // The high byte of "version made by" is the host system, which zipfile reports as
    // create_system.
    EXPECT_EQ(e.VersionMadeBy >> 8, p.system);
    EXPECT_EQ(e.Flags, p.flags);
  }
}

// Each test builds archives from dir/src with an outside tool, and Check then compares the reader
// with zipfile field by field. Every test is skipped when python3 is absent, since the comparison
// depends on it.
class ReaderPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
    MakeSourceTree(dir.path() + "/src");
  }
  void Check(const std::string& zipName, const std::string& what) {
    // test -s succeeds only for an existing, non-empty file. A tool that failed quietly is
    // reported here instead of as a confusing field mismatch.
    ASSERT_EQ(Shell("test -s " + Quote(zipName)), 0) << what << ": the peer made no archive";
    TVODIzOra zip;
    zip.SetZipName(zipName);
    zip.ReadDirectory();
    ExpectSameAsPeer(zip, PeerList(dir, zipName), what);
  }
  // Running from inside src makes the archived names relative to it, such as "sub/b.bin".
  std::string InSrc(const std::string& command) {
    return "cd " + Quote(dir / "src") + " && " + command;
  }
  TempDir dir;
};

TEST_F(ReaderPeers, InfoZipStoredDeflatedPipedAndCommentedArchivesMatchZipfile) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip missing";
  // Every command writes ../NAME.zip from inside src, and the loop recovers NAME.zip from the
  // command text.
  struct Case {
    const char* what;
    std::string command;
  } cases[] = {
      {"stored", "zip -q -r -0 ../stored.zip ."},
      {"deflated", "zip -q -r -9 ../deflated.zip ."},
      {"piped, with data descriptors", "zip -q - a.txt sub/b.bin empty.txt > ../piped.zip"},
      {"archive and entry comments",
       "zip -q -r ../commented.zip a.txt sub && printf 'the archive comment\\n' | zip -q -z "
       "../commented.zip"
       " && printf 'first\\nsecond\\n' | zip -q -c ../commented.zip a.txt sub/b.bin"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Shell(InSrc(c.command)), 0) << c.what;
    // The name is what follows "../" up to the next space. In "... > ../piped.zip" no space
    // follows, so find gives npos and substr keeps the rest, "piped.zip".
    std::string name = c.command.substr(c.command.find("../") + 3);
    name = name.substr(0, name.find(' '));
    Check(dir / name, c.what);
  }
  // The peer's own listing of the commented archive is checked as well. Without this, an archive
  // with no comments would pass the comparison with empty texts on both sides.
  PeerArchive commented = PeerList(dir, dir / "commented.zip");
  EXPECT_EQ(commented.comment, "the archive comment");
  // zip -c reads one comment line per entry, so the first entry in local header order gets
  // "first".
  EXPECT_EQ(commented.entries[0].comment, "first") << "the peer stored no entry comment";
}

// zipfile marks the non-ASCII names with flag bit 11. After the field comparison, a direct read
// checks that such a name splits at its last backslash and that the flag comes through.
TEST_F(ReaderPeers, PythonArchiveWithUtf8NamesSetsFlagBit11AndReadsBackUnchanged) {
  WriteFile(dir / "make.py", R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("plain.txt", "stored text" * 20, zipfile.ZIP_STORED)
    z.writestr("dir/grüße €.txt", "deflated text" * 20, zipfile.ZIP_DEFLATED)
    z.writestr("dir/日本.txt", "x", zipfile.ZIP_DEFLATED)
    z.comment = b"python comment"
)PY");
  ASSERT_EQ(Shell("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "py.zip")), 0);
  Check(dir / "py.zip", "python");
  TVODIzOra zip;
  zip.SetZipName(dir / "py.zip");
  zip.ReadDirectory();
  EXPECT_EQ(zip.EntryName(1), "grüße €.txt");
  EXPECT_EQ(zip.EntryPath(1), "dir\\");
  EXPECT_TRUE(zip.Entry(2).Flags & kFlagUtf8);
}

// 7-Zip writes its own choice of extra fields and attributes, which are compared like those of the
// other tools.
TEST_F(ReaderPeers, SevenZipArchiveMatchesZipfile) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z missing";
  ASSERT_EQ(Shell(InSrc("7z a -tzip -bd ../seven.zip . >/dev/null")), 0);
  Check(dir / "seven.zip", "7z");
}

// ---- Damaged and unusual layouts ----

std::string Patch16(std::string bytes, size_t at, uint16_t v) {
  // Writes v little-endian, low byte first, as zip fields are stored. The bytes are taken and
  // returned by value, so the fixture's good copy stays intact.
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>(v >> 8);
  return bytes;
}

// Two 16-bit halves, low half first; 0x12345678 becomes the bytes 78 56 34 12.
std::string Patch32(std::string bytes, size_t at, uint32_t v) {
  bytes = Patch16(std::move(bytes), at, static_cast<uint16_t>(v & 0xFFFF));
  return Patch16(std::move(bytes), at + 2, static_cast<uint16_t>(v >> 16));
}

// Little-endian read. Each byte goes through uint8_t before shifting, so a char with its high bit
// set cannot sign-extend into the upper bits.
uint32_t Get32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                               static_cast<uint8_t>(b[at + 2]) << 16 |
                               static_cast<uint8_t>(b[at + 3]) << 24);
}

// Three stored entries written by Python; small enough to patch by offset.
class ReaderDamage : public ::testing::Test {
 protected:
  // Two stored entries and one deflated entry. good holds the file's bytes, and central is the
  // offset of the first central directory signature, where every patch is counted from.
  void SetUp() override {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
    WriteFile(dir / "make.py", R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("one.txt", "first entry", zipfile.ZIP_STORED)
    z.writestr("two.txt", "second entry", zipfile.ZIP_DEFLATED)
    z.writestr("three.txt", "third entry", zipfile.ZIP_STORED)
)PY");
    ASSERT_EQ(Shell("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "good.zip")), 0);
    good = ReadFile(dir / "good.zip");
    central = good.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
  }
  std::vector<std::string> Names(TVODIzOra& zip) {
    std::vector<std::string> names;
    for (int i = 0; i < zip.EntryCount(); ++i) names.push_back(zip.EntryFullName(i));
    return names;
  }
  // Finds the n-th central record by searching for the signature again from 4 bytes past the
  // previous one. It counts every occurrence of the signature, so it relies on the short names and
  // texts not containing those bytes.
  size_t CentralRecord(int n) {
    size_t at = central;
    for (int i = 0; i < n; ++i) at = good.find("PK\x01\x02", at + 4);
    return at;
  }
  TempDir dir;
  std::string good;
  size_t central = 0;
  // The names in the order they were written, which is the reader's order when nothing is sorted.
  const std::vector<std::string> all = {"one.txt", "two.txt", "three.txt"};
};

// ReadDirectory is not wrapped in an expectation, so any throw on a zero-byte file fails the test;
// the file must read as an archive with no entries.
TEST_F(ReaderDamage, EmptyFileIsAnArchiveWithNoEntries) {
  WriteFile(dir / "empty.zip", "");
  TVODIzOra zip;
  zip.SetZipName(dir / "empty.zip");
  zip.ReadDirectory();
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_EQ(zip.ArchiveSize(), 0);
}

TEST_F(ReaderDamage, CentralRecordAnnouncingAMissingExtraFieldIsReadCorrectly) {
  // Offset 30 of a central record is its extra field length. Setting it to 6 announces an extra
  // field that the record does not contain, yet every name must still be read and the entry's
  // extra length must come out as 0.
  WriteFile(dir / "extra.zip", Patch16(good, CentralRecord(0) + 30, 6));
  TVODIzOra zip;
  zip.SetZipName(dir / "extra.zip");
  zip.ReadDirectory();
  EXPECT_EQ(Names(zip), all);
  EXPECT_EQ(zip.Entry(0).CentralExtraLength, 0);
  zip.SetEntrySelected(0, true);
  zip.SetEntrySelected(1, true);
  zip.SetEntrySelected(2, true);
  // All three entries are selected first, so the test covers the data of every entry.
  EXPECT_TRUE(zip.TestEntry(-1));
}

TEST_F(ReaderDamage, DuplicateLocalHeaderOffsetsAreRebuiltFromTheLocalHeaders) {
  // Offset 42 of a central record is the local header offset. Copying the first record's offset
  // into the second makes two records point at one local header, which the reader must detect and
  // rebuild from the local headers.
  uint32_t first = Get32(good, CentralRecord(0) + 42);
  WriteFile(dir / "dup.zip", Patch32(good, CentralRecord(1) + 42, first));
  TVODIzOra zip;
  zip.SetZipName(dir / "dup.zip");
  zip.ReadDirectory();
  EXPECT_TRUE(zip.DirectoryRebuilt());
  EXPECT_EQ(Names(zip), all);
  for (int i = 0; i < zip.EntryCount(); ++i) EXPECT_TRUE(zip.TestEntry(i)) << zip.EntryFullName(i);
}

// A program cancels an open that takes long (a huge or damaged archive): the
// read stops, no half-read list is left behind, and the request does not
// stop the next read.
TEST_F(ReaderDamage, CancelledDirectoryReadLeavesNoHalfListAndDropsTheRequest) {
  // Both a plain archive and one that forces the rebuild path are cancelled. The second read on
  // the same object succeeding shows that the cancel request was used up by the first read.
  uint32_t first = Get32(good, CentralRecord(0) + 42);
  WriteFile(dir / "dup.zip", Patch32(good, CentralRecord(1) + 42, first));
  for (const char* name : {"good.zip", "dup.zip"}) {
    SCOPED_TRACE(name);
    TVODIzOra zip;
    zip.SetZipName(dir / name);
    zip.Cancel();
    EXPECT_THROW(zip.ReadDirectory(), EUserCanceled);
    EXPECT_EQ(zip.EntryCount(), 0);
    EXPECT_EQ(zip.ZipName(), "");
    zip.SetZipName(dir / name);
    ASSERT_NO_THROW(zip.ReadDirectory());
    EXPECT_EQ(Names(zip), all);
  }
}

TEST_F(ReaderDamage, TruncatedArchiveUnderEachIncompleteMode) {
  // Keeping 10 bytes past the first central signature leaves all local data and a fragment of the
  // directory, with no end record.
  WriteFile(dir / "cut.zip", good.substr(0, central + 10));
  {
    TVODIzOra zip;  // izAssumeMulti without a handler: quietly nothing
    zip.SetZipName(dir / "cut.zip");
    EXPECT_NO_THROW(zip.ReadDirectory());
    EXPECT_EQ(zip.EntryCount(), 0);
  }
  {
    TVODIzOra zip;
    zip.IncompleteZipMode = izAssumeBad;
    zip.SetZipName(dir / "cut.zip");
    zip.ReadDirectory();
    EXPECT_TRUE(zip.DirectoryRebuilt());
    EXPECT_EQ(Names(zip), all);
    // "second entry" is 12 bytes; with the directory gone, the size can only come from the local
    // header.
    EXPECT_EQ(zip.EntrySize(1), 12u);
    EXPECT_TRUE(zip.TestEntry(1));
  }
  {
    TVODIzOra zip;
    zip.IncompleteZipMode = izAssumeNotAZip;
    zip.SetZipName(dir / "cut.zip");
    EXPECT_THROW(zip.ReadDirectory(), ENotAZipFile);
  }
  {
    TVODIzOra zip;  // a handler that decides: asked once, then rebuilt
    int asked = 0;
    zip.OnInCompleteZip = [&asked](TVODIzOra&, TIncompleteZipMode& mode) {
      ++asked;
      mode = izAssumeBad;
    };
    zip.SetZipName(dir / "cut.zip");
    zip.ReadDirectory();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Names(zip), all);
  }
}

// zip writing to a pipe cannot seek back, so its local headers carry no sizes and each entry's end
// must be found through its data descriptor.
TEST_F(ReaderDamage, TruncatedArchiveWithDataDescriptorsIsScannedThroughEveryEntry) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip missing";
  MakeSourceTree(dir / "src");
  ASSERT_EQ(
      Shell("cd " + Quote(dir / "src") + " && zip -q - a.txt sub/b.bin empty.txt > ../piped.zip"),
      0);
  std::string piped = ReadFile(dir / "piped.zip");
  // Cutting at the first central signature keeps exactly the local headers, data and descriptors,
  // and drops the whole directory and end record.
  WriteFile(dir / "cut.zip", piped.substr(0, piped.find("PK\x01\x02")));
  TVODIzOra zip;
  zip.IncompleteZipMode = izAssumeBad;
  zip.SetZipName(dir / "cut.zip");
  zip.ReadDirectory();
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"a.txt", "sub\\b.bin", "empty.txt"}));
  // sub\b.bin holds the 5000 random bytes; its size is known only from its descriptor.
  EXPECT_EQ(zip.EntrySize(1), 5000u);
  for (int i = 0; i < zip.EntryCount(); ++i) zip.SetEntrySelected(i, true);
  EXPECT_TRUE(zip.TestEntry(-1));
}

TEST_F(ReaderDamage, ConfigurationFileStandsInForAMissingEndRecord) {
  // set.zip keeps only the local part. set.zfc holds the central directory followed by the end
  // record, with the directory offset at byte 16 set to 0, because within the .zfc file the
  // directory starts at its first byte.
  WriteFile(dir / "set.zip", good.substr(0, central));
  size_t end = good.rfind("PK\x05\x06");
  WriteFile(dir / "set.zfc",
            good.substr(central, end - central) + Patch32(good.substr(end), 16, 0));
  TVODIzOra zip;
  bool asked = false;
  // The handler would turn the file into "not a zip". asked staying false shows that the .zfc was
  // used before the incomplete-archive handler was consulted.
  zip.OnInCompleteZip = [&asked](TVODIzOra&, TIncompleteZipMode& mode) {
    asked = true;
    mode = izAssumeNotAZip;
  };
  zip.SetZipName(dir / "set.zip");
  zip.ReadDirectory();
  EXPECT_FALSE(asked);
  EXPECT_EQ(Names(zip), all);
  EXPECT_TRUE(zip.TestEntry(2));
}

TEST_F(ReaderDamage, SelectionCountsAndSortModeRules) {
  TVODIzOra zip;
  zip.SetZipName(dir / "good.zip");
  EXPECT_EQ(zip.EntryCount(), 0) << "nothing is read before ReadDirectory";
  zip.ReadDirectory();
  // Selecting an entry twice counts once, and unselecting it removes it from the count.
  zip.SetEntrySelected(1, true);
  zip.SetEntrySelected(1, true);
  EXPECT_EQ(zip.SelectedCount(), 1);
  zip.SetEntrySelected(1, false);
  zip.SetEntrySelected(0, true);
  EXPECT_EQ(zip.SelectedCount(), 1);
  zip.SortMode = ByName;
  EXPECT_EQ(Names(zip), all) << "a new sort mode waits for the next read";
  // ApplySortMode reorders at once, while assigning SortMode does not. Under ByName the order is
  // one, three, two, and ByNone restores the order the entries were written in.
  zip.ApplySortMode(ByName);
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
  zip.ApplySortMode(ByNone);
  EXPECT_EQ(Names(zip), all);
  // A different name, including one that differs only in letter case, drops the list. Repeating
  // the current name keeps it.
  zip.SetZipName(dir / "good.zip");  // the same name again changes nothing
  EXPECT_EQ(zip.EntryCount(), 3);
  zip.SetZipName(dir / "GOOD.ZIP");  // another file on Linux
  EXPECT_EQ(zip.EntryCount(), 0);
  zip.SetZipName(dir / "good.zip");
  zip.ReadDirectory();
  zip.CloseArchive();
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_EQ(zip.ZipName(), "");
  EXPECT_EQ(zip.ArchiveSize(), 0);
}

// ---- A volume set built by hand ----

struct VolumeEntry {
  // disk is a 0-based block index; the entry is written to the file NAME.00(disk+1).
  std::string name;
  std::string data;
  int disk;
};

// Writes NAME.001..NAME.003: entries on the disks given, the central
// directory starting on disk 2 and running on to disk 3, the end record on
// disk 3.
void WriteVolumeSet(const std::string& base, const std::vector<VolumeEntry>& entries) {
  // Each entry's local header and data go to its own block. The directory starts right after block
  // 1's local data, and the end record says this is block 2 (0-based) with the directory starting
  // on block 1.
  std::vector<TMemoryStream> disks(3);
  std::vector<std::unique_ptr<TZipHeaderInfo>> records;
  for (const auto& v : entries) {
    auto r = std::make_unique<TZipHeaderInfo>();
    r->SetFullName(v.name);
    r->CompressionMethod = 0;
    r->VersionNeeded = 10;
    r->DosDateTime = 0x5A210000;
    r->CRC32 = Crc32(reinterpret_cast<const uint8_t*>(v.data.data()), v.data.size());
    r->CompressedSize = r->UncompressedSize = static_cast<uint32_t>(v.data.size());
    r->DiskNumberStart = static_cast<uint16_t>(v.disk);
    r->WriteLocal(disks[static_cast<size_t>(v.disk)]);
    disks[static_cast<size_t>(v.disk)].WriteBuffer(v.data.data(),
                                                   static_cast<int64_t>(v.data.size()));
    records.push_back(std::move(r));
  }
  TEndCentral end;
  end.ThisDisk = 2;
  end.CentralStartDisk = 1;
  // Taken before any directory bytes are written, because the directory begins where block 1's
  // local data ends.
  end.CentralDirOffset = static_cast<uint32_t>(disks[1].Size());
  end.TotalEntries = static_cast<uint16_t>(records.size());
  end.EntriesThisDisk = 1;
  TMemoryStream central;
  for (auto& r : records) r->WriteCentral(central);
  end.CentralDirSize = static_cast<uint32_t>(central.Size());
  // Split the directory in the middle of the second record.
  size_t split = kCentralHeaderSize + records[0]->FileNameLength + 20;
  const auto& bytes = central.Data();
  disks[1].WriteBuffer(bytes.data(), static_cast<int64_t>(split));
  disks[2].WriteBuffer(bytes.data() + split, static_cast<int64_t>(bytes.size() - split));
  end.Write(disks[2]);
  for (size_t i = 0; i < 3; ++i) {
    const auto& d = disks[i].Data();
    WriteFile(base + ".00" + std::to_string(i + 1), std::string(d.begin(), d.end()));
  }
}

// Opening the last block makes the reader ask through OnGetNextDisk for blocks by their 1-based
// numbers: 2 and then 3 for the directory, and block 1 when testing reads the first entries' data.
// The handler records each number and leaves the choice of file to DefaultDiskRequest.
TEST(ReaderVolumes, LastBlockOfAThreeBlockSetOpensTheOthersAsNeeded) {
  TempDir dir;
  std::vector<VolumeEntry> entries = {{"first.txt", "on the first block", 0},
                                      {"d\\second.txt", "also first", 0},
                                      {"third.txt", "on block two", 1}};
  WriteVolumeSet(dir / "set", entries);
  TVODIzOra zip;
  std::vector<int> requested;
  zip.OnGetNextDisk = [&requested](TVODIzOra& sender, int n, std::string& fname) {
    requested.push_back(n);
    sender.DefaultDiskRequest(sender, n, fname);
  };
  zip.SetZipName(dir / "set.003");
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 3);
  EXPECT_EQ(zip.EntryFullName(1), "d\\second.txt");
  EXPECT_EQ(zip.Entry(2).DiskNumberStart, 1);
  EXPECT_EQ(zip.NumberOfDisks(), 3);
  EXPECT_EQ(requested, (std::vector<int>{2, 3}));
  for (int i = 0; i < 3; ++i) zip.SetEntrySelected(i, true);
  EXPECT_TRUE(zip.TestEntry(-1));
  EXPECT_EQ(requested.front(), 2);
  EXPECT_NE(std::find(requested.begin(), requested.end(), 1), requested.end());
  // After testing, the reader's current name is the block it last asked for.
  EXPECT_EQ(ExtractFileExt(zip.ZipName()), ".00" + std::to_string(requested.back()));
}

TEST(ReaderVolumes, MissingBlockEndsTheReadInsteadOfAskingForEver) {
  TempDir dir;
  WriteVolumeSet(dir / "set", {{"a", "x", 0}, {"b", "y", 0}, {"c", "z", 1}});
  // Block 2 holds the start of the directory. With no handler set, the read must end with an
  // exception.
  std::remove((dir / "set.002").c_str());
  TVODIzOra zip;
  zip.SetZipName(dir / "set.003");
  EXPECT_THROW(zip.ReadDirectory(), Exception);
}

// ---- Archives from other projects' test suites ----

TEST(InteropReader, SharedArchivesOpenOrFailWithAClearMessage) {
  // -1 means the archive must be refused with a message containing message. -2 means as many
  // entries as zipfile lists, found by running PeerList. Any other number is the exact count.
  struct Case {
    const char* file;
    int entries;          // -1: refused
    const char* message;  // part of the refusal text
  } cases[] = {
      {"cc_bla-stored-dd.zip", -2, ""},
      {"cc_bla-stored-dd-contradicts-actualsize.zip", -2, ""},
      {"la_test_read_format_zip_7075_utf8_paths.zip", -2, ""},
      {"la_test_read_format_zip_filename_cp866.zip", -2, ""},
      {"la_test_read_format_zip_length_at_end.zip", -2, ""},
      {"la_test_read_format_zip_malformed1.zip", 0, ""},
      {"la_test_read_format_zip_sfx.zip", -2, ""},
      {"la_test_read_format_zip_size_exceeds_declared_deflate.zip", -2, ""},
      {"la_test_read_format_zip_traditional_encryption_data.zip", -2, ""},
      // Zip64 archives read as their peers read them.
      {"la_test_read_format_zip_uncompressed_size_off_by_4gib.zip", -2, ""},
      {"la_test_read_format_zip_with_invalid_traditional_eocd.zip", -2, ""},
      // Zip64 fields only in the local headers; the directory is classic.
      {"la_test_read_format_zip_zip64a.zip", 1, ""},
      {"la_test_read_format_zip_zip64b.zip", 1, ""},
      {"zip2_data_descriptor_two_entries.zip", -2, ""},
      {"zip2_misaligned_comment.zip", -2, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVODIzOra zip;
    zip.SetZipName(kInterop + c.file);
    // A refusal must be an EBadZipFile. Any other exception type propagates and fails the test.
    if (c.entries == -1) {
      try {
        zip.ReadDirectory();
        ADD_FAILURE() << "opened";
      } catch (const EBadZipFile& e) {
        EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
      }
      continue;
    }
    zip.ReadDirectory();
    int expected = c.entries;
    if (expected == -2)
      expected = static_cast<int>(PeerList(dir, kInterop + c.file).entries.size());
    EXPECT_EQ(zip.EntryCount(), expected);
    for (int i = 0; i < zip.EntryCount(); ++i)
      EXPECT_FALSE(zip.EntryFullName(i).empty() && zip.EntrySize(i));
  }
}

}  // namespace
}  // namespace tarvex
