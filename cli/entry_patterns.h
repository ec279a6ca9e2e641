// SPDX-License-Identifier: MIT
// Which entries the patterns of extract, test, list and delete choose. As
// unzip matches them: a pattern is matched against the whole stored path
// (directories separated by '/'), and "*" goes across '/' too, so "*.txt"
// finds text files in every directory and "docs/*" everything below docs/.
// The language is the Unix one (*, ?, [set], [!set], \ to escape); an
// argument that is exactly an entry's stored name chooses that entry, even
// when it holds "[", "*" or "?".
#pragma once

#include <string>
#include <vector>

#include "zip/vodizora.h"

namespace tarvex::cli {

struct TEntryChoice {
  std::vector<bool> chosen;            // per entry
  int count = 0;                       // entries chosen
  std::vector<std::string> unmatched;  // the patterns that chose none
  int excluded = 0;                    // entries the patterns chose that an exclusion took back
};

// No patterns choose every entry. An entry that an exclusion (--exclude)
// matches, by the same rules, is not chosen; an exclusion that matches
// nothing is no error (as unzip -x).
TEntryChoice ChooseEntries(const TVODIzOra& zip, const std::vector<std::string>& patterns,
                           const std::vector<std::string>& exclusions = {});

// When nothing is left to do because the exclusions took back every entry
// the patterns chose, says so (unzip: "zero files") and returns true.
bool ReportAllExcluded(const TEntryChoice& choice);

// Names each pattern that chose nothing, as unzip does ("caution: filename
// not matched: X"); true when there was one.
bool ReportUnmatched(const TEntryChoice& choice);

}  // namespace tarvex::cli
