// SPDX-License-Identifier: MIT
// Passwords for tarvex-cli without putting them on the command line: typed
// on the terminal (without echo, twice when encrypting, asked again after a
// wrong one), read from a file or a descriptor; and --password, which still
// works but warns that every user of the machine can read it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pty_session.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CountOf;
using testing::HaveTool;
using testing::PtySession;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kCli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";
const std::string kPassword = "pa ss";
const std::string kData = "data that only the password opens\n";
const char kWarning[] = "visible to other users";

struct Result {
  int status = -1;
  std::string out;
};

// Runs the CLI in a session without a terminal, so that a question asked on
// /dev/tty fails at once instead of waiting for a person.
Result Cli(const TempDir& dir, const std::string& args) {
  Result r;
  r.out = Capture(
      "cd " + Quote(dir.path()) + " && setsid -w " + Quote(kCli) + " " + args + " </dev/null 2>&1",
      &r.status);
  return r;
}

int SevenZipTest(const TempDir& dir, const std::string& password) {
  int status = -1;
  Capture("7z t " + Quote("-p" + password) + " " + Quote(dir / "x.zip") + " 2>&1", &status);
  return status;
}

// An archive of two files under kPassword, made without a terminal.
void MakeEncrypted(const TempDir& dir) {
  WriteFile(dir / "pw", kPassword + "\n");
  WriteFile(dir / "a.txt", kData);
  WriteFile(dir / "b.txt", kData + kData);
  Result r = Cli(dir, "add x.zip a.txt b.txt --password-file pw");
  ASSERT_EQ(r.status, 0) << r.out;
}

std::vector<std::string> CliArgs(std::initializer_list<std::string> args) {
  std::vector<std::string> argv{kCli};
  argv.insert(argv.end(), args);
  return argv;
}

TEST(PtyPassword, PasswordTypedTwiceMakesAnAesArchiveThat7zOpens) {
  TempDir dir;
  WriteFile(dir / "a.txt", kData);
  PtySession s(CliArgs({"add", "-e", "x.zip", "a.txt"}), dir.path());
  ASSERT_TRUE(s.Expect("Enter password: ")) << s.Output();
  s.Send(kPassword + "\n");
  ASSERT_TRUE(s.Expect("Verify password: ")) << s.Output();
  s.Send(kPassword + "\n");
  EXPECT_EQ(s.Wait(), 0) << s.Output();
  EXPECT_EQ(s.Output().find(kPassword), std::string::npos) << "echoed: " << s.Output();
  EXPECT_TRUE(s.EchoIsOn());
  EXPECT_NE(Cli(dir, "list -v x.zip").out.find("AES-256"), std::string::npos);
  if (HaveTool("7z")) {
    EXPECT_EQ(SevenZipTest(dir, kPassword), 0);
    EXPECT_NE(SevenZipTest(dir, "wrong"), 0);
  }
}

TEST(PtyPassword, PasswordsTypedDifferentlyWriteNoArchive) {
  TempDir dir;
  WriteFile(dir / "a.txt", kData);
  PtySession s(CliArgs({"add", "-e", "x.zip", "a.txt"}), dir.path());
  ASSERT_TRUE(s.Expect("Enter password: "));
  s.Send("one\n");
  ASSERT_TRUE(s.Expect("Verify password: "));
  s.Send("two\n");
  EXPECT_NE(s.Wait(), 0);
  EXPECT_NE(s.Output().find("differ"), std::string::npos) << s.Output();
  EXPECT_FALSE(std::filesystem::exists(dir / "x.zip"));
}

// Reading asks once (-e); a wrong answer is asked again, and the right one
// then opens every entry without another question.
TEST(PtyPassword, WrongTypedPasswordIsAskedAgain) {
  TempDir dir;
  MakeEncrypted(dir);
  PtySession s(CliArgs({"extract", "x.zip", "-d", "out"}), dir.path());
  ASSERT_TRUE(s.Expect("Password for ")) << s.Output();
  s.Send("wrong\n");
  ASSERT_TRUE(s.Expect("Wrong password for ")) << s.Output();
  s.Send(kPassword + "\n");
  EXPECT_EQ(s.Wait(), 0) << s.Output();
  EXPECT_EQ(CountOf(s.Output(), "assword for"), 2) << s.Output();
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), kData);
  EXPECT_EQ(ReadFile(dir / "out/b.txt"), kData + kData);
}

TEST(PtyPassword, ThreeWrongPasswordsEndTheQuestions) {
  TempDir dir;
  MakeEncrypted(dir);
  PtySession s(CliArgs({"test", "x.zip"}), dir.path());
  for (const char* prompt : {"Password for ", "(2 of 3): ", "(3 of 3): "}) {
    ASSERT_TRUE(s.Expect(prompt)) << s.Output();
    s.Send(std::string("wrong-") + prompt[1] + "\n");
  }
  EXPECT_EQ(s.Wait(), 82) << s.Output();  // as unzip: no entry opened with a password
  // The second entry is not asked for once the questions have ended.
  EXPECT_EQ(CountOf(s.Output(), "assword for"), 3) << s.Output();
  EXPECT_NE(s.Output().find("not asking again"), std::string::npos) << s.Output();
}

struct TypedOnceCase {
  std::vector<std::string> args;
  std::string done;  // what the run prints when the password opened the archive
};

