// SPDX-License-Identifier: MIT
// Tests of the zip records and the entry lists: date clamping, name
// splitting, the end-record search over its whole window, and the order and
// growth rules of the sorted lists.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/stream.h"
#include "fsutil/pathutil.h"
#include "zip/format/object_list.h"
#include "zip/format/sorted_zip.h"
#include "zip/format/zip_records.h"

namespace tarvex {
namespace {

// Packs a DOS date-time without range checks. The date takes the high 16 bits (year-1980 from bit
// 9, month from bit 5, day), and the time takes the low 16 bits (hour from bit 11, minute from bit
// 5, then two-second units). halfSeconds counts those units, so 29 means 58 seconds. Dos(1980, 1,
// 1, 0, 0, 0) is 0x00210000.
uint32_t Dos(int year, int month, int day, int hour, int minute, int halfSeconds) {
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  uint32_t time = static_cast<uint32_t>(hour << 11 | minute << 5 | halfSeconds);
  return date << 16 | time;
}

struct ClampCase {
  const char* what;
  uint32_t in;
  uint32_t out;
};

// The cases show the rule: hour, minute and second units past their range drop to 23, 59 and 29;
// month and day 0 rise to 1; month 13 falls to 12. A day that is invalid only for its month, such
// as 30 February, is kept, and so is any year the 7-bit field holds. All zero becomes midnight on
// 1 January 1980.
TEST(ClampDosDateTime, OutOfRangeFieldsAreClampedAndValidValuesKeptBitForBit) {
  const ClampCase cases[] = {
      {"in range", Dos(2020, 6, 15, 12, 30, 10), Dos(2020, 6, 15, 12, 30, 10)},
      {"24:60:62", Dos(2020, 6, 15, 24, 60, 31), Dos(2020, 6, 15, 23, 59, 29)},
      {"month 0 day 0", Dos(2001, 0, 0, 1, 2, 3), Dos(2001, 1, 1, 1, 2, 3)},
      {"month 13", Dos(2001, 13, 5, 1, 2, 3), Dos(2001, 12, 5, 1, 2, 3)},
      {"2107, the last year the field holds, kept", Dos(2107, 3, 5, 1, 2, 3),
       Dos(2107, 3, 5, 1, 2, 3)},
      {"30 February kept", Dos(2001, 2, 30, 1, 2, 3), Dos(2001, 2, 30, 1, 2, 3)},
      {"all zero", 0, Dos(1980, 1, 1, 0, 0, 0)},
      // Each field one past its range on its own, and the last valid moment.
      {"hour 24 alone", Dos(2020, 6, 15, 24, 0, 0), Dos(2020, 6, 15, 23, 0, 0)},
      {"minute 60 alone", Dos(2020, 6, 15, 1, 60, 0), Dos(2020, 6, 15, 1, 59, 0)},
      {"60 seconds alone", Dos(2020, 6, 15, 1, 2, 30), Dos(2020, 6, 15, 1, 2, 29)},
      {"year 2100 kept", Dos(2100, 6, 15, 1, 2, 3), Dos(2100, 6, 15, 1, 2, 3)},
      {"day 0 alone", Dos(2020, 6, 0, 1, 2, 3), Dos(2020, 6, 1, 1, 2, 3)},
      {"last valid moment kept", Dos(2107, 12, 31, 23, 59, 29), Dos(2107, 12, 31, 23, 59, 29)},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampDosDateTime(c.in), c.out) << c.what;
}

TEST(HeaderNames, SetDirectoryNameAddsOneTrailingBackslashAndKeepsTheLengthInStep) {
  struct Case {
    const char* in;
    const char* stored;
  } cases[] = {{"", ""}, {"a", "a\\"}, {"a\\", "a\\"}, {"a\\b", "a\\b\\"}};
  // "a\b" with file.txt stores "a\b\" (4 bytes) plus 8 for the name, so FileNameLength must be 12.
  // Empty stays empty, and an existing trailing backslash is not doubled.
  for (const auto& c : cases) {
    TZipHeaderInfo h;
    h.SetFileName("file.txt");
    h.SetDirectoryName(c.in);
    EXPECT_EQ(h.DirectoryName(), c.stored) << c.in;
    EXPECT_EQ(h.FileNameLength, h.DirectoryName().size() + h.FileName().size()) << c.in;
  }
}

// A colon is part of a Linux name: "b:c.txt" is one file, not a drive "b:"
// and "c.txt" (which extraction turned into c.txt, losing "b:").
TEST(HeaderNames, FullNameSplitsAtTheLastBackslashOnly) {
  struct Case {
    const char* in;
    const char* dir;
    const char* file;
  } cases[] = {
      {"c.txt", "", "c.txt"},
      {"a\\b\\c.txt", "a\\b\\", "c.txt"},
      {"a\\b\\", "a\\b\\", ""},
      {"C:x.txt", "", "C:x.txt"},
      {"C:\\d\\x.txt", "C:\\d\\", "x.txt"},
      {"a\\b:c.txt", "a\\", "b:c.txt"},
      {"", "", ""},
  };
  // Only the last backslash splits a name; a colon never does. A name ending in a backslash has an
  // empty file part, and FileNameLength always equals the length of the name that was given.
  for (const auto& c : cases) {
    TZipHeaderInfo h;
    h.SetFullName(c.in);
    EXPECT_EQ(h.DirectoryName(), c.dir) << c.in;
    EXPECT_EQ(h.FileName(), c.file) << c.in;
    EXPECT_EQ(h.FileNameLength, std::string(c.in).size()) << c.in;
  }
}

TEST(HeaderNames, StoredDirectoryNameWithSlashesReadsBackAsTwoLevels) {
  TMemoryStream mem;
  TZipHeaderInfo w;
  w.SetFullName("one\\two\\");
  // The stored name uses forward slashes, which the check after the fixed header confirms as
  // "one/two/", and reading it back restores backslashes in the directory part.
  w.WriteCentral(mem);
  mem.Seek(0, soBeginning);
  TZipHeaderInfo r;
  TStream* s = &mem;
  ASSERT_TRUE(r.ReadCentral(s));
  EXPECT_EQ(r.DirectoryName(), "one\\two\\");
  EXPECT_EQ(r.FileName(), "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem.Memory()) + kCentralHeaderSize, 8),
            "one/two/");
}

TEST(HeaderRecords, ReadOfATruncatedRecordFailsAndRestoresThePosition) {
  TMemoryStream full;
  TZipHeaderInfo w;
  w.SetFullName("name.txt");
  w.WriteCentral(full);
  // Every cut is shorter than the full record; 0 leaves nothing at all. Each read must fail and
  // leave the stream at position 0, where it started.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{45}, size_t{50}}) {
    std::vector<uint8_t> bytes(full.Data().begin(), full.Data().begin() + static_cast<long>(cut));
    TMemoryStream mem(bytes);
    TStream* s = &mem;
    TZipHeaderInfo r;
    EXPECT_FALSE(r.ReadCentral(s)) << cut;
    EXPECT_EQ(mem.Position(), 0) << cut;
  }
}

TEST(HeaderRecords, CentralCommentNeverLoadedWritesTheLengthButNoBytes) {
  TZipHeaderInfo w;
  w.SetFullName("x");
  w.CommentLength = 5;
  TMemoryStream mem;
  // A comment length with no comment bytes loaded: the record holds the fixed part and the
  // one-byte name, and offset 32, the comment length field, still says 5.
  w.WriteCentral(mem);
  EXPECT_EQ(mem.Size(), kCentralHeaderSize + 1);
  EXPECT_EQ(mem.Memory()[32], 5);
}

// Returns the bytes of an end record with 3 entries, directory offset 0x1234 and the given
// comment.
std::vector<uint8_t> EndRecordWithComment(const std::string& comment) {
  TEndCentral e;
  e.TotalEntries = 3;
  e.EntriesThisDisk = 3;
  e.CentralDirOffset = 0x1234;
  e.SetComment(comment);
  TMemoryStream mem;
  e.Write(mem);
  return mem.Data();
}

// A stream of zero bytes locates successfully with no entries, matching the reader's treatment of
// an empty file.
TEST(EndRecordLocate, EmptyStreamIsAnEmptyArchive) {
  TMemoryStream mem;
  TEndCentral e;
  EXPECT_TRUE(e.Locate(mem));
  EXPECT_EQ(e.TotalEntries, 0);
}

TEST(EndRecordLocate, StreamsOfOneToTwentyOneBytesAreRefused) {
  std::vector<uint8_t> record = EndRecordWithComment("");
  // The fixed end record is 22 bytes, as the offsets in the next test show, so every prefix of 1
  // to 21 bytes is too short to hold it.
  for (size_t n = 1; n <= 21; ++n) {
    TMemoryStream mem(std::vector<uint8_t>(record.begin(), record.begin() + static_cast<long>(n)));
    TEndCentral e;
    EXPECT_FALSE(e.Locate(mem)) << n;
  }
}

TEST(EndRecordLocate, FullLengthCommentStillFindsTheRecord) {
  // A 65535-byte comment, the most its 16-bit length holds, puts the signature at the far edge of
  // the search window. The record starts after the 100 filler bytes, and the comment starts 22
  // bytes later, at 122.
  std::vector<uint8_t> data(100, 'x');
  std::string comment(65535, 'c');
  std::vector<uint8_t> rec = EndRecordWithComment(comment);
  data.insert(data.end(), rec.begin(), rec.end());
  TMemoryStream mem(data);
  TEndCentral e;
  ASSERT_TRUE(e.Locate(mem));
  EXPECT_EQ(e.CommentLength, 65535);
  EXPECT_EQ(e.RecordOffset, 100);
  EXPECT_EQ(e.CommentOffset, 122u);
  EXPECT_EQ(e.CentralDirOffset, 0x1234u);
}

TEST(EndRecordLocate, SecondSignatureInsideTheCommentWinsAsTheNearestToTheEnd) {
  std::vector<uint8_t> inner = EndRecordWithComment("");
  // Offset 10 of an end record is the low byte of TotalEntries, so the fake record claims 9
  // entries.
  inner[10] = 9;  // TotalEntries of the fake record
  std::string comment = "lead" + std::string(inner.begin(), inner.end()) + "tail";
  std::vector<uint8_t> data = EndRecordWithComment(comment);
  TMemoryStream mem(data);
  TEndCentral e;
  ASSERT_TRUE(e.Locate(mem));
  // The outer record starts at 0 and its comment at 22, so the fake signature sits at 22 + 4. The
  // search finds this nearer one first and reports 9 entries.
  EXPECT_EQ(e.RecordOffset, 22 + 4);
  EXPECT_EQ(e.TotalEntries, 9);
}

// ---- Lists ----

struct Item {
  int key;
  int tag;
};

// Orders items by ascending key.
class IntList : public TSortedObjectList<Item> {
 public:
  using TSortedObjectList::TSortedObjectList;
  int Compare(const Item* a, const Item* b) const override { return a->key - b->key; }
};

TEST(ObjectListGrowth, GrowStepsAreFourEightAndSixteen) {
  // The cases pin the step: capacity 0 grows by 4, capacities 4 through 8 grow by 8, and
  // capacities 9 and 100 grow by 16. For example, 5 grows to 13.
  const std::pair<int, int> cases[] = {{0, 4}, {4, 8}, {5, 13}, {8, 16}, {9, 25}, {100, 116}};
  for (auto [from, to] : cases) {
    TObjectList<Item> list(false);
    list.SetCapacity(from);
    list.Grow();
    EXPECT_EQ(list.Capacity(), to) << from;
  }
}

TEST(ObjectListIndex, InsertPastTheCountRaisesWithThatIndex) {
  TObjectList<Item> list(false);
  Item a{1, 0};
  // Inserting at the current count appends, so indexes 0 and then 1 are accepted; 3 is past a
  // count of 2.
  list.Insert(0, &a);
  list.Insert(1, &a);
  try {
    list.Insert(3, &a);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (3)");
  }
  // The failed insert leaves the list unchanged.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(TObjectList<Item>(false).Step(nullptr, true), EListError);
}

TEST(SortedListDuplicates, PolicyDecidesWhatAnEqualKeyDoes) {
  Item a{1, 0}, b{1, 1}, c{0, 2};
  // dupIgnore keeps only the first of two equal keys, without an error.
  IntList ignore(dupIgnore, false);
  ignore.Add(&a);
  ignore.Add(&b);
  EXPECT_EQ(ignore.Count(), 1);
  IntList error(dupError, false);
  error.Add(&a);
  try {
    error.Add(&b);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "Duplicate Object index");
  }
  // dupAccept keeps all three; c goes first on the smaller key, and b, added after a with the same
  // key, lands before it.
  IntList accept(dupAccept, false);
  for (Item* i : {&a, &b, &c}) accept.Add(i);
  ASSERT_EQ(accept.Count(), 3);
  EXPECT_EQ(accept[0], &c);
  EXPECT_EQ(accept[1], &b) << "a later equal item goes before the earlier one";
  EXPECT_EQ(accept[2], &a);
  EXPECT_THROW(accept.Put(0, &a), EListError);
}

