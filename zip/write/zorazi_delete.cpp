// Removing entries: the archive is rewritten like an update, with each old
// entry either copied unchanged or left out. Entries are chosen by the
// reader's selection marks when any entry is selected, else by the items of
// FilesList (wildcard items go on matching, plain items match once).
#include "base/format.h"
#include "fsutil/wildcard.h"
#include "zip/format/zip_errors.h"
#include "zip/write/zorazi_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

bool IsWildcardItem(const std::string& item) {
  return item.find_first_of("*?<>|") != std::string::npos;
}

}  // namespace

int TZORAzi::RemoveEntries() {
  // A multi-volume run always writes a new set, so "removing" would leave
  // an empty archive in place of the old one.
  if (MultiZipInfo().MultiMode != mmNone)
    throw EBadZipFile("Entries cannot be removed while writing volumes: " + ZipName());
  if (SelectedCount() > 0) FilesList().Clear();
  TRewritePlan plan;
  plan.kind = TRewriteKind::Remove;
  return Rewrite(std::move(plan));
}

int TZORAzi::MergeForRemoval(TRunState& run) {
  int removed = 0;
  const int count = masterList_ ? masterList_->Count() : 0;
  for (int i = 0; i < count; ++i) {
    TZipHeaderInfo& old = *masterList_->Get(i);
    if (run.damaged.Contains(i)) {
      ++run.dropped;
      continue;
    }
    if (ChosenForRemoval(old, i)) {
      ++removed;
      CheckCancel();  // a cancel asked for in OnDeleteEntry stops here
      continue;
    }
    if (old.CommentLength != 0 && !old.Comment()) EntryComment(i);
    KeepOldEntry(run, old, i);
  }
  return removed;
}

bool TZORAzi::ChosenForRemoval(TZipHeaderInfo& entry, int index) {
  if (entry.Selected) {
    SetEntrySelected(index, false);
    bool skip = false;
    if (OnDeleteEntry) OnDeleteEntry(*this, entry.FullName(), skip);
    if (!skip) return true;
    if (OnUpdate) OnUpdate(*this, udKeep, index);
    return false;
  }
  return FilesList().Count() > 0 && MatchesRemovalItem(entry, index);
}

// A wildcard item without a backslash is matched against the name alone,
// so "*.txt" finds text files in every directory; with a backslash it is
// matched against directory and name together.
bool TZORAzi::MatchesRemovalItem(TZipHeaderInfo& entry, int index) {
  const std::string fullName = NameKey(entry.FullName());
  for (int k = 0; k < FilesList().Count(); ++k) {
    const std::string item = FilesList()[k];
    const bool wildcard = IsWildcardItem(item);
    bool match;
    if (wildcard)
      match = WildcardMatches(
          item,
          item.find('\\') == std::string::npos ? std::string(entry.FileName()) : entry.FullName(),
          IgnoreCase);
    else
      match = NameKey(item) == fullName;
    if (!match) continue;
    bool skip = false;
    if (OnDeleteEntry) OnDeleteEntry(*this, entry.FullName(), skip);
    if (skip) {
      // A skipped item is spent: it must not remove a later entry either.
      if (OnUpdate) OnUpdate(*this, udKeep, index);
      FilesList().Delete(k);
      return false;
    }
    if (!wildcard) FilesList().Delete(k);
    return true;
  }
  return false;
}

}  // namespace tarvex
