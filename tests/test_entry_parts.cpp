// SPDX-License-Identifier: MIT
// The variable parts of an entry (names, extra fields, comment) share one
// block: a change to one part must keep the others, copies must not share
// or lose them, and the limits of the record fields must hold.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "base/stream.h"
#include "zip/format/sorted_zip.h"
#include "zip/format/zip_records.h"

namespace tarvex {
namespace {

struct Parts {
  std::string dir, file, central, local;
  std::optional<std::string> comment;
};

Parts PartsOf(const TZipHeaderInfo& e) {
  return {std::string(e.DirectoryName()), std::string(e.FileName()), std::string(e.CentralExtra()),
          std::string(e.LocalExtra()), e.Comment()};
}

void ExpectParts(const TZipHeaderInfo& e, const Parts& want, const std::string& what) {
  const Parts got = PartsOf(e);
  EXPECT_EQ(got.dir, want.dir) << what;
  EXPECT_EQ(got.file, want.file) << what;
  EXPECT_EQ(got.central, want.central) << what;
  EXPECT_EQ(got.local, want.local) << what;
  EXPECT_EQ(got.comment, want.comment) << what;
  EXPECT_EQ(e.FullName(), want.dir + want.file) << what;
  EXPECT_EQ(e.FullNameView(), want.dir + want.file) << what;
}

TEST(EntryParts, ChangingOnePartLosesNoOther) {
  const std::string extraA("UT\x05\x00\x01\x10\x20\x30\x40", 9);
  const std::string extraB(300, 'x');
  struct Case {
    const char* what;
    void (*change)(TZipHeaderInfo&);
    Parts want;
  } cases[] = {
      {"file name",
       [](TZipHeaderInfo& e) { e.SetFileName("other.bin"); },
       {"dir\\", "other.bin", extraA, extraB, "note"}},
      {"directory name",
       [](TZipHeaderInfo& e) { e.SetDirectoryName("a\\b"); },
       {"a\\b\\", "file.txt", extraA, extraB, "note"}},
      {"no directory",
       [](TZipHeaderInfo& e) { e.SetDirectoryName(""); },
       {"", "file.txt", extraA, extraB, "note"}},
      {"full name",
       [](TZipHeaderInfo& e) { e.SetFullName("x\\y\\z"); },
       {"x\\y\\", "z", extraA, extraB, "note"}},
      {"central extra emptied",
       [](TZipHeaderInfo& e) { e.SetCentralExtra({}); },
       {"dir\\", "file.txt", "", extraB, "note"}},
      {"local extra emptied",
       [](TZipHeaderInfo& e) { e.SetLocalExtra({}); },
       {"dir\\", "file.txt", extraA, "", "note"}},
      {"comment dropped",
       [](TZipHeaderInfo& e) { e.SetComment(std::nullopt); },
       {"dir\\", "file.txt", extraA, extraB, std::nullopt}},
      {"comment replaced",
       [](TZipHeaderInfo& e) { e.SetComment(std::string(70000, 'c')); },
       {"dir\\", "file.txt", extraA, extraB, std::string(0xFFFF, 'c')}},
      {"name emptied",
       [](TZipHeaderInfo& e) { e.SetFullName(""); },
       {"", "", extraA, extraB, "note"}},
  };
  for (const Case& c : cases) {
    TZipHeaderInfo e;
    e.SetFullName("dir\\file.txt");
    e.SetCentralExtra(extraA);
    e.SetLocalExtra(extraB);
    e.SetComment(std::string("note"));
    c.change(e);
    ExpectParts(e, c.want, c.what);
    EXPECT_EQ(e.FileNameLength, c.want.dir.size() + c.want.file.size()) << c.what;
  }
}

TEST(EntryParts, CopiesKeepEveryPartAndNeverShareOne) {
  TZipHeaderInfo original;
  original.SetFullName("folder\\name.dat");
  original.SetCentralExtra(std::string(40, 'c'));
  original.SetLocalExtra(std::string(12, 'l'));
  original.SetComment(std::string("a comment"));
  original.CommentLength = 9;
  original.ModTime = int64_t{1234567890};
  const Parts want = PartsOf(original);
  struct Case {
    const char* what;
    TZipHeaderInfo (*copy)(const TZipHeaderInfo&);
  } cases[] = {
      {"copy", [](const TZipHeaderInfo& o) { return TZipHeaderInfo(o); }},
      {"copy assignment",
       [](const TZipHeaderInfo& o) {
         TZipHeaderInfo c;
         c.SetFullName("to\\be\\replaced");
         c = o;
         return c;
       }},
      {"move of a copy",
       [](const TZipHeaderInfo& o) {
         TZipHeaderInfo c(o);
         TZipHeaderInfo m(std::move(c));
         return m;
       }},
      {"Assign",
       [](const TZipHeaderInfo& o) {
         TZipHeaderInfo c;
         c.Assign(o);
         return c;
       }},
  };
  for (const Case& c : cases) {
    TZipHeaderInfo copy = c.copy(original);
    ExpectParts(copy, want, c.what);
    EXPECT_EQ(copy.ModTime, original.ModTime) << c.what;
    copy.SetFullName("changed");
    copy.SetCentralExtra("zz");
    copy.SetComment(std::string("other"));
    ExpectParts(original, want, std::string(c.what) + ": the original");
  }
}

// Assign takes the other's comment only when that one has it loaded; an
// entry whose comment was never read keeps the one the target has.
TEST(EntryParts, AssignKeepsTheOwnCommentWhenTheOtherHasNoneLoaded) {
  TZipHeaderInfo target;
  target.SetComment(std::string("mine"));
  TZipHeaderInfo other;
  other.SetFullName("n");
  other.CommentLength = 7;  // on disk, not loaded
  target.Assign(other);
  EXPECT_EQ(target.Comment(), std::optional<std::string>("mine"));
  EXPECT_EQ(target.FullName(), "n");
}

// Each part at the most its record field can say comes back from a written
// and read central record byte for byte.
TEST(EntryParts, LongestNamesAndExtraFieldsSurviveAWriteAndARead) {
  std::string extra;
  while (extra.size() + 4 + 100 <= 0xFFFF)
    extra += std::string("\x99\x99\x64\x00", 4) + std::string(100, 'e');
  extra += std::string("\x98\x98", 2);
  const uint16_t last = static_cast<uint16_t>(0xFFFF - extra.size() - 2);
  extra +=
      std::string(1, static_cast<char>(last & 0xFF)) + std::string(1, static_cast<char>(last >> 8));
  extra += std::string(last, 'f');
  ASSERT_EQ(extra.size(), 0xFFFFu);
  struct Case {
    const char* what;
    std::string name, extra;
  } cases[] = {
      {"longest name without folder", std::string(0xFFFF, 'n'), ""},
      {"longest name with folders", std::string(30000, 'd') + "\\" + std::string(35534, 'f'), ""},
      {"longest extra field", "d\\f.txt", extra},
      {"empty name", "", "\x01\x02\x00\x00"},
  };
  for (const Case& c : cases) {
    TZipHeaderInfo w;
    w.SetFullName(c.name);
    w.SetCentralExtra(c.extra);
    TMemoryStream mem;
    w.WriteCentral(mem);
    mem.Seek(0, soBeginning);
    TZipHeaderInfo r;
    TStream* s = &mem;
    ASSERT_TRUE(r.ReadCentral(s)) << c.what;
    EXPECT_EQ(r.FullName(), c.name) << c.what;
    EXPECT_EQ(r.CentralExtra(), c.extra) << c.what;
    EXPECT_EQ(r.CentralExtraLength, c.extra.size()) << c.what;
  }
}

// A longer extra field would be written with a length that wrapped at 16
// bits: a record whose name and data then read as garbage.
TEST(EntryParts, ExtraFieldLongerThanARecordCanSayIsRefused) {
  struct Case {
    const char* what;
    void (*set)(TZipHeaderInfo&, const std::string&);
  } cases[] = {
      {"central", [](TZipHeaderInfo& e, const std::string& x) { e.SetCentralExtra(x); }},
      {"local", [](TZipHeaderInfo& e, const std::string& x) { e.SetLocalExtra(x); }},
  };
  for (const Case& c : cases) {
    TZipHeaderInfo e;
    e.SetFullName("kept");
    EXPECT_THROW(c.set(e, std::string(0x10000, 'x')), Exception) << c.what;
    EXPECT_EQ(e.FullName(), "kept") << c.what;
    EXPECT_NO_THROW(c.set(e, std::string(0xFFFF, 'x'))) << c.what;
  }
}

// A second record read into the same entry leaves nothing of the first.
TEST(EntryParts, ReadingARecordReplacesNameExtraAndComment) {
  TZipHeaderInfo first;
  first.SetFullName("first\\one.txt");
  first.SetCentralExtra(std::string(50, 'a'));
  TZipHeaderInfo second;
  second.SetFullName("two.txt");
  TMemoryStream mem;
  first.WriteCentral(mem);
  second.WriteCentral(mem);
  mem.Seek(0, soBeginning);
  TStream* s = &mem;
  TZipHeaderInfo r;
  ASSERT_TRUE(r.ReadCentral(s));
  r.SetComment(std::string("loaded"));
  ASSERT_TRUE(r.ReadCentral(s));
  ExpectParts(r, {"", "two.txt", "", "", std::nullopt}, "second record");
}

TEST(EntryModTime, EverySecondIsAValueAndOnlyUnsetIsUnset) {
  struct Case {
    const char* what;
    std::optional<int64_t> in;
  } cases[] = {
      {"unset", std::nullopt},
      {"the epoch", int64_t{0}},
      {"before the epoch", int64_t{-1}},
      {"the lowest 32-bit time", int64_t{INT32_MIN}},
      {"the lowest NTFS time", int64_t{-11644473600}},
      {"far future", int64_t{INT64_MAX}},
  };
  for (const Case& c : cases) {
    TZipHeaderInfo e;
    e.ModTime = c.in;
    EXPECT_EQ(static_cast<bool>(e.ModTime), c.in.has_value()) << c.what;
    EXPECT_EQ(e.ModTime.Value(), c.in) << c.what;
    const TZipHeaderInfo copy(e);
    EXPECT_EQ(copy.ModTime.Value(), c.in) << c.what;
  }
}

// Entries of a directory read live in their list's store. Each case ends
// with what it kept, read after the list that made the entries is gone
// (under AddressSanitizer a fault here is a use after free or a bad free).
TEST(EntryStore, StoredEntriesAndTheirPartsLiveAsLongAsTheirOwners) {
  auto makeList = [] {
    auto list = std::make_unique<TSortedZip>(dupError);
    for (int i = 0; i < 300; ++i) {
      TZipHeaderInfo e;
      e.SetFullName("dir\\file" + std::to_string(i) +
                    std::string(static_cast<size_t>(i % 40), 'x'));
      e.SetCentralExtra(std::string(static_cast<size_t>(i % 30), 'e'));
      e.LocalHeaderOffset = static_cast<uint64_t>(i) * 100;
      list->Add(list->Keep(std::move(e)));
    }
    return list;
  };
  const std::string want5 = "dir\\file5xxxxx";
  struct Case {
    const char* what;
    std::string (*run)(std::unique_ptr<TSortedZip> list);
    std::string want;
  } cases[] = {
      {"a copy outlives the list",
       [](std::unique_ptr<TSortedZip> list) {
         TZipHeaderInfo copy(*list->Get(5));
         list.reset();
         return copy.FullName();
       },
       want5},
      {"a stored entry renamed keeps its extra field",
       [](std::unique_ptr<TSortedZip> list) {
         TZipHeaderInfo* e = list->Get(5);
         e->SetFileName("renamed");
         return e->FullName() + "|" + std::string(e->CentralExtra());
       },
       "dir\\renamed|eeeee"},
      {"entries taken over by a list that shares the store",
       [](std::unique_ptr<TSortedZip> list) {
         TSortedZip taker(dupError, false);
         taker.ShareStore(*list);
         for (int i = 0; i < list->Count(); ++i)
           if (i % 2 == 1) taker.Add(list->Get(i));
         for (int i = 0; i < list->Count(); i += 2) delete list->Get(i);
         list->OwnsObjects = false;
         taker.OwnsObjects = true;
         list.reset();
         return taker.Get(2)->FullName() + "|" + std::to_string(taker.Count());
       },
       want5 + "|150"},
      {"an entry deleted before its list",
       [](std::unique_ptr<TSortedZip> list) {
         TZipHeaderInfo* doomed = list->Get(7);
         TSortedZip keep(dupAccept, false);
         for (int i = 0; i < list->Count(); ++i)
           if (i != 7) keep.Add(list->Get(i));
         list->OwnsObjects = false;
         delete doomed;
         std::string name = keep.Get(5)->FullName();
         keep.OwnsObjects = true;
         keep.ShareStore(*list);
         list.reset();
         return name + "|" + keep.Get(298)->FullName();
       },
       want5 + "|dir\\file299xxxxxxxxxxxxxxxxxxx"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(makeList()), c.want) << c.what;
}

// One entry made a copy of one entry after another (an extraction's copy of
// each entry in turn) must be what a new entry's Assign makes of each: no
// name, extra field or comment of an entry before it may stay behind, when
// its block is reused and when it has to grow.
TEST(EntryParts, AReusingCopyIsWhatANewCopyWouldBe) {
  struct Source {
    const char* what;
    std::string name, central, local;
    std::optional<std::string> comment;
    uint16_t commentLength;  // on disk; a comment not loaded keeps its length
  };
  const Source sources[] = {
      {"long name, both extra fields, comment", "dir\\sub\\" + std::string(200, 'n'),
       std::string(60, 'c'), std::string(30, 'l'), std::string("remark"), 6},
      {"short name after it, no comment", "a.txt", "", "", std::nullopt, 0},
      {"comment on disk, not loaded", "b.txt", std::string(5, 'x'), "", std::nullopt, 7},
      {"a drive part that gets a backslash", "C:file", "", "", std::nullopt, 0},
      {"no name at all", "", "", "", std::nullopt, 0},
      {"longer than every block before", std::string(700, 'w'), std::string(300, 'e'), "",
       std::string(40, 'k'), 40},
      {"same sizes as the one before", std::string(700, 'v'), std::string(300, 'f'), "",
       std::string(40, 'j'), 40},
      {"last, short", "z", "", "", std::nullopt, 0},
  };
  TZipHeaderInfo reused;
  for (const Source& src : sources) {
    TZipHeaderInfo e;
    e.SetFullName(src.name);
    e.SetCentralExtra(src.central);
    e.SetLocalExtra(src.local);
    if (src.comment) e.SetComment(src.comment);
    e.CommentLength = src.commentLength;
    e.CRC32 = static_cast<uint32_t>(src.name.size());
    reused.AssignReusing(e);
    TZipHeaderInfo fresh;
    fresh.Assign(e);
    ExpectParts(reused, PartsOf(fresh), src.what);
    EXPECT_EQ(reused.FileNameLength, fresh.FileNameLength) << src.what;
    EXPECT_EQ(reused.CommentLength, fresh.CommentLength) << src.what;
    EXPECT_EQ(reused.CRC32, fresh.CRC32) << src.what;
  }
}

// Records read with a store build their names and extra fields in it, and
// Keep takes that block as it is. Faults this guards against: a record that
// keeps bytes of the one read before it (one entry read again and again, as
// the directory reader's scratch entry), a block past the inline read buffer
// cut short, and an entry kept in another store that still points into the
// store it was read into (under AddressSanitizer: a use after free).
TEST(EntryStore, RecordsReadIntoTheStoreKeepOnlyTheirOwnParts) {
  struct Record {
    const char* what;
    std::string name, extra;
  };
  const Record records[] = {
      {"long name and extra", "dir/sub/" + std::string(300, 'n'), std::string(200, 'x')},
      {"short name after a long one", "a.txt", std::string("UT\x05\x00\x03\x01\x02\x03\x04", 9)},
      {"no extra field", "d/f00001.txt", ""},
      {"name past the inline buffer", std::string(600, 'p'), std::string(40, 'e')},
      {"extra field past the inline buffer", "big.bin", std::string(900, 'q')},
      {"folder", "folder/", ""},
      {"last, short", "z", std::string("\x0a\x00\x00\x00", 4)},
  };
  TMemoryStream mem;
  for (const Record& r : records) {
    TZipHeaderInfo w;
    w.SetFullName(r.name);
    w.SetCentralExtra(r.extra);
    w.WriteCentral(mem);
  }
  auto expect = [&](const TZipHeaderInfo& e, const Record& r, const std::string& how) {
    std::string name = r.name;
    for (char& c : name)
      if (c == '/') c = '\\';
    EXPECT_EQ(e.FullName(), name) << r.what << how;
    EXPECT_EQ(e.CentralExtra(), r.extra) << r.what << how;
    EXPECT_EQ(e.CentralExtraLength, r.extra.size()) << r.what << how;
    EXPECT_FALSE(e.Comment().has_value()) << r.what << how;
  };
  struct Case {
    const char* how;
    bool reuseEntry;     // one entry reads every record
    bool keepElsewhere;  // kept in a list of its own store
  } cases[] = {
      {", a fresh entry per record", false, false},
      {", one entry for every record", true, false},
      {", kept in another store", false, true},
  };
  for (const Case& c : cases) {
    auto reading = std::make_unique<TSortedZip>(dupAccept);
    TSortedZip other(dupAccept);
    TSortedZip& keeper = c.keepElsewhere ? other : *reading;
    mem.Seek(0, soBeginning);
    TStream* s = &mem;
    TZipHeaderInfo shared;
    std::vector<TZipHeaderInfo*> kept;  // in the order read (the list sorts)
    for (const Record& r : records) {
      TZipHeaderInfo fresh;
      TZipHeaderInfo& rec = c.reuseEntry ? shared : fresh;
      ASSERT_TRUE(rec.ReadCentral(s, {}, {}, &reading->Store())) << r.what << c.how;
      expect(rec, r, " (read)");
      kept.push_back(keeper.Keep(std::move(rec)));
      keeper.Add(kept.back());
    }
    if (c.keepElsewhere) reading.reset();
    ASSERT_EQ(keeper.Count(), static_cast<int>(std::size(records)));
    for (size_t i = 0; i < std::size(records); ++i) expect(*kept[i], records[i], c.how);
  }
}

}  // namespace
}  // namespace tarvex
