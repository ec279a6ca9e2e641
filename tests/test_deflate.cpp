// SPDX-License-Identifier: MIT
// Deflate encoder: every output is checked by an independent inflater
// (Python's zlib on the raw stream) and by our own inflate decoder; the
// choices the encoder makes (match distances, block types, whole-file store,
// text/binary) are read back from the stream by a small token decoder in
// Python.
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

struct TCompressed {
  std::string data;
  TDeflateResult result;
};

// Compresses data at level, delivering the input in pieces of at most
// readChunk bytes.
TCompressed Compress(TDeflateBuffers& buffers, const std::string& input, int level,
                     uint32_t readChunk = 1u << 20, bool canStore = true) {
  TCompressed out;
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

TCompressed Compress(const std::string& input, int level) {
  TDeflateBuffers buffers;
  return Compress(buffers, input, level);
}

std::string Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"archive", "window", "deflate", "entry", "header",
                                       "the",     "of",     "a",       "zip",   "central",
                                       "volume",  "record", "length",  "code",  "tree\n"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % 15];
    s += ' ';
  }
  s.resize(n);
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
        s += Text(1000 + rng() % 100000, rng());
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

// Random letters from a small alphabet: every 4- and 6-byte string recurs
// often, so chains are long and the chain limit ends most searches.
std::string FewLetters(size_t n, const char* letters, uint32_t seed) {
  const size_t count = std::strlen(letters);
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = letters[rng() % count];
  return s;
}

// Like machine code and its tables: short random words between zero runs of
// varying length, and now and then a copy of an earlier stretch, so that
// many candidates share 4 to 8 bytes and few reach the best length.
std::string WordsAndZeroRuns(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    if (rng() % 16 == 0 && s.size() > 1000) {
      const size_t len = 16 + rng() % 300;
      s += s.substr(s.size() - 1000 + rng() % 900, len);
    }
    s += RandomBytes(1 + rng() % 8, rng());
    s += std::string(rng() % 24, '\0');
  }
  s.resize(n);
  return s;
}

// Lines of a table with a counter: long matches that end a few bytes early.
std::string Records(size_t n) {
  static const char* const kNames[] = {"alpha", "beta", "gamma", "delta", "omicron", "sigma"};
  std::string s;
  for (unsigned i = 0; s.size() < n; ++i) {
    s += std::to_string(i) + "," + kNames[i * 7 % 6] + "," + kNames[i * 5 % 6] + "," +
         std::to_string(i * 7919 % 100000) + ".00,2020-0" + std::to_string(1 + i % 9) + "\n";
  }
  s.resize(n);
  return s;
}

struct TCase {
  std::string name;
  std::string input;
};

// Writes each case's input and compressed stream and lets Python's zlib
// check them all in one run: a deflated stream must inflate (raw, wbits -15)
// to the input with nothing left over; a stored one must be the input.
// Returns the names that failed.
std::string CheckWithZlib(const std::vector<std::pair<TCase, TCompressed>>& items) {
  TempDir dir;
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string base = dir / std::to_string(i);
    WriteFile(base + ".in", items[i].first.input);
    WriteFile(base + ".out", items[i].second.data);
    list += std::to_string(i) + " " + std::to_string(items[i].second.result.CompressionMethod) +
            " " + items[i].first.name + "\n";
  }
  WriteFile(dir / "list", list);
  const std::string script =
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
      "    if not ok: print(name.strip())\n";
  WriteFile(dir / "check.py", script);
  int status = 0;
  std::string failed =
      Capture("python3 " + Quote(dir / "check.py") + " " + Quote(dir.path()), &status);
  if (status != 0) failed += "(python failed)";
  return failed;
}

// Inflates with our own decoder.
std::string InflateOurs(const std::string& compressed, size_t size) {
  TEntryFeed feed;
  feed.input = compressed;
  feed.declaredSize = static_cast<uint32_t>(size);
  return DecodeEntryWith(InflateEntry, feed).data;
}

