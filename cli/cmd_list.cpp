// tarvex-cli list: the five columns of the program's entry list and the
// archive's totals, in the reader's entry order.
#include <cstdio>
#include <map>

#include "base/format.h"
#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "zip/zip_errors.h"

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

int CmdList(const Args& args) {
  Options opts({"--sort", "--incomplete"}, {});
  if (!opts.Parse(args)) return UsageError(opts.error());
  if (opts.Positional().size() != 1) return UsageError("list takes one archive");
  TZipSortMode sort = ByNone;
  if (auto s = opts.Value("--sort"); s && !ParseSort(*s, sort))
    return UsageError("--sort takes name, filename, dir, date, packed, size, rate or none");
  TIncompleteZipMode mode;
  std::string error;
  if (!ParseIncompleteMode(opts, mode, error)) return UsageError(error);

  TVODIzOra zip;
  zip.SortMode = sort;
  OpenArchive(zip, opts.Positional()[0], mode);
  std::printf("%-30s %-30s %12s %12s  %s\n", "Path", "Name", "Size", "Zipped", "Date");
  uint64_t total = 0, packed = 0;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    std::printf("%-30s %-30s %12s %12s  %s\n", DisplayPath(zip.EntryPath(i)).c_str(),
                EscapeControls(zip.EntryName(i)).c_str(), GroupThousands(zip.EntrySize(i)).c_str(),
                GroupThousands(zip.EntryCompressedSize(i)).c_str(),
                FormatDate(zip.EntryDateTime(i)).c_str());
    total += zip.EntrySize(i);
    packed += zip.EntryCompressedSize(i);
  }
  std::printf("%d entries, %s bytes uncompressed, %s bytes zipped; archive size %s bytes\n",
              zip.EntryCount(), GroupThousands(static_cast<int64_t>(total)).c_str(),
              GroupThousands(static_cast<int64_t>(packed)).c_str(),
              GroupThousands(zip.ArchiveSize()).c_str());
  if (zip.DirectoryRebuilt())
    std::fprintf(stderr, "tarvex-cli: directory rebuilt from local headers\n");
  return kExitOk;
}

}  // namespace tarvex::cli
