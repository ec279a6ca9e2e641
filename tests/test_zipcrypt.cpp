// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/format/crc32.h"

using namespace tarvex;
using tarvex::testing::TempDir;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes ToBytes(const std::string& s) {
  return TBytes(s.begin(), s.end());
}

// Reads two bytes little-endian through at(), so an offset past the buffer throws instead of
// reading outside it. For example, bytes 0x50 0x4B give 0x4B50.
uint32_t Le16(const TBytes& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8);
}
// Joins two 16-bit reads, low half first. For example, the bytes "PK\5\6" give 0x06054b50, the
// end-record signature.
uint32_t Le32(const TBytes& b, size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}
// Writes the low byte first and keeps only the low 16 bits of v.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One entry as the central directory describes it, with its encrypted bytes
// (the 12-byte header followed by the data) cut out of the archive.
struct TEntry {
  std::string name;
  // General-purpose flags from the central record: bit 0 marks encryption and bit 3 a data
  // descriptor. PasswordCheckByte uses them to pick the source of the check byte.
  uint16_t flags = 0;
  uint16_t method = 0;
  // Time in the low 16 bits and date in the high 16 bits, exactly as the central record stores
  // them.
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  TBytes encrypted;
};

// Walks the central directory from the end record; every field is read with
// the little-endian helpers, which check the bounds.
std::vector<TEntry> ReadEntries(const TBytes& zip) {
  // The end record is at least 22 bytes, so the search starts there and walks back past any
  // comment. If no signature turns up, the index leaves the buffer and Le32 throws.
  size_t eocd = zip.size() - 22;
  while (Le32(zip, eocd) != 0x06054b50) --eocd;
  // Offset 16 of the end record holds the start of the central directory, and offset 10 holds the
  // total entry count.
  size_t at = Le32(zip, eocd + 16);
  std::vector<TEntry> entries;
  for (uint32_t n = Le16(zip, eocd + 10); n > 0; --n) {
    // EXPECT rather than ASSERT, so a bad signature is reported and the walk still goes on.
    EXPECT_EQ(Le32(zip, at), 0x02014b50u);
    TEntry e;
    e.flags = static_cast<uint16_t>(Le16(zip, at + 8));
    e.method = static_cast<uint16_t>(Le16(zip, at + 10));
    e.dosDateTime = Le32(zip, at + 12);
    e.crc = Le32(zip, at + 16);
    // Compressed size, which for an encrypted entry includes the 12-byte header.
    uint32_t size = Le32(zip, at + 20);
    size_t nameLen = Le16(zip, at + 28);
    e.name.assign(zip.begin() + at + 46, zip.begin() + at + 46 + nameLen);
    size_t local = Le32(zip, at + 42);
    // The data follows the 30-byte local header plus the local name and extra lengths. These can
    // differ from the central ones, so they are read from the local header itself.
    size_t data = local + 30 + Le16(zip, local + 26) + Le16(zip, local + 28);
    e.encrypted.assign(zip.begin() + data, zip.begin() + data + size);
    entries.push_back(e);
    // Skips the 46 fixed bytes, the name, the extra field (length at 30) and the comment (length
    // at 32).
    at += 46 + nameLen + Le16(zip, at + 30) + Le16(zip, at + 32);
  }
  return entries;
}

// A local or central record of a stored, encrypted entry at offset 0.
TBytes EntryRecord(bool central, const std::string& name, uint32_t crc, uint32_t size,
                   uint32_t plainSize) {
  TBytes h;
  Put32(h, central ? 0x02014b50 : 0x04034b50);
  if (central) Put16(h, 20);  // version made by
  // Flag 1 marks the entry as encrypted and method 0 as stored; the central record differs only by
  // the leading version-made-by field and the trailing fields.
  for (uint32_t v : {20u, 1u, 0u, 0x2100u, 0x5A21u})
    Put16(h, v);  // needed, flags, method, time, date
  Put32(h, crc);
  Put32(h, size);
  Put32(h, plainSize);
  Put16(h, static_cast<uint32_t>(name.size()));
  Put16(h, 0);  // extra field
  if (central) {
    for (int i = 0; i < 3; ++i) Put16(h, 0);  // comment, disk, internal attributes
    Put32(h, 0);                              // external attributes
    // Offset 0 holds because StoredArchive puts the local header first.
    Put32(h, 0);                              // local header offset
  }
  h.insert(h.end(), name.begin(), name.end());
  return h;
}

// A one-entry stored archive around already encrypted bytes.
TBytes StoredArchive(const std::string& name, uint32_t crc, const TBytes& encrypted,
                     uint32_t plainSize) {
  // size counts the header plus data; plainSize is what the entry unpacks to.
  uint32_t size = static_cast<uint32_t>(encrypted.size());
  TBytes zip = EntryRecord(false, name, crc, size, plainSize);
  zip.insert(zip.end(), encrypted.begin(), encrypted.end());
  // Taken before the central record is appended, so it points at that record's first byte.
  uint32_t centralAt = static_cast<uint32_t>(zip.size());
  TBytes central = EntryRecord(true, name, crc, size, plainSize);
  zip.insert(zip.end(), central.begin(), central.end());
  Put32(zip, 0x06054b50);
  // Both disk numbers 0, and one entry on this disk and in all.
  for (uint32_t v : {0u, 0u, 1u, 1u}) Put16(zip, v);  // disks, entries here and in all
  Put32(zip, static_cast<uint32_t>(central.size()));
  Put32(zip, centralAt);
  Put16(zip, 0);  // comment
  return zip;
}