// Block types and symbols of a raw deflate stream, decoded in Python:
// one line per block "B<type>", then "L<byte>" or "M<length>,<distance>".
std::string Tokens(const std::string& compressed) {
  TempDir dir;
  WriteFile(dir / "s", compressed);
  const std::string script = R"PY(
import sys
d = open(sys.argv[1], 'rb').read(); p = [0, 0, 0]   # byte, bit buffer, bit count
def bits(k):
    while p[2] < k: p[1] |= d[p[0]] << p[2]; p[0] += 1; p[2] += 8
    v = p[1] & ((1 << k) - 1); p[1] >>= k; p[2] -= k; return v
def huff(lens):
    cnt = [0] * 16; nxt = [0] * 16; t = {}; c = 0
    for l in lens: cnt[l] += l > 0
    for b in range(1, 16): c = (c + cnt[b - 1]) << 1; nxt[b] = c
    for i, l in enumerate(lens):
        if l: t[(l, nxt[l])] = i; nxt[l] += 1
    return t
def dec(t):
    c = l = 0
    while (l, c) not in t: c = (c << 1) | bits(1); l += 1
    return t[(l, c)]
LB = [3,4,5,6,7,8,9,10,11,13,15,17,19,23,27,31,35,43,51,59,67,83,99,115,131,163,195,227,258]
LE = [0]*8 + [1]*4 + [2]*4 + [3]*4 + [4]*4 + [5]*4 + [0]
DB = [1,2,3,4,5,7,9,13,17,25,33,49,65,97,129,193,257,385,513,769,1025,1537,2049,3073,4097,6145,8193,12289,16385,24577]
DE = [0,0,0,0,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13]
out = []; last = 0
while not last:
    last = bits(1); typ = bits(2); out.append('B%d' % typ)
    if typ == 0:
        p[1] = p[2] = 0; n = bits(16); bits(16)
        out += ['L%d' % b for b in d[p[0]:p[0] + n]]; p[0] += n; continue
    if typ == 1:
        lt = huff([8]*144 + [9]*112 + [7]*24 + [8]*8); dt = huff([5]*30)
    else:
        hl = bits(5) + 257; hd = bits(5) + 1; hc = bits(4) + 4; cl = [0] * 19
        for i in range(hc): cl[[16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1,15][i]] = bits(3)
        ct = huff(cl); L = []
        while len(L) < hl + hd:
            s = dec(ct)
            if s < 16: L.append(s)
            elif s == 16: L += [L[-1]] * (3 + bits(2))
            elif s == 17: L += [0] * (3 + bits(3))
            else: L += [0] * (11 + bits(7))
        lt = huff(L[:hl]); dt = huff(L[hl:])
    while True:
        s = dec(lt)
        if s < 256: out.append('L%d' % s); continue
        if s == 256: break
        s -= 257; ln = LB[s] + bits(LE[s]); c = dec(dt)
        out.append('M%d,%d' % (ln, DB[c] + bits(DE[c])))
print('\n'.join(out))
)PY";
  WriteFile(dir / "tokens.py", script);
  return Capture("python3 " + Quote(dir / "tokens.py") + " " + Quote(dir / "s"));
}

bool HasToken(const std::string& tokens, const std::string& token) {
  return ("\n" + tokens).find("\n" + token + "\n") != std::string::npos;
}

// Input whose 3-byte strings never repeat, so that it is coded as literals
// only: `text` bytes from 7..127 and `binary` bytes from outside that range.
std::string LiteralsOnly(int text, int binary, uint32_t seed) {
  std::mt19937 rng(seed);
  for (;;) {
    std::string s;
    int t = text, b = binary;
    while (t + b > 0) {
      if (static_cast<int>(rng() % (t + b)) < t) {
        s += static_cast<char>(7 + rng() % 121);
        --t;
      } else {
        const unsigned v = rng() % 135;
        s += static_cast<char>(v < 7 ? v : v + 121);
        --b;
      }
    }
    std::vector<bool> seen(1 << 24);
    bool repeats = false;
    for (size_t i = 0; i + 3 <= s.size() && !repeats; ++i) {
      const unsigned key = static_cast<uint8_t>(s[i]) << 16 | static_cast<uint8_t>(s[i + 1]) << 8 |
                           static_cast<uint8_t>(s[i + 2]);
      repeats = seen[key];
      seen[key] = true;
    }
    if (!repeats) return s;
  }
}

}  // namespace

// Every case at every level: inflates to the input under zlib and under our
// own decoder, the reported size is the bytes written, and small
// incompressible input is stored whole while larger input stays deflated.
TEST(DeflateRoundTrip, EveryCaseAtEveryLevel) {
  const std::vector<TCase> cases = {
      {"empty", ""},
      {"one byte", "A"},
      {"two bytes", "AB"},
      {"run of 3", std::string(3, 'x')},
      {"run of 257", std::string(257, 'x')},
      {"run of 258", std::string(258, 'x')},
      {"run of 259", std::string(259, 'x')},
      {"run of 259 after a byte", "y" + std::string(259, 'x')},
      {"run of 100000", std::string(100000, '\0')},
      {"random below one block", RandomBytes(3000, 1)},
      {"random above one block", RandomBytes(300000, 2)},
      {"text that slides the window", Text(200000, 3)},
      {"text, random, text", Text(40000, 4) + RandomBytes(70000, 5) + Text(40000, 4)},
  };
  TDeflateBuffers buffers;  // shared by all files, as in one zip operation
  std::vector<std::pair<TCase, TCompressed>> items;
  for (int level = 1; level <= 9; ++level) {
    for (const TCase& c : cases) {
      TCase named{c.name + " at level " + std::to_string(level), c.input};
      TCompressed out = Compress(buffers, c.input, level);
      SCOPED_TRACE(named.name);
      EXPECT_EQ(out.result.CompressedSize, out.data.size());
      if (out.result.CompressionMethod == 8) {
        EXPECT_EQ(InflateOurs(out.data, c.input.size()), c.input);
      }
      items.emplace_back(std::move(named), std::move(out));
    }
  }
  EXPECT_EQ(CheckWithZlib(items), "");
  for (const auto& [c, out] : items) {
    SCOPED_TRACE(c.name);
    if (c.name.starts_with("empty")) {
      EXPECT_EQ(out.result.CompressionMethod, 0);
      EXPECT_EQ(out.result.CompressedSize, 0u);
    } else if (c.name.starts_with("random below")) {
      EXPECT_EQ(out.result.CompressionMethod, 0);
      EXPECT_EQ(out.data, c.input);
    } else if (c.name.starts_with("random above")) {
      EXPECT_EQ(out.result.CompressionMethod, 8);
      // Stored blocks: five bytes of framing per block at most.
      EXPECT_LE(out.data.size(), c.input.size() + 5 * (c.input.size() / 16000 + 1));
    } else if (c.name.starts_with("run of 100000")) {
      EXPECT_LT(out.data.size(), 1000u);
    }
  }
}

// A 20 MB file of text, binary and runs at every level.
TEST(DeflateRoundTrip, TwentyMegabytesMixed) {
  const std::string input = Mixed(20u << 20);
  TDeflateBuffers buffers;
  std::vector<std::pair<TCase, TCompressed>> items;
  // The levels of both strategies that the product promises; every level
  // runs over window-sliding data in EveryCaseAtEveryLevel.
  for (int level : {1, 6, 9}) {
    TCompressed out = Compress(buffers, input, level, 65536);
    EXPECT_EQ(out.result.CompressedSize, out.data.size());
    EXPECT_EQ(out.result.CompressionMethod, 8);
    EXPECT_LT(out.data.size(), input.size() / 2);
    EXPECT_EQ(InflateOurs(out.data, input.size()), input) << "level " << level;
    if (!items.empty()) {
      EXPECT_LE(out.data.size(), items.back().second.data.size());
    }
    items.push_back({{"mixed at level " + std::to_string(level), input}, std::move(out)});
  }
  EXPECT_EQ(CheckWithZlib(items), "");
}

// The window's refill and slide must not depend on how the input arrives.
TEST(DeflateInput, OutputDoesNotDependOnReadSizes) {
  const std::string input = Text(150000, 8) + RandomBytes(20000, 9) + std::string(5000, 'z');
  TDeflateBuffers buffers;
  for (int level : {1, 4, 9}) {
    const std::string whole = Compress(buffers, input, level).data;
    for (uint32_t chunk : {1u, 7u, 261u, 4096u})
      EXPECT_EQ(Compress(buffers, input, level, chunk).data, whole)
          << "level " << level << ", pieces of " << chunk;
  }
}