TEST(PtyPassword, ReadingCommandsAskOnceWithE) {
  const TypedOnceCase cases[] = {
      {{"test", "-e", "x.zip"}, "No errors detected"},
      {{"extract", "-e", "x.zip", "-d", "out"}, "extracted 2 entries"},
      {{"repair", "-e", "x.zip", "fixed.zip"}, "holds 2 entries"},
  };
  for (const TypedOnceCase& c : cases) {
    TempDir dir;
    MakeEncrypted(dir);
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PtySession s(argv, dir.path());
    ASSERT_TRUE(s.Expect("Enter password: ")) << c.args[0] << s.Output();
    s.Send(kPassword + "\n");
    EXPECT_EQ(s.Wait(), 0) << c.args[0] << s.Output();
    EXPECT_NE(s.Output().find(c.done), std::string::npos) << s.Output();
    EXPECT_EQ(s.Output().find("Verify"), std::string::npos) << s.Output();
    EXPECT_EQ(s.Output().find("unchecked"), std::string::npos) << s.Output();
  }
}

// Ctrl-C while echo is off must not leave the terminal without echo: a
// question before any run ends the program by the signal, one within a run
// cancels the run.
TEST(PtyPassword, CtrlCAtTheQuestionPutsEchoBack) {
  const std::vector<std::string> commands[] = {
      {"add", "-e", "x.zip", "a.txt"},
      {"extract", "x.zip", "-d", "out"},
      {"test", "-e", "x.zip"},
  };
  for (const auto& args : commands) {
    TempDir dir;
    MakeEncrypted(dir);
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    if (args[0] == "add") std::filesystem::remove(dir / "x.zip");
    PtySession s(argv, dir.path());
    ASSERT_TRUE(s.Expect("assword")) << args[0] << s.Output();
    s.Send("half a pass");
    s.Send("\x03");
    // The signal itself (128 + 2) before a run, unzip's 80 within one.
    EXPECT_EQ(s.Wait(), args[0] == "add" ? 130 : 80) << args[0] << s.Output();
    EXPECT_TRUE(s.EchoIsOn()) << args[0];
    if (args[0] == "add") {
      EXPECT_FALSE(std::filesystem::exists(dir / "x.zip"));
    }
    if (args[0] == "extract") {
      EXPECT_FALSE(std::filesystem::exists(dir / "out/a.txt"));
    }
  }
}

struct SourceCase {
  const char* what;
  const char* fileContent;  // of "pw"
  const char* options;      // of add
  const char* readOptions;  // of test
  bool warns;
};

// Each way of giving the password makes an archive 7-Zip opens with it;
// only --password warns.
TEST(CliPassword, EveryPasswordSourceMakesAnArchiveThat7zOpens) {
  const SourceCase cases[] = {
      {"file", "pa ss\n", "--password-file pw", "--password-file pw", false},
      {"file without newline", "pa ss", "--password-file pw", "--password-file pw", false},
      {"file: first line only, CRLF", "pa ss\r\nanother line\n", "--password-file pw",
       "--password-file pw", false},
      {"descriptor", "pa ss\nrest\n", "--password-fd 3 3<pw", "--password-fd 3 3<pw", false},
      {"descriptor with -e", "pa ss\n", "-e --password-fd 3 3<pw", "-e --password-fd 3 3<pw",
       false},
      {"file, AES-128", "pa ss\n", "--encrypt aes128 --password-file pw", "--password-file pw",
       false},
      {"command line", "", "--password 'pa ss'", "--password 'pa ss'", true},
  };
  for (const SourceCase& c : cases) {
    TempDir dir;
    WriteFile(dir / "pw", c.fileContent);
    WriteFile(dir / "a.txt", kData);
    Result r = Cli(dir, std::string("add x.zip a.txt ") + c.options);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find(kWarning) != std::string::npos, c.warns) << c.what << "\n" << r.out;
    EXPECT_EQ(CountOf(r.out, kWarning), c.warns ? 1 : 0) << c.what;
    Result t = Cli(dir, std::string("test x.zip ") + c.readOptions);
    EXPECT_EQ(t.status, 0) << c.what << "\n" << t.out;
    if (HaveTool("7z")) {
      EXPECT_EQ(SevenZipTest(dir, kPassword), 0) << c.what;
    }
  }
}

struct RefusalCase {
  const char* options;
  int status;
  const char* message;
};

TEST(CliPassword, UnusablePasswordSourcesAreRefusedBeforeAnythingIsWritten) {
  const RefusalCase cases[] = {
      {"--password x --password-file pw", 2, "choose one of"},
      {"--password-file pw --password-fd 0", 2, "choose one of"},
      {"--password-fd three", 2, "--password-fd takes"},
      {"--password-fd 57", 1, "descriptor 57"},
      {"--password-file missing", 1, "cannot read the password file missing"},
      {"--password-file empty", 1, "no password on its first line"},
      {"-e", 2, "no terminal"},
      {"--encrypt aes128", 2, "no terminal"},
      {"--password ''", 2, "--password needs a password"},
  };
  for (const RefusalCase& c : cases) {
    TempDir dir;
    WriteFile(dir / "pw", "pw\n");
    WriteFile(dir / "empty", "\nsecond\n");
    WriteFile(dir / "a.txt", kData);
    Result r = Cli(dir, std::string("add x.zip a.txt ") + c.options);
    EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.options << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.zip")) << c.options;
  }
}

}  // namespace
}  // namespace tarvex
