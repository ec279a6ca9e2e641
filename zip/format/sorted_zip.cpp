#include "zip/format/sorted_zip.h"

#include "base/datetime.h"
#include "fsutil/pathutil.h"

namespace tarvex {

// Names sort without regard to ASCII letter case, which reads best, but are
// equal only when they are the same bytes: on Linux "README" and "readme"
// are two files, and a list that refuses duplicates must hold both.
static int CompareText(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// A date that is not on the calendar counts as the zero date-time.
static TDateTime EntryDate(const TZipHeaderInfo& e) {
  auto value = e.LocalDateTime();
  return value ? *value : 0.0;
}

int EntryRate(const TZipHeaderInfo& e) {
  return PercentDone(static_cast<int32_t>(e.UncompressedSize),
                     static_cast<int32_t>(e.CompressedSize));
}

int TSortedZip::Compare(const TZipHeaderInfo* a, const TZipHeaderInfo* b) const {
  switch (SortMode) {
    case ByName:
      return CompareText(a->FullName(), b->FullName());
    case ByFileName:
      return CompareText(a->FileName(), b->FileName());
    case ByDirectoryName:
      return CompareText(a->DirectoryName(), b->DirectoryName());
    case ByDate:
      return EntryDate(*b) > EntryDate(*a) ? 1 : -1;
    // Sizes have 64 bits: a 32-bit difference would put sizes 2 GiB apart
    // in the wrong order.
    case ByCompressedSize:
      return b->CompressedSize > a->CompressedSize ? 1 : -1;
    case ByUnCompressedSize:
      return b->UncompressedSize > a->UncompressedSize ? 1 : -1;
    case ByRate: {
      // Rates of sizes past 2 GiB can be far negative: compare without
      // overflowing the difference.
      int64_t d = static_cast<int64_t>(EntryRate(*b)) - EntryRate(*a);
      return d > 0 ? 1 : d < 0 ? -1 : 0;
    }
    case ByNone:
      if (a->DiskNumberStart != b->DiskNumberStart) return a->DiskNumberStart - b->DiskNumberStart;
      if (b->LocalHeaderOffset < a->LocalHeaderOffset) return 1;
      return b->LocalHeaderOffset == a->LocalHeaderOffset ? 0 : -1;
    default:
      return -1;
  }
}

}  // namespace tarvex