// The highest levels search a file of 32 KiB or more along 4- and 6-byte
// chains once the best match is that long, counting each candidate's place in
// the 3-byte chain. A walk that skipped a candidate that could win, examined
// one past the chain limit or past the distance limit, or noted the quarter
// mark at another place would change a match, and so the bytes. A file read
// in pieces smaller than 32 KiB is searched along the 3-byte chain alone; the
// two must be the same.
TEST(DeflateMatches, LongChainSearchDiffersFromThePlainWalk) {
  const std::vector<TCase> cases = {
      {"four letters", FewLetters(300000, "ACGT", 41)},
      {"two letters", FewLetters(200000, "ab", 42)},
      {"words and zero runs", WordsAndZeroRuns(400000, 43)},
      {"records with a counter", Records(300000)},
      {"text", Text(200000, 44)},
      {"runs", std::string(40000, 'x') + std::string(40000, '\0') + Text(1000, 45)},
      {"mixed", Mixed(1u << 20)},
  };
  TDeflateBuffers buffers;
  for (int level = 7; level <= 9; ++level) {
    for (const TCase& c : cases) {
      EXPECT_TRUE(Compress(buffers, c.input, level).data ==
                  Compress(buffers, c.input, level, 4096).data)
          << c.name << " at level " << level;
    }
  }
}

// The buffers of one run are cleared between files only where the last
// file wrote: a head slot or window byte left over from an earlier file
// would change the matches and so the bytes written. Every file of a mixed
// sequence (small after large and the reverse, repeated content, a file
// whose last strings reach into the zero bytes past its input) must come out
// exactly as it does with fresh buffers.
TEST(DeflateBuffers, FileAfterOthersInTheSameBuffersComesOutAsAlone) {
  const std::vector<std::string> files = {
      Text(200000, 21),                          // slides the window
      Text(900, 22),                             // small after large
      Text(900, 22),                             // the same again
      std::string(70000, 'a') + Text(3000, 23),  // fills past one half
      Text(5000, 24) + RandomBytes(40000, 25),   // ends inside the upper half
      "abcabcabca",
      "ab",
      Text(40000, 26),
      std::string(1, 'x'),
      Text(65300, 27),  // just below the slide point
      Text(1200, 28),
  };
  for (int level : {1, 3, 4, 6, 9}) {
    TDeflateBuffers shared;
    for (size_t i = 0; i < files.size(); ++i) {
      ASSERT_EQ(Compress(shared, files[i], level).data, Compress(files[i], level).data)
          << "level " << level << ", file " << i;
    }
  }
}

// A file after a failed one must come out as if it were the first.
TEST(DeflateHooks, WriteOutputExceptionPassesThroughAndBuffersStayUsable) {
  const std::string input = Text(300000, 10);
  TDeflateBuffers buffers;
  const std::string expected = Compress(buffers, input, 6).data;
  for (int level : {2, 6}) {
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
    EXPECT_THROW(deflate(buffers, level, io), std::runtime_error);
    EXPECT_EQ(Compress(buffers, input, 6).data, expected);
  }
}

TEST(DeflateHooks, ReadInputExceptionPassesThrough) {
  TDeflateBuffers buffers;
  TDeflateIO io;
  int reads = 0;
  io.ReadInput = [&](uint8_t* dest, uint32_t max) -> uint32_t {
    if (++reads == 3) throw std::runtime_error("read failed");
    std::memset(dest, 'a', std::min(max, 100u));
    return std::min(max, 100u);
  };
  io.WriteOutput = [](const uint8_t*, uint32_t) {};
  EXPECT_THROW(deflate(buffers, 5, io), std::runtime_error);
}

TEST(DeflateHooks, BadLevelAndMissingHooksAreRejected) {
  TDeflateBuffers buffers;
  TDeflateIO io;
  io.ReadInput = [](uint8_t*, uint32_t) { return 0u; };
  io.WriteOutput = [](const uint8_t*, uint32_t) {};
  EXPECT_THROW(deflate(buffers, 0, io), std::invalid_argument);
  EXPECT_THROW(deflate(buffers, 13, io), std::invalid_argument);
  io.WriteOutput = nullptr;
  EXPECT_THROW(deflate(buffers, 6, io), std::invalid_argument);
}

