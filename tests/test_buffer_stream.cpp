// SPDX-License-Identifier: MIT
// Tests of the buffered stream: the boundaries between buffer-sized pieces,
// the switch between reading and writing, seeks that must or must not drop
// the buffer, and a long random run against a plain in-memory model with
// buffers far smaller than the reads and writes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/stream.h"
#include "tests/support/tempdir.h"
#include "zip/io/buffer_stream.h"

namespace tarvex {
namespace {

// Each byte equals its index mod 256, so any byte read shows its own offset: a read that starts at
// position 22 gets 22 first. The tests stay under 256 bytes, so no value repeats.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

// Counts the reads that reach the underlying stream.
class CountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // Counts calls, not bytes, so a test can tell whether a buffered read reached the stream below
  // or was served from the buffer.
  int64_t Read(void* buffer, int64_t count) override {
    ++reads;
    return TMemoryStream::Read(buffer, count);
  }
  int reads = 0;
};

// 25 bytes through an 8-byte buffer, read 10 at a time: the first two calls return a full 10 even
// though each crosses a refill, the third gets the last 5, and the fourth gets 0 at the end.
TEST(BufferStreamPieces, ReadsCrossingBufferEdgesReturnFullPiecesThenTheRestThenNothing) {
  TMemoryStream mem(Counting(25));
  TS_BufferStream s(&mem, 8);
  uint8_t buf[10];
  std::vector<int64_t> got;
  for (int i = 0; i < 4; ++i) got.push_back(s.Read(buf, 10));
  EXPECT_EQ(got, (std::vector<int64_t>{10, 10, 5, 0}));
  EXPECT_EQ(s.Position(), 25);
}

// A 3-byte read, then a 22-byte read crossing the edges at 8, 16 and 24, must rebuild the file
// exactly.
TEST(BufferStreamPieces, ReadBytesMatchTheFileAcrossEveryBufferEdge) {
  TMemoryStream mem(Counting(25));
  TS_BufferStream s(&mem, 8);
  std::vector<uint8_t> out(25);
  ASSERT_EQ(s.Read(out.data(), 3), 3);
  ASSERT_EQ(s.Read(out.data() + 3, 22), 22);
  EXPECT_EQ(out, Counting(25));
}

// After 3 bytes are read, the buffer holds bytes 0 to 7. Seeking by 0 from the current position
// must report 3, keep the Reading state and leave the call count alone, so the next read starts at
// byte 3.
TEST(BufferStreamSeek, SeekToTheCurrentPositionKeepsTheBuffer) {
  CountingStream mem(Counting(25));
  TS_BufferStream s(&mem, 8);
  uint8_t b[3];
  ASSERT_EQ(s.Read(b, 3), 3);
  int readsBefore = mem.reads;
  EXPECT_EQ(s.Seek(0, soCurrent), 3);
  EXPECT_EQ(s.GetState(), TS_BufferStream::Reading);
  ASSERT_EQ(s.Read(b, 3), 3);
  EXPECT_EQ(mem.reads, readsBefore) << "a no-op seek must not refill the buffer";
  EXPECT_EQ(b[0], 3);
}

// On 25 bytes, Seek(-3, soEnd) lands on 22, so a 4-byte read gets only 22, 23 and 24. Then an
// absolute seek to 5 plus a relative 2 gives 7.
TEST(BufferStreamSeek, SeekElsewhereReadsFromTheNewPlace) {
  TMemoryStream mem(Counting(25));
  TS_BufferStream s(&mem, 8);
  uint8_t b[4];
  ASSERT_EQ(s.Read(b, 2), 2);
  EXPECT_EQ(s.Seek(-3, soEnd), 22);
  ASSERT_EQ(s.Read(b, 4), 3);
  EXPECT_EQ(b[0], 22);
  EXPECT_EQ(s.Seek(5, soBeginning), 5);
  EXPECT_EQ(s.Seek(2, soCurrent), 7);
  ASSERT_EQ(s.Read(b, 1), 1);
  EXPECT_EQ(b[0], 7);
}

// After reading 10 bytes through an 8-byte buffer it holds bytes 8 to 15.
// A seek that stays within them (up to the end of the buffer) must read
// nothing again and go on from the target; any other must read from the
// target, never from the old buffer.
TEST(BufferStreamSeek, SeeksInsideTheBufferReadNothingAgainAndOthersReadFromTheTarget) {
  // The first 10-byte read costs two reads below, for bytes 0 to 7 and 8 to 15. A target from 8 to
  // 15 reads its 3 bytes from that buffer and stays at 2. Targets outside it, including 16, need
  // one more read.
  struct Case {
    const char* what;
    int64_t target;
    int reads;  // reads of the stream below in all, from the start
  };
  const Case cases[] = {
      {"a short skip forward", 12, 2},
      {"back to the buffer start", 8, 2},
      {"back within the buffer", 9, 2},
      {"exactly to the buffer end", 16, 3},
      {"back one byte past the buffer start", 7, 3},
      {"far back", 2, 3},
      {"forward past the buffer end", 30, 3},
  };
  // Each case starts from a fresh 40-byte stream, so the call counts are comparable from zero.
  for (const Case& c : cases) {
    CountingStream mem(Counting(40));
    TS_BufferStream s(&mem, 8);
    uint8_t b[10];
    ASSERT_EQ(s.Read(b, 10), 10);
    ASSERT_EQ(s.Seek(c.target, soBeginning), c.target) << c.what;
    EXPECT_EQ(s.Position(), c.target) << c.what;
    ASSERT_EQ(s.Read(b, 3), 3) << c.what;
    EXPECT_EQ(b[0], c.target) << c.what;
    EXPECT_EQ(b[2], c.target + 2) << c.what;
    EXPECT_EQ(s.Position(), c.target + 3) << c.what;
    EXPECT_EQ(mem.reads, c.reads) << c.what;
    // A relative skip from there reads the right bytes too.
    ASSERT_EQ(s.Seek(2, soCurrent), c.target + 5) << c.what;
    ASSERT_EQ(s.Read(b, 1), 1) << c.what;
    EXPECT_EQ(b[0], c.target + 5) << c.what;
  }
}

// 7 is none of soBeginning, soCurrent or soEnd, and the refusal quotes it in its message.
TEST(BufferStreamSeek, InvalidOriginIsRefusedWithItsNumber) {
  TMemoryStream mem(Counting(4));
  TS_BufferStream s(&mem, 8);
  try {
    s.Seek(0, 7);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid seek origin (7)");
  }
}

// The 3 pending bytes must reach position 0 before the read refills, and the read goes on from 3,
// not from 0.
TEST(BufferStreamMixed, ReadAfterWriteFlushesThePendingBytesFirst) {
  TMemoryStream mem(Counting(20));
  TS_BufferStream s(&mem, 8);
  const uint8_t w[3] = {0xA0, 0xA1, 0xA2};
  ASSERT_EQ(s.Write(w, 3), 3);
  uint8_t r[2];
  ASSERT_EQ(s.Read(r, 2), 2);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 4);
  EXPECT_EQ(mem.Data()[0], 0xA0);
  EXPECT_EQ(mem.Data()[2], 0xA2);
}

