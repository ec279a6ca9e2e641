// SPDX-License-Identifier: MIT
// The host a component is given answers the questions no event handler is
// assigned for. Each component asks its own host only, so two components in
// one process get different answers, and a test answers by handing over a
// host, not by replacing anything process-wide.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/vodizora.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Records what it was asked and answers from its settings.
class TTestHost : public THost {
 public:
  bool overwrite = false;
  std::vector<std::string> passwords;  // offered one by one
  bool cancel = false;
  std::vector<std::string> asked;
  int64_t lastDone = -1, lastTotal = -1;

  bool ConfirmOverwrite(const std::string& name) override {
    asked.push_back("overwrite " + name);
    return overwrite;
  }
  bool AskPassword(const std::string& entryName, std::string& password) override {
    asked.push_back("password " + entryName);
    if (passwords.empty()) return false;
    password = passwords.front();
    passwords.erase(passwords.begin());
    return true;
  }
  void Progress(int64_t done, int64_t total) override {
    lastDone = done;
    lastTotal = total;
  }
  bool CancelRequested() const override { return cancel; }
};

std::string MakeArchive(const TempDir& dir, const std::string& password = "") {
  WriteFile(dir / "src/a.txt", "the archived text\n");
  const std::string archive = dir / (password.empty() ? "a.zip" : "locked.zip");
  TZORAzi zip;
  zip.SetZipName(archive);
  zip.SetRootDir(dir / "src");
  zip.SetRelativePaths(true);
  zip.Password = password;
  zip.FilesList().Add(dir / "src/a.txt");
  zip.CompressFiles();
  return archive;
}

std::shared_ptr<TTestHost> Extract(TVODIzOra& zip, const std::string& archive,
                                   const std::string& dest, bool overwrite) {
  auto host = std::make_shared<TTestHost>();
  host->overwrite = overwrite;
  zip.SetHost(host);
  zip.SetZipName(archive);
  zip.SetDestDir(dest);
  zip.FilesList().Add("*");
  zip.ExtractFiles();
  return host;
}

// Two components side by side, one host answering Yes and one No: each file
// follows its own component's host.
TEST(Host, EachComponentAsksItsOwnHostWhetherToReplace) {
  TempDir dir;
  const std::string archive = MakeArchive(dir);
  for (const char* out : {"yes", "no"}) WriteFile(dir / (std::string(out) + "/a.txt"), "mine\n");
  TVODIzOra yes, no;
  auto yesHost = Extract(yes, archive, dir / "yes", true);
  auto noHost = Extract(no, archive, dir / "no", false);
  EXPECT_EQ(ReadFile(dir / "yes/a.txt"), "the archived text\n");
  EXPECT_EQ(ReadFile(dir / "no/a.txt"), "mine\n");
  EXPECT_EQ(yesHost->asked, std::vector<std::string>{"overwrite a.txt"});
  EXPECT_EQ(noHost->asked, std::vector<std::string>{"overwrite a.txt"});
}

// An assigned event handler answers; the host is not asked as well.
TEST(Host, AnAssignedHandlerAnswersInsteadOfTheHost) {
  TempDir dir;
  const std::string archive = MakeArchive(dir);
  WriteFile(dir / "out/a.txt", "mine\n");
  TVODIzOra zip;
  int prompts = 0;
  zip.OnPromptForOverwrite = [&prompts](TVODIzOra&, bool& overwrite, int, std::string&) {
    ++prompts;
    overwrite = true;
  };
  auto host = Extract(zip, archive, dir / "out", false);
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(host->asked.empty());
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), "the archived text\n");
}

// Without OnBadPassword the host is asked for passwords until one opens the
// entry or it gives up.
TEST(Host, HostSuppliesThePasswordWhenNoHandlerIsAssigned) {
  struct Case {
    std::vector<std::string> offered;
    bool extracted;
  };
  for (const Case& c : {Case{{"wrong", "secret"}, true}, Case{{"wrong"}, false}, Case{{}, false}}) {
    TempDir dir;
    const std::string archive = MakeArchive(dir, "secret");
    TVODIzOra zip;
    auto host = std::make_shared<TTestHost>();
    host->passwords = c.offered;
    zip.SetHost(host);
    zip.SetZipName(archive);
    zip.SetDestDir(dir / "out");
    zip.FilesList().Add("*");
    EXPECT_EQ(zip.ExtractFiles(), c.extracted ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(dir / "out/a.txt"), c.extracted);
    EXPECT_GE(host->asked.size(), c.offered.size());
  }
}

// The host hears progress in bytes up to the whole; its cancel token stops
// the run like Cancel() does, and a later run is not affected by it.
TEST(Host, HostHearsProgressAndItsCancelTokenStopsTheRun) {
  TempDir dir;
  const std::string archive = MakeArchive(dir);
  TVODIzOra zip;
  auto host = Extract(zip, archive, dir / "out", true);
  EXPECT_EQ(host->lastDone, 18);
  EXPECT_EQ(host->lastTotal, 18);
  host->cancel = true;
  zip.FilesList().Add("*");
  EXPECT_THROW(zip.ExtractFiles(), EUserCanceled);
  host->cancel = false;
  zip.FilesList().Add("*");
  EXPECT_EQ(zip.ExtractFiles(), 1);
}

// SetHost(nullptr) gives back the headless host: questions get their
// default answers and nothing waits for a user.
TEST(Host, NullHostMeansTheHeadlessDefault) {
  TempDir dir;
  const std::string archive = MakeArchive(dir);
  WriteFile(dir / "out/a.txt", "mine\n");
  TVODIzOra zip;
  zip.SetHost(nullptr);
  zip.SetZipName(archive);
  zip.SetDestDir(dir / "out");
  zip.FilesList().Add("*");
  EXPECT_EQ(zip.ExtractFiles(), 1);  // the default answer to "replace?" is Yes
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), "the archived text\n");
}

}  // namespace
}  // namespace tarvex