TEST(DeflateBuffers, AllocatedOnFirstNeedAndReleasable) {
  TDeflateBuffers buffers;
  EXPECT_FALSE(buffers.Allocated());
  Compress(buffers, "abc", 6);
  EXPECT_TRUE(buffers.Allocated());
  buffers.Release();
  EXPECT_FALSE(buffers.Allocated());
  EXPECT_EQ(Compress(buffers, "abcabcabc", 6).result.CompressedSize,
            Compress("abcabcabc", 6).result.CompressedSize);
}

TEST(DeflateResult, FlagBitsPerLevel) {
  const uint16_t expected[13] = {0, 4, 4, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2};
  for (int level = 1; level <= 12; ++level)
    EXPECT_EQ(Compress(Text(1000, 1), level).result.FlagBits, expected[level]) << level;
}

// Text when the bytes outside 7..127 are at most a quarter of the others
// (in the first block's literals).
TEST(DeflateResult, TextOrBinaryAtTheQuarterBoundary) {
  const struct {
    int text, binary;
    uint16_t attributes;
  } rows[] = {{1000, 250, 1}, {1000, 251, 0}, {1000, 0, 1}, {0, 10, 0}};
  for (const auto& row : rows) {
    const std::string input = LiteralsOnly(row.text, row.binary, 42);
    for (int level : {1, 9})
      EXPECT_EQ(Compress(input, level).result.InternalAttributes, row.attributes)
          << row.text << " text, " << row.binary << " binary, level " << level;
  }
}

// Without the writer's consent to rewrite the header, an incompressible file
// is a deflate stream with a stored block, and an empty file a fixed block.
TEST(DeflateResult, WholeFileStoreOnlyWhenTheWriterAllowsIt) {
  TDeflateBuffers buffers;
  const std::string input = RandomBytes(5000, 3);
  TCompressed out = Compress(buffers, input, 6, 1u << 20, false);
  EXPECT_EQ(out.result.CompressionMethod, 8);
  EXPECT_EQ(out.data.size(), input.size() + 5);
  EXPECT_EQ(Tokens(out.data).substr(0, 3), "B0\n");
  TCompressed empty = Compress(buffers, "", 6, 1u << 20, false);
  EXPECT_EQ(empty.result.CompressionMethod, 8);
  EXPECT_EQ(empty.data, std::string("\x03\x00", 2));
  EXPECT_EQ(InflateOurs(out.data, input.size()), input);
}

// Candidates at 32,506 bytes are examined, farther ones are not.
TEST(DeflateMatches, MaximumDistanceIs32506) {
  const std::string pattern = RandomBytes(2000, 20);
  for (size_t distance : {32506u, 32507u}) {
    const std::string input =
        RandomBytes(1000, 21) + pattern + RandomBytes(distance - pattern.size(), 22) + pattern;
    for (int level : {1, 9}) {
      const std::string tokens = Tokens(Compress(input, level).data);
      EXPECT_EQ(HasToken(tokens, "M258," + std::to_string(distance)), distance == 32506)
          << "distance " << distance << ", level " << level;
    }
  }
}

// At the lazy levels a 3-byte match farther than 4,096 bytes is coded as
// literals; the fast levels keep it.
TEST(DeflateMatches, ThreeByteMatchTooFarOnlyAtLazyLevels) {
  for (size_t distance : {4096u, 4097u}) {
    // Text has no bytes 1 to 3 and no capitals, so the planted strings match
    // each other only, in exactly three bytes.
    std::string input = Text(distance + 2000, 30);
    input.replace(99, 5, "A\x01\x02\x03p");
    input.replace(99 + distance, 5, "B\x01\x02\x03q");
    const std::string token = "M3," + std::to_string(distance);
    EXPECT_TRUE(HasToken(Tokens(Compress(input, 2).data), token)) << distance;
    EXPECT_EQ(HasToken(Tokens(Compress(input, 6).data), token), distance == 4096) << distance;
  }
}

TEST(DeflateMatches, LongRunsUseLength258) {
  for (int level : {1, 5, 9}) {
    const std::string tokens = Tokens(Compress("a" + std::string(2000, 'b'), level).data);
    EXPECT_TRUE(HasToken(tokens, "M258,1")) << level;
  }
}

