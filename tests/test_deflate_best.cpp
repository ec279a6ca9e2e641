// SPDX-License-Identifier: MIT
// Deflate levels 10 to 12 (near-optimal parsing): every stream inflates to its
// input under Python's zlib and our own decoder, archives written at those
// levels pass unzip, 7-Zip, bsdtar and Python's zipfile, the output depends
// on nothing but the level and the input, and no level makes a file larger
// than a lower one does.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/inflate_harness.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "zip/codec/deflate.h"
#include "zip/codec/inflate.h"

using namespace tarvex;
using namespace tarvex::testing;

namespace {

struct TOut {
  std::string data;
  TDeflateResult result;
};

TOut Compress(TDeflateBuffers& buffers, const std::string& input, int level,
              uint32_t readChunk = 1u << 20, bool canStore = true) {
  TOut out;
  size_t pos = 0;
  TDeflateIO io;
  io.ReadInput = [&](uint8_t* dest, uint32_t max) {
    const size_t n = std::min<size_t>({max, readChunk, input.size() - pos});
    std::memcpy(dest, input.data() + pos, n);
    pos += n;
    return static_cast<uint32_t>(n);
  };
  io.WriteOutput = [&](const uint8_t* p, uint32_t count) {
    out.data.append(reinterpret_cast<const char*>(p), count);
  };
  io.CanStoreWholeFile = canStore;
  out.result = deflate(buffers, level, io);
  return out;
}

TOut Compress(const std::string& input, int level) {
  TDeflateBuffers buffers;
  return Compress(buffers, input, level);
}

std::string Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"archive", "window", "deflate", "entry",  "header",
                                       "the",     "of",     "a",       "zip",    "central",
                                       "volume",  "record", "length",  "code\n", "tree.\n"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % 15];
    s += ' ';
  }
  s.resize(n);
  return s;
}

// Random letters from a small alphabet: every position has matches of many
// lengths, so the match cache fills before a segment's end.
std::string FewLetters(size_t n, const char* letters, uint32_t seed) {
  const size_t count = std::strlen(letters);
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = letters[rng() % count];
  return s;
}

// Text, binary and runs in turn, in pieces of varying size.
std::string Mixed(size_t n) {
  std::string s;
  std::mt19937 rng(7);
  const std::string binary = RandomBytes(1 << 16, 11);
  while (s.size() < n) {
    switch (rng() % 4) {
      case 0:
        s += Text(1000 + rng() % 60000, rng());
        break;
      case 1:
        s += binary.substr(rng() % 30000, 100 + rng() % 30000);
        break;
      case 2:
        s += std::string(1 + rng() % 5000, static_cast<char>(rng()));
        break;
      default:
        s += s.substr(s.size() / 2, std::min<size_t>(s.size() / 2, rng() % 20000));
        break;
    }
  }
  s.resize(n);
  return s;
}

// A stretch repeated at exactly `distance` bytes, with random bytes between.
std::string RepeatAt(size_t distance, uint32_t seed) {
  const std::string pattern = RandomBytes(600, seed);
  return RandomBytes(100, seed + 1) + pattern + RandomBytes(distance - pattern.size(), seed + 2) +
         pattern;
}

struct TCase {
  std::string name;
  std::string input;
};

std::vector<TCase> Inputs() {
  return {
      {"empty", ""},
      {"one byte", "A"},
      {"three bytes", "abc"},
      {"text", Text(100000, 3)},
      {"random", RandomBytes(200000, 4)},
      {"random below one block", RandomBytes(3000, 5)},
      {"long runs", std::string(300000, '\0') + std::string(70000, 'x') + "end"},
      {"repeat at distance 32767", RepeatAt(32767, 6)},
      {"repeat at distance 32768", RepeatAt(32768, 7)},
      {"two letters, match cache full", FewLetters(600000, "ab", 8)},
      {"text across segments", Text(600000, 9)},
      {"1 MB mixed", Mixed(1u << 20)},
  };
}

