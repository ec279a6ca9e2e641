// SPDX-License-Identifier: MIT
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

// Negative when item a sorts before item b, 0 for equal keys, as Compare
// orders them. The date and the rate are worked out beforehand (keyA and
// keyB: a date takes a time zone conversion, a rate a rounded division):
// the other keys are read from the entries as they are.
int CompareItems(const TZipHeaderInfo& a, const TZipHeaderInfo& b, double keyA, double keyB,
                 TZipSortMode mode) {
  auto descending = [](auto x, auto y) { return x > y ? -1 : x < y ? 1 : 0; };
  switch (mode) {
    case ByName:
      return CompareText(a.FullNameView(), b.FullNameView());
    case ByFileName:
      return CompareText(a.FileName(), b.FileName());
    case ByDirectoryName:
      return CompareText(a.DirectoryName(), b.DirectoryName());
    case ByDate:  // newest first
    case ByRate:  // highest rate first
      return descending(keyA, keyB);
    case ByCompressedSize:  // largest first
      return descending(a.CompressedSize, b.CompressedSize);
    case ByUnCompressedSize:
      return descending(a.UncompressedSize, b.UncompressedSize);
    case ByNone:
      if (a.DiskNumberStart != b.DiskNumberStart)
        return a.DiskNumberStart < b.DiskNumberStart ? -1 : 1;
      return -descending(a.LocalHeaderOffset, b.LocalHeaderOffset);
    default:
      return 0;
  }
}

bool IsTextMode(TZipSortMode mode) {
  return mode == ByName || mode == ByFileName || mode == ByDirectoryName;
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

TZipHeaderInfo* TSortedZip::Keep(TZipHeaderInfo&& entry) {
  return Store().Keep(std::move(entry));
}

TEntryStore& TSortedZip::Store() {
  if (stores_.empty()) stores_.push_back(std::make_shared<TEntryStore>());
  return *stores_.back();
}

void TSortedZip::ShareStore(const TSortedZip& other) {
  for (const auto& store : other.stores_)
    if (std::find(stores_.begin(), stores_.end(), store) == stores_.end()) stores_.push_back(store);
}

bool TSortedZip::StoreHolds(const TZipHeaderInfo* entry) const {
  return std::any_of(stores_.begin(), stores_.end(),
                     [entry](const auto& store) { return store->Holds(entry); });
}

namespace {

// The key of an item in a name mode: where its text lies (in the entry) and
// the item's place, in 16 bytes. The keys lie side by side, so the sort
// reads the entries only for the text itself.
struct TTextKey {
  const char* text;
  uint32_t size;
  uint32_t order;
  std::string_view Text() const { return {text, size}; }
};
static_assert(sizeof(TTextKey) == 16);

std::string_view SortText(const TZipHeaderInfo& e, TZipSortMode mode) {
  return mode == ByFileName        ? e.FileName()
         : mode == ByDirectoryName ? e.DirectoryName()
                                   : e.FullNameView();
}

std::vector<uint32_t> TextOrder(std::span<TZipHeaderInfo* const> items, TZipSortMode mode) {
  std::vector<TTextKey> keys(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string_view text = SortText(*items[i], mode);
    keys[i] = {text.data(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(i)};
  }
  // Equal names: the later item first, as adding one by one puts it.
  std::sort(keys.begin(), keys.end(), [](const TTextKey& x, const TTextKey& y) {
    const int c = CompareText(x.Text(), y.Text());
    return c != 0 ? c < 0 : x.order > y.order;
  });
  std::vector<uint32_t> order(items.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].order;
  return order;
}

// The other modes sort the places and read the keys from the entries (but
// dates and rates, worked out once per entry).
std::vector<uint32_t> NumberOrder(std::span<TZipHeaderInfo* const> items, TZipSortMode mode) {
  const size_t n = items.size();
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  std::vector<double> keys;
  if (mode == ByDate || mode == ByRate) {
    keys.resize(n);
    for (size_t i = 0; i < n; ++i)
      keys[i] = mode == ByDate ? EntryDate(*items[i]) : EntryRate(*items[i]);
  }
  auto key = [&keys](uint32_t i) { return keys.empty() ? 0.0 : keys[i]; };
  const bool laterFirst = LaterGoesFirst(mode);
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const int c = CompareItems(*items[x], *items[y], key(x), key(y), mode);
    if (c != 0) return c < 0;
    return laterFirst ? x > y : x < y;
  });
  return order;
}

}  // namespace

// One sort; equal keys go in the order adding one by one gives them
// (LaterGoesFirst). It takes 16 bytes an item in the name modes, 4 (12 by
// date and rate) in the others, where 65,535 entries are in memory beside them.
void TSortedZip::AddAllSorted(std::span<TZipHeaderInfo* const> items) {
  if (Count() != 0 || Duplicates != dupAccept)
    throw EListError("AddAllSorted needs an empty list that accepts duplicates");
  // The keys are gone before the list grows to take the items.
  const std::vector<uint32_t> order =
      IsTextMode(SortMode) ? TextOrder(items, SortMode) : NumberOrder(items, SortMode);
  SetCapacity(std::max(Capacity(), static_cast<int>(order.size())));
  for (size_t i = 0; i < order.size(); ++i) items_[i] = items[order[i]];
  count_ = static_cast<int>(order.size());
}

}  // namespace tarvex
