// SPDX-License-Identifier: MIT
// libtarvex's C interface as a program of someone else's uses it: what it
// hands out has passed the checks extraction makes, a failure is a status
// with words and never bytes or a crash, and the writer takes only names
// that stay inside the folder they are unzipped into.
#include <fcntl.h>
#include <tarvex/tarvex.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Wraps a reader so it is freed when the object goes out of scope, including when an ASSERT leaves
// a test early; each loop iteration that declares one gets a fresh reader.
struct Reader {
  tarvex_reader* r = tarvex_reader_new();
  ~Reader() { tarvex_reader_free(r); }
};
// Same as Reader for the writer: it is freed at scope end whether or not commit was called.
struct Writer {
  tarvex_writer* w = tarvex_writer_new();
  ~Writer() { tarvex_writer_free(w); }
};

// The current entry's data read a few bytes at a time; status holds the
// last result of tarvex_reader_read_data (0 at a clean end).
std::string ReadAll(tarvex_reader* r, int64_t& status) {
  std::string out;
  // Five bytes forces many calls per entry: "payload-one" (11 bytes) comes back as 5, 5 and 1,
  // then a call returning 0. This exercises reads that stop in the middle of an entry.
  char buffer[5];
  while ((status = tarvex_reader_read_data(r, buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(status));
  return out;
}

// name -> data of every entry, in order, as "name=data;".
std::string Contents(tarvex_reader* r) {
  std::string out;
  const tarvex_entry* e = nullptr;
  int status;
  // The loop stops at the first status that is not TARVEX_OK. The check after it then tells a
  // clean TARVEX_END apart from an error that merely ended the loop early.
  while ((status = tarvex_reader_next_entry(r, &e)) == TARVEX_OK) {
    int64_t read = 0;
    // Each entry's read status is checked separately, so a failing entry is reported by its name
    // rather than just shortening the string.
    out += std::string(e->name) + "=" + ReadAll(r, read) + ";";
    EXPECT_EQ(read, 0) << e->name << ": " << tarvex_reader_error(r);
  }
  EXPECT_EQ(status, TARVEX_END) << tarvex_reader_error(r);
  return out;
}

// Both payloads are stored uncompressed and each occurs once in the bytes. This lets the damage
// test find one with std::string::find and overwrite it in place.
std::string TwoEntryArchive() {
  return testing::StoredZip({{"one.txt", "payload-one"}, {"dir/two.txt", "payload-two"}});
}

// ---- Reading ---------------------------------------------------------------------

enum class Source { Path, Fd, Memory };

class LibraryOpens : public ::testing::TestWithParam<Source> {};

TEST_P(LibraryOpens, PathDescriptorAndMemoryGiveTheSameEntriesAndBytes) {
  TempDir dir;
  const std::string bytes = TwoEntryArchive();
  WriteFile(dir / "a.zip", bytes);
  Reader reader;
  // Starts as an error, so a Source case that set no status fails the assertion instead of
  // passing.
  int status = TARVEX_E_INTERNAL;
  int fd = -1;
  switch (GetParam()) {
    case Source::Path:
      status = tarvex_reader_open_path(reader.r, (dir / "a.zip").c_str());
      break;
    case Source::Fd:
      fd = ::open((dir / "a.zip").c_str(), O_RDONLY);
      status = tarvex_reader_open_fd(reader.r, fd);
      // The reader has a descriptor of its own: the caller's may go.
      ::close(fd);
      break;
    case Source::Memory: {
      // The reader is given a separate copy, which is zeroed right after opening. If the reader
      // still read from the caller's memory, Contents would see zeros and the comparison below
      // would fail.
      std::string copy = bytes;
      status = tarvex_reader_open_memory(reader.r, copy.data(), copy.size());
      std::memset(copy.data(), 0, copy.size());  // the reader took a copy
      break;
    }
  }
  ASSERT_EQ(status, TARVEX_OK) << tarvex_reader_error(reader.r);
  // The count is known straight after opening, before any entry has been stepped to.
  EXPECT_EQ(tarvex_reader_entry_count(reader.r), 2);
  EXPECT_EQ(Contents(reader.r), "one.txt=payload-one;dir/two.txt=payload-two;");
}

INSTANTIATE_TEST_SUITE_P(Sources, LibraryOpens,
                         ::testing::Values(Source::Path, Source::Fd, Source::Memory));

// An entry whose bytes do not match its CRC-32 gives no byte at all (a
// caller that streams data on would otherwise pass damage on unnoticed);
// the entries around it still read.
TEST(Library, DamagedEntryGivesAnErrorAndNoBytes) {
  struct Damage {
    const char* what;
    std::string from, to;
  };
  // Both changes keep the length, so only the CRC can tell. The second changes the very first
  // byte, so a check that skipped the start of the data would miss it.
  const Damage cases[] = {
      {"a changed byte", "payload-two", "payload-tw0"},
      {"a changed first byte", "payload-two", "Payload-two"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::string bytes = TwoEntryArchive();
    bytes.replace(bytes.find(d.from), d.from.size(), d.to);
    Reader reader;
    ASSERT_EQ(tarvex_reader_open_memory(reader.r, bytes.data(), bytes.size()), TARVEX_OK);
    const tarvex_entry* e = nullptr;
    // Finding the entry by name makes it the current entry, which read_data needs.
    ASSERT_EQ(tarvex_reader_find_entry(reader.r, "dir/two.txt", &e), TARVEX_OK);
    char buffer[64];
    // The 64-byte buffer can hold the whole 11-byte entry in one call. Getting the error instead
    // of a count shows no partial data is handed out before the check.
    EXPECT_EQ(tarvex_reader_read_data(reader.r, buffer, sizeof buffer), TARVEX_E_DAMAGED);
    EXPECT_NE(std::string(tarvex_reader_error(reader.r)).find("CRC"), std::string::npos)
        << tarvex_reader_error(reader.r);
    // Asking again does not hand out the bytes either.
    EXPECT_EQ(tarvex_reader_read_data(reader.r, buffer, sizeof buffer), TARVEX_E_DAMAGED);
    // After the failure the reader can still move to another entry and read it in full, so one bad
    // entry does not block the rest.
    ASSERT_EQ(tarvex_reader_goto_entry(reader.r, 0, &e), TARVEX_OK);
    int64_t status = 0;
    EXPECT_EQ(ReadAll(reader.r, status), "payload-one");
    EXPECT_EQ(status, 0);
  }
}

TEST(Library, BadInputIsAStatusWithWords) {
  TempDir dir;
  WriteFile(dir / "text.zip", "this is no zip archive at all, only some words\n");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* what;
    std::string path;
    int status;
  };
  const Case cases[] = {
      {"no such file", dir / "missing.zip", TARVEX_E_IO},
      {"not an archive", dir / "text.zip", TARVEX_E_FORMAT},
      {"a folder", dir / "folder", TARVEX_E_IO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader reader;
    // A missing file and a folder are both I/O errors. A readable file that is not a zip is a
    // format error.
    EXPECT_EQ(tarvex_reader_open_path(reader.r, c.path.c_str()), c.status);
    EXPECT_STRNE(tarvex_reader_error(reader.r), "");
    const tarvex_entry* e = nullptr;
    // A reader whose open failed answers later calls with an argument error rather than acting on
    // an archive it does not have.
    EXPECT_EQ(tarvex_reader_next_entry(reader.r, &e), TARVEX_E_ARGUMENT);
  }
  Reader reader;
  const std::string bytes = TwoEntryArchive();
  ASSERT_EQ(tarvex_reader_open_memory(reader.r, bytes.data(), bytes.size()), TARVEX_OK);
  char buffer[4];
  EXPECT_EQ(tarvex_reader_read_data(reader.r, buffer, sizeof buffer), TARVEX_E_ARGUMENT)
      << "data read before any entry was stepped to";
  // Index 2 is one past the last of the two entries. The null out-pointer shows the range check
  // comes first.
  EXPECT_EQ(tarvex_reader_goto_entry(reader.r, 2, nullptr), TARVEX_E_ARGUMENT);
  // A name that is not there is the end of the search, not an error.
  EXPECT_EQ(tarvex_reader_find_entry(reader.r, "nothing", nullptr), TARVEX_END);
}

// ---- Passwords -------------------------------------------------------------------

struct Answers {
  std::vector<std::string> given;  // one per question; then the callback gives up
  int asked = 0;
};

// Hands out the next prepared answer and returns 1 on each call. Once the list is used up it
// returns 0, which the cases below treat as giving up. snprintf cuts an answer to the buffer size.
int Answer(void* context, const char*, char* buffer, size_t size) {
  auto* a = static_cast<Answers*>(context);
  if (a->asked >= static_cast<int>(a->given.size())) return 0;
  std::snprintf(buffer, size, "%s", a->given[a->asked++].c_str());
  return 1;
}

class LibraryPasswords : public ::testing::TestWithParam<tarvex_encryption> {};

TEST_P(LibraryPasswords, OnlyTheRightPasswordGivesTheBytes) {
  TempDir dir;
  const std::string archive = dir / "secret.zip";
  {
    Writer writer;
    ASSERT_EQ(tarvex_writer_open(writer.w, archive.c_str()), TARVEX_OK);
    ASSERT_EQ(tarvex_writer_set_password(writer.w, "right", GetParam()), TARVEX_OK);
    // Repetitive text, so the deflate path is taken under encryption and not only stored data.
    const std::string text = "the secret text, long enough to be compressed compressed compressed";
    ASSERT_EQ(tarvex_writer_add_buffer(writer.w, "s.txt", text.data(), text.size()), TARVEX_OK);
    ASSERT_EQ(tarvex_writer_commit(writer.w), TARVEX_OK) << tarvex_writer_error(writer.w);
  }
  struct Case {
    const char* what;
    const char* password;  // set before reading; null: none
    std::vector<std::string> answers;
    int64_t status;
  };
  // The last case shows that a wrong password set beforehand still leads to the callback being
  // asked. Asking is repeated until an answer fits: "still wrong" fails, "right" succeeds.
  const Case cases[] = {
      {"none and nobody to ask", nullptr, {}, TARVEX_E_PASSWORD},
      {"a wrong one", "wrong", {}, TARVEX_E_PASSWORD},
      {"wrong ones answered", nullptr, {"wrong", "also wrong"}, TARVEX_E_PASSWORD},
      {"the right one set", "right", {}, 0},
      {"the right one answered", "wrong", {"still wrong", "right"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader reader;
    ASSERT_EQ(tarvex_reader_open_path(reader.r, archive.c_str()), TARVEX_OK);
    Answers answers{c.answers};
    tarvex_reader_set_password(reader.r, c.password);
    tarvex_reader_set_password_callback(reader.r, Answer, &answers);
    const tarvex_entry* e = nullptr;
    ASSERT_EQ(tarvex_reader_next_entry(reader.r, &e), TARVEX_OK);
    EXPECT_TRUE(e->is_encrypted);
    int64_t status = 0;
    const std::string data = ReadAll(reader.r, status);
    EXPECT_EQ(status, c.status) << tarvex_reader_error(reader.r);
    // On failure no bytes come out at all, not even a decrypted prefix.
    EXPECT_EQ(data.empty(), c.status != 0);
    if (c.status == 0) {
      EXPECT_EQ(data.substr(0, 15), "the secret text");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encryptions, LibraryPasswords,
                         ::testing::Values(TARVEX_ENCRYPT_ZIPCRYPTO, TARVEX_ENCRYPT_AES128,
                                           TARVEX_ENCRYPT_AES256));

// ---- Writing ---------------------------------------------------------------------

// A name that is absolute, empty or climbs with ".." would be unzipped
// outside the destination by tools that trust names; "./" and "//" would
// be stored as other names than given.
TEST(Library, WriterRefusesNamesThatAreNotPlainRelativePaths) {
  TempDir dir;
  const std::string archive = dir / "names.zip";
  // Covers empty, absolute, climbing with "..", doubled or "." segments, a trailing slash and a
  // bare "..".
  for (const char* name : {"", "/etc/passwd", "../up.txt", "a/../../up.txt", "a//b.txt", "./a.txt",
                           "a/./b.txt", "folder/", ".."}) {
    SCOPED_TRACE(name);
    Writer writer;
    ASSERT_EQ(tarvex_writer_open(writer.w, archive.c_str()), TARVEX_OK);
    EXPECT_EQ(tarvex_writer_add_buffer(writer.w, name, "x", 1), TARVEX_E_ARGUMENT);
    EXPECT_STRNE(tarvex_writer_error(writer.w), "");
    // A commit with nothing accepted succeeds but writes no file. The same path is therefore free
    // again for the next name.
    EXPECT_EQ(tarvex_writer_commit(writer.w), TARVEX_OK);
    EXPECT_FALSE(std::filesystem::exists(archive)) << "an archive made of nothing";
  }
}

// Every level the programs offer reaches the library's callers too, and the
// archive made at the best one reads back.
TEST(Library, WriterTakesEveryLevelTheProgramsOffer) {
  TempDir dir;
  // 20000 identical bytes compress to very little, so every level's compressor runs on real input.
  const std::string text(20000, 'a');
  for (int level : {0, 1, 9, 10, 12}) {
    SCOPED_TRACE(level);
    const std::string archive = dir / ("l" + std::to_string(level) + ".zip");
    Writer writer;
    ASSERT_EQ(tarvex_writer_open(writer.w, archive.c_str()), TARVEX_OK);
    ASSERT_EQ(tarvex_writer_set_level(writer.w, level), TARVEX_OK) << tarvex_writer_error(writer.w);
    ASSERT_EQ(tarvex_writer_add_buffer(writer.w, "a.txt", text.data(), text.size()), TARVEX_OK);
    ASSERT_EQ(tarvex_writer_commit(writer.w), TARVEX_OK) << tarvex_writer_error(writer.w);
    Reader reader;
    ASSERT_EQ(tarvex_reader_open_path(reader.r, archive.c_str()), TARVEX_OK);
    EXPECT_EQ(Contents(reader.r), "a.txt=" + text + ";");
  }
  Writer writer;
  ASSERT_EQ(tarvex_writer_open(writer.w, (dir / "x.zip").c_str()), TARVEX_OK);
  // 0 to 12 are taken above, and one step outside at either end is refused.
  for (int level : {-1, 13})
    EXPECT_EQ(tarvex_writer_set_level(writer.w, level), TARVEX_E_ARGUMENT) << level;
}

TEST(Library, WriterRefusesANameGivenTwice) {
  TempDir dir;
  Writer writer;
  ASSERT_EQ(tarvex_writer_open(writer.w, (dir / "twice.zip").c_str()), TARVEX_OK);
  ASSERT_EQ(tarvex_writer_add_buffer(writer.w, "a/b.txt", "1", 1), TARVEX_OK);
  EXPECT_EQ(tarvex_writer_add_buffer(writer.w, "a/b.txt", "2", 1), TARVEX_E_EXISTS);
  // "a" clashes with the folder implied by "a/b.txt", so it is refused like an exact duplicate.
  EXPECT_EQ(tarvex_writer_add_buffer(writer.w, "a", "3", 1), TARVEX_E_EXISTS)
      << "a file where a folder of another name is";
  ASSERT_EQ(tarvex_writer_commit(writer.w), TARVEX_OK) << tarvex_writer_error(writer.w);
  Reader reader;
  ASSERT_EQ(tarvex_reader_open_path(reader.r, (dir / "twice.zip").c_str()), TARVEX_OK);
  // Only the first add is in the archive; the refused ones left nothing behind.
  EXPECT_EQ(Contents(reader.r), "a/b.txt=1;");
}

// Adding to an archive replaces the entries of the names added and keeps the
// others; a commit that fails leaves the archive byte for byte as it was.
TEST(Library, CommitReplacesTheNamesAddedKeepsTheRestAndFailsWithoutDamage) {
  TempDir dir;
  const std::string archive = dir / "grow.zip";
  WriteFile(archive, TwoEntryArchive());
  WriteFile(dir / "source.txt", "from a file");
  {
    Writer writer;
    ASSERT_EQ(tarvex_writer_open(writer.w, archive.c_str()), TARVEX_OK);
    // Unlike a name given twice to one writer, a name already in the opened archive may be added
    // and replaces the old entry.
    ASSERT_EQ(tarvex_writer_add_buffer(writer.w, "one.txt", "replaced", 8), TARVEX_OK);
    ASSERT_EQ(tarvex_writer_add_file(writer.w, (dir / "source.txt").c_str(), "new/file.txt"),
              TARVEX_OK);
    ASSERT_EQ(tarvex_writer_commit(writer.w), TARVEX_OK) << tarvex_writer_error(writer.w);
  }
  {
    Reader reader;
    ASSERT_EQ(tarvex_reader_open_path(reader.r, archive.c_str()), TARVEX_OK);
    const std::string contents = Contents(reader.r);
    // Entry order after the rewrite is not fixed here, so each part is only looked for.
    for (const char* part :
         {"one.txt=replaced;", "dir/two.txt=payload-two;", "new/file.txt=from a file;"})
      EXPECT_NE(contents.find(part), std::string::npos) << part << " in " << contents;
    // Three entries, so the replaced "one.txt" was not kept as well as its new version.
    EXPECT_EQ(tarvex_reader_entry_count(reader.r), 3);
  }
  // The outside check runs only where unzip is installed.
  if (HaveTool("unzip")) {
    int status = -1;
    Capture("unzip -tq " + Quote(archive), &status);
    EXPECT_EQ(status, 0) << "unzip -t rejects what the library wrote";
  }
  const std::string before = ReadFile(archive);
  {
    Writer writer;
    ASSERT_EQ(tarvex_writer_open(writer.w, archive.c_str()), TARVEX_OK);
    WriteFile(dir / "gone.txt", "soon gone");
    ASSERT_EQ(tarvex_writer_add_buffer(writer.w, "more.txt", "more", 4), TARVEX_OK);
    // The file exists when it is added and is removed before commit. Its contents are therefore
    // read at commit time, and the commit fails.
    ASSERT_EQ(tarvex_writer_add_file(writer.w, (dir / "gone.txt").c_str(), "gone.txt"), TARVEX_OK);
    std::filesystem::remove(dir / "gone.txt");
    EXPECT_LT(tarvex_writer_commit(writer.w), 0);
    // The message names the file that could not be read.
    EXPECT_NE(std::string(tarvex_writer_error(writer.w)).find("gone"), std::string::npos)
        << tarvex_writer_error(writer.w);
  }
  EXPECT_EQ(ReadFile(archive), before) << "a failed commit changed the archive";
}

}  // namespace
}  // namespace tarvex