// Builds a header for list tests. A dos of 0 selects the default date of 1 January 2020, so 0
// itself cannot be passed as a date.
std::unique_ptr<TZipHeaderInfo> Rec(const std::string& name, uint32_t offset, uint32_t size,
                                    uint32_t packed, uint32_t dos = 0) {
  auto r = std::make_unique<TZipHeaderInfo>();
  r->SetFullName(name);
  r->LocalHeaderOffset = offset;
  r->UncompressedSize = size;
  r->CompressedSize = packed;
  r->DosDateTime = dos ? dos : Dos(2020, 1, 1, 0, 0, 0);
  return r;
}

struct TieCase {
  TZipSortMode mode;
  std::vector<std::string> expected;  // names in view order
};

TEST(SortedZipOrder, SortModesAndTheirTieOrders) {
  // Added in this (physical) order.
  std::vector<std::unique_ptr<TZipHeaderInfo>> recs;
  // Entries 0 and 1 share date and sizes and differ only in directory and the case of the name;
  // entry 2 has sizes of zero; z.txt packs larger than its size, so its rate caps at 100.
  recs.push_back(Rec("b\\Same.txt", 0, 100, 50, Dos(2021, 1, 1, 0, 0, 0)));
  recs.push_back(Rec("a\\same.txt", 10, 100, 50, Dos(2021, 1, 1, 0, 0, 0)));
  recs.push_back(Rec("a\\SAME.TXT", 20, 0, 0, Dos(2001, 2, 30, 0, 0, 0)));  // not a date
  recs.push_back(Rec("z.txt", 30, 10, 20, Dos(2022, 1, 1, 0, 0, 0)));
  // Date, sizes and rate sort largest first, and ByNone keeps the order of adding. Under ByName,
  // "a\SAME.TXT" goes before "a\same.txt" because 'S' (0x53) is below 's' (0x73) once the folded
  // names tie.
  const TieCase cases[] = {
      {ByName, {"a\\SAME.TXT", "a\\same.txt", "b\\Same.txt", "z.txt"}},
      // Names equal but for letter case are two names: byte order decides.
      {ByFileName, {"a\\SAME.TXT", "b\\Same.txt", "a\\same.txt", "z.txt"}},
      {ByDirectoryName, {"z.txt", "a\\SAME.TXT", "a\\same.txt", "b\\Same.txt"}},
      {ByDate, {"z.txt", "b\\Same.txt", "a\\same.txt", "a\\SAME.TXT"}},
      {ByUnCompressedSize, {"b\\Same.txt", "a\\same.txt", "z.txt", "a\\SAME.TXT"}},
      {ByCompressedSize, {"b\\Same.txt", "a\\same.txt", "z.txt", "a\\SAME.TXT"}},
      {ByRate, {"z.txt", "a\\same.txt", "b\\Same.txt", "a\\SAME.TXT"}},
      {ByNone, {"b\\Same.txt", "a\\same.txt", "a\\SAME.TXT", "z.txt"}},
  };
  for (const auto& c : cases) {
    TSortedZip view(dupAccept, false);
    view.SortMode = c.mode;
    for (auto& r : recs) view.Add(r.get());
    std::vector<std::string> got;
    for (int i = 0; i < view.Count(); ++i) got.push_back(view[i]->FullName());
    EXPECT_EQ(got, c.expected) << "mode " << int(c.mode);

    // The one-sort fill gives the same order, ties included.
    TSortedZip bulk(dupAccept, false);
    bulk.SortMode = c.mode;
    std::vector<TZipHeaderInfo*> items;
    for (auto& r : recs) items.push_back(r.get());
    bulk.AddAllSorted(items);
    got.clear();
    for (int i = 0; i < bulk.Count(); ++i) got.push_back(bulk[i]->FullName());
    EXPECT_EQ(got, c.expected) << "bulk, mode " << int(c.mode);
  }
}

