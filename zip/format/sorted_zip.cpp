#include "zip/format/sorted_zip.h"

#include <algorithm>
#include <string>

#include "base/datetime.h"
#include "fsutil/pathutil.h"

namespace tarvex {

// Names sort without regard to ASCII letter case, which reads best, but are
// equal only when they are the same bytes: on Linux "README" and "readme"
// are two files, and a list that refuses duplicates must hold both.
// Equal bytes fold alike, so the scan skips them in bulk (names of one
// folder share a long start) and folds only where the bytes differ.
static int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  auto fold = [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
  };
  for (size_t i = 0; i < n; ++i) {
    i = static_cast<size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(i),
                                          a.begin() + static_cast<std::ptrdiff_t>(n),
                                          b.begin() + static_cast<std::ptrdiff_t>(i))
                                .first -
                            a.begin());
    if (i == n) break;
    const unsigned char ca = fold(a[i]), cb = fold(b[i]);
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
      return CompareText(a->FullNameView(), b->FullNameView());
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

namespace {

// The sort key of one item, computed once: the text of the name modes, or
// a number (date, size, rate, disk and offset).
struct TSortKey {
  std::string text;
  double date = 0;
  int64_t number = 0;
  int64_t second = 0;
  uint32_t order = 0;  // position among the items given
};

TSortKey MakeKey(const TZipHeaderInfo& e, TZipSortMode mode, uint32_t order) {
  TSortKey k;
  k.order = order;
  switch (mode) {
    case ByName:
      k.text = e.FullName();
      break;
    case ByFileName:
      k.text = std::string(e.FileName());
      break;
    case ByDirectoryName:
      k.text = std::string(e.DirectoryName());
      break;
    case ByDate:
      k.date = EntryDate(e);
      break;
    case ByCompressedSize:
      k.number = static_cast<int64_t>(e.CompressedSize);
      break;
    case ByUnCompressedSize:
      k.number = static_cast<int64_t>(e.UncompressedSize);
      break;
    case ByRate:
      k.number = EntryRate(e);
      break;
    case ByNone:
      k.number = e.DiskNumberStart;
      k.second = static_cast<int64_t>(e.LocalHeaderOffset);
      break;
    default:
      break;
  }
  return k;
}

// Negative when x sorts before y, 0 for equal keys, as Compare orders them.
int CompareKeys(const TSortKey& x, const TSortKey& y, TZipSortMode mode) {
  switch (mode) {
    case ByName:
    case ByFileName:
    case ByDirectoryName:
      return CompareText(x.text, y.text);
    case ByDate:  // newest first
      return x.date > y.date ? -1 : x.date < y.date ? 1 : 0;
    case ByCompressedSize:  // largest first
    case ByUnCompressedSize:
    case ByRate:  // highest rate first
      return x.number > y.number ? -1 : x.number < y.number ? 1 : 0;
    case ByNone:
      if (x.number != y.number) return x.number < y.number ? -1 : 1;
      return x.second < y.second ? -1 : x.second > y.second ? 1 : 0;
    default:
      return 0;
  }
}

// Where adding one by one puts an item among those with an equal key: a
// comparison that says "equal" puts it before them (the binary search stops
// at the first equal one); the date and size comparisons never say "equal",
// which puts it after them.
bool LaterGoesFirst(TZipSortMode mode) {
  switch (mode) {
    case ByName:
    case ByFileName:
    case ByDirectoryName:
    case ByRate:
    case ByNone:
      return true;
    default:
      return false;
  }
}

}  // namespace

void TSortedZip::AddAllSorted(const std::vector<TZipHeaderInfo*>& items) {
  if (Count() != 0 || Duplicates != dupAccept)
    throw EListError("AddAllSorted needs an empty list that accepts duplicates");
  std::vector<TSortKey> keys;
  keys.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    keys.push_back(MakeKey(*items[i], SortMode, static_cast<uint32_t>(i)));
  const TZipSortMode mode = SortMode;
  const bool laterFirst = LaterGoesFirst(mode);
  std::sort(keys.begin(), keys.end(), [mode, laterFirst](const TSortKey& x, const TSortKey& y) {
    int c = CompareKeys(x, y, mode);
    if (c != 0) return c < 0;
    return laterFirst ? x.order > y.order : x.order < y.order;
  });
  SetCapacity(std::max(Capacity(), static_cast<int>(items.size())));
  for (size_t i = 0; i < keys.size(); ++i) items_[i] = items[keys[i].order];
  count_ = static_cast<int>(items.size());
}

}  // namespace tarvex
