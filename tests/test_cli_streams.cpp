// SPDX-License-Identifier: MIT
// Archives through pipes, as bsdtar and zip take them: add writes to
// standard output ("-") front to back, with a data descriptor behind every
// entry whose sizes were not known before its data; list, test and extract
// read an archive from standard input; extract --stdout gives the bytes of
// the entries and nothing else; add -@ takes the names from standard input.
// What we stream, every peer must read (unzip, 7z, Python, bsdtar reading
// the stream itself); we must read it back as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/random_bytes.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::FilesBelow;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Python's zipfile as the control: every entry reads back as the file on
// disk, the local header's flags, method and name are the central record's,
// and an entry with bit 3 is followed by a descriptor with its CRC-32 and
// sizes (8-byte ones when its local header has a Zip64 field).
const char kCheckScript[] = R"(import os, struct, sys, zipfile
archive, root, password = sys.argv[1], sys.argv[2], sys.argv[3].encode() or None
raw = open(archive, 'rb').read()
with zipfile.ZipFile(archive) as z:
    for i in z.infolist():
        at = i.header_offset
        sig, ver, flags, method = struct.unpack('<IHHH', raw[at:at + 10])
        nlen, xlen = struct.unpack('<HH', raw[at + 26:at + 30])
        assert sig == 0x04034b50, i.filename
        assert flags == i.flag_bits, (i.filename, flags, i.flag_bits)
        assert method == i.compress_type, (i.filename, method, i.compress_type)
        assert raw[at + 30:at + 30 + nlen].decode('utf-8') == i.filename, i.filename
        if flags & 8:
            extra = raw[at + 30 + nlen:at + 30 + nlen + xlen]
            zip64 = b'\x01\x00' in [extra[k:k + 2] for k in range(0, len(extra), 2)]
            end = at + 30 + nlen + xlen + i.compress_size
            fmt = '<IIQQ' if zip64 else '<IIII'
            d = struct.unpack(fmt, raw[end:end + struct.calcsize(fmt)])
            assert d == (0x08074b50, i.CRC, i.compress_size, i.file_size), (i.filename, d)
        if i.is_dir():
            continue
        if method in (0, 8, 12, 14):  # those Python decodes (not AES, not zstd)
            data = z.read(i, pwd=password)
            assert data == open(os.path.join(root, i.filename), 'rb').read(), i.filename
print('ok')
)";

// pipefail and PIPESTATUS need bash; popen runs sh.
std::string Bash(const std::string& command, int* status = nullptr) {
  return Capture("bash -c " + Quote(command), status);
}

struct StreamCase {
  const char* what;
  const char* options;
  bool unzipReads;   // Info-ZIP unzip knows the method and the encryption
  bool bsdtarReads;  // bsdtar reads it from a pipe, through the local headers
};

class StreamedAdd : public ::testing::TestWithParam<StreamCase> {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "tree/sub/empty");
    WriteFile(dir / "tree/small.txt", "a small file, encoded in memory\n");
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + " of a text that packs\n";
    WriteFile(dir / "tree/sub/text.txt", text);  // ~1 MB: goes out behind a local header
    WriteFile(dir / "tree/sub/random.bin", testing::RandomBytes(300000, 7));  // does not pack
    WriteFile(dir / "tree/sub/zero.bin", "");
    WriteFile(dir / "check.py", kCheckScript);
  }
  // The archive as it came out of a pipe (a seekable file would hide a seek).
  int AddToPipe(const std::string& options, const std::string& archive) {
    int status = -1;
    Bash("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add -q -r " + options + " - tree 2>" +
             Quote(dir / "err") + " | cat > " + Quote(archive) + "; exit ${PIPESTATUS[0]}",
         &status);
    return status;
  }
  TempDir dir;
};

