// SPDX-License-Identifier: MIT
// tarvex-cli list: the five columns of the program's entry list and the
// totals, in the reader's entry order; of the entries the patterns choose
// (cli/entry_patterns.h) when there are any.
#include <cstdio>
#include <map>
#include <memory>

#include "base/format.h"
#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry_patterns.h"
#include "zip/codec/codec.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

static bool ParseSort(const std::string& text, TZipSortMode& mode) {
  static const std::map<std::string, TZipSortMode> kModes = {{"name", ByName},
                                                             {"filename", ByFileName},
                                                             {"dir", ByDirectoryName},
                                                             {"date", ByDate},
                                                             {"packed", ByCompressedSize},
                                                             {"size", ByUnCompressedSize},
                                                             {"rate", ByRate},
                                                             {"none", ByNone}};
  auto it = kModes.find(text);
  if (it == kModes.end()) return false;
  mode = it->second;
  return true;
}

// The host system of an entry, from the high byte of "version made by".
static const char* HostName(uint16_t madeBy) {
  switch (madeBy >> 8) {
    case 0:
      return "MS-DOS";
    case 1:
      return "Amiga";
    case 2:
      return "OpenVMS";
    case 3:
      return "Unix";
    case 4:
      return "VM/CMS";
    case 5:
      return "Atari ST";
    case 6:
      return "OS/2 HPFS";
    case 7:
      return "Macintosh";
    case 10:
      return "NTFS";
    case 11:
      return "MVS";
    case 13:
      return "Acorn";
    case 14:
      return "VFAT";
    case 18:
      return "OS/400";
    case 19:
      return "macOS";
    default:
      return "other";
  }
}

// Unix permissions as ls shows them when the entry comes from Unix and
// carries them; otherwise the DOS attributes (read-only, hidden, system,
// directory, archive) as letters.
static std::string Attributes(const TZipHeaderInfo& e) {
  uint32_t mode = e.ExternalAttributes >> 16;
  if ((e.VersionMadeBy >> 8) == 3 && mode != 0) {
    std::string text = (mode & 0170000) == 0040000 ? "d" : (mode & 0170000) == 0120000 ? "l" : "-";
    const char* kBits = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) text += (mode & (0400 >> i)) ? kBits[i] : '-';
    return text;
  }
  std::string text;
  const char* kLetters = "rhsvda";
  for (int i = 0; i < 6; ++i)
    if (i != 3) text += (e.ExternalAttributes & (1u << i)) ? kLetters[i] : '-';
  return text;
}

// One line per entry: method, encryption, CRC-32, attributes, host, sizes,
// date and the full name, so that a user can see why an entry does not
// extract; an entry's comment on the line below it.
static void ListVerbose(TVODIzOra& zip, const TEntryChoice& choice) {
  std::printf("%-10s %-15s %-8s %-10s %-9s %12s %12s  %-19s  %s\n", "Method", "Encryption",
              "CRC-32", "Attributes", "Host", "Size", "Zipped", "Date", "Name");
  for (int i = 0; i < zip.EntryCount(); ++i) {
    if (!choice.chosen[static_cast<size_t>(i)]) continue;
    const TZipHeaderInfo& e = zip.Entry(i);
    TEntryCoding coding = zip.EntryCoding(i);
    std::string method = MethodName(coding.method);
    if (!CanDecode(coding.method)) method += Format(" (%u)", unsigned{coding.method});
    std::printf("%-10s %-15s %08x %-10s %-9s %12s %12s  %s  %s\n", method.c_str(),
                coding.encryption.c_str(), e.CRC32, Attributes(e).c_str(),
                HostName(e.VersionMadeBy), GroupThousands(zip.EntrySize(i)).c_str(),
                GroupThousands(zip.EntryCompressedSize(i)).c_str(),
                FormatDate(zip.EntryDateTime(i)).c_str(), DisplayPath(e.FullName()).c_str());
    if (e.HasComment())
      std::printf("%10s comment: %s\n", "", EscapeControls(zip.EntryCommentText(i)).c_str());
  }
}

// The archive comment line by line (DOS line ends too), each line with its
// control characters made visible.
static void PrintArchiveComment(const std::string& text) {
  std::printf("archive comment:\n");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("  %s\n", EscapeControls(line).c_str());
    start = end + 1;
  }
}

// Path, name, size, zipped size and date, in the columns of the heading.
static void PrintEntryLine(TVODIzOra& zip, int i) {
  static std::string line, field;  // one buffer each for every line
  const TZipHeaderInfo& e = zip.Entry(i);
  line.clear();
  field.clear();
  AppendDisplayPath(field, e.DirectoryName());
  AppendLeft(line, field, 30);
  line += ' ';
  AppendLeft(line, DisplayPath(std::string(e.FileName())), 30);
  line += ' ';
  AppendRight(line, GroupThousands(static_cast<int64_t>(e.UncompressedSize)), 12);
  line += ' ';
  AppendRight(line, GroupThousands(static_cast<int64_t>(e.CompressedSize)), 12);
  line += "  ";
  line += FormatDate(zip.EntryDateTime(i));
  line += '\n';
  PrintLine(line);
}

int CmdList(const Args& args) {
  Options opts({"--sort", "--incomplete", "--charset"}, {"--ignore-case"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().empty()) return UsageError("list takes an archive");
  TZipSortMode sort = ByNone;
  if (auto s = opts.Value("--sort"); s && !ParseSort(*s, sort))
    return UsageError("--sort takes name, filename, dir, date, packed, size, rate or none");
  TIncompleteZipMode mode;
  std::string error;
  if (!ParseIncompleteMode(opts, mode, error)) return UsageError(error);

  TVODIzOra zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  if (!ApplyNameOptions(opts, zip, error)) return UsageError(error);
  zip.SortMode = sort;
  OpenArchive(zip, opts.Positional()[0], mode);
  if (RefuseEmptyFile(zip, opts.Positional()[0])) return kExitFailure;
  const TEntryChoice choice =
      ChooseEntries(zip, {opts.Positional().begin() + 1, opts.Positional().end()});
  const bool verbose = opts.Verbose();
  if (verbose)
    ListVerbose(zip, choice);
  else if (!opts.Quiet())
    std::printf("%-30s %-30s %12s %12s  %s\n", "Path", "Name", "Size", "Zipped", "Date");
  uint64_t total = 0, packed = 0;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    if (!choice.chosen[static_cast<size_t>(i)]) continue;
    if (!verbose) PrintEntryLine(zip, i);
    total += zip.EntrySize(i);
    packed += zip.EntryCompressedSize(i);
  }
  if (!opts.Quiet())
    std::printf("%d entries, %s bytes uncompressed, %s bytes zipped; archive size %s bytes\n",
                choice.count, GroupThousands(static_cast<int64_t>(total)).c_str(),
                GroupThousands(static_cast<int64_t>(packed)).c_str(),
                GroupThousands(zip.ArchiveSize()).c_str());
  if (verbose && zip.EndRecord().HasComment()) PrintArchiveComment(zip.ArchiveCommentText());
  // A listing of a damaged archive says so, and fails as test and extract do.
  bool warned = ReportDirectoryWarnings(zip);
  if (zip.DirectoryRebuilt()) {
    std::fprintf(stderr, "tarvex-cli: directory rebuilt from local headers\n");
    warned = true;
  }
  const bool unmatched = ReportUnmatched(choice);
  if (warned) return kExitFailure;
  return unmatched ? kExitNoMatch : kExitOk;
}

}  // namespace tarvex::cli