// Symbols per block, in stream order.
std::vector<size_t> BlockSizes(const std::string& tokens) {
  std::vector<size_t> sizes;
  size_t start = 0;
  while (start < tokens.size()) {
    size_t end = tokens.find('\n', start);
    if (end == std::string::npos) end = tokens.size();
    if (tokens[start] == 'B')
      sizes.push_back(0);
    else if (!sizes.empty())
      ++sizes.back();
    start = end + 1;
  }
  return sizes;
}

// Levels 3 and 4 end a block at a multiple of 4,096 symbols once it codes
// well (few matches, under half the input); levels 1 and 2 end blocks only
// when the symbol buffer is full. From level 5 on a block of unchanging
// symbols grows past 32,767 symbols, so that its codes are sent less often.
TEST(DeflateBlocks, EarlyBlockEndOnlyFromLevel3) {
  const std::string dictionary = RandomBytes(1000, 60);
  std::string input = dictionary;
  std::mt19937 rng(61);
  while (input.size() < 400000) {
    input += RandomBytes(2, rng());
    input += dictionary.substr(rng() % 980, 16);
  }
  const std::vector<size_t> fast = BlockSizes(Tokens(Compress(input, 2).data));
  ASSERT_GT(fast.size(), 1u);
  EXPECT_EQ(fast[0], 32767u);
  for (int level : {3, 4}) {
    const std::vector<size_t> early = BlockSizes(Tokens(Compress(input, level).data));
    ASSERT_GT(early.size(), 1u);
    EXPECT_EQ(early[0] % 4096, 0u) << level;
    EXPECT_LT(early[0], 32767u) << level;
  }
  for (int level : {5, 9}) {
    const std::vector<size_t> blocks = BlockSizes(Tokens(Compress(input, level).data));
    ASSERT_GT(blocks.size(), 1u);
    EXPECT_GT(blocks[0], 32767u) << level;
  }
}

// From level 5 on a block ends where its symbols change: text, then random
// bytes (literals of another kind), then text again. The first block ends
// within a few looks (512 symbols each) of the change, not at the symbol
// limit, and every block's input is coded to fit it.
TEST(DeflateBlocks, BlockEndsWhereTheSymbolsChangeFromLevel5) {
  const std::string text = Text(60000, 62);
  const std::string input = text + RandomBytes(30000, 63) + Text(60000, 64);
  for (int level : {5, 9}) {
    const TCompressed out = Compress(input, level);
    const std::string tokens = Tokens(out.data);
    const std::vector<size_t> blocks = BlockSizes(tokens);
    ASSERT_GT(blocks.size(), 2u) << level;
    // Symbols of the first block: those of the text, give or take a few looks.
    const std::vector<size_t> text_alone = BlockSizes(Tokens(Compress(text, level).data));
    ASSERT_EQ(text_alone.size(), 1u) << level;
    EXPECT_LE(blocks[0], text_alone[0] + 4 * 512) << level;
    EXPECT_GE(blocks[0] + 4 * 512, text_alone[0]) << level;
    EXPECT_EQ(InflateOurs(out.data, input.size()), input) << level;
  }
}

namespace {

// Sparse binary: mostly zero bytes with a few bits set, so that the hash
// chains are long and full of short matches, and the lazy levels run into
// their chain limits.
std::string SparseBinary(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) {
    const unsigned r = rng();
    if (r % 3 == 0) c = static_cast<char>(1u << (r >> 8) % 8);
  }
  return s;
}

// The raw deflate stream gzip writes for data at level (its header of 10
// bytes, with no name or time, and its 8-byte trailer cut off).
std::string GzipDeflate(const TempDir& dir, const std::string& data, int level) {
  WriteFile(dir / "in", data);
  const int status = Run("gzip -" + std::to_string(level) + " -n -c " + Quote(dir / "in") + " > " +
                         Quote(dir / "in.gz"));
  const std::string gz = ReadFile(dir / "in.gz");
  if (status != 0 || gz.size() < 18) return "(gzip failed)";
  return gz.substr(10, gz.size() - 18);
}

}  // namespace

