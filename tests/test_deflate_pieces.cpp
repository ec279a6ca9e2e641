// SPDX-License-Identifier: MIT
// Deflate in independent pieces: a large file is cut into pieces that any
// thread compresses on its own, each with the 32 KiB before it as its
// dictionary, and the pieces' outputs are joined into one stream. The joined
// stream must inflate to the file (under Python's zlib and our own decoder),
// each piece's bytes must depend on nothing but its input, and a piece other
// than the last must end on a byte boundary with no block open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/inflate_harness.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "zip/codec/deflate.h"
#include "zip/codec/inflate.h"

using namespace tarvex;
using namespace tarvex::testing;

namespace {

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

// Text, random bytes, runs and copies of earlier stretches in turn, so that
// matches cross every piece boundary and some pieces are stored blocks.
std::string Mixed(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::string binary = RandomBytes(1 << 16, seed + 1);
  std::string s;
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

std::string DeflatePiece(TDeflateBuffers& buffers, int level, const std::string& input,
                         size_t start, size_t size, size_t dictionary, bool last,
                         TDeflateResult* result = nullptr) {
  const size_t dict = std::min(dictionary, start);
  TDeflatePiece piece;
  piece.dictionary = reinterpret_cast<const uint8_t*>(input.data()) + start - dict;
  piece.dictionarySize = static_cast<uint32_t>(dict);
  piece.data = reinterpret_cast<const uint8_t*>(input.data()) + start;
  piece.size = static_cast<uint32_t>(size);
  piece.last = last;
  std::string out;
  const TDeflateResult r =
      deflate_piece(buffers, level, piece, [&out](const uint8_t* p, uint32_t count) {
        out.append(reinterpret_cast<const char*>(p), count);
      });
  if (result) *result = r;
  EXPECT_EQ(r.CompressedSize, out.size());
  EXPECT_EQ(r.CompressionMethod, 8);
  return out;
}

// The input cut into pieces of pieceSize bytes, each with the 32 KiB before
// it, joined.
std::string DeflateInPieces(TDeflateBuffers& buffers, int level, const std::string& input,
                            size_t pieceSize) {
  std::string out;
  size_t start = 0;
  do {
    const size_t size = std::min(pieceSize, input.size() - start);
    const bool last = start + size == input.size();
    out += DeflatePiece(buffers, level, input, start, size, 32768, last);
    start += size;
  } while (start < input.size());
  return out;
}

// Inflates each stream with Python's zlib (raw): it must give the expected
// bytes and, when `complete`, end with the final block and nothing after it;
// otherwise the stream must not have ended. Returns the names that failed.
std::string CheckWithZlib(
    const std::vector<std::tuple<std::string, std::string, std::string>>& items, bool complete) {
  TempDir dir;
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    WriteFile(dir / (std::to_string(i) + ".in"), std::get<1>(items[i]));
    WriteFile(dir / (std::to_string(i) + ".out"), std::get<2>(items[i]));
    list += std::to_string(i) + " " + std::get<0>(items[i]) + "\n";
  }
  WriteFile(dir / "list", list);
  const std::string script = std::string("import sys, zlib\ncomplete = ") +
                             (complete ? "True" : "False") +
                             "\n"
                             "d = sys.argv[1]\n"
                             "for line in open(d + '/list'):\n"
                             "    i, name = line.split(' ', 1)\n"
                             "    src = open(d + '/' + i + '.in', 'rb').read()\n"
                             "    out = open(d + '/' + i + '.out', 'rb').read()\n"
                             "    z = zlib.decompressobj(-15)\n"
                             "    try: ok = z.decompress(out) == src and z.eof == complete "
                             "and not z.unused_data\n"
                             "    except zlib.error: ok = False\n"
                             "    if not ok: print(name.strip())\n";
  WriteFile(dir / "check.py", script);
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

// Pieces smaller and larger than the window, of odd sizes, at the greedy,
// lazy and long-chain levels: joined, they are one stream of the input.
TEST(DeflatePieces, JoinedPiecesInflateToTheInput) {
  struct TRow {
    const char* name;
    std::string input;
    size_t pieceSize;
    int level;
  };
  const std::string mixed = Mixed(3 << 20, 5);
  const std::string text = Text(700000, 9);
  const std::vector<TRow> rows = {
      {"mixed 1 MiB pieces level 6", mixed, 1 << 20, 6},
      {"mixed 1 MiB pieces level 1", mixed, 1 << 20, 1},
      {"mixed 1 MiB pieces level 9", mixed, 1 << 20, 9},
      {"mixed odd pieces level 3", mixed, 100003, 3},
      {"mixed odd pieces level 8", mixed, 250001, 8},
      {"text pieces smaller than the window level 6", text, 20000, 6},
      {"text pieces smaller than the window level 9", text, 9999, 9},
      {"text one-byte last piece level 4", text, text.size() - 1, 4},
      {"random bytes level 6", RandomBytes(300000, 3), 65536, 6},
      {"zero run level 2", std::string(500000, '\0'), 131072, 2},
      {"mixed odd pieces level 12", mixed, 250001, 12},
      {"text pieces smaller than the window level 10", text, 20000, 10},
  };
  std::vector<std::tuple<std::string, std::string, std::string>> items;
  TDeflateBuffers buffers;
  for (const TRow& row : rows) {
    const std::string out = DeflateInPieces(buffers, row.level, row.input, row.pieceSize);
    EXPECT_EQ(InflateOurs(out, row.input.size()), row.input) << row.name;
    items.emplace_back(row.name, row.input, out);
  }
  EXPECT_EQ(CheckWithZlib(items, true), "");
}

// A piece the stream goes on after: its bytes alone inflate to the piece
// with the stream still open (no final block), and it ends with an empty
// stored block, whose length words close the output on a byte boundary.
TEST(DeflatePieces, PieceBeforeOthersEndsOnAByteBoundaryWithNoFinalBlock) {
  const std::string input = Mixed(600000, 8);
  std::vector<std::tuple<std::string, std::string, std::string>> items;
  TDeflateBuffers buffers;
  for (int level : {1, 4, 6, 9, 11}) {
    const std::string out = DeflatePiece(buffers, level, input, 0, input.size(), 0, false);
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out.substr(out.size() - 4), std::string("\0\0\xFF\xFF", 4)) << level;
    items.emplace_back("level " + std::to_string(level), input, out);
  }
  EXPECT_EQ(CheckWithZlib(items, false), "");
}

// The piece repeats its dictionary: matches reach back over its start, as
// they would in one stream, so it costs a few bytes, not its size.
TEST(DeflatePieces, DictionaryServesAsMatchSource) {
  const std::string half = RandomBytes(20000, 17);
  const std::string input = half + half;
  TDeflateBuffers buffers;
  for (int level : {1, 6, 9, 10, 12}) {
    const std::string with = DeflatePiece(buffers, level, input, 20000, 20000, 32768, true);
    const std::string without = DeflatePiece(buffers, level, input, 20000, 20000, 0, true);
    EXPECT_LT(with.size(), 500u) << level;
    EXPECT_GT(without.size(), 19000u) << level;
  }
}

// A piece's bytes depend on its input alone: not on what the buffers did
// before (a large file that slid the window, a piece of another level), and
// not on dictionary bytes older than 32 KiB.
TEST(DeflatePieces, OutputDependsOnTheInputAlone) {
  const std::string input = Mixed(1 << 20, 21);
  const std::string other = Mixed(2 << 20, 22);
  for (int level : {2, 6, 9, 12}) {
    TDeflateBuffers fresh;
    const std::string expected = DeflatePiece(fresh, level, input, 400000, 300000, 32768, false);
    TDeflateBuffers used;
    TDeflateIO io;
    size_t pos = 0;
    io.ReadInput = [&](uint8_t* dest, uint32_t max) {
      const size_t n = std::min<size_t>(max, other.size() - pos);
      std::memcpy(dest, other.data() + pos, n);
      pos += n;
      return static_cast<uint32_t>(n);
    };
    io.WriteOutput = [](const uint8_t*, uint32_t) {};
    deflate(used, 9, io);
    DeflatePiece(used, 1, other, 100000, 5000, 32768, true);
    EXPECT_EQ(DeflatePiece(used, level, input, 400000, 300000, 32768, false), expected) << level;
    EXPECT_EQ(DeflatePiece(used, level, input, 400000, 300000, 400000, false), expected) << level;
  }
}

// Joined pieces of a file are one stream whatever order the pieces were
// compressed in and whichever buffers did each.
TEST(DeflatePieces, PiecesCompressedOutOfOrderJoinToTheSameStream) {
  const std::string input = Mixed(5 << 19, 31);
  const size_t pieceSize = 1 << 19;
  TDeflateBuffers one;
  const std::string inOrder = DeflateInPieces(one, 6, input, pieceSize);
  std::vector<std::string> parts(5);
  TDeflateBuffers a, b;
  for (int i = 4; i >= 0; --i)
    parts[static_cast<size_t>(i)] = DeflatePiece(
        i % 2 ? a : b, 6, input, static_cast<size_t>(i) * pieceSize, pieceSize, 32768, i == 4);
  std::string joined;
  for (const std::string& p : parts) joined += p;
  EXPECT_EQ(joined, inOrder);
}

TEST(DeflatePieces, BadLevelAndMissingBytesAreRejected) {
  TDeflateBuffers buffers;
  TDeflatePiece piece;
  auto sink = [](const uint8_t*, uint32_t) {};
  EXPECT_THROW(deflate_piece(buffers, 0, piece, sink), std::invalid_argument);
  EXPECT_THROW(deflate_piece(buffers, 6, piece, nullptr), std::invalid_argument);
  piece.size = 10;
  EXPECT_THROW(deflate_piece(buffers, 6, piece, sink), std::invalid_argument);
}

// An empty last piece (a file whose size is a multiple of the piece size
// would never make one, but a file that shrank while read may) still ends
// the stream.
TEST(DeflatePieces, EmptyLastPieceEndsTheStream) {
  const std::string input = Text(100000, 4);
  TDeflateBuffers buffers;
  std::string out = DeflatePiece(buffers, 6, input, 0, input.size(), 0, false);
  out += DeflatePiece(buffers, 6, input, input.size(), 0, 32768, true);
  EXPECT_EQ(InflateOurs(out, input.size()), input);
  EXPECT_EQ(CheckWithZlib({{"empty last piece", input, out}}, true), "");
}
