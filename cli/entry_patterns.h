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
};

// No patterns choose every entry.
TEntryChoice ChooseEntries(const TVODIzOra& zip, const std::vector<std::string>& patterns);

// Names each pattern that chose nothing, as unzip does ("caution: filename
// not matched: X"); true when there was one.
bool ReportUnmatched(const TEntryChoice& choice);

}  // namespace tarvex::cli