// Python's zlib inflates every stream (raw, wbits -15) to its input with
// nothing left over; a file stored whole must be the input. Returns the
// names of the failures.
std::string CheckWithZlib(
    const std::vector<std::pair<std::string, std::pair<std::string, TOut>>>& items) {
  TempDir dir;
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string base = dir / std::to_string(i);
    WriteFile(base + ".in", items[i].second.first);
    WriteFile(base + ".out", items[i].second.second.data);
    list += std::to_string(i) + " " +
            std::to_string(items[i].second.second.result.CompressionMethod) + " " + items[i].first +
            "\n";
  }
  WriteFile(dir / "list", list);
  WriteFile(dir / "check.py",
            "import sys, zlib\n"
            "d = sys.argv[1]\n"
            "for line in open(d + '/list'):\n"
            "    i, method, name = line.split(' ', 2)\n"
            "    src = open(d + '/' + i + '.in', 'rb').read()\n"
            "    out = open(d + '/' + i + '.out', 'rb').read()\n"
            "    if method == '0':\n"
            "        ok = out == src\n"
            "    else:\n"
            "        z = zlib.decompressobj(-15)\n"
            "        try: ok = z.decompress(out) == src and z.eof and not z.unused_data\n"
            "        except zlib.error: ok = False\n"
            "    if not ok: print(name.strip())\n");
  int status = 0;
  std::string failed =
      Capture("python3 " + Quote(dir / "check.py") + " " + Quote(dir.path()), &status);
  if (status != 0) failed += "(python failed)";
  return failed;
}

std::string InflateOurs(const std::string& compressed, size_t size) {
  TEntryFeed feed;
  feed.input = compressed;
  feed.declaredSize = static_cast<uint32_t>(size);
  return DecodeEntryWith(InflateEntry, feed).data;
}

}  // namespace

// A match past the window, a match longer than what is left of a segment or
// of the input, a block the symbol buffers cannot hold or a stored block
// over 65,535 bytes would each give a stream that does not inflate to the
// input.
TEST(DeflateBestRoundTrip, EveryInputAtLevels10To12InflatesUnderZlibAndOurs) {
  TDeflateBuffers buffers;  // shared by all files, as in one zip operation
  std::vector<std::pair<std::string, std::pair<std::string, TOut>>> items;
  for (int level = 10; level <= 12; ++level) {
    for (const TCase& c : Inputs()) {
      const std::string name = c.name + " at level " + std::to_string(level);
      SCOPED_TRACE(name);
      TOut out = Compress(buffers, c.input, level);
      EXPECT_EQ(out.result.CompressedSize, out.data.size());
      EXPECT_EQ(out.result.FlagBits, 2);  // "maximum"
      if (out.result.CompressionMethod == 8) {
        EXPECT_TRUE(InflateOurs(out.data, c.input.size()) == c.input);
      } else {
        EXPECT_TRUE(out.data == c.input);
      }
      items.push_back({name, {c.input, std::move(out)}});
    }
  }
  EXPECT_EQ(CheckWithZlib(items), "");
}

// Without the writer's consent to rewrite the header the stream is deflate
// even when nothing compresses, in stored blocks of at most 65,535 bytes.
TEST(DeflateBestRoundTrip, IncompressibleFileWithoutWholeFileStoreIsStoredBlocks) {
  TDeflateBuffers buffers;
  const std::string input = RandomBytes(300000, 12);
  const TOut out = Compress(buffers, input, 12, 1u << 20, false);
  EXPECT_EQ(out.result.CompressionMethod, 8);
  EXPECT_LE(out.data.size(), input.size() + 5 * (input.size() / 16000 + 1));
  EXPECT_TRUE(InflateOurs(out.data, input.size()) == input);
  const TOut empty = Compress(buffers, "", 12, 1u << 20, false);
  EXPECT_EQ(empty.result.CompressionMethod, 8);
  EXPECT_EQ(empty.data, std::string("\x03\x00", 2));
}

// Position numbers grow over the files of one operation and are moved down
// now and then; an entry of an earlier file found in reach, or one lost in
// the move, would change the matches and so the bytes. Thousands of files
// take the numbers past the point where they are moved down.
TEST(DeflateBestBuffers, FileAfterThousandsOfOthersComesOutAsAlone) {
  const std::string big = Text(400000, 21) + Mixed(300000);
  const std::string alone = Compress(big, 10).data;
  TDeflateBuffers shared;
  EXPECT_EQ(Compress(shared, big, 10).data, alone);
  for (int i = 0; i < 7000; ++i) Compress(shared, Text(40 + i % 50, i), 10);
  EXPECT_TRUE(Compress(shared, big, 10).data == alone);
  EXPECT_EQ(Compress(shared, "abcabcabc", 11).data, Compress("abcabcabc", 11).data);
}

