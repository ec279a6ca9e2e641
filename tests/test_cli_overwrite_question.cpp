// SPDX-License-Identifier: MIT
// The question tarvex-cli extract asks on a terminal for a file that
// exists, answered as a person answers unzip's: yes, no, All, None and
// rename, each checked by what is on disk afterwards and by how often the
// question came.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/pty_session.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::CountOf;
using testing::kCli;
using testing::PtySession;
using testing::ReadFile;
using testing::StoredZip;
using testing::TempDir;
using testing::WriteFile;

struct AnswerCase {
  const char* what;
  std::vector<std::string> typed;  // one line each, sent after each prompt
  // The contents after the run: "new" from the archive, "old" as before;
  // for a.txt, b.txt, c.txt in that order.
  std::vector<std::string> after;
  int questions;                   // how often "replace " was asked
  std::vector<std::string> extra;  // files the run made besides (with the new data of a.txt)
};

// Waits for each question (or the new-name prompt) and types the answer.
void Answer(PtySession& s, const std::vector<std::string>& typed) {
  for (const std::string& line : typed) {
    ASSERT_TRUE(s.Expect(line.size() > 1 && line != "no" ? "new name: " : "[r]ename: "))
        << s.Output();
    s.Send(line + "\n");
  }
}

TEST(CliOverwriteQuestion, EachAnswerDoesWhatItSays) {
  const AnswerCase cases[] = {
      {"yes and no, file by file", {"y", "n", "y"}, {"new", "old", "new"}, 3, {}},
      {"All replaces the rest without asking", {"A"}, {"new", "new", "new"}, 1, {}},
      {"None keeps the rest without asking", {"N"}, {"old", "old", "old"}, 1, {}},
      {"no, then All", {"n", "A"}, {"old", "new", "new"}, 2, {}},
      {"rename writes the entry under the new name",
       {"r", "a2.txt", "N"},
       {"old", "old", "old"},
       2,
       {"a2.txt"}},
      // The new name is taken too: the question comes again for it.
      {"rename to a name that exists asks again",
       {"r", "b.txt", "n", "N"},
       {"old", "old", "old"},
       3,
       {}},
      // A new name is a name in the same folder; a path is refused and the
      // name asked again.
      {"rename to a path asks for a name",
       {"r", "../x.txt", "sub/x.txt", "a3.txt", "N"},
       {"old", "old", "old"},
       2,
       {"a3.txt"}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "x.zip",
              StoredZip({{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      WriteFile(dir / (std::string("out/") + name), std::string("old ") + name[0]);
    PtySession s({kCli, "extract", "x.zip", "-d", "out"}, dir.path());
    Answer(s, c.typed);
    EXPECT_EQ(s.Wait(), 0) << s.Output();
    EXPECT_EQ(CountOf(s.Output(), "replace "), c.questions) << s.Output();
    const char* names[] = {"a", "b", "c"};
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(ReadFile(dir / ("out/" + std::string(names[i]) + ".txt")),
                c.after[i] + " " + names[i])
          << names[i];
    for (const std::string& extra : c.extra) EXPECT_EQ(ReadFile(dir / ("out/" + extra)), "new a");
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/sub"));
    EXPECT_EQ(s.Output().find("[y/n]"), std::string::npos) << s.Output();
  }
}

}  // namespace
}  // namespace tarvex
