// SPDX-License-Identifier: MIT
// End-to-end rewrites through tarvex-cli: a self-extractor that keeps
// running after updates, no temporary file after SIGTERM, two runs on one
// archive at once, and the closing line that says what happened.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "tests/support/writer_files.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliProcess;
using testing::CliResult;
using testing::HeldLock;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

std::string Listing(const std::string& archive) {
  return Capture("unzip -Z1 " + Quote(archive) + " | sort | tr '\\n' ' '");
}

TEST(RewriteCli, SelfExtractorUpdatedAndDeletedFromStillRuns) {
  TempDir dir;
  WriteFile(dir / "src/one.txt", "one\n");
  WriteFile(dir / "src/two.txt", "two\n");
  ASSERT_EQ(RunCli("sfx s.run src", dir.path()).status, 0);
  WriteFile(dir / "new.txt", "new\n");
  CliResult add = RunCli("add s.run new.txt", dir.path());
  EXPECT_EQ(add.status, 0) << add.out;
  CliResult del = RunCli("delete s.run src/one.txt", dir.path());
  EXPECT_EQ(del.status, 0) << del.out;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "s.run").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_GT(st.st_size, 10000);  // the program is still in front
  fs::create_directories(dir / "run");
  EXPECT_EQ(
      testing::Run("cd " + Quote(dir / "run") +
                   " && env -u DISPLAY -u WAYLAND_DISPLAY ../s.run </dev/null >/dev/null 2>&1"),
      0);
  EXPECT_EQ(ReadFile(dir / "run/new.txt"), "new\n");
  EXPECT_EQ(ReadFile(dir / "run/src/two.txt"), "two\n");
  EXPECT_FALSE(fs::exists(dir / "run/src/one.txt"));
}

TEST(RewriteCli, DeletingNoEntryLeavesTheSelfExtractorUntouched) {
  TempDir dir;
  WriteFile(dir / "src/one.txt", "one\n");
  ASSERT_EQ(RunCli("sfx s.run src", dir.path()).status, 0);
  const std::string before = ReadFile(dir / "s.run");
  const auto time = fs::last_write_time(dir / "s.run");
  CliResult r = RunCli("delete s.run no_such_entry", dir.path());
  EXPECT_EQ(r.status, 12);
  EXPECT_NE(r.out.find("nothing to do"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir / "s.run"), before);
  EXPECT_EQ(fs::last_write_time(dir / "s.run"), time);
}

struct LineCase {
  const char* name;
  std::string setup;  // shell commands run in the folder first
  std::string args;
  int status;
  std::string line;  // text of the closing line, after the folder's path
};

class ClosingLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ClosingLine, SaysWhatChangedAndWhere) {
  const LineCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b.txt", "b");
  ASSERT_EQ(testing::Run("cd " + Quote(dir.path()) + " && " + c.setup), 0);
  CliResult r = RunCli(c.args, dir.path());
  EXPECT_EQ(r.status, c.status) << r.out;
  const std::string where = fs::canonical(dir.path()).string() + "/";
  EXPECT_NE(r.out.find(c.line == "" ? where : where + c.line), std::string::npos) << r.out;
}

