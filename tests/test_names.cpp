// SPDX-License-Identifier: MIT
// Names in archives as Linux users meet them: names beyond ASCII written as
// UTF-8 (flag bit 11) that every peer restores byte for byte; names read
// through the Unicode Path field or a legacy code page the user names;
// names that differ only in letter case kept apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

#include "fsutil/pathutil.h"
#include "platform/charset.h"
#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/format/crc32.h"
#include "zip/format/entry_text.h"
#include "zip/format/extra_fields.h"
#include "zip/format/le.h"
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

// ---- A small builder of stored-only archives with chosen name bytes ----

struct RawEntry {
  std::string name;  // bytes as stored
  uint16_t flags = 0;
  uint16_t madeBy = 20;  // MS-DOS host unless set
  std::string extra;     // central and local extra field
  std::string data = "x";
  std::string comment;    // bytes as stored
  std::string localName;  // the local header's name bytes when they differ
  std::string localExtra;
};

RawEntry Raw(std::string name, uint16_t flags = 0, uint16_t madeBy = 20, std::string extra = {},
             std::string data = "x") {
  RawEntry e;
  e.name = std::move(name);
  e.flags = flags;
  e.madeBy = madeBy;
  e.extra = std::move(extra);
  e.data = std::move(data);
  return e;
}

std::string U16(uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  return std::string(reinterpret_cast<char*>(b), 2);
}
std::string U32(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

std::string BuildArchive(const std::vector<RawEntry>& entries,
                         const std::string& archiveComment = {}) {
  std::string out, central;
  for (const RawEntry& e : entries) {
    uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size());
    uint32_t offset = static_cast<uint32_t>(out.size());
    std::string common =
        U16(e.flags) + U16(0) + U32(0x5A210000) + U32(crc) +
        U32(static_cast<uint32_t>(e.data.size())) + U32(static_cast<uint32_t>(e.data.size())) +
        U16(static_cast<uint16_t>(e.name.size())) + U16(static_cast<uint16_t>(e.extra.size()));
    if (e.localName.empty()) {
      out += U32(kLocalHeaderSig) + U16(20) + common + e.name + e.extra + e.data;
    } else {
      out += U32(kLocalHeaderSig) + U16(20) + common.substr(0, common.size() - 4) +
             U16(static_cast<uint16_t>(e.localName.size())) +
             U16(static_cast<uint16_t>(e.localExtra.size())) + e.localName + e.localExtra + e.data;
    }
    central += U32(kCentralHeaderSig) + U16(e.madeBy) + U16(20) + common +
               U16(static_cast<uint16_t>(e.comment.size())) + U16(0) + U16(0) + U32(0x20) +
               U32(offset) + e.name + e.extra + e.comment;
  }
  uint16_t n = static_cast<uint16_t>(entries.size());
  return out + central + U32(kEndCentralSig) + U16(0) + U16(0) + U16(n) + U16(n) +
         U32(static_cast<uint32_t>(central.size())) + U32(static_cast<uint32_t>(out.size())) +
         U16(static_cast<uint16_t>(archiveComment.size())) + archiveComment;
}

RawEntry WithComment(RawEntry e, std::string comment) {
  e.comment = std::move(comment);
  return e;
}

std::string UnicodePathBlock(const std::string& headerName, const std::string& utf8) {
  uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(headerName.data()), headerName.size());
  return U16(kExtraUnicodePath) + U16(static_cast<uint16_t>(5 + utf8.size())) + "\x01" + U32(crc) +
         utf8;
}

std::vector<std::string> ReadNames(const std::string& archive, const std::string& charset = {}) {
  TVODIzOra zip;
  zip.Charset = charset;
  zip.SetZipName(archive);
  zip.ReadDirectory();
  std::vector<std::string> names;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    std::string name = zip.EntryFullName(i);
    SlashesToZip(name);
    names.push_back(name);
  }
  return names;
}

// ---- Reading ----