// The inner scope ends before the check so that the destructor has flushed the write. The bytes
// must land at 4 and 5, the logical position after the 4-byte read.
TEST(BufferStreamMixed, WriteAfterReadLandsAtTheLogicalPositionOnDestruction) {
  TMemoryStream mem(Counting(20));
  {
    TS_BufferStream s(&mem, 8);
    uint8_t r[4];
    ASSERT_EQ(s.Read(r, 4), 4);
    const uint8_t w[2] = {0xEE, 0xEF};
    ASSERT_EQ(s.Write(w, 2), 2);
  }
  std::vector<uint8_t> expected = Counting(20);
  expected[4] = 0xEE;
  expected[5] = 0xEF;
  EXPECT_EQ(mem.Data(), expected);
}

// A write that fills the buffer exactly leaves it flushed but still holding
// the written bytes; the next read must come from the file after them.
TEST(BufferStreamMixed, ReadAfterAWriteEndingOnTheBufferEdgeDoesNotReplayTheWrittenBytes) {
  // Reading 3 bytes, then writing 8, covers positions 3 to 10. The next read must start at 11 and
  // leave the position at 14.
  TMemoryStream mem(Counting(30));
  TS_BufferStream s(&mem, 8);
  uint8_t r[3];
  ASSERT_EQ(s.Read(r, 3), 3);
  const uint8_t w[8] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7};
  ASSERT_EQ(s.Write(w, 8), 8);
  ASSERT_EQ(s.Read(r, 3), 3);
  EXPECT_EQ(r[0], 11);
  EXPECT_EQ(r[2], 13);
  EXPECT_EQ(s.Position(), 14);
}

