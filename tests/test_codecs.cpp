// SPDX-License-Identifier: MIT
// The codec seam: every library method decodes what its encoder wrote, stops
// at the declared size, and ends a damaged or cut stream without running
// away; the method table names what it cannot decode; the WinZip AES cipher
// tells a wrong password from tampered data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/inflate_harness.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "zip/codec/codec.h"
#include "zip/crypto/winzip_aes.h"

namespace tarvex {
namespace {

using testing::RandomBytes;

std::string SampleText(size_t size) {
  std::mt19937 rng(7);
  static const char* kWords[] = {"zip ", "archive ", "entry ", "deflate ", "window ", "\n"};
  std::string s;
  while (s.size() < size) s += kWords[rng() % 6];
  s.resize(size);
  return s;
}

// Collects everything the encoder emits into one string through the sink lambda; Finish must
// follow the single Write so the stream's tail is flushed before the string is returned, and level
// defaults to 5 when a test gives none.
std::string Encode(TWriteMethod method, const std::string& data, int level = 5) {
  std::string out;
  auto encoder = MakeEncoder(method, level, [&out](const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
  });
  encoder->Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  encoder->Finish();
  return out;
}

// Runs the method's decoder from FindMethod through the inflate test harness, with the declared
// size as both the feed's limit and the last decode parameter; the returned TEntryOutput carries
// the data, the total written and whether the limit was crossed.
testing::TEntryOutput Decode(TWriteMethod method, const std::string& packed, uint32_t declared,
                             uint16_t flags) {
  testing::TEntryFeed feed;
  feed.input = packed;
  feed.declaredSize = declared;
  uint16_t number = MethodNumber(method);
  TDecodeParams params{number, flags, static_cast<uint32_t>(packed.size()), declared};
  return testing::DecodeEntryWith(
      [&](ExtractionState& st) { FindMethod(number)->decode(st, params); }, feed);
}

// One method the shared codec tests loop over, paired with the general-purpose flags its entries
// carry, so Decode sees what a real entry would give it.
struct LibraryMethod {
  TWriteMethod method;
  uint16_t flags;  // as the writer stores them (LZMA: end marker)
};
const LibraryMethod kLibraryMethods[] = {{TWriteMethod::Bzip2, 0},
                                         {TWriteMethod::Lzma, 2},
                                         {TWriteMethod::Xz, 0},
                                         {TWriteMethod::Zstd, 0}};

TEST(Codecs, EachLibraryMethodDecodesWhatItsEncoderWrote) {
  // Built from six repeated words, this 300000-byte text must pack below 100000 bytes for every
  // method, so a codec that silently stores wins no pass.
  const std::string text = SampleText(300000);
  for (const auto& m : kLibraryMethods) {
    SCOPED_TRACE(MethodName(MethodNumber(m.method)));
    std::string packed = Encode(m.method, text);
    EXPECT_LT(packed.size(), text.size() / 3);
    auto out = Decode(m.method, packed, static_cast<uint32_t>(text.size()), m.flags);
    EXPECT_FALSE(out.overLimit);
    EXPECT_TRUE(out.data == text);
  }
}

TEST(Codecs, EmptyInputRoundTripsForEveryLibraryMethod) {
  for (const auto& m : kLibraryMethods) {
    SCOPED_TRACE(MethodName(MethodNumber(m.method)));
    // Even empty input yields a stream from Finish; decoding it must give zero bytes and must not
    // count as crossing the declared size of 0.
    auto out = Decode(m.method, Encode(m.method, ""), 0, m.flags);
    EXPECT_EQ(out.total, 0u);
    EXPECT_FALSE(out.overLimit);
  }
}

// Declaring 1000 bytes for 300000 of text must stop the decoder at the limit: it may either set
// overLimit or throw EBiggerThanUncompressed, and both are counted as the same result here.
TEST(Codecs, DecoderStopsOneByteAfterTheDeclaredSizeNotAtTheStreamEnd) {
  const std::string text = SampleText(300000);
  for (const auto& m : kLibraryMethods) {
    SCOPED_TRACE(MethodName(MethodNumber(m.method)));
    std::string packed = Encode(m.method, text);
    testing::TEntryOutput out;
    try {
      out = Decode(m.method, packed, 1000, m.flags);
    } catch (const EBiggerThanUncompressed&) {
      out.overLimit = true;
    }
    EXPECT_TRUE(out.overLimit);
    EXPECT_LE(out.total, 1000u);
  }
}

TEST(Codecs, CutOrDamagedStreamEndsShortWithoutThrowing) {
  const std::string text = SampleText(200000);
  for (const auto& m : kLibraryMethods) {
    SCOPED_TRACE(MethodName(MethodNumber(m.method)));
    std::string packed = Encode(m.method, text);
    // Half the packed bytes must give less than the full text; no try block surrounds this, so the
    // decoder must end a cut stream without throwing.
    auto cut = Decode(m.method, packed.substr(0, packed.size() / 2),
                      static_cast<uint32_t>(text.size()), m.flags);
    EXPECT_LT(cut.total, text.size());
    std::string flipped = packed;
    // XOR with 0x55 changes four bits of the middle byte, deep inside the compressed data, and the
    // output must then differ from the original.
    flipped[flipped.size() / 2] ^= 0x55;
    auto damaged = Decode(m.method, flipped, static_cast<uint32_t>(text.size()), m.flags);
    EXPECT_FALSE(damaged.data == text);
  }
}

TEST(Codecs, UnsupportedMethodsAreNamedWithTheirNumber) {
  struct Case {
    uint16_t method;
    const char* text;
  };
  // Methods 97 and 7 are expected to be named in the message; 200 is expected with its number
  // only.
  const Case kCases[] = {{97, "unsupported compression method 97 (WavPack)"},
                         {7, "unsupported compression method 7 (tokenized)"},
                         {200, "unsupported compression method 200"}};
  for (const auto& c : kCases) {
    EXPECT_FALSE(CanDecode(c.method));
    EXPECT_EQ(UnsupportedMethodText(c.method), c.text);
  }
  // Each number here must be accepted by CanDecode, and a failure prints the number that failed.
  for (uint16_t m : {0, 1, 6, 8, 9, 12, 14, 20, 93, 95, 98}) EXPECT_TRUE(CanDecode(m)) << m;
}

TEST(Codecs, ParseWriteMethodKnowsEveryNameAndNothingElse) {
  TWriteMethod m;
  const std::pair<const char*, uint16_t> kNames[] = {{"store", 0}, {"deflate", 8}, {"bzip2", 12},
                                                     {"lzma", 14}, {"xz", 95},     {"zstd", 93},
                                                     {"ppmd", 98}};
  for (const auto& [name, number] : kNames) {
    ASSERT_TRUE(ParseWriteMethod(name, m)) << name;
    EXPECT_EQ(MethodNumber(m), number);
  }
  // Names are case-sensitive: "ppmd" parses but "PPMd" does not, and an empty name never parses.
  EXPECT_FALSE(ParseWriteMethod("PPMd", m));
  EXPECT_FALSE(ParseWriteMethod("", m));
}

// Deflate64 as 7-Zip writes it: a random block repeated 40 KiB apart needs
// distance codes 30/31 (beyond deflate's 32 KiB), and a long run of repeats
// needs length code 285 with its 16 extra bits.
TEST(Codecs, Deflate64FromSevenZipWithFarDistancesAndLongLengthsDecodes) {
  if (!testing::HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  // Seeded random bytes do not compress, so the second copy can only be coded as a match 40000
  // bytes back, beyond deflate's 32768-byte window, and the 200000-byte run of 'x' calls for long
  // lengths.
  const std::string block = RandomBytes(40000, 11);
  const std::string data = block + block + std::string(200000, 'x') + block;
  testing::TempDir dir;
  testing::WriteFile(dir / "data.bin", data);
  ASSERT_EQ(testing::Run("cd " + testing::Quote(dir.path()) +
                         " && 7z a -tzip -mm=Deflate64 -mx=9 d64.zip data.bin >/dev/null"),
            0);
  // TARVEX_BIN_DIR is a compile-time define naming the build directory that holds the command-line
  // tool.
  const std::string cli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";
  ASSERT_EQ(testing::Run("cd " + testing::Quote(dir.path()) + " && mkdir out && " +
                         testing::Quote(cli) + " extract d64.zip -d out >/dev/null"),
            0);
  EXPECT_TRUE(testing::ReadFile(dir / "out/data.bin") == data);
}

// PPMd as 7-Zip writes it: named in the listing and tested good, neither
// refused nor taken for a CRC error.
TEST(Codecs, PpmdEntryFromSevenZipIsListedAndTestsGood) {
  if (!testing::HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  testing::TempDir dir;
  testing::WriteFile(dir / "a.txt", SampleText(5000));
  ASSERT_EQ(testing::Run("cd " + testing::Quote(dir.path()) +
                         " && 7z a -tzip -mm=PPMd p.zip a.txt >/dev/null"),
            0);
  const std::string cli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";
  std::string listing =
      testing::Capture(testing::Quote(cli) + " list -v " + testing::Quote(dir / "p.zip"));
  // The verbose listing must show the method name at the start of a line.
  EXPECT_NE(listing.find("\nPPMd "), std::string::npos) << listing;
  int status = -1;
  std::string out = testing::Capture(
      testing::Quote(cli) + " test " + testing::Quote(dir / "p.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("unsupported"), std::string::npos) << out;
}

// ---- WinZip AES -------------------------------------------------------------

std::string AesEncrypt(const std::string& password, uint8_t strength, const std::string& plain,
                       std::string& salt, uint8_t verifier[2], uint8_t code[10]) {
  TWinZipAes aes;
  // The salt buffer is sized for the strength by AesSaltSize and handed to StartEncrypt with the
  // verifier array; decryption later reads both, so they must hold what encryption used.
  salt.assign(AesSaltSize(strength), '\0');
  aes.StartEncrypt(password, strength, reinterpret_cast<uint8_t*>(salt.data()), verifier);
  std::string data = plain;
  aes.Encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
  // The 10-byte code is taken only after all data is encrypted: the order is StartEncrypt,
  // Encrypt, FinalCode.
  aes.FinalCode(code);
  return data;
}

TEST(WinZipAes, EveryStrengthDecryptsWhatItEncryptedInOddPieces) {
  const std::string plain = SampleText(5000);
  // All three WinZip AES strengths are tried, each with its own salt, verifier and code.
  for (uint8_t strength : {1, 2, 3}) {
    SCOPED_TRACE(strength);
    std::string salt;
    uint8_t verifier[2], code[10];
    std::string cipher = AesEncrypt("secret", strength, plain, salt, verifier, code);
    EXPECT_NE(cipher, plain);
    TWinZipAes aes;
    ASSERT_TRUE(aes.StartDecrypt("secret", strength, reinterpret_cast<const uint8_t*>(salt.data()),
                                 verifier));
    // Pieces of 7 bytes fall across the 16-byte AES block, so Decrypt must carry its place in the
    // keystream across calls: 5000 bytes make 714 full pieces and a last piece of 2.
    for (size_t pos = 0; pos < cipher.size(); pos += 7) {
      size_t n = std::min<size_t>(7, cipher.size() - pos);
      aes.Decrypt(reinterpret_cast<uint8_t*>(cipher.data() + pos), n);
    }
    EXPECT_TRUE(aes.CodeMatches(code));
    EXPECT_EQ(cipher, plain);
  }
}

TEST(WinZipAes, WrongPasswordFailsTheVerifierAndAFlippedByteFailsTheCode) {
  std::string salt;
  uint8_t verifier[2], code[10];
  std::string cipher = AesEncrypt("right", 3, SampleText(100), salt, verifier, code);
  const auto* s = reinterpret_cast<const uint8_t*>(salt.data());
  TWinZipAes wrong;
  // 1 in 65536 passwords passes the 2-byte verifier; this one does not.
  EXPECT_FALSE(wrong.StartDecrypt("wrong", 3, s, verifier));
  TWinZipAes aes;
  ASSERT_TRUE(aes.StartDecrypt("right", 3, s, verifier));
  // The right password passed the verifier, so only the authentication code can catch this one-bit
  // change at byte 50 of the 100-byte ciphertext.
  cipher[50] ^= 1;
  aes.Decrypt(reinterpret_cast<uint8_t*>(cipher.data()), cipher.size());
  EXPECT_FALSE(aes.CodeMatches(code));
}

TEST(WinZipAes, FieldRoundTripsAndABadVendorOrStrengthIsNoField) {
  // Version 1, strength 2 and method 14, checked field by field after the round trip.
  TAesField f{1, 2, 14};
  std::string bytes = EncodeAesField(f);
  auto back = FindAesField(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, 1);
  EXPECT_EQ(back->strength, 2);
  EXPECT_EQ(back->method, 14);
  std::string badVendor = bytes;
  // The encoded field is 11 bytes, a 4-byte header and 7 bytes of data; byte 6 is overwritten with
  // a wrong vendor letter and the full length is passed, so only the vendor check can refuse it.
  badVendor[6] = 'X';
  EXPECT_FALSE(FindAesField(reinterpret_cast<const uint8_t*>(badVendor.data()), 11));
  std::string badStrength = bytes;
  // Strength 4 lies outside the 1 to 3 the other tests use, and such a field must not be found.
  badStrength[8] = 4;
  EXPECT_FALSE(FindAesField(reinterpret_cast<const uint8_t*>(badStrength.data()), 11));
  // A field whose length runs past the block is not read.
  EXPECT_FALSE(FindAesField(reinterpret_cast<const uint8_t*>(bytes.data()), 10));
}

}  // namespace
}  // namespace tarvex
