// SPDX-License-Identifier: MIT
// Modification times to the second, in UTC: read from the extended
// timestamp (0x5455), NTFS (0x000A) and old Info-ZIP Unix (0x5855) fields in
// that order before the 2-second local DOS time; written as 0x5455 in both
// headers of every new entry; restored exactly by us and by the peers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/format/extra_fields.h"
#include "zip/format/le.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::TempDir;
using testing::WriteFile;

// Builds one extra-field block: the id and the data length as PutU16 writes them, then the data.
// For example, Block(0x1234, "abc") is 7 bytes and its length word is 3.
std::string Block(uint16_t id, const std::string& data) {
  uint8_t h[4];
  PutU16(h, id);
  PutU16(h + 2, static_cast<uint16_t>(data.size()));
  return std::string(reinterpret_cast<char*>(h), 4) + data;
}
// Emits the low n bytes of v, least significant first, so Le(24, 2) gives the bytes 0x18 0x00.
std::string Le(uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}
// Flag byte 1 marks a modification time. The time is cut to 32 bits, so a negative time goes in as
// its two's complement and is read back signed.
std::string Ut(int64_t t) {
  return Block(kExtraTimestamp, "\x01" + Le(static_cast<uint32_t>(t), 4));
}
std::string Ntfs(int64_t t) {
  // NTFS times count 100 ns ticks from 1601, which is 11644473600 s before 1970. The extra 1234567
  // ticks (0.1234567 s) must be dropped by the reader, leaving whole seconds.
  uint64_t ticks = static_cast<uint64_t>(t + 11644473600LL) * 10000000ULL + 1234567;
  return Block(kExtraNtfs,
               Le(0, 4) + Le(1, 2) + Le(24, 2) + Le(ticks, 8) + Le(ticks, 8) + Le(ticks, 8));
}
// The first 32-bit word is 1 and the second holds the time, so a reader that took the first word
// would get 1, not t.
std::string Ux(int64_t t) {
  return Block(kExtraInfoZipUnixOld, Le(1, 4) + Le(static_cast<uint32_t>(t), 4));
}

// Precedence does not follow block order: Ntfs(b)+Ut(a) still gives a. In the cut-off case the
// 0x1234 header claims 3 bytes, so it swallows Ut's first byte. The walk then reads a header at
// Ut's second byte whose length (256) runs past the field, so no time is found.
TEST(ExtraTimes, PrecedenceAndMalformedBlocks) {
  const int64_t a = 915148800;   // 1999-01-01 00:00:00 UTC
  const int64_t b = 2145916799;  // 2037-12-31 23:59:59 UTC
  struct Case {
    const char* what;
    std::string extra;
    std::optional<int64_t> expected;
  } cases[] = {
      {"none", "", std::nullopt},
      {"0x5455 alone", Ut(a), a},
      {"0x000A alone, sub-second part dropped", Ntfs(b), b},
      {"0x5855 alone", Ux(a), a},
      {"0x5455 wins over 0x000A", Ntfs(b) + Ut(a), a},
      {"0x000A wins over 0x5855", Ux(a) + Ntfs(b), b},
      {"0x5455 without its modification bit is skipped",
       Block(kExtraTimestamp, "\x02" + Le(5, 4)) + Ux(a), a},
      {"a block running past the field ends the walk", Block(0x1234, "abc").substr(0, 6) + Ut(a),
       std::nullopt},
      {"a 1901 time (negative) is read signed", Ut(-2000000000), -2000000000},
  };
  // With no DOS time given, every time is read as a signed 32-bit value.
  for (const Case& c : cases) EXPECT_EQ(ExtraModTime(c.extra), c.expected) << c.what;
}

// Times after January 2038 were written unsigned by many tools; read signed
// they came out in 1902. The DOS time beside them tells which was meant.
TEST(ExtraTimes, TimeAfter2038WrittenUnsignedIsToldFrom1902ByTheDosTime) {
  // y2039 is 2^31 + 29968673, so it comes back 2^32 too low when read signed unless the DOS time
  // says otherwise.
  const int64_t y2039 = 2177452801;  // 2039-01-01 00:00:01 UTC
  // DOS packing: years since 1980 from bit 25, month from bit 21, day from bit 16, hour from bit
  // 11, minute from bit 5, and seconds/2 in the low bits. So 58 gives 2038, and 1 gives 2 s.
  const uint32_t dos2038 =
      (58u << 25) | (12u << 21) | (31u << 16) | (16u << 11) | 1;  // 2038-12-31 16:00:02
  // Year 0, month 1, day 1, the smallest valid DOS date; it must not push a 1901 time into 2037.
  const uint32_t dos1980 = (1u << 21) | (1u << 16);               // 1980-01-01 00:00
  struct Case {
    const char* what;
    std::string extra;
    uint32_t dos;
    int64_t expected;
  } cases[] = {
      {"0x5455 near a 2038 DOS time", Ut(y2039), dos2038, y2039},
      {"0x5855 near a 2038 DOS time", Ux(y2039), dos2038, y2039},
      {"PKWARE 0x000D near a 2038 DOS time",
       Block(kExtraPkwareUnix, Le(1, 4) + Le(static_cast<uint32_t>(y2039), 4) + Le(0, 4)), dos2038,
       y2039},
      {"a 1901 time with the earliest DOS time stays signed", Ut(-2000000000), dos1980,
       -2000000000},
      {"no DOS time: signed", Ut(y2039), 0, y2039 - (int64_t{1} << 32)},
  };
  // The last case shows the fallback: with DOS time 0 the unsigned reading is not chosen, giving
  // y2039 − 2^32.
  for (const Case& c : cases) EXPECT_EQ(ExtraModTime(c.extra, c.dos), c.expected) << c.what;
}