TEST_P(StreamedAdd, ArchiveWrittenToAPipeReadsBackInEveryPeer) {
  const StreamCase& c = GetParam();
  const std::string zip = dir / "s.zip";
  ASSERT_EQ(AddToPipe(c.options, zip), 0) << ReadFile(dir / "err");
  const std::string password =
      std::string(c.options).find("--password") != std::string::npos ? "pw" : "";
  WriteFile(dir / "pw", password.empty() ? "x" : password);
  int status = -1;
  const std::string ours = Capture(
      Quote(kCli) + " test " + Quote(zip) + " --password-file " + Quote(dir / "pw") + " 2>&1",
      &status);
  EXPECT_EQ(status, 0) << ours;
  EXPECT_NE(ours.find("(4 files tested)"), std::string::npos) << ours;
  if (HaveTool("python3")) {
    EXPECT_EQ(Capture("python3 " + Quote(dir / "check.py") + " " + Quote(zip) + " " +
                      Quote(dir / "tree/..") + " " + Quote(password) + " 2>&1"),
              "ok\n");
  }
  if (HaveTool("7z")) {
    const std::string out = Capture(
        "7z t -p" + Quote(password.empty() ? "x" : password) + " " + Quote(zip) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
  }
  if (c.unzipReads && HaveTool("unzip")) {
    const std::string out = Capture(
        "unzip -tq -P " + Quote(password.empty() ? "x" : password) + " " + Quote(zip) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
  }
  if (c.bsdtarReads && HaveTool("bsdtar")) {
    fs::create_directories(dir / "bsdtar");
    const std::string out = Capture(
        "cd " + Quote(dir / "bsdtar") + " && bsdtar -xf - < " + Quote(zip) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(
        Capture("diff -r " + Quote(dir / "tree") + " " + Quote(dir / "bsdtar/tree") + " 2>&1"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, StreamedAdd,
    ::testing::Values(StreamCase{"deflate", "", true, true}, StreamCase{"level1", "-1", true, true},
                      StreamCase{"stored", "-0", true, true},
                      StreamCase{"bzip2", "--method bzip2", true, false},
                      StreamCase{"lzma", "--method lzma", false, false},
                      StreamCase{"zstd", "--method zstd", false, false},
                      StreamCase{"zipcrypto", "--password pw --encrypt zipcrypto", true, false},
                      StreamCase{"aes256", "--password pw", false, false},
                      StreamCase{"aes128_bzip2", "--password pw --encrypt aes128 --method bzip2",
                                 false, false}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.what); });

class Streams : public StreamedAdd {};

// The example of the manual: what goes through tee is an archive that list
// reads from the pipe and unzip from the file.
TEST_F(Streams, AddToStdoutThroughTeeListsFromStdinAndUnzipTestsTheCopy) {
  int status = -1;
  const std::string listed =
      Bash("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add -qr - tree | tee x.zip | " +
               Quote(kCli) + " list -1 - | sort; echo \"status ${PIPESTATUS[*]}\"",
           &status);
  EXPECT_EQ(listed,
            "tree/\ntree/small.txt\ntree/sub/\ntree/sub/empty/\ntree/sub/random.bin\n"
            "tree/sub/text.txt\ntree/sub/zero.bin\nstatus 0 0 0 0\n");
  if (HaveTool("unzip")) {
    const std::string out = Capture("unzip -t " + Quote(dir / "x.zip") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
  }
  // extract from a pipe gives the tree back.
  const std::string out = Capture("cat " + Quote(dir / "x.zip") + " | " + Quote(kCli) +
                                      " extract - -d " + Quote(dir / "out") + " 2>&1",
                                  &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(Capture("diff -r " + Quote(dir / "tree") + " " + Quote(dir / "out/tree") + " 2>&1"),
            "");
  EXPECT_TRUE(fs::is_directory(dir / "out/tree/sub/empty"));
}

// What cannot be done on a stream is refused before anything is written.
TEST_F(Streams, AddToStdoutRefusesWhatAStreamCannotDo) {
  const char* const kRefused[] = {"--split 100k", "--move", "--in-place", "--freshen"};
  for (const char* options : kRefused) {
    int status = -1;
    const std::string out = Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add " +
                                        options + " - tree 2>/dev/null | wc -c",
                                    &status);
    EXPECT_EQ(out, "0\n") << options;
    EXPECT_EQ(Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) + " add " + options +
                      " - tree >/dev/null 2>&1; echo $?"),
              "2\n")
        << options;
  }
  EXPECT_TRUE(fs::exists(dir / "tree/small.txt")) << "--move took the files";
}

// Every way list, test and extract end leaves nothing of standard input's
// copy in TMPDIR: done, not a zip, empty, and killed in the middle of the
// copy.
TEST_F(Streams, CopyOfStandardInputIsGoneOnEveryExit) {
  fs::create_directories(dir / "tmp");
  WriteFile(dir / "junk", "no zip at all");
  WriteFile(dir / "a.zip", testing::StoredZip({{"a.txt", "a"}}));
  const std::string env = "TMPDIR=" + Quote(dir / "tmp") + " ";
  struct Run {
    const char* command;
    const char* input;
    int status;  // 9: no zip archive, as unzip says
  };
  const Run kRuns[] = {
      {"list -", "a.zip", 0}, {"test -", "a.zip", 0}, {"extract - -d out", "a.zip", 0},
      {"list -", "junk", 9},  {"test -", "junk", 9},  {"extract - -d out", "/dev/null", 9}};
  for (const Run& r : kRuns) {
    int status = -1;
    const std::string out = Capture("cd " + Quote(dir.path()) + " && cat " + r.input + " | " + env +
                                        Quote(kCli) + " " + r.command + " 2>&1",
                                    &status);
    EXPECT_EQ(status, r.status) << r.command << " < " << r.input << "\n" << out;
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << r.command << " < " << r.input;
  }
  // Killed while it waits for the rest of the archive.
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(testing::Run("mkfifo " + Quote(fifo)), 0);
  const std::string killed =
      Bash("cd " + Quote(dir.path()) + " && { " + env + Quote(kCli) + " list - < fifo & pid=$!; " +
           "exec 3>fifo; head -c 100 a.zip >&3; sleep 0.5; kill -9 $pid; wait $pid; echo $?; } "
           "2>/dev/null");
  EXPECT_EQ(killed, "137\n");
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the copy outlived a killed process";
}

TEST_F(Streams, ExtractToStdoutGivesTheBytesOfTheEntriesAndNothingElse) {
  const std::string zip = dir / "x.zip";
  ASSERT_EQ(AddToPipe("", zip), 0);
  struct Case {
    const char* options;
    const char* chosen;  // what list -1 is asked for the same entries
    const char* unzip;   // unzip -p ARCHIVE and this asks for the same
  };
  const Case kCases[] = {
      {"-p", "", ""},
      {"--stdout 'tree/sub/*'", "'tree/sub/*'", "'tree/sub/*'"},
      {"-pv tree/small.txt", "tree/small.txt", "tree/small.txt"},
      {"-p --exclude '*.bin'", "--exclude '*.bin'", "-x '*.bin'"},
  };
  for (const Case& c : kCases) {
    // The files' bytes one after another, in archive order.
    std::string expected;
    const std::string names = Capture(Quote(kCli) + " list -1 " + Quote(zip) + " " + c.chosen);
    for (size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos;
         start = end + 1)
      if (names[end - 1] != '/') expected += ReadFile(dir / names.substr(start, end - start));
    int status = -1;
    const std::string out = Capture(
        Quote(kCli) + " extract " + Quote(zip) + " " + c.options + " 2>" + Quote(dir / "err"),
        &status);
    EXPECT_EQ(status, 0) << c.options << ReadFile(dir / "err");
    EXPECT_TRUE(out == expected) << c.options << ": " << out.size() << " bytes, expected "
                                 << expected.size();
    if (HaveTool("unzip")) {
      EXPECT_TRUE(Capture("unzip -p " + Quote(zip) + " " + c.unzip) == expected) << c.unzip;
    }
  }
  // A damaged entry fails the run; its bytes may have gone out, no message has.
  WriteFile(dir / "stored.zip", testing::StoredZip({{"a.txt", "first\n"}, {"b.txt", "second\n"}}));
  std::string damaged = ReadFile(dir / "stored.zip");
  damaged[damaged.find("second")] = 'S';
  WriteFile(dir / "damaged.zip", damaged);
  int status = -1;
  const std::string out = Capture(
      Quote(kCli) + " extract -p " + Quote(dir / "damaged.zip") + " 2>" + Quote(dir / "err"),
      &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(out, "first\nSecond\n");
  EXPECT_NE(ReadFile(dir / "err").find("CRC error"), std::string::npos) << ReadFile(dir / "err");
  EXPECT_EQ(
      Capture(Quote(kCli) + " extract -p -d somewhere " + Quote(zip) + " >/dev/null 2>&1; echo $?"),
      "2\n");
}

TEST_F(Streams, AddTakesNamesFromStdinOneALineOrNulSeparated) {
  fs::create_directories(dir / "tree/odd dir");
  WriteFile(dir / "tree/odd dir/new\nline.txt", "x");
  WriteFile(dir / "tree/odd dir/ lead.txt", "y");
  const std::string cd = "cd " + Quote(dir.path()) + " && ";
  int status = -1;
  // find -print0 and --null: every name, whatever it holds; -0 is still the
  // level (store), as for zip.
  std::string out = Capture(
      cd + "find tree -print0 | " + Quote(kCli) + " add -q -0 --null nul.zip -@ 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  const std::string all =
      "tree/\ntree/odd dir/\ntree/odd dir/ lead.txt\ntree/odd dir/new^Jline.txt\ntree/small.txt\n"
      "tree/sub/\ntree/sub/empty/\ntree/sub/random.bin\ntree/sub/text.txt\ntree/sub/zero.bin\n";
  EXPECT_EQ(Capture(Quote(kCli) + " list -1 --sort name " + Quote(dir / "nul.zip")), all);
  EXPECT_EQ(Capture(Quote(kCli) + " list --format tsv -q " + Quote(dir / "nul.zip") +
                    " | cut -f4 | sort -u"),
            "stored\n");
  // One a line: names with a line feed are not for this form; the others are.
  out = Capture(cd + "find tree -name '*.txt' ! -name '*line*' | " + Quote(kCli) +
                    " add -q lines.zip -@ tree/sub/random.bin 2>&1",
                &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(Capture(Quote(kCli) + " list -1 --sort name " + Quote(dir / "lines.zip")),
            "tree/odd dir/ lead.txt\ntree/small.txt\ntree/sub/random.bin\ntree/sub/text.txt\n");
  // Nothing on standard input: nothing to do, no archive.
  EXPECT_EQ(Capture(cd + Quote(kCli) + " add none.zip -@ </dev/null >/dev/null 2>&1; echo $?"),
            "12\n");
  EXPECT_FALSE(fs::exists(dir / "none.zip"));
  EXPECT_EQ(Capture(cd + Quote(kCli) + " add x.zip tree --null >/dev/null 2>&1; echo $?"), "2\n");
}

}  // namespace
}  // namespace tarvex