TBytes Encrypt(const std::string& password, const TBytes& plain) {
  TZipCrypt crypt;
  TBytes out(kEncryptionHeaderSize);
  // Header first, then the data with the same object: the keys advance with each byte, so the data
  // must be encrypted from the key state the header leaves. For the 56-byte text below, the output
  // is 12 + 56 = 68 bytes.
  crypt.MakeHeader(password, Crc32(plain.data(), plain.size()), out.data());
  TBytes data = plain;
  crypt.EncryptBuffer(data.data(), data.size());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Checks the header and decrypts the rest in pieces of the given size, as the
// extraction driver does with its input buffer.
bool Decrypt(const std::string& password, const TEntry& e, TBytes& plain, size_t piece) {
  TZipCrypt crypt;
  uint8_t check = PasswordCheckByte(e.flags, e.crc, e.dosDateTime);
  // The data is decrypted with the key state CheckPassword leaves after the header, so the same
  // object must go on to the data.
  if (!crypt.CheckPassword(password, e.encrypted.data(), check)) return false;
  plain.assign(e.encrypted.begin() + kEncryptionHeaderSize, e.encrypted.end());
  // min trims the last piece. For example, 56 bytes in pieces of 13 decrypt as 13, 13, 13, 13 and
  // 4. The keys carry across calls, so the piece size must not change the result.
  for (size_t at = 0; at < plain.size(); at += piece)
    crypt.DecryptBuffer(plain.data() + at, std::min(piece, plain.size() - at));
  return true;
}

TEST(ZipCrypt, KeysStartAtThePublishedValuesAndMoveWithEachByte) {
  TZipCrypt crypt;
  crypt.InitKeys("");
  EXPECT_EQ(crypt.Key0(), 0x12345678u);
  EXPECT_EQ(crypt.Key1(), 0x23456789u);
  EXPECT_EQ(crypt.Key2(), 0x34567890u);
  TZipCrypt stepped;
  stepped.InitKeys("");
  stepped.UpdateKeys('a');
  crypt.InitKeys("a");
  EXPECT_EQ(crypt.Key0(), stepped.Key0());
  // Key0 takes one CRC step with the byte. Key1 adds key0's low byte, multiplies and adds 1, and
  // key2 takes a CRC step with key1's top byte. InitKeys("a") must match stepping fresh keys by
  // 'a'.
  EXPECT_EQ(crypt.Key0(), CrcByte(0x12345678u, 'a'));
  EXPECT_EQ(crypt.Key1(), (0x23456789u + (crypt.Key0() & 0xFF)) * 134775813u + 1);
  EXPECT_EQ(crypt.Key2(), CrcByte(0x34567890u, static_cast<uint8_t>(crypt.Key1() >> 24)));
}

TEST(ZipCrypt, CheckByteComesFromTimeOnlyWithDataDescriptorFlag) {
  const uint32_t crc = 0xA1B2C3D4u, dos = 0x5A21BE37u;
  // Without bit 3 the check byte is the CRC's top byte, 0xA1, whether or not bit 0 is set. With
  // bit 3 it is bits 8..15 of the date-time value, 0xBE.
  EXPECT_EQ(PasswordCheckByte(0x0000, crc, dos), 0xA1);
  EXPECT_EQ(PasswordCheckByte(0x0001, crc, dos), 0xA1);
  EXPECT_EQ(PasswordCheckByte(0x0009, crc, dos), 0xBE);
  EXPECT_EQ(PasswordCheckByte(0x0008, crc, dos), 0xBE);
}

TEST(ZipCrypt, OwnHeaderAndDataDecryptBackInAnyPieceSize) {
  // Includes the empty password and one with non-ASCII UTF-8 bytes.
  for (const std::string password : {"secret", "", "p\xC3\xA4ss w\xC3\xB6rd"}) {
    TBytes plain = ToBytes("The quick brown fox jumps over the lazy dog, twice over.");
    TEntry e{"x", 1, 0, 0, Crc32(plain.data(), plain.size()), Encrypt(password, plain)};
    ASSERT_EQ(e.encrypted.size(), plain.size() + kEncryptionHeaderSize);
    // 1, 7 and 13 split the data unevenly; 4096 covers it in a single call.
    for (size_t piece : {1u, 7u, 13u, 4096u}) {
      TBytes back;
      ASSERT_TRUE(Decrypt(password, e, back, piece)) << password;
      EXPECT_EQ(back, plain) << "piece " << piece;
    }
    // The last two header bytes are the CRC-32's bits 16..23 and 24..31.
    TZipCrypt crypt;
    // Fresh keys over all 12 header bytes; the earlier bytes only advance the keys.
    crypt.InitKeys(password);
    TBytes header(e.encrypted.begin(), e.encrypted.begin() + kEncryptionHeaderSize);
    crypt.DecryptBuffer(header.data(), header.size());
    EXPECT_EQ(header[10], static_cast<uint8_t>(e.crc >> 16));
    EXPECT_EQ(header[11], static_cast<uint8_t>(e.crc >> 24));
  }
}

TEST(ZipCrypt, WrongPasswordFailsTheCheckOrTheCrc) {
  TBytes plain = ToBytes("payload that only the right password may read");
  TEntry e{"x", 1, 0, 0, Crc32(plain.data(), plain.size()), Encrypt("right", plain)};
  int passedCheck = 0;
  // With a one-byte check, about 300 / 256, roughly 1, wrong passwords pass it. The bound of 12
  // leaves room for chance, and each one that passes must still give a wrong CRC.
  for (int i = 0; i < 300; ++i) {
    TBytes back;
    if (!Decrypt("wrong" + std::to_string(i), e, back, 4096)) continue;
    ++passedCheck;  // about 1 in 256: the check byte is no proof
    EXPECT_NE(Crc32(back.data(), back.size()), e.crc);
  }
  EXPECT_LT(passedCheck, 12);
}

TEST(ZipCryptInterop, InfoZipStoredEntriesDecrypt) {
  if (!tarvex::testing::HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip not installed";
  TempDir dir;
  std::string text = "hello secret world\n";
  TBytes binary(70000);
  for (size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  tarvex::testing::WriteFile(dir / "a.txt", text);
  tarvex::testing::WriteFile(dir / "b.bin", std::string(binary.begin(), binary.end()));
  tarvex::testing::WriteFile(dir / "empty", "");
  // -0 stores without compression, and -P encrypts with the given password. The empty file yields
  // an entry that holds only the 12-byte header.
  ASSERT_EQ(tarvex::testing::Run("cd " + tarvex::testing::Quote(dir.path()) +
                                 " && zip -q -0 -P secret t.zip a.txt b.bin empty"),
            0);
  std::vector<TEntry> entries = ReadEntries(ToBytes(tarvex::testing::ReadFile(dir / "t.zip")));
  ASSERT_EQ(entries.size(), 3u);
  // Assumes zip writes the central records in command-line order.
  const TBytes expected[] = {ToBytes(text), binary, {}};
  for (size_t i = 0; i < entries.size(); ++i) {
    const TEntry& e = entries[i];
    ASSERT_EQ(e.flags & 1, 1) << e.name;
    TBytes back;
    ASSERT_TRUE(Decrypt("secret", e, back, 32768)) << e.name;
    EXPECT_EQ(back, expected[i]) << e.name;
    TBytes wrong;
    // A wrong password may still pass the one-byte check, and then only the CRC tells.
    if (Decrypt("Secret", e, wrong, 32768)) {
      EXPECT_NE(Crc32(wrong.data(), wrong.size()), e.crc) << e.name;
    }
  }
}

TEST(ZipCryptInterop, InfoZipUnzipReadsOurEncryption) {
  if (!tarvex::testing::HaveTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip not installed";
  TempDir dir;
  TBytes plain = ToBytes("written by our own cipher\n");
  uint32_t crc = Crc32(plain.data(), plain.size());
  TBytes zip =
      StoredArchive("ours.txt", crc, Encrypt("secret", plain), static_cast<uint32_t>(plain.size()));
  tarvex::testing::WriteFile(dir / "ours.zip", std::string(zip.begin(), zip.end()));
  int status = -1;
  std::string out = tarvex::testing::Capture(
      "unzip -p -P secret " + tarvex::testing::Quote(dir / "ours.zip") + " ours.txt", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "written by our own cipher\n");
}

TEST(InteropZipCrypt, LibarchiveSampleHeadersPassWithItsPassword) {
  std::string path =
      tarvex::testing::TestData("interop/la_test_read_format_zip_traditional_encryption_data.zip");
  std::vector<TEntry> entries = ReadEntries(ToBytes(tarvex::testing::ReadFile(path)));
  ASSERT_EQ(entries.size(), 2u);
  for (const TEntry& e : entries) {
    // Flags 9 set both bit 0 and bit 3, so the check byte must come from the time field.
    ASSERT_EQ(e.flags & 9, 9) << e.name;  // encrypted, with a data descriptor
    TZipCrypt crypt;
    EXPECT_TRUE(crypt.CheckPassword("12345678", e.encrypted.data(),
                                    PasswordCheckByte(e.flags, e.crc, e.dosDateTime)))
        << e.name;
    // Checking it against the CRC-32 instead would be wrong for these entries.
    EXPECT_NE(static_cast<uint8_t>(e.dosDateTime >> 8), static_cast<uint8_t>(e.crc >> 24));
  }
}

}  // namespace