const std::string kMake = kCli + " add x.zip a.txt >/dev/null";

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingLine,
    ::testing::Values(LineCase{"Created", "true", "add x.zip a.txt b.txt", 0,
                               "x.zip: 2 added, 0 replaced, 0 removed, 0 kept"},
                      LineCase{"Updated", kMake, "add x.zip b.txt", 0,
                               "x.zip: 1 added, 0 replaced, 0 removed, 1 kept"},
                      LineCase{"Removed", kMake + " && " + kCli + " add x.zip b.txt >/dev/null",
                               "delete x.zip a.txt", 0,
                               "x.zip: 0 added, 0 replaced, 1 removed, 1 kept"},
                      LineCase{"Unchanged", kMake, "add x.zip a.txt", 0, "x.zip was not changed"},
                      LineCase{"ReadOnlyRefused", kMake + " && chmod 444 x.zip", "add x.zip b.txt",
                               15, "x.zip was not changed (left as it was)"},
                      LineCase{"LinkedArchive", kMake + " && ln -s x.zip l.zip", "add l.zip b.txt",
                               0, "x.zip: 1 added"}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGTERM or SIGHUP in the middle of an update: the process ends as the
// signal says, the archive is as it was and its temporary file is gone.
struct SignalCase {
  const char* name;
  std::string signal;
  std::string status;  // as the shell reports a process ended by it
};

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndedBySignal, LeavesNoTemporaryFile) {
  TempDir dir;
  WriteFile(dir / "small.txt", "small");
  ASSERT_EQ(RunCli("add out.zip small.txt", dir.path()).status, 0);
  const std::string before = ReadFile(dir / "out.zip");
  ASSERT_EQ(testing::Run("truncate -s 3G " + Quote(dir / "big.dat")), 0);  // sparse, reads fast
  fs::create_directories(dir / "tmp");
  std::string script = "cd " + Quote(dir.path()) +
                       " || exit 1; export TMPDIR=" + Quote(dir / "tmp") + "; " + Quote(kCli) +
                       " add out.zip big.dat -l 9 >out.txt 2>&1 & pid=$!; " +
                       "for i in $(seq 600); do " + testing::ShellHasTemporaryFile(".") +
                       " && break; sleep 0.05; done; " + "kill -" + GetParam().signal +
                       " $pid; wait $pid; echo $? >status.txt";
  testing::Run(script);
  EXPECT_EQ(ReadFile(dir / "status.txt"), GetParam().status + "\n") << ReadFile(dir / "out.txt");
  EXPECT_TRUE(ReadFile(dir / "out.zip") == before);
  EXPECT_EQ(testing::WriterFiles(dir.path()), 0);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(SignalCase{"Sigterm", "TERM", "143"},
                                           SignalCase{"Sighup", "HUP", "129"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two adds started together: the second waits for the first, so both files
// end up in the archive.
TEST(RewriteCli, TwoConcurrentAddsLoseNothing) {
  TempDir dir;
  WriteFile(dir / "first.txt", "1");
  ASSERT_EQ(RunCli("add out.zip first.txt", dir.path()).status, 0);
  ASSERT_EQ(testing::Run("head -c 4000000 /dev/urandom >" + Quote(dir / "a.bin") +
                         " && head -c 4000000 /dev/urandom >" + Quote(dir / "b.bin")),
            0);
  std::string cli = Quote(kCli);
  testing::Run("cd " + Quote(dir.path()) + " || exit 1; (" + cli +
               " add out.zip a.bin >a.out 2>&1; " + "echo $? >a.status) & (" + cli +
               " add out.zip b.bin >b.out 2>&1; " + "echo $? >b.status) & wait");
  EXPECT_EQ(ReadFile(dir / "a.status"), "0\n") << ReadFile(dir / "a.out");
  EXPECT_EQ(ReadFile(dir / "b.status"), "0\n") << ReadFile(dir / "b.out");
  EXPECT_EQ(Listing(dir / "out.zip"), "a.bin b.bin first.txt ");
}

TEST(RewriteCli, RepairKeepsAnEncryptedEntryAndSaysItIsUnchecked) {
  TempDir dir;
  WriteFile(dir / "secret.txt", "secret\n");
  WriteFile(dir / "plain.txt", "plain\n");
  ASSERT_EQ(RunCli("add m.zip secret.txt --password pw", dir.path()).status, 0);
  ASSERT_EQ(RunCli("add m.zip plain.txt", dir.path()).status, 0);
  CliResult r = RunCli("repair m.zip r.zip", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("keeping encrypted entry unchecked: secret.txt"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("holds 2 entries"), std::string::npos) << r.out;
  EXPECT_EQ(Listing(dir / "r.zip"), "plain.txt secret.txt ");
  CliResult checked = RunCli("repair m.zip r2.zip --password pw", dir.path());
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.out.find("unchecked"), std::string::npos) << checked.out;
}

// out.zip (holding a.txt) is held by another process (this test's own
// lock, taken before the program starts) while the program adds b.txt.
class HeldArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "b.txt", "b");
    ASSERT_EQ(RunCli("add out.zip a.txt", dir.path()).status, 0);
    before = ReadFile(dir / "out.zip");
    held = std::make_unique<HeldLock>(dir / "out.zip");
    ASSERT_TRUE(held->Held());
  }
  TempDir dir;
  std::string before;
  std::unique_ptr<HeldLock> held;
};

TEST_F(HeldArchive, IsReportedInUseAfterTheWait) {
  CliResult r = RunCli("add out.zip b.txt", dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("archive is in use by another process"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir / "out.zip"), before);
}

// Ctrl-C while the run waits for the lock ends the wait at once: a clean
// stop, the archive as it was.
TEST_F(HeldArchive, InterruptEndsTheWait) {
  CliProcess add({"add", dir / "out.zip", dir / "b.txt"}, dir / "out.txt");
  ASSERT_TRUE(add.Started());
  // The run takes Ctrl-C over just before it asks for the lock, which it
  // then waits for (5 s): the signal comes while it waits.
  ASSERT_TRUE(add.WaitUntil([&] { return add.Catches(SIGINT); })) << ReadFile(dir / "out.txt");
  add.Signal(SIGINT);
  const int status = add.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of stopping";
  const std::string out = ReadFile(dir / "out.txt");
  EXPECT_EQ(WEXITSTATUS(status), 9) << out;  // zip's status after Ctrl-C
  // Canceled while waiting, not given up after the whole wait.
  EXPECT_NE(out.find("canceled while waiting"), std::string::npos) << out;
  EXPECT_NE(out.find("was not changed"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir / "out.zip"), before);
}

}  // namespace
}  // namespace tarvex
