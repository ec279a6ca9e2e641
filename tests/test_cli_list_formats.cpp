// SPDX-License-Identifier: MIT
// What scripts read from tarvex-cli list: names alone (-1), tab-separated
// records and JSON (--format), each keeping every name on one record and
// giving it back exactly, whatever bytes it holds; the table's columns in
// line for long and CJK names; --exclude on list, test and extract.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::FilesBelow;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::StoredZip;
using testing::TempDir;
using testing::WriteFile;

// Each row becomes one entry of names.zip. The tests pair output line i with row i, so list must
// give the entries in the order they were stored. Each entry's data is "data of " followed by
// what, and the JSON test checks sizes against that.
struct NameCase {
  const char* what;
  std::string stored;    // the bytes of the name in the archive
  std::string text;      // the name as the reader gives it
  std::string shown;     // as -1 shows it
  bool fromDos = false;  // made on MS-DOS (code page 437) rather than on Unix
};

// The rows with controls, an escape sequence and C1 characters must reach a script exactly through
// tsv and JSON, while -1 shows them in visible notation. The two rows that are not UTF-8 differ
// only in fromDos, which decides how the same kind of bytes is read.
const std::vector<NameCase> kNames = {
    {"plain", "a.txt", "a.txt", "a.txt"},
    {"long", "d/" + std::string(70, 'x') + ".txt", "d/" + std::string(70, 'x') + ".txt",
     "d/" + std::string(70, 'x') + ".txt"},
    {"CJK", "長い名前/漢字のファイル.txt", "長い名前/漢字のファイル.txt",
     "長い名前/漢字のファイル.txt"},
    {"tab", "tab\there", "tab\there", "tab^Ihere"},
    {"newline", "new\nline", "new\nline", "new^Jline"},
    {"escape sequence", "esc\x1b[31mred", "esc\x1b[31mred", "esc^[[31mred"},
    {"carriage return", "cr\rx", "cr\rx", "cr^Mx"},
    {"backslash", "back\\slash", "back\\slash", "back\\slash"},
    {"quote", "say \"hi\"", "say \"hi\"", "say \"hi\""},
    {"CSI (C1 control)",
     "c1\xc2\x9b"
     "x",
     "c1\xc2\x9b"
     "x",
     "c1<U+009B>x"},
    // Not UTF-8 from MS-DOS: code page 437. Not UTF-8 from Unix: a name
    // from a system of another encoding, kept as its bytes (shown escaped).
    {"not UTF-8 from MS-DOS", "caf\x82", "café", "café", true},
    {"not UTF-8 from Unix", "caf\xe9 \xff", "caf\xe9 \xff", "caf\\xE9 \\xFF"},
};

class ListFormats : public ::testing::Test {
 protected:
  // Writes one stored entry per row. Rows marked fromDos go through StoredDosFile, so the archive
  // says the name was made on MS-DOS.
  void SetUp() override {
    std::vector<testing::TStoredEntry> entries;
    for (const NameCase& c : kNames) {
      const std::string data = std::string("data of ") + c.what;
      entries.push_back(c.fromDos ? testing::StoredDosFile(c.stored, data, false)
                                  : testing::TStoredEntry{c.stored, data});
    }
    WriteFile(dir / "names.zip", StoredZip(entries));
  }
  // Standard output alone.
  std::string List(const std::string& options, int* status = nullptr) {
    // The options are appended unquoted so that a caller can pass several words, such as
    // "--format=tsv -q". An empty string lists the plain table.
    return Capture(Quote(kCli) + " list " + Quote(dir / "names.zip") + " " + options, status);
  }
  TempDir dir;
};

// Splits on '\n' without keeping the separators. A final newline adds no empty line, so "a\nb\n"
// gives {"a", "b"}, and empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Undoes the tsv escapes: \t, \n and \r become their control bytes, and \x plus two hex digits
// becomes that byte. Any other escaped character stands for itself, so "\\" gives one backslash. A
// backslash at the very end is kept as it is.
std::string UnescapeTsv(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    if (c == 't')
      out += '\t';
    else if (c == 'n')
      out += '\n';
    else if (c == 'r')
      out += '\r';
    else if (c == 'x' && i + 2 < field.size()) {
      // Reads the two hex digits as one byte. For example "E9" or "e9" gives 233, the byte 0xE9.
      out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

// Gives two lowercase digits per byte, as Python's bytes.hex() does, so the JSON test can compare
// the strings directly. For example "a." gives "612e".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Passes only if each name fills exactly one line, which means -1 must show a name's tab, newline
// and CR in visible notation and never write them raw.
TEST_F(ListFormats, NamesOnlyGivesEachNameOnOneLineWithControlsShown) {
  int status = -1;
  const std::vector<std::string> lines = Lines(List("-1", &status));
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), kNames.size());
  for (size_t i = 0; i < kNames.size(); ++i) EXPECT_EQ(lines[i], kNames[i].shown) << kNames[i].what;
}