// The views are filled with one sort instead of one insertion per entry; a
// different tie rule would reorder the listing of an archive with equal
// names, dates, sizes or rates. Many random entries with many equal keys
// must land exactly where adding them one by one puts them, in every mode.
TEST(SortedZipOrder, OneSortFillEqualsAddingOneByOneInEveryMode) {
  // A fixed seed makes runs repeat. Six names, two disks and a handful of sizes, packed sizes and
  // dates over 3000 entries give many equal keys in every mode.
  std::mt19937 rng(4);
  std::vector<std::unique_ptr<TZipHeaderInfo>> recs;
  const char* names[] = {"a\\x.txt", "A\\x.txt", "b\\y", "y", "a\\X.TXT", "c\\"};
  for (uint32_t i = 0; i < 3000; ++i) {
    uint32_t size = rng() % 5 * 100;
    uint32_t packed = rng() % 4 * 50;
    recs.push_back(Rec(names[rng() % 6], rng() % 2000, size, packed,
                       Dos(2020 + static_cast<int>(rng() % 3), 1, 1 + rng() % 2, 0, 0, 0)));
    recs.back()->DiskNumberStart = static_cast<uint16_t>(rng() % 2);
  }
  std::vector<TZipHeaderInfo*> items;
  for (auto& r : recs) items.push_back(r.get());
  for (TZipSortMode mode : {ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize,
                            ByUnCompressedSize, ByRate, ByNone}) {
    TSortedZip one(dupAccept, false);
    one.SortMode = mode;
    for (TZipHeaderInfo* r : items) one.Add(r);
    TSortedZip bulk(dupAccept, false);
    bulk.SortMode = mode;
    bulk.AddAllSorted(items);
    ASSERT_EQ(bulk.Count(), one.Count());
    for (int i = 0; i < one.Count(); ++i)
      ASSERT_EQ(bulk[i], one[i]) << "mode " << int(mode) << " at " << i;
  }
}

