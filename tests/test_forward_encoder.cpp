// SPDX-License-Identifier: MIT
// The encoder for a sink that cannot go back (an archive streamed to a
// pipe): the local header goes out before the data, so what it says must
// hold after it. The general-purpose bits foretold for each method and level
// are those the encoder then reports (7-Zip refuses an LZMA entry whose two
// headers differ); the method is never changed to stored behind the header's
// back; a traditional header checks the password against the DOS time, as
// readers do for entries with a data descriptor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stream.h"
#include "tests/support/random_bytes.h"
#include "zip/codec/codec.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/format/zip_records.h"
#include "zip/write/entry_encoder.h"

namespace tarvex {
namespace {

// A sink that fails the test when asked to take back what it was given.
class ForwardSink : public TEntrySink {
 public:
  void Write(const uint8_t* data, size_t count) override { bytes.append(data, data + count); }
  int64_t Size() const override { return static_cast<int64_t>(bytes.size()); }
  void Restart() override { ADD_FAILURE() << "a forward-only sink was restarted"; }
  std::string bytes;
};

TEncodeResult Encode(const std::string& data, const TEncodeSettings& settings, ForwardSink& sink) {
  TMemoryStream source;
  source.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  source.Seek(0, soBeginning);
  TDeflateBuffers buffers;
  const std::string name = "file";
  return TEntryEncoder(source, static_cast<int64_t>(data.size()), name, settings, buffers, sink, {})
      .Run();
}

struct MethodCase {
  TWriteMethod method;
  bool store;
};

TEST(ForwardEncoder, FlagBitsForetoldAreThoseReportedForEveryMethodAndLevel) {
  const MethodCase kMethods[] = {{TWriteMethod::Deflate, true}, {TWriteMethod::Deflate, false},
                                 {TWriteMethod::Bzip2, false},  {TWriteMethod::Lzma, false},
                                 {TWriteMethod::Xz, false},     {TWriteMethod::Zstd, false},
                                 {TWriteMethod::Ppmd, false}};
  const std::string packs(200000, 'a');
  const std::string random = testing::RandomBytes(70000, 3);
  for (const MethodCase& m : kMethods) {
    for (int level : {1, 2, 3, 6, 8, 9}) {
      for (const std::string* data : {&packs, &random}) {
        TEncodeSettings s;
        s.method = m.method;
        s.store = m.store;
        s.level = level;
        s.forwardOnly = true;
        ForwardSink sink;
        const TEncodeResult r = Encode(*data, s, sink);
        const std::string what = MethodName(MethodNumber(m.method)) + " level " +
                                 std::to_string(level) + (data == &random ? " random" : " packs");
        EXPECT_EQ(r.flags, ExpectedFlagBits(s)) << what;
        // Data that does not pack keeps the method the header named.
        EXPECT_EQ(r.method, m.store ? 0 : MethodNumber(m.method)) << what;
        EXPECT_EQ(r.size, static_cast<int64_t>(data->size())) << what;
      }
    }
  }
}

// Deflate at every level, a file of one piece and one of several (a large
// file is deflated in pieces, which report the flags of their own).
TEST(ForwardEncoder, DeflateFlagBitsForetoldForEveryLevelInOnePieceOrMany) {
  std::string text;
  for (int i = 0; text.size() < (3u << 19); ++i) text += "line " + std::to_string(i) + "\n";
  for (int level = 1; level <= 12; ++level) {
    for (size_t size : {size_t{100000}, text.size()}) {
      TEncodeSettings s;
      s.level = level;
      s.forwardOnly = true;
      ForwardSink sink;
      const TEncodeResult r = Encode(text.substr(0, size), s, sink);
      EXPECT_EQ(r.flags, ExpectedFlagBits(s)) << "level " << level << ", " << size << " bytes";
      EXPECT_EQ(r.method, 8) << "level " << level << ", " << size << " bytes";
    }
  }
}

TEST(ForwardEncoder, TraditionalHeaderChecksThePasswordAgainstTheTime) {
  TEncodeSettings s;
  s.password = "secret";
  s.forwardOnly = true;
  s.dosTime = 0x5A21'6B3Cu;
  ForwardSink sink;
  const TEncodeResult r = Encode(std::string(100000, 'x'), s, sink);
  ASSERT_TRUE(r.encrypted);
  ASSERT_GE(sink.bytes.size(), 12u);
  TZipCrypt keys;
  const auto* header = reinterpret_cast<const uint8_t*>(sink.bytes.data());
  EXPECT_TRUE(keys.CheckPassword("secret", header,
                                 PasswordCheckByte(kFlagDataDescriptor, r.crc, s.dosTime)));
}

}  // namespace
}  // namespace tarvex
