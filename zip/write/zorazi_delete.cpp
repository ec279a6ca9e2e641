// SPDX-License-Identifier: MIT
// Removing entries: the archive is rewritten like an update, with each old
// entry either copied unchanged or left out. Entries are chosen by the
// reader's selection marks when any entry is selected, else by the items of
// FilesList (wildcard items go on matching, plain items match once).
#include "base/format.h"
#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "zip/format/zip_errors.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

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

int TRewriteRun::MergeForRemoval() {
  int removed = 0;
  const int count = zip_.masterList_ ? zip_.masterList_->Count() : 0;
  for (int i = 0; i < count; ++i) {
    TZipHeaderInfo& old = *zip_.masterList_->Get(i);
    if (damaged_.Contains(i)) {
      ++dropped_;
      continue;
    }
    if (ChosenForRemoval(old, i)) {
      ++removed;
      zip_.CheckCancel();  // a cancel asked for in OnDeleteEntry stops here
      continue;
    }
    if (old.CommentLength != 0 && !old.Comment()) zip_.EntryComment(i);
    KeepOldEntry(old, i);
  }
  return removed;
}

bool TRewriteRun::ChosenForRemoval(TZipHeaderInfo& entry, int index) {
  if (entry.Selected) {
    zip_.SetEntrySelected(index, false);
    bool skip = false;
    if (zip_.OnDeleteEntry) zip_.OnDeleteEntry(zip_, entry.FullName(), skip);
    if (!skip) return true;
    if (zip_.OnUpdate) zip_.OnUpdate(zip_, udKeep, index);
    return false;
  }
  return zip_.FilesList().Count() > 0 && MatchesRemovalItem(entry, index);
}

// A wildcard item without a backslash is matched against the name alone,
// so "*.txt" finds text files in every directory; with a backslash it is
// matched against directory and name together.
bool TRewriteRun::MatchesRemovalItem(TZipHeaderInfo& entry, int index) {
  const std::string fullName = zip_.NameKey(entry.FullName());
  for (int k = 0; k < zip_.FilesList().Count(); ++k) {
    const std::string item = zip_.FilesList()[k];
    const bool wildcard = HasWildcards(item);
    bool match;
    if (wildcard)
      match = WildcardMatches(
          item,
          item.find('\\') == std::string::npos ? std::string(entry.FileName()) : entry.FullName(),
          zip_.IgnoreCase);
    else
      match = zip_.NameKey(item) == fullName;
    if (!match) continue;
    bool skip = false;
    if (zip_.OnDeleteEntry) zip_.OnDeleteEntry(zip_, entry.FullName(), skip);
    if (skip) {
      // A skipped item is spent: it must not remove a later entry either.
      if (zip_.OnUpdate) zip_.OnUpdate(zip_, udKeep, index);
      zip_.FilesList().Delete(k);
      return false;
    }
    if (!wildcard) zip_.FilesList().Delete(k);
    return true;
  }
  return false;
}

}  // namespace tarvex
