// SPDX-License-Identifier: MIT
// What test and extract say about an entry must be true. A wrong password
// that passes WinZip AES's 2-byte verifier (one in 65,536 do) fails the
// authentication code as tampered data does: "wrong password or damaged
// entry", not "damaged or tampered". A file of no bytes is no zip archive for
// list, test and extract alike (list does not show it as empty and succeed).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::kCli;
using testing::Quote;
using testing::TempDir;
using testing::WriteFile;

// With the salt all 0x5A, "right" and this password give the same verifier
// (found by trying "wrong0", "wrong1", ... with PBKDF2-HMAC-SHA1, 1,000
// rounds, 66 bytes, as AES-256 derives its keys).
const char kChancePassword[] = "wrong28552";

TEST(ReaderMessages, AesPasswordPassingTheVerifierByChanceIsNamedAsAPossibleWrongPassword) {
  TempDir dir;
  const std::string text(3000, 'x');
  WriteFile(dir / "data.txt", text);
  {
    TZORAzi zip;
    zip.SetZipName(dir / "aes.zip");
    zip.Password = "right";
    zip.Encryption = TEncryption::Aes256;
    zip.RandomSource = [](uint8_t* bytes, size_t count) { std::memset(bytes, 0x5A, count); };
    zip.FilesList().Add(dir / "data.txt");
    ASSERT_EQ(zip.CompressFiles(), 1);
  }
  int status = -1;
  for (const char* command : {"test", "extract"}) {
    SCOPED_TRACE(command);
    const std::string out =
        Capture(Quote(kCli) + " " + command + " --password " + kChancePassword + " " +
                    Quote(dir / "aes.zip") +
                    (std::string(command) == "extract" ? " -d " + Quote(dir / "x") : "") +
                    " 2>&1 </dev/null",
                &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("wrong password or damaged entry"), std::string::npos) << out;
    EXPECT_EQ(out.find("tampered"), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x/data.txt"));
  Capture(Quote(kCli) + " test --password right " + Quote(dir / "aes.zip"), &status);
  EXPECT_EQ(status, 0) << "the right password must still test good";
}

TEST(ReaderMessages, EmptyFileIsNoArchiveForListTestAndExtract) {
  TempDir dir;
  WriteFile(dir / "empty.zip", "");
  for (const char* command : {"list", "test", "extract"}) {
    SCOPED_TRACE(command);
    int status = -1;
    const std::string out = Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " " +
                                        command + " empty.zip 2>&1 </dev/null",
                                    &status);
    EXPECT_EQ(status, 9) << out;
    EXPECT_NE(out.find("empty.zip: empty file, not a zip archive"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvex
