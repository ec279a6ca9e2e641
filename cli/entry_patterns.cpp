// SPDX-License-Identifier: MIT
#include "cli/entry_patterns.h"

#include "cli/archive_setup.h"
#include "cli/commands.h"
#include "fsutil/wildcard.h"

namespace tarvex::cli {

namespace {

bool Selects(const std::string& pattern, const std::string& stored, bool ignoreCase) {
  // Exact equality is tried first, so a stored name holding '*', '?' or '[' selects itself. That
  // comparison is case-sensitive, while the wildcard match follows ignoreCase.
  return pattern == stored || UnixWildcardMatches(pattern, stored, ignoreCase);
}

bool SelectsAny(const std::vector<std::string>& patterns, const std::string& stored,
                bool ignoreCase) {
  for (const std::string& pattern : patterns)
    if (Selects(pattern, stored, ignoreCase)) return true;
  return false;
}

// Takes back the chosen entries that an exclusion matches.
void Exclude(const TVODIzOra& zip, const std::vector<std::string>& exclusions,
             TEntryChoice& choice) {
  std::string stored;
  // Only entries still chosen are tested, so count and excluded change once per entry that is
  // taken back.
  for (size_t i = 0; i < choice.chosen.size(); ++i) {
    if (!choice.chosen[i]) continue;
    stored = zip.Entry(static_cast<int>(i)).StoredName();
    if (!SelectsAny(exclusions, stored, zip.IgnoreCase)) continue;
    choice.chosen[i] = false;
    --choice.count;
    ++choice.excluded;
  }
}

TEntryChoice ChooseByPatterns(const TVODIzOra& zip, const std::vector<std::string>& patterns) {
  TEntryChoice choice;
  const int count = zip.EntryCount();
  // With no patterns every flag starts true, and the count is the whole entry count.
  choice.chosen.assign(static_cast<size_t>(count), patterns.empty());
  if (patterns.empty()) {
    choice.count = count;
    return choice;
  }
  std::vector<bool> used(patterns.size(), false);
  std::string stored;  // one buffer for every name
  for (int i = 0; i < count; ++i) {
    stored = zip.Entry(i).StoredName();
    // Every pattern is tested against every entry, with no early stop, so each pattern that
    // matches anything is marked used. The entry is still counted once below; for example "*.txt"
    // and "a.txt" both mark a.txt.
    for (size_t k = 0; k < patterns.size(); ++k) {
      if (!Selects(patterns[k], stored, zip.IgnoreCase)) continue;
      used[k] = true;
      choice.chosen[static_cast<size_t>(i)] = true;
    }
    choice.count += choice.chosen[static_cast<size_t>(i)] ? 1 : 0;
  }
  // Unmatched patterns are listed in the order they were given.
  for (size_t k = 0; k < patterns.size(); ++k)
    if (!used[k]) choice.unmatched.push_back(patterns[k]);
  return choice;
}

}  // namespace

TEntryChoice ChooseEntries(const TVODIzOra& zip, const std::vector<std::string>& patterns,
                           const std::vector<std::string>& exclusions) {
  TEntryChoice choice = ChooseByPatterns(zip, patterns);
  // Exclusions run after matching, so the unmatched list reflects the patterns alone.
  if (!exclusions.empty()) Exclude(zip, exclusions, choice);
  return choice;
}

bool ReportAllExcluded(const TEntryChoice& choice) {
  // Returns true only when exclusions emptied a selection that was not empty. A zero count with no
  // exclusions returns false.
  if (choice.count != 0 || choice.excluded == 0) return false;
  Error("nothing left: --exclude took every entry chosen");
  return true;
}

bool ReportUnmatched(const TEntryChoice& choice) {
  for (const std::string& pattern : choice.unmatched)
    Error("caution: filename not matched: " + pattern);
  // Every unmatched pattern is printed before the result is returned.
  return !choice.unmatched.empty();
}

}  // namespace tarvex::cli