TEST_F(ListFormats, TsvRecordPerEntryGivesEveryNameBackExactly) {
  int status = -1;
  const std::vector<std::string> lines = Lines(List("--format tsv", &status));
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), kNames.size() + 1);
  // The heading names nine fields, and every record below must have the same nine.
  EXPECT_EQ(lines[0], "name\tsize\tpacked_size\tmethod\tcrc32\ttime\tmode\tencrypted\tcomment");
  for (size_t i = 0; i < kNames.size(); ++i) {
    const std::string& line = lines[i + 1];
    // Exactly eight tabs means a tab inside a name was escaped and did not split the record.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8) << kNames[i].what << ": " << line;
    EXPECT_EQ(UnescapeTsv(line.substr(0, line.find('\t'))), kNames[i].text) << kNames[i].what;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << kNames[i].what;
  }
  // With -q the heading is left out, so only the records remain, one per entry.
  EXPECT_EQ(Lines(List("--format=tsv -q")).size(), kNames.size()) << "-q leaves out the heading";
}

// Python decodes the JSON and encodes each name back with surrogateescape. A name that is not
// UTF-8 passes only if its JSON string turns back into exactly the stored bytes.
TEST_F(ListFormats, JsonParsesAndGivesEveryNameBackExactly) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  int status = -1;
  const std::string json = List("--format json", &status);
  EXPECT_EQ(status, 0);
  WriteFile(dir / "list.json", json);
  const std::string script =
      "import json,sys\n"
      "for e in json.load(open(sys.argv[1], encoding='utf-8')):\n"
      "    print(e['name'].encode('utf-8', 'surrogateescape').hex(), e['size'], e['packed_size'], "
      "e['method'],\n"
      "          e['crc32'], e['encrypted'], repr(e['comment']), e['mode'])\n";
  WriteFile(dir / "read.py", script);
  const std::vector<std::string> lines = Lines(Capture(
      "python3 " + Quote(dir / "read.py") + " " + Quote(dir / "list.json") + " 2>&1", &status));
  ASSERT_EQ(status, 0) << json;
  ASSERT_EQ(lines.size(), kNames.size()) << json;
  for (size_t i = 0; i < kNames.size(); ++i) {
    const std::string data = std::string("data of ") + kNames[i].what;
    // The first printed field is the hex of the name's bytes, compared with the text that the
    // reader is meant to give.
    EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), Hex(kNames[i].text)) << kNames[i].what;
    // The entries are stored, so size and packed_size both equal the data length. "data of plain"
    // gives "13 13 stored".
    EXPECT_NE(lines[i].find(" " + std::to_string(data.size()) + " " + std::to_string(data.size()) +
                            " stored "),
              std::string::npos)
        << lines[i];
    // No entry is encrypted and none has a comment. A DOS entry's mode is its attribute string,
    // and a Unix entry's mode is its permission string.
    EXPECT_NE(lines[i].find(kNames[i].fromDos ? " False '' ----a" : " False '' -rw-r--r--"),
              std::string::npos)
        << lines[i];
  }
  EXPECT_EQ(json.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
  // No entry chosen is still a document.
  WriteFile(dir / "empty.zip", StoredZip({}));
  // Even with no entries, the output must be a JSON array that Python reads as [].
  EXPECT_EQ(Capture(Quote(kCli) + " list --format json " + Quote(dir / "empty.zip") +
                    " | python3 -c 'import json,sys; print(json.load(sys.stdin))'"),
            "[]\n");
}

// The DOS time of the headers is local time; the records give UTC.
TEST_F(ListFormats, RecordTimeIsUtcWhateverTheLocalZone) {
  struct ZoneCase {
    const char* zone;
    const char* time;
  };
  // The UTC row shows the stored header time is 2020-01-01 00:00 local. Tokyo is UTC+9, so that
  // local time is 15:00Z on the day before. New York in January is UTC−5, so it is 05:00Z.
  const ZoneCase kZones[] = {{"UTC", "2020-01-01T00:00:00Z"},
                             {"Asia/Tokyo", "2019-12-31T15:00:00Z"},
                             {"America/New_York", "2020-01-01T05:00:00Z"}};
  WriteFile(dir / "t.zip", StoredZip({{"t.txt", "x"}}));
  for (const ZoneCase& z : kZones) {
    // Each run gets its own TZ setting, so the same header converts differently in each zone.
    const testing::CliResult r = testing::RunCli("list --format tsv -q " + Quote(dir / "t.zip"), "",
                                                 std::string("TZ=") + z.zone + " ");
    EXPECT_NE(r.out.find(std::string("\t") + z.time + "\t"), std::string::npos) << z.zone << "\n"
                                                                                << r.out;
  }
}

// Gives the display width of UTF-8 text: it converts the text to wide characters, then sums their
// widths. "漢字" is 6 bytes but 4 columns. If the text does not convert, or holds a character with
// no width, it falls back to the byte count. The result depends on LC_CTYPE.
size_t Columns(const std::string& text) {
  std::mbstate_t state{};
  std::vector<wchar_t> wide(text.size() + 1);
  const char* src = text.c_str();
  const size_t n = std::mbsrtowcs(wide.data(), &src, wide.size(), &state);
  if (n == static_cast<size_t>(-1)) return text.size();
  const int width = wcswidth(wide.data(), n);
  return width < 0 ? text.size() : static_cast<size_t>(width);
}