// Names compare without letter case first: a difference of case alone early
// in two names must not decide before a real difference later in them.
TEST(SortedZipOrder, NamesDifferingInCaseFirstAreOrderedByTheirFirstRealDifference) {
  struct Case {
    const char* before;
    const char* after;
  };
  // "abC" against "ABd" folds to "abc" against "abd", so c < d decides. A plain byte comparison
  // would put "ABd" first, because 'A' is below 'a'.
  const Case cases[] = {
      {"abC", "ABd"},  // case at 0 and 1, then c < d
      {"A[", "a_"},    // '[' < '_' as bytes and folded
      {"d\\f00001.TXT", "D\\F00002.txt"},
      {"abc", "ABCD"},  // a folded prefix goes first
      {"ABC", "abc"},   // equal but for case: the bytes decide
      {"same\\Zeta", "SAME\\zz"},
  };
  TSortedZip list(dupAccept, false);
  list.SortMode = ByName;
  for (const Case& c : cases) {
    auto a = Rec(c.before, 0, 1, 1), b = Rec(c.after, 10, 1, 1);
    EXPECT_LT(list.Compare(a.get(), b.get()), 0) << c.before << " / " << c.after;
    EXPECT_GT(list.Compare(b.get(), a.get()), 0) << c.after << " / " << c.before;
  }
}

TEST(SortedZipOrder, RateIsZeroForEmptyEntriesAndCappedAtOneHundred) {
  // The rate is the packed size as a percentage of the size: 50 of 200 gives 25. A size of 0 gives
  // 0 instead of dividing by zero, and packed above size is capped at 100.
  EXPECT_EQ(EntryRate(*Rec("a", 0, 0, 10)), 0);
  EXPECT_EQ(EntryRate(*Rec("a", 0, 10, 20)), 100);
  EXPECT_EQ(EntryRate(*Rec("a", 0, 200, 50)), 25);
}

TEST(SortedZipOrder, SameLocalHeaderOffsetTwiceIsADuplicateInThePhysicalList) {
  // Under the default sort mode used here, two records with the same local header offset are equal
  // keys. With dupError the second one throws and the count stays 1.
  TSortedZip master(dupError);
  master.Add(Rec("a", 40, 1, 1).release());
  auto dup = Rec("b", 40, 1, 1);
  EXPECT_THROW(master.Add(dup.get()), EListError);
  EXPECT_EQ(master.Count(), 1);
}

}  // namespace
}  // namespace tarvex