// Each level against gzip's at the same level on inputs that stress the match
// finder and the block coder (runs, repeats at and past the maximum distance,
// stored blocks, long chains, short repeats that fill the symbol buffers):
// every stream inflates to its input under zlib and our decoder, and none is
// larger than gzip's, so that no level is a step back from the tool users
// compare it with.
TEST(DeflateSize, NoLevelLargerThanGzipsOnAnyInputShape) {
  if (!HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
  const std::string period = RandomBytes(32506, 31);
  const std::vector<TCase> cases = {
      {"empty", ""},
      {"one byte", "A"},
      {"run of 258", std::string(258, 'x')},
      {"run of 259 after a byte", "y" + std::string(259, 'x')},
      {"run of 100000", std::string(100000, '\0')},
      {"repeat at the maximum distance", period + period.substr(0, 3000)},
      {"repeat one past the maximum distance", period + "z" + period.substr(0, 3000)},
      {"random, stored blocks", RandomBytes(200000, 32)},
      {"text over the window size", Text(300000, 33)},
      {"sparse binary, long chains", SparseBinary(300000, 34)},
      {"short repeats, full symbol buffers", Text(400000, 35).substr(0, 40) + Text(200000, 36)},
      {"mixed, slides many times", Mixed(1u << 20)},
      {"four letters, long 4- and 6-byte chains", FewLetters(200000, "ACGT", 38)},
      {"words and zero runs", WordsAndZeroRuns(300000, 39) + "end"},
      {"words and zero runs, ending in zeros", WordsAndZeroRuns(300000, 39) + std::string(8, '\0')},
      {"records with a counter", Records(200000)},
  };
  TempDir dir;
  TDeflateBuffers buffers;  // one run: state carried from file to file
  std::vector<std::pair<TCase, TCompressed>> items;
  for (int level = 1; level <= 9; ++level) {
    for (const TCase& c : cases) {
      const std::string name = c.name + " at level " + std::to_string(level);
      TCompressed ours = Compress(buffers, c.input, level, 1u << 20, false);
      EXPECT_LE(ours.data.size(), GzipDeflate(dir, c.input, level).size()) << name;
      EXPECT_EQ(InflateOurs(ours.data, c.input.size()), c.input) << name;
      items.push_back({{name, c.input}, std::move(ours)});
    }
  }
  EXPECT_EQ(CheckWithZlib(items), "");
}

// A higher level that made a file larger would be a level in name only: on
// small fixed inputs of each kind the size never grows from one level to the
// next.
TEST(DeflateLevels, SizeNeverGrowsFromLevel1To9OnSmallInputs) {
  const std::vector<TCase> inputs = {
      {"text", Text(40000, 51)},
      {"words and zero runs", WordsAndZeroRuns(40000, 52)},
      {"mixed", Mixed(120000)},
  };
  for (const TCase& c : inputs) {
    std::vector<size_t> sizes;
    std::string table;
    for (int level = 1; level <= 9; ++level) {
      sizes.push_back(Compress(c.input, level).data.size());
      table.append(" ").append(std::to_string(level)).append(":");
      table.append(std::to_string(sizes.back()));
    }
    for (size_t i = 1; i < sizes.size(); ++i)
      EXPECT_LE(sizes[i], sizes[i - 1]) << c.name << ", level " << i + 1 << " of" << table;
  }
}

// Archives written at every level from 1 to 9 pass unzip's test and read back
// unchanged under Python's zipfile.
TEST(DeflateArchive, PeersReadArchivesOfLevels1To9) {
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  TempDir dir;
  WriteFile(dir / "in/text.txt", Text(300000, 61));
  WriteFile(dir / "in/mixed.bin", Mixed(400000));
  WriteFile(dir / "in/records.csv", Records(100000));
  WriteFile(dir / "in/one", "A");
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE(level);
    const std::string zip = dir / ("out" + std::to_string(level) + ".zip");
    CliResult r = RunCli("add -q " + Quote(zip) + " in -r -l " + std::to_string(level), dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Capture("unzip -tq " + Quote(zip) + " >/dev/null 2>&1; echo $?"), "0\n");
    const std::string read = Capture(
        "python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    if i.is_dir(): continue\n"
        "    assert z.read(i) == open(sys.argv[2] + '/' + i.filename, 'rb').read(), i.filename\n"
        "print('same')\" " +
        Quote(zip) + " " + Quote(dir.path()));
    EXPECT_EQ(read, "same\n");
  }
}