// Every line of the table, the heading too, puts its date at the same
// terminal column: columns are padded by display width, not bytes.
TEST_F(ListFormats, TableColumnsLineUpByDisplayWidth) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  int status = -1;
  const std::vector<std::string> lines = Lines(List("", &status));
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(status, 0);
  // Lines: one heading, one line per entry, then the totals.
  ASSERT_EQ(lines.size(), kNames.size() + 2);  // heading, entries, totals
  // mbsrtowcs and wcswidth in Columns read UTF-8 only under this setting. The locale is put back
  // to "C" at the end so that other tests keep the default.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // The column where the heading's "Date" starts is the column every entry's date must start at.
  const size_t dateColumn = Columns(lines[0].substr(0, lines[0].rfind("Date")));
  for (size_t i = 1; i <= kNames.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_GE(line.size(), 19u);
    // The last 19 bytes of an entry line are taken as its date and time. Whatever stands before
    // them must take up as many columns as the heading does before "Date".
    EXPECT_EQ(Columns(line.substr(0, line.size() - 19)), dateColumn) << kNames[i - 1].what << "\n"
                                                                     << lines[0] << "\n"
                                                                     << line;
  }
  std::setlocale(LC_CTYPE, "C");
}

// chosen lists the names the run should pick, in archive order and separated by spaces. status is
// the exit status expected from list, test and extract alike.
struct ExcludeCase {
  const char* what;
  const char* args;  // patterns and options, as typed in a shell
  const char* chosen;
  int status;
};

class CliExclude : public ::testing::TestWithParam<ExcludeCase> {
 protected:
  // Four entries: two at the top, one under ud/ and one a level deeper, so patterns can show
  // whether they reach across slashes.
  void SetUp() override {
    WriteFile(dir / "a.zip",
              StoredZip({{"a.txt", "a"}, {"b.md", "b"}, {"ud/c.txt", "c"}, {"ud/deep/d.md", "d"}}));
  }
  TempDir dir;
};

TEST_P(CliExclude, ListTestAndExtractLeaveOutWhatIsExcluded) {
  const ExcludeCase& c = GetParam();
  int status = -1;
  // args is added without quoting, so the shell removes the quotes that each case writes around
  // its patterns.
  const std::string listed = Capture(
      Quote(kCli) + " list -1 " + Quote(dir / "a.zip") + " " + c.args + " 2>/dev/null", &status);
  EXPECT_EQ(status, c.status) << "list";
  std::string names;
  for (const std::string& line : Lines(listed)) names += (names.empty() ? "" : " ") + line;
  EXPECT_EQ(names, c.chosen) << "list";

  const std::string tested =
      Capture(Quote(kCli) + " test " + Quote(dir / "a.zip") + " " + c.args + " 2>&1", &status);
  EXPECT_EQ(status, c.status) << "test\n" << tested;
  // A name counts as tested if test printed "testing: NAME". It must be tested exactly when it is
  // among the chosen names. Putting spaces around both sides makes the check match whole names
  // only.
  for (const char* name : {"a.txt", "b.md", "ud/c.txt", "ud/deep/d.md"})
    EXPECT_EQ(tested.find(std::string("testing: ") + name) != std::string::npos,
              (" " + std::string(c.chosen) + " ").find(std::string(" ") + name + " ") !=
                  std::string::npos)
        << name << "\n"
        << tested;

  const std::string out = Capture(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " " + c.args +
                                      " -d " + Quote(dir / "out") + " 2>&1",
                                  &status);
  EXPECT_EQ(status, c.status) << "extract\n" << out;
  EXPECT_EQ(FilesBelow(dir / "out", " "), c.chosen) << "extract";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliExclude,
    ::testing::Values(
        ExcludeCase{"one pattern", "--exclude '*.md'", "a.txt ud/c.txt", 0},
        ExcludeCase{"two, one with =", "--exclude '*.md' --exclude=ud/c.txt", "a.txt", 0},
        ExcludeCase{"with patterns", "'ud/*' --exclude '*.md'", "ud/c.txt", 0},
        ExcludeCase{"star crosses slashes", "--exclude 'ud/*'", "a.txt b.md", 0},
        ExcludeCase{"exact name", "--exclude b.md", "a.txt ud/c.txt ud/deep/d.md", 0},
        ExcludeCase{"matching nothing is no error", "--exclude none",
                    "a.txt b.md ud/c.txt ud/deep/d.md", 0},
        ExcludeCase{"everything excluded", "--exclude '*'", "", 11},
        ExcludeCase{"everything the pattern chose", "'*.md' --exclude '*.md'", "", 11}),
    [](const ::testing::TestParamInfo<ExcludeCase>& info) {
      // gtest accepts only letters, digits and underscores in a test name, so every other
      // character becomes '_'. "two, one with =" becomes "two__one_with__".
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace tarvex