// The buffer's refill and slide must not depend on how the input arrives.
TEST(DeflateBestInput, OutputDoesNotDependOnReadSizes) {
  const std::string input = Text(300000, 8) + RandomBytes(20000, 9) + std::string(5000, 'z');
  TDeflateBuffers buffers;
  const std::string whole = Compress(buffers, input, 11).data;
  for (uint32_t chunk : {1u, 7u, 4096u, 100000u})
    EXPECT_TRUE(Compress(buffers, input, 11, chunk).data == whole) << "pieces of " << chunk;
}

// A file after a failed one must come out as if it were the first.
TEST(DeflateBestHooks, WriteOutputExceptionLeavesBuffersUsable) {
  const std::string input = Text(600000, 10);
  TDeflateBuffers buffers;
  const std::string expected = Compress(buffers, input, 12).data;
  size_t pos = 0, written = 0;
  TDeflateIO io;
  io.ReadInput = [&](uint8_t* dest, uint32_t max) {
    const size_t n = std::min<size_t>(max, input.size() - pos);
    std::memcpy(dest, input.data() + pos, n);
    pos += n;
    return static_cast<uint32_t>(n);
  };
  io.WriteOutput = [&](const uint8_t*, uint32_t count) {
    written += count;
    if (written > 5000) throw std::runtime_error("Not enough room to write archive");
  };
  EXPECT_THROW(deflate(buffers, 12, io), std::runtime_error);
  EXPECT_TRUE(Compress(buffers, input, 12).data == expected);
}

// A higher level that made a file larger would be a level in name only.
TEST(DeflateLevels, SizeNeverGrowsWithTheLevel) {
  const std::vector<TCase> inputs = {
      {"text", Text(60000, 31)},
      {"mixed", Mixed(200000)},
  };
  for (const TCase& c : inputs) {
    std::vector<size_t> sizes;
    std::string table;
    for (int level = 1; level <= kHighestDeflateLevel; ++level) {
      sizes.push_back(Compress(c.input, level).data.size());
      table += " " + std::to_string(level) + ":" + std::to_string(sizes.back());
    }
    for (size_t i = 1; i < sizes.size(); ++i)
      EXPECT_LE(sizes[i], sizes[i - 1]) << c.name << ", level " << i + 1 << " of" << table;
    // The near-optimal levels gain something over 9 on ordinary data.
    EXPECT_LT(sizes[9], sizes[8]) << c.name << table;
  }
}

// The archives written at the new levels are read by every peer, with the
// "maximum" bits in the general-purpose flags; -l 12 and --best are the same,
// and of several level options the last one given counts.
TEST(DeflateBestArchive, PeersReadArchivesOfLevels10To12) {
  TempDir dir;
  WriteFile(dir / "in/text.txt", Text(300000, 41));
  WriteFile(dir / "in/mixed.bin", Mixed(500000));
  WriteFile(dir / "in/one", "A");
  WriteFile(dir / "in/empty", "");
  int run = 0;
  for (const std::string level : {"-l 10", "-l 11", "--level=12", "--best", "--best -l 1"}) {
    SCOPED_TRACE(level);
    ++run;
    const std::string zip = dir / "out.zip";
    std::remove(zip.c_str());
    CliResult r = RunCli("add -q out.zip in -r " + level, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Capture("unzip -tq " + Quote(zip) + " >/dev/null 2>&1; echo $?"), "0\n");
    if (HaveTool("7z")) {
      EXPECT_EQ(Capture("7z t " + Quote(zip) + " >/dev/null 2>&1; echo $?"), "0\n");
    }
    if (HaveTool("bsdtar")) {
      const std::string to = dir / ("bsdtar" + std::to_string(run));
      EXPECT_EQ(
          Capture("mkdir " + Quote(to) + " && bsdtar -xf " + Quote(zip) + " -C " + Quote(to) +
                  " && diff -r " + Quote(dir / "in") + " " + Quote(to + "/in") + " && echo same"),
          "same\n");
    }
    const std::string flags = Capture(
        "python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    if i.is_dir(): continue\n"
        "    assert z.read(i) == open(sys.argv[2] + '/' + i.filename, 'rb').read(), i.filename\n"
        "    if i.compress_type == 8: print(i.filename, i.flag_bits & 6)\" " +
        Quote(zip) + " " + Quote(dir.path()) + " | sort");
    const std::string bits = level == "--best -l 1" ? "4" : "2";
    EXPECT_EQ(flags, "in/mixed.bin " + bits + "\nin/text.txt " + bits + "\n");
  }
  CliResult bad = RunCli("add -q out.zip in -l 13", dir.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("from 0 to 12"), std::string::npos) << bad.out;
}
