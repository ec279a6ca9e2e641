// SPDX-License-Identifier: MIT
// The listings of tarvex-cli list that scripts read: names alone, one a line
// (-1), and one record per entry as tab-separated values or JSON (--format).
// Names are the reader's text with '/' between directories: UTF-8, except a
// Unix name that was not (kept as its bytes). Each format keeps a name on its
// own record whatever bytes it holds: -1 shows control characters in caret
// notation and stray bytes as \xHH, as the other listings do; TSV writes \t,
// \n, \r, \\ and \xHH; JSON its own escapes, with stray bytes as the lone
// surrogates U+DC80 to U+DCFF (Python's "surrogateescape").
#pragma once

#include <string>
#include <string_view>

#include "cli/entry_patterns.h"
#include "zip/vodizora.h"

namespace tarvex::cli {

enum class ListFormat { Table, Names, Tsv, Json };

// "tsv" or "json" (--format); false for anything else.
bool ParseListFormat(const std::string& text, ListFormat& format);

// Prints the chosen entries in format (not Table); header is the TSV
// heading line.
void PrintEntryRecords(TVODIzOra& zip, const TEntryChoice& choice, ListFormat format, bool header);

// Unix permissions as ls shows them when the entry comes from Unix and
// carries them; otherwise the DOS attributes (read-only, hidden, system,
// directory, archive) as letters.
std::string AttributesText(const TZipHeaderInfo& e);

// The pieces of a record, for the tests of their rules.
std::string JsonString(std::string_view text);
std::string TsvField(std::string_view text);
// Seconds since 1970 as 2020-01-31T12:00:00Z.
std::string IsoTimeUtc(int64_t seconds);

}  // namespace tarvex::cli