// A zero-length write between two reads must not move the position or replay bytes: 3 plus 3 gives
// 6, and the second read starts at byte 3.
TEST(BufferStreamMixed, EmptyWriteWhileReadingDoesNotReplayTheBuffer) {
  TMemoryStream mem(Counting(30));
  TS_BufferStream s(&mem, 8);
  uint8_t r[3];
  ASSERT_EQ(s.Read(r, 3), 3);
  ASSERT_EQ(s.Write(r, 0), 0);
  ASSERT_EQ(s.Read(r, 3), 3);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(s.Position(), 6);
}

// 13 bytes exceed the 8-byte buffer, so part may still be unflushed, yet Position and Size must
// both count all 13.
TEST(BufferStreamMixed, PositionAndSizeCountBytesStillInTheBuffer) {
  TMemoryStream mem;
  TS_BufferStream s(&mem, 8);
  std::vector<uint8_t> data = Counting(13);
  ASSERT_EQ(s.Write(data.data(), 13), 13);
  EXPECT_EQ(s.Position(), 13);
  EXPECT_EQ(s.Size(), 13);
}

// Nothing has been read, so there is no slot before the current position for a put-back byte.
TEST(BufferStreamPutBack, PutBackBeforeAnyReadOverflows) {
  TMemoryStream mem(Counting(10));
  TS_BufferStream s(&mem, 8);
  try {
    s.PutBack(1);
    FAIL() << "no exception";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Putback overflow");
  }
}

// One byte read frees one slot: 0x55 goes back and is read again. 0x56 refills that slot, and 0x57
// would need a byte before the buffer start, so it throws.
TEST(BufferStreamPutBack, PutBackAtTheBufferStartOverflowsButWorksWithinIt) {
  TMemoryStream mem(Counting(10));
  TS_BufferStream s(&mem, 8);
  uint8_t b;
  ASSERT_TRUE(s.ReadByte(b));
  s.PutBack(0x55);
  ASSERT_TRUE(s.ReadByte(b));
  EXPECT_EQ(b, 0x55);
  s.PutBack(0x56);
  EXPECT_THROW(s.PutBack(0x57), EStreamError);
}

// The 30 written bytes must be on disk once the writer's scope ends. The last byte is 29, and a
// fresh read-only stream reports a size of 30.
TEST(BufferStreamFile, FileStreamWritesReachTheFileWhenDestroyed) {
  testing::TempDir dir;
  std::string name = dir / "f.bin";
  {
    TLFNFileStream s(name, 7, true, fmCreate);
    std::vector<uint8_t> data = Counting(30);
    ASSERT_EQ(s.Write(data.data(), 30), 30);
  }
  std::string back = testing::ReadFile(name);
  ASSERT_EQ(back.size(), 30u);
  EXPECT_EQ(static_cast<uint8_t>(back[29]), 29);
  TLFNFileStream r(name, 7, false, fmOpenRead);
  EXPECT_EQ(r.Size(), 30);
}