TEST(NameReading, EachRuleInOrder) {
  const std::string cp437 = "caf\x82.txt";  // é in code page 437
  const std::string utf8 = "café.txt";
  struct Case {
    const char* what;
    RawEntry entry;
    std::string expected;
  } cases[] = {
      {"flag bit 11 says UTF-8", Raw(utf8, kFlagUtf8), utf8},
      {"a matching Unicode Path field wins over the header bytes",
       Raw(cp437, 0, 20, UnicodePathBlock(cp437, "七个房间.txt")), "七个房间.txt"},
      {"a stale Unicode Path field (made for other bytes) is ignored",
       Raw(cp437, 0, 20, UnicodePathBlock("other", "七个房间.txt")), utf8},
      {"a Unix host's valid UTF-8 is taken as it is", Raw(utf8, 0, (3 << 8) | 20), utf8},
      {"an MS-DOS host's bytes are code page 437", Raw(cp437), utf8},
      {"invalid UTF-8 under flag bit 11 still gives valid text", Raw(cp437, kFlagUtf8), utf8},
      {"a Windows NTFS host's bytes are code page 437", Raw(cp437, 0, (11 << 8) | 20), utf8},
      // A Unix name is bytes: one from a system of another encoding is the
      // name of the file it was taken from, not code page 437 text.
      {"a Unix host's bytes that are not UTF-8 are kept", Raw("caf\xe9.txt", 0, (3 << 8) | 20),
       "caf\xe9.txt"},
      // Earlier versions of this program wrote such names under flag bit 11.
      {"a Unix host's bytes that are not UTF-8 under flag bit 11 are kept too",
       Raw("caf\xe9.txt", kFlagUtf8, (3 << 8) | 20), "caf\xe9.txt"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "a.zip", BuildArchive({c.entry}));
    EXPECT_EQ(ReadNames(dir / "a.zip"), std::vector<std::string>{c.expected}) << c.what;
  }
}