TEST(ExtraTimes, TimestampBlockIsWrittenOnlyWhenItFits) {
  const int64_t a = 915148800;
  EXPECT_EQ(TimestampExtra(a), Ut(a));
  // 2^33 does not fit a signed 32-bit field, so no block is written rather than a wrapped one.
  EXPECT_EQ(TimestampExtra(int64_t{1} << 33), "");  // beyond the signed 32-bit field
}

struct Stamp {
  const char* name;
  int64_t mtime;
};
// The odd seconds cannot survive the 2-second DOS time, so an exact restore proves the extra field
// was used.
const Stamp kStamps[] = {
    {"old1999.txt", 915148801}, {"far2037.txt", 2145916799}, {"odd.txt", 1600000001}};

// Each file's content is its own name. Access and modification times are both set to the stamp,
// and the utimensat result is not checked.
void MakeDatedTree(const TempDir& dir) {
  for (const Stamp& s : kStamps) {
    std::string path = dir / (std::string("t/") + s.name);
    WriteFile(path, s.name);
    struct timespec times[2] = {{s.mtime, 0}, {s.mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// -1 for a missing file makes the comparison fail instead of reading garbage.
int64_t MTime(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

TEST(ExtraTimes, OddSecondsAndFarYearsRoundTripThroughUsAndPeers) {
  TempDir dir;
  MakeDatedTree(dir);
  int status = 0;
  Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add out.zip t -r", &status);
  ASSERT_EQ(status, 0);
  {
    TVODIzOra zip;
    zip.SetZipName(dir / "out.zip");
    zip.ReadDirectory();
    // Each entry must carry 0x5455 in its central header and have a modification time set.
    for (int i = 0; i < zip.EntryCount(); ++i) {
      EXPECT_TRUE(FindExtraBlock(zip.Entry(i).CentralExtra(), kExtraTimestamp)) << i;
      EXPECT_TRUE(zip.Entry(i).ModTime) << i;
    }
  }
  // Each extractor runs in a different time zone, so a result that depended on local time would be
  // off by hours.
  const std::pair<const char*, const char*> tools[] = {
      {"tarvex-cli", "TZ=Asia/Tokyo %C extract -d %D %A >/dev/null"},
      {"unzip", "TZ=America/New_York unzip -q -d %D %A"},
      {"7z", "TZ=Europe/Berlin 7z x -y -o%D %A >/dev/null"},
      {"bsdtar", "mkdir -p %D && TZ=Australia/Sydney bsdtar -xf %A -C %D"}};
  // Our own tool always runs; the peers run only when installed.
  for (const auto& [tool, pattern] : tools) {
    if (std::string(tool) != "tarvex-cli" && !HaveTool(tool)) continue;
    std::string dest = dir / (std::string("x-") + tool);
    std::string command = pattern;
    // %D occurs twice in the bsdtar pattern, hence the loop; %A occurs once, and %C only in our
    // own pattern.
    for (size_t p; (p = command.find("%D")) != std::string::npos;)
      command.replace(p, 2, Quote(dest));
    command.replace(command.find("%A"), 2, Quote(dir / "out.zip"));
    if (size_t p = command.find("%C"); p != std::string::npos) command.replace(p, 2, Quote(kCli));
    ASSERT_EQ(testing::Run(command), 0) << tool;
    for (const Stamp& s : kStamps)
      EXPECT_EQ(MTime(dest + "/t/" + s.name), s.mtime) << tool << " " << s.name;
  }
}

// The reverse: Info-ZIP's and 7-Zip's time fields give us the exact second
// whatever our time zone.
TEST(ExtraTimes, WeRestoreTheExactSecondOfPeerArchives) {
  TempDir dir;
  MakeDatedTree(dir);
  const std::pair<const char*, const char*> makers[] = {
      {"zip", "cd %S && TZ=America/New_York zip -qr %A t"},
      {"7z", "cd %S && 7z a -tzip %A t >/dev/null"}};
  // The makers run in their own zones (7z in the inherited one) and we extract in yet another
  // zone, so any local-time reading would shift the seconds.
  for (const auto& [tool, pattern] : makers) {
    if (!HaveTool(tool)) continue;
    std::string archive = dir / (std::string(tool) + ".zip");
    std::string command = pattern;
    command.replace(command.find("%S"), 2, Quote(dir.path()));
    command.replace(command.find("%A"), 2, Quote(archive));
    ASSERT_EQ(testing::Run(command), 0) << tool;
    std::string dest = dir / (std::string("y-") + tool);
    ASSERT_EQ(testing::Run("TZ=Asia/Kolkata " + Quote(kCli) + " extract -d " + Quote(dest) + " " +
                           Quote(archive) + " >/dev/null"),
              0);
    for (const Stamp& s : kStamps)
      EXPECT_EQ(MTime(dest + "/t/" + s.name), s.mtime) << tool << " " << s.name;
  }
}

// 1600000001 is 2020-09-13 12:26:41 UTC; an odd second in the listing shows the extended time, not
// the DOS time, is printed.
TEST(ExtraTimes, ListShowsSeconds) {
  TempDir dir;
  MakeDatedTree(dir);
  int status = 0;
  Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add out.zip t -r", &status);
  std::string listed = Capture("TZ=UTC " + Quote(kCli) + " list " + Quote(dir / "out.zip"));
  EXPECT_NE(listed.find("2020-09-13 12:26:41"), std::string::npos) << listed;  // odd.txt
  EXPECT_NE(listed.find("1999-01-01 00:00:01"), std::string::npos) << listed;
}

}  // namespace
}  // namespace tarvex