// The model: a byte vector and a position, with the stream's rule that a
// seek from the end counts backwards by the offset's magnitude.
class Model {
 public:
  explicit Model(std::vector<uint8_t> d) : data(std::move(d)) {}
  // Clamps the count to what lies between pos and the end, so a read at or past the end returns 0,
  // and pos advances by what was read.
  int64_t Read(uint8_t* out, int64_t n) {
    int64_t k = std::max<int64_t>(0, std::min<int64_t>(n, static_cast<int64_t>(data.size()) - pos));
    if (k > 0) std::memcpy(out, data.data() + pos, static_cast<size_t>(k));
    pos += k;
    return k;
  }
  // Grows the vector when writing past the end and ignores zero or negative counts, as the
  // stream's Write is expected to.
  void Write(const uint8_t* in, int64_t n) {
    if (n <= 0) return;
    if (pos + n > static_cast<int64_t>(data.size())) data.resize(static_cast<size_t>(pos + n));
    std::memcpy(data.data() + pos, in, static_cast<size_t>(n));
    pos += n;
  }
  std::vector<uint8_t> data;
  int64_t pos = 0;
};

// The parameter is the buffer size handed to TS_BufferStream.
class BufferStreamRandom : public ::testing::TestWithParam<int> {};

TEST_P(BufferStreamRandom, MatchesAPlainModelOverRandomReadsWritesAndSeeks) {
  const int bufSize = GetParam();
  // The seed depends on the buffer size, so each instantiation is repeatable but runs a different
  // sequence.
  std::mt19937 rng(1234u + static_cast<unsigned>(bufSize));
  TMemoryStream mem(Counting(50));
  Model model(Counting(50));
  {
    TS_BufferStream s(&mem, bufSize);
    for (int step = 0; step < 3000; ++step) {
      // Ops 0 and 1 are reads, which makes them twice as likely. 2 is ReadByte, 3 a write, 4 a
      // seek, and 5 checks Position and Size. n runs from 0 to 29, often larger than the buffer.
      int op = static_cast<int>(rng() % 6);
      int n = static_cast<int>(rng() % 30);
      int64_t size = static_cast<int64_t>(model.data.size());
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
      if (op <= 1) {
        // One spare byte lets data() point at storage when n is 0. Both spare bytes start at zero
        // and are compared, so a one-byte overrun shows.
        std::vector<uint8_t> a(static_cast<size_t>(n) + 1), b(static_cast<size_t>(n) + 1);
        ASSERT_EQ(s.Read(a.data(), n), model.Read(b.data(), n));
        ASSERT_EQ(a, b);
      } else if (op == 2) {
        uint8_t b;
        uint8_t m;
        bool got = s.ReadByte(b);
        ASSERT_EQ(got, model.Read(&m, 1) == 1);
        if (got) {
          ASSERT_EQ(b, m);
        }
      } else if (op == 3) {
        std::vector<uint8_t> w(static_cast<size_t>(n));
        for (auto& c : w) c = static_cast<uint8_t>(rng());
        ASSERT_EQ(s.Write(w.data(), n), n);
        model.Write(w.data(), n);
      } else if (op == 4) {
        // The target lies in [0, size], and each origin gets the offset that reaches it: with size
        // 50 and target 47, soEnd gets -3.
        int64_t target = static_cast<int64_t>(rng() % static_cast<unsigned>(size + 1));
        int origin = static_cast<int>(rng() % 3);
        int64_t offset = origin == soBeginning ? target
                         : origin == soCurrent ? target - model.pos
                                               : -(size - target);
        ASSERT_EQ(s.Seek(offset, origin), target);
        model.pos = target;
      } else {
        ASSERT_EQ(s.Position(), model.pos);
        ASSERT_EQ(s.Size(), static_cast<int64_t>(model.data.size()));
      }
    }
  }
  // The stream's destructor has run by here, so every buffered write must have reached mem, byte
  // for byte as in the model.
  EXPECT_EQ(mem.Data(), model.data);
}

// Both sizes are below most read and write lengths, and neither divides the other, so the edges
// fall in varied places.
INSTANTIATE_TEST_SUITE_P(TinyBuffers, BufferStreamRandom, ::testing::Values(7, 13));

}  // namespace
}  // namespace tarvex