// Archives from Russian and Japanese Windows: the same bytes are garbage in
// code page 437 and right in the code page the user names.
TEST(NameReading, LegacyCodePagesByName) {
  struct Case {
    const char* charset;
    std::string raw;
    std::string expected;
  } cases[] = {
      {"cp866", "\x8f\xe0\xa8\xa2\xa5\xe2.txt", "Привет.txt"},
      {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4.txt", "Привет.txt"},
      {"cp1251", "\xcf\xf0\xe8\xe2\xe5\xf2.txt", "Привет.txt"},
      {"shift_jis", "\x93\xfa\x96\x7b\x8c\xea.txt", "日本語.txt"},
      {"cp932", "\x93\xfa\x96\x7b\x8c\xea.txt", "日本語.txt"},
      {"gbk", "\xc6\xdf\xb8\xf6.txt", "七个.txt"},
      {"cp850", "s\x9b.txt", "sø.txt"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "a.zip", BuildArchive({Raw(c.raw)}));
    EXPECT_EQ(ReadNames(dir / "a.zip", c.charset), std::vector<std::string>{c.expected})
        << c.charset;
    EXPECT_NE(ReadNames(dir / "a.zip"), std::vector<std::string>{c.expected}) << c.charset;
    // Made on Unix, the bytes are also read in the code page the user names.
    WriteFile(dir / "u.zip", BuildArchive({Raw(c.raw, 0, (3 << 8) | 20)}));
    EXPECT_EQ(ReadNames(dir / "u.zip", c.charset), std::vector<std::string>{c.expected})
        << c.charset;
  }
}

// Bytes the chosen code page cannot decode (a wrong choice) still give a
// name: code page 437 reads every byte.
TEST(NameReading, UndecodableBytesFallBackToCodePage437) {
  EXPECT_EQ(platform::LegacyToUtf8("\x82", "shift_jis"), std::nullopt);
  TempDir dir;
  WriteFile(dir / "a.zip", BuildArchive({Raw("\x82")}));
  EXPECT_EQ(ReadNames(dir / "a.zip", "shift_jis"), std::vector<std::string>{"é"});
  EXPECT_FALSE(platform::IsKnownCharset("cp9999"));
  EXPECT_TRUE(platform::IsKnownCharset("Shift_JIS"));
}

// MS-DOS and Windows tools mark a folder by its attribute alone, without the
// trailing slash (a few Unix ones by the mode). Taken as files, such folders
// were made as empty files, and the files inside them could not be made.
TEST(NameReading, FolderMarkedOnlyByItsAttributesIsAFolder) {
  TempDir dir;
  const std::string script =
      "import sys, zipfile\n"
      "def add(z, name, system, attr, data=b''):\n"
      "    i = zipfile.ZipInfo(name); i.create_system = system; i.external_attr = attr\n"
      "    z.writestr(i, data)\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    add(z, 'dosdir', 0, 0x10)\n"
      "    add(z, 'dosdir/inside.txt', 0, 0x20, b'inside')\n"
      "    add(z, 'empty.txt', 0, 0x20)\n"
      "    add(z, 'unixdir', 3, 0o40755 << 16)\n"
      "    add(z, 'unixdir/f', 3, 0o100644 << 16, b'f')\n";
  WriteFile(dir / "make.py", script);
  ASSERT_EQ(testing::Run("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "a.zip")), 0);
  EXPECT_EQ(ReadNames(dir / "a.zip"),
            (std::vector<std::string>{"dosdir/", "dosdir/inside.txt", "empty.txt", "unixdir/",
                                      "unixdir/f"}));
  int status = -1;
  Capture(Quote(kCli) + " extract -d " + Quote(dir / "out") + " " + Quote(dir / "a.zip"), &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_directory(dir / "out/dosdir"));
  EXPECT_EQ(ReadFile(dir / "out/dosdir/inside.txt"), "inside");
  EXPECT_TRUE(fs::is_regular_file(dir / "out/empty.txt"));
  EXPECT_EQ(ReadFile(dir / "out/unixdir/f"), "f");
}

TEST(NameReading, CliCharsetOption) {
  TempDir dir;
  WriteFile(dir / "ru.zip", BuildArchive({Raw("\x8f\xe0\xa8\xa2\xa5\xe2.txt", 0, 20, "", "hi")}));
  std::string listed = Capture(Quote(kCli) + " list --charset cp866 " + Quote(dir / "ru.zip"));
  EXPECT_NE(listed.find("Привет.txt"), std::string::npos) << listed;
  int status = 0;
  Capture(Quote(kCli) + " extract --charset cp866 -d " + Quote(dir / "out") + " " +
              Quote(dir / "ru.zip") + " 2>&1",
          &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(dir / "out/Привет.txt"), "hi");
  Capture(Quote(kCli) + " list --charset cp9999 " + Quote(dir / "ru.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 2);
}

// A writer that cannot encode a name in the local header puts a stand-in
// there and the real name in a Unicode Path field; that is the same entry,
// not a damaged one.
// The local name is checked against the central record's name bytes kept
// from the directory read. Their CRC-32 alone would let a local name made to
// share it stand for another entry; such a name must still be damage.
TEST(NameReading, LocalNameWithTheCentralNamesCrcIsStillAnotherName) {
  // Two names with one CRC-32, by the birthday bound: about 80,000 tries.
  // (Names that differ only in a counter never collide: CRC-32 tells apart
  // any two messages that differ within 32 bits.)
  std::unordered_map<uint32_t, std::string> seen;
  std::mt19937 random(12345);
  std::string a, b;
  while (b.empty()) {
    std::string name(12, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    name += ".txt";
    const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    auto [it, fresh] = seen.emplace(crc, name);
    if (!fresh && it->second != name) {
      a = it->second;
      b = name;
    }
  }
  RawEntry e = Raw(a);
  e.localName = b;
  TempDir dir;
  WriteFile(dir / "a.zip", BuildArchive({e}));
  int status = 0;
  std::string out = Capture(Quote(kCli) + " test " + Quote(dir / "a.zip") + " 2>&1", &status);
  EXPECT_NE(status, 0) << a << " / " << b << "\n" << out;
  EXPECT_NE(out.find("local header does not match"), std::string::npos) << out;
}

TEST(NameReading, LocalStandInNameWithUnicodePathIsNotDamage) {
  const std::string cp437 = "caf\x82.txt";
  struct Case {
    const char* what;
    std::string localExtra;
    bool damaged;
  } cases[] = {
      {"a field for the central bytes names the entry", UnicodePathBlock(cp437, "café.txt"), false},
      {"a field for the local bytes names the entry", UnicodePathBlock("cafxx.txt", "café.txt"),
       false},
      {"the field names another entry", UnicodePathBlock(cp437, "evil.txt"), true},
      {"the field was made for other bytes", UnicodePathBlock("other.txt", "café.txt"), true},
      {"no field", "", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    RawEntry e = Raw(cp437, 0, 20, UnicodePathBlock(cp437, "café.txt"));
    e.localName = "cafxx.txt";
    e.localExtra = c.localExtra;
    WriteFile(dir / "a.zip", BuildArchive({e}));
    int status = 0;
    std::string out = Capture(Quote(kCli) + " test " + Quote(dir / "a.zip") + " 2>&1", &status);
    EXPECT_EQ(status != 0, c.damaged) << c.what << "\n" << out;
    EXPECT_EQ(out.find("local header does not match") != std::string::npos, c.damaged) << c.what;
  }
}

// Comments are text like names: shown by the name rule, kept as bytes.
TEST(CommentReading, EntryCommentsFollowTheNameRule) {
  const std::string cp866 = "\x8f\xe0\xa8\xa2\xa5\xe2";  // Привет
  const std::string cp437 = "caf\x82";                   // café
  auto commentBlock = [](const std::string& headerBytes, const std::string& utf8) {
    uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(headerBytes.data()), headerBytes.size());
    return U16(kExtraUnicodeComment) + U16(static_cast<uint16_t>(5 + utf8.size())) + "\x01" +
           U32(crc) + utf8;
  };
  struct Case {
    const char* what;
    RawEntry entry;
    std::string charset;
    std::string expected;
  } cases[] = {
      {"flag bit 11 says UTF-8", WithComment(Raw("a", kFlagUtf8), "café"), "", "café"},
      {"an MS-DOS host's bytes are code page 437", WithComment(Raw("a"), cp437), "", "café"},
      {"the code page the user names", WithComment(Raw("a"), cp866), "cp866", "Привет"},
      {"a matching Unicode Comment block wins",
       WithComment(Raw("a", 0, 20, commentBlock(cp437, "七个房间")), cp437), "", "七个房间"},
      {"a Unix host's valid UTF-8 is taken as it is",
       WithComment(Raw("a", 0, (3 << 8) | 20), "日本"), "", "日本"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "a.zip", BuildArchive({c.entry}));
    TVODIzOra zip;
    zip.Charset = c.charset;
    zip.SetZipName(dir / "a.zip");
    zip.ReadDirectory();
    EXPECT_EQ(zip.EntryCommentText(0), c.expected) << c.what;
    EXPECT_EQ(zip.EntryComment(0), c.entry.comment) << c.what << ": stored bytes are kept";
  }
}

TEST(CommentReading, ListVerboseShowsCommentsInTheChosenCodePage) {
  TempDir dir;
  WriteFile(dir / "ru.zip", BuildArchive({WithComment(Raw("a.txt"), "\x8f\xe0\xa8\xa2\xa5\xe2")},
                                         "\x8c\xa8\xe0\r\n\x1b[2J"));  // Мир, an escape
  std::string listed = Capture(Quote(kCli) + " list -v --charset cp866 " + Quote(dir / "ru.zip"));
  EXPECT_NE(listed.find("comment: Привет"), std::string::npos) << listed;
  EXPECT_NE(listed.find("archive comment:\n  Мир\n  ^[[2J"), std::string::npos) << listed;
}

// ---- Writing, with the peers as controls ----

// A tree whose names code page 437 holds (café), does not hold (日本) and
// that differ only in letter case (README, readme).
const std::vector<std::pair<std::string, std::string>>& TreeFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"tree/café.txt", "cafe\n"},
      {"tree/日本.txt", "nihon\n"},
      {"tree/README", "upper\n"},
      {"tree/readme", "lower\n"},
      {"tree/sub/grüße.txt", "gruesse\n"}};
  return files;
}

void MakeTree(const TempDir& dir) {
  for (const auto& [name, data] : TreeFiles()) WriteFile(dir / name, data);
}

int ZipTree(const TempDir& dir, const std::string& archive) {
  int status = 0;
  Capture(
      "cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add " + Quote(archive) + " tree -r 2>&1",
      &status);
  return status;
}

TEST(NameWriting, NonAsciiNamesAreUtf8WithFlagBit11) {
  TempDir dir;
  MakeTree(dir);
  ASSERT_EQ(ZipTree(dir, dir / "out.zip"), 0);
  TVODIzOra zip;
  zip.SetZipName(dir / "out.zip");
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 7);  // the five files and the folders tree/ and tree/sub/
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const TZipHeaderInfo& e = zip.Entry(i);
    std::string name = e.FullName();
    bool ascii = std::all_of(name.begin(), name.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_EQ((e.Flags & kFlagUtf8) != 0, !ascii) << name;
    EXPECT_EQ(e.VersionMadeBy >> 8, 3) << name;
  }
}

TEST(NameWriting, PeersExtractIdenticalNamesAndBytes) {
  TempDir dir;
  MakeTree(dir);
  ASSERT_EQ(ZipTree(dir, dir / "out.zip"), 0);
  const std::map<std::string, std::string> commands = {
      {"unzip", "unzip -q -d %D %A"},
      {"7z", "7z x -y -o%D %A >/dev/null"},
      {"bsdtar", "mkdir -p %D && bsdtar -xf %A -C %D"},
      {"python3", "python3 -m zipfile -e %A %D"}};
  for (const auto& [tool, pattern] : commands) {
    if (!HaveTool(tool)) continue;
    std::string dest = dir / ("x-" + tool);
    std::string command = pattern;
    command.replace(command.find("%D"), 2, Quote(dest));
    if (command.find("%D") != std::string::npos)
      command.replace(command.find("%D"), 2, Quote(dest));
    command.replace(command.find("%A"), 2, Quote(dir / "out.zip"));
    ASSERT_EQ(testing::Run("LC_ALL=C.UTF-8 " + command), 0) << tool;
    std::set<std::string> found;
    for (const auto& p : fs::recursive_directory_iterator(dest))
      if (p.is_regular_file()) found.insert(fs::relative(p.path(), dest).string());
    std::set<std::string> expected;
    for (const auto& [name, data] : TreeFiles()) {
      expected.insert(name);
      EXPECT_EQ(ReadFile(dest + "/" + name), data) << tool << " " << name;
    }
    EXPECT_EQ(found, expected) << tool;
  }
}

// A Linux file name that is not UTF-8 (a file from an older system in
// Latin-1) was stored under flag bit 11, a false claim, and came back as
// code page 437 text: "caf\xe9.bin" was extracted as "cafΘ.bin". Stored as its
// own bytes without the flag, as zip stores it, it comes back the same from
// us and the peers, and zip's own archive of it reads the same.
TEST(NameWriting, NameThatIsNotUtf8ComesBackAsItsBytes) {
  const std::vector<std::string> names = {"caf\xe9.bin", "caf\xe9 \xff.bin"};
  TempDir dir;
  for (const std::string& name : names) WriteFile(dir / ("tree/" + name), name + "\n");
  ASSERT_EQ(ZipTree(dir, dir / "out.zip"), 0);
  {
    TVODIzOra zip;
    zip.SetZipName(dir / "out.zip");
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 3);
    for (int i = 1; i < 3; ++i) {
      EXPECT_EQ(zip.Entry(i).Flags & kFlagUtf8, 0) << "flag bit 11 claims UTF-8";
      EXPECT_NE(std::find(names.begin(), names.end(), zip.Entry(i).FileName()), names.end())
          << zip.Entry(i).FileName();
    }
  }
  struct Extractor {
    const char* tool;
    const char* command;  // %C tarvex-cli, %A the archive, %D the destination
    size_t names;         // how many of the names it restores
  } extractors[] = {{"tarvex-cli", "%C extract %A -d %D", 2},
                    {"7z", "7z x -o%D %A >/dev/null", 2},
                    {"bsdtar", "mkdir -p %D && bsdtar -xf %A -C %D", 2},
                    // Debian's unzip drops the byte 0xFF from every name,
                    // from zip's own archives too.
                    {"unzip", "unzip -q %A -d %D", 1}};
  for (const Extractor& x : extractors) {
    if (std::string(x.tool) != "tarvex-cli" && !HaveTool(x.tool)) continue;
    const std::string dest = dir / (std::string("x-") + x.tool);
    std::string command = x.command;
    for (auto [key, value] : {std::pair<std::string, std::string>{"%C", Quote(kCli)},
                              {"%A", Quote(dir / "out.zip")},
                              {"%D", Quote(dest)},
                              {"%D", Quote(dest)}})
      if (const size_t at = command.find(key); at != std::string::npos)
        command.replace(at, key.size(), value);
    ASSERT_EQ(testing::Run("LC_ALL=C.UTF-8 " + command), 0) << x.tool;
    for (size_t n = 0; n < x.names; ++n)
      EXPECT_EQ(ReadFile(dest + "/tree/" + names[n]), names[n] + "\n") << x.tool;
  }
  if (!HaveTool("zip")) return;
  ASSERT_EQ(testing::Run("cd " + Quote(dir.path()) + " && LC_ALL=C zip -qr info.zip tree"), 0);
  std::vector<std::string> read = ReadNames(dir / "info.zip");
  std::vector<std::string> expected = {"tree/", "tree/" + names[0], "tree/" + names[1]};
  std::sort(read.begin(), read.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(read, expected);
}

// Names the peers wrote come back as the same names.
TEST(NameWriting, WeReadWhatInfoZipAndPythonWrite) {
  if (!HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip missing";
  TempDir dir;
  MakeTree(dir);
  ASSERT_EQ(testing::Run("cd " + Quote(dir.path()) + " && zip -qr info.zip tree"), 0);
  ASSERT_EQ(testing::Run("cd " + Quote(dir.path()) + " && python3 -m zipfile -c py.zip tree"), 0);
  for (const char* archive : {"info.zip", "py.zip"}) {
    auto names = ReadNames(dir / archive);
    std::set<std::string> files(names.begin(), names.end());
    for (const auto& [name, data] : TreeFiles())
      EXPECT_EQ(files.count(name), 1u) << archive << " " << name;
  }
}

// ---- Exact names ----

// Two files whose names differ only in letter case are two entries; an
// update replaces exactly the one of the same name.
TEST(ExactNames, UpdateReplacesOnlyTheSameName) {
  TempDir dir;
  MakeTree(dir);
  ASSERT_EQ(ZipTree(dir, dir / "out.zip"), 0);
  WriteFile(dir / "tree/README", "upper, changed\n");
  struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
  ::utimensat(AT_FDCWD, (dir / "tree/README").c_str(), later, 0);
  int status = 0;
  std::string out = Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) +
                                " add out.zip tree/README tree/readme 2>&1",
                            &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("added 1 of 2 files (1 unchanged)"), std::string::npos) << out;
  EXPECT_EQ(Capture("unzip -p " + Quote(dir / "out.zip") + " tree/README"), "upper, changed\n");
  EXPECT_EQ(Capture("unzip -p " + Quote(dir / "out.zip") + " tree/readme"), "lower\n");
}

TEST(ExactNames, DeleteAndPatternsRespectLetterCaseUnlessIgnored) {
  TempDir dir;
  MakeTree(dir);
  ASSERT_EQ(ZipTree(dir, dir / "out.zip"), 0);
  int status = 0;
  std::string out =
      Capture(Quote(kCli) + " delete " + Quote(dir / "out.zip") + " tree/README", &status);
  EXPECT_EQ(status, 0) << out;
  auto names = ReadNames(dir / "out.zip");
  EXPECT_EQ(std::count(names.begin(), names.end(), "tree/readme"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "tree/README"), 0);
  Capture(Quote(kCli) + " extract -d " + Quote(dir / "x") + " " + Quote(dir / "out.zip") +
              " 'tree/READ*' 2>&1",
          &status);
  EXPECT_EQ(status, 11);  // nothing matches: the remaining one is lower case
  Capture(Quote(kCli) + " extract --ignore-case -d " + Quote(dir / "x") + " " +
              Quote(dir / "out.zip") + " 'tree/READ*' 2>&1",
          &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(dir / "x/tree/readme"), "lower\n");
}

}  // namespace
}  // namespace tarvex
