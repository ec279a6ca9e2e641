// SPDX-License-Identifier: MIT
// tarvex-cli list: the five columns of the program's entry list and the
// totals, in the reader's entry order; of the entries the patterns choose
// (cli/entry_patterns.h) when there are any.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "base/format.h"
#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/display_width.h"
#include "cli/entry_patterns.h"
#include "cli/list_formats.h"
#include "cli/streams.h"
#include "zip/codec/codec.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

bool ParseSort(const std::string& text, TZipSortMode& mode) {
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
const char* HostName(uint16_t madeBy) {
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

// One line per entry: method, encryption, CRC-32, attributes, host, sizes,
// date and the full name, so that a user can see why an entry does not
// extract; an entry's comment on the line below it.
void ListVerbose(TVODIzOra& zip, const TEntryChoice& choice) {
  std::printf("%-10s %-15s %-8s %-10s %-9s %12s %12s  %-19s  %s\n", "Method", "Encryption",
              "CRC-32", "Attributes", "Host", "Size", "Zipped", "Date", "Name");
  for (int i = 0; i < zip.EntryCount(); ++i) {
    if (!choice.chosen[static_cast<size_t>(i)]) continue;
    const TZipHeaderInfo& e = zip.Entry(i);
    TEntryCoding coding = zip.EntryCoding(i);
    std::string method = MethodName(coding.method);
    if (!CanDecode(coding.method)) method += Format(" (%u)", unsigned{coding.method});
    std::printf("%-10s %-15s %08x %-10s %-9s %12s %12s  %s  %s\n", method.c_str(),
                coding.encryption.c_str(), e.CRC32, AttributesText(e).c_str(),
                HostName(e.VersionMadeBy), GroupThousands(zip.EntrySize(i)).c_str(),
                GroupThousands(zip.EntryCompressedSize(i)).c_str(),
                FormatDate(zip.EntryDateTime(i)).c_str(), DisplayPath(e.FullName()).c_str());
    if (e.HasComment())
      std::printf("%10s comment: %s\n", "", EscapeControls(zip.EntryCommentText(i)).c_str());
  }
}

// The archive comment line by line (DOS line ends too), each line with its
// control characters made visible.
void PrintArchiveComment(const std::string& text) {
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

// The widths of the path and name columns: those of the longest shown
// (in terminal columns, so that CJK names line up), 30 at least.
struct ColumnWidths {
  size_t path = 30, name = 30;
};

ColumnWidths MeasureColumns(TVODIzOra& zip, const TEntryChoice& choice) {
  ColumnWidths widths;
  std::string field;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    if (!choice.chosen[static_cast<size_t>(i)]) continue;
    const TZipHeaderInfo& e = zip.Entry(i);
    field.clear();
    AppendDisplayPath(field, e.DirectoryName());
    widths.path = std::max(widths.path, DisplayWidth(field));
    field.clear();
    AppendDisplayPath(field, e.FileName());
    widths.name = std::max(widths.name, DisplayWidth(field));
  }
  return widths;
}

void PrintHeading(const ColumnWidths& widths) {
  std::string line;
  AppendPaddedLeft(line, "Path", widths.path);
  line += ' ';
  AppendPaddedLeft(line, "Name", widths.name);
  line += Format(" %12s %12s  %s\n", "Size", "Zipped", "Date");
  PrintLine(line);
}

// Path, name, size, zipped size and date, in the columns of the heading.
void PrintEntryLine(TVODIzOra& zip, int i, const ColumnWidths& widths) {
  static std::string line, field;  // one buffer each for every line
  const TZipHeaderInfo& e = zip.Entry(i);
  line.clear();
  field.clear();
  AppendDisplayPath(field, e.DirectoryName());
  AppendPaddedLeft(line, field, widths.path);
  line += ' ';
  field.clear();
  AppendDisplayPath(field, e.FileName());
  AppendPaddedLeft(line, field, widths.name);
  line += ' ';
  AppendRight(line, GroupThousands(static_cast<int64_t>(e.UncompressedSize)), 12);
  line += ' ';
  AppendRight(line, GroupThousands(static_cast<int64_t>(e.CompressedSize)), 12);
  line += "  ";
  line += FormatDate(zip.EntryDateTime(i));
  line += '\n';
  PrintLine(line);
}

// -1 and --format: one record per entry and nothing else on standard
// output.
bool ParseOutputFormat(const Options& opts, ListFormat& format, std::string& error) {
  format = ListFormat::Table;
  if (auto f = opts.Value("--format"); f && !ParseListFormat(*f, format)) {
    error = "--format takes tsv or json";
    return false;
  }
  if (opts.Has("-1")) {
    if (format != ListFormat::Table || opts.Verbose()) {
      error = "-1 goes with neither --format nor -v";
      return false;
    }
    format = ListFormat::Names;
  }
  if (format != ListFormat::Table && opts.Verbose()) {
    error = "--format goes without -v";
    return false;
  }
  return true;
}

}  // namespace

int CmdList(const Args& args) {
  Options opts({"--sort", "--incomplete", "--charset", "--format", "--exclude"},
               {"--ignore-case", "-1"});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().empty()) return UsageError("list takes an archive");
  ListFormat format;
  std::string error;
  if (!ParseOutputFormat(opts, format, error)) return UsageError(error);
  TZipSortMode sort = ByNone;
  if (auto s = opts.Value("--sort"); s && !ParseSort(*s, sort))
    return UsageError("--sort takes name, filename, dir, date, packed, size, rate or none");
  TIncompleteZipMode mode;
  if (!ParseIncompleteMode(opts, mode, error)) return UsageError(error);

  TVODIzOra zip;
  zip.SetHost(std::make_shared<TerminalHost>());
  if (!ApplyNameOptions(opts, zip, error)) return UsageError(error);
  zip.SortMode = sort;
  ArchiveInput input;
  OpenArchive(zip, input.Resolve(opts.Positional()[0]), mode);
  if (RefuseEmptyFile(zip, opts.Positional()[0])) return ExitStatus(Outcome::NoArchive);
  const TEntryChoice choice = ChooseEntries(
      zip, {opts.Positional().begin() + 1, opts.Positional().end()}, opts.Values("--exclude"));
  const bool verbose = opts.Verbose();
  const bool table = format == ListFormat::Table;
  const ColumnWidths widths = table && !verbose ? MeasureColumns(zip, choice) : ColumnWidths{};
  if (!table)
    PrintEntryRecords(zip, choice, format, !opts.Quiet());
  else if (verbose)
    ListVerbose(zip, choice);
  else if (!opts.Quiet())
    PrintHeading(widths);
  uint64_t total = 0, packed = 0;
  for (int i = 0; table && i < zip.EntryCount(); ++i) {
    if (!choice.chosen[static_cast<size_t>(i)]) continue;
    if (!verbose) PrintEntryLine(zip, i, widths);
    total += zip.EntrySize(i);
    packed += zip.EntryCompressedSize(i);
  }
  if (table && !opts.Quiet())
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
  if (warned) return ExitStatus(Outcome::Damaged);
  if (ReportAllExcluded(choice)) return ExitStatus(Outcome::NoMatch);
  return unmatched ? ExitStatus(Outcome::NoMatch) : kExitOk;
}

}  // namespace tarvex::cli
