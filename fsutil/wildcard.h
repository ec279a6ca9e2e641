// SPDX-License-Identifier: MIT
// The one wildcard matcher of the engine: the extraction driver selects
// entries with it, the directory search picks files with it and the writer
// applies its file, exclusion and no-compression lists with it.
//
// Pattern language (ASCII letters fold to lower case on both sides; directory
// separators and dots are ordinary characters):
//   *          any run of characters, also none
//   ?          exactly one character
//   <a-z0_>    one character that is a member (single bytes or ranges by byte
//              value; a range whose end lies below its start has no members);
//              "!" or "^" right after "<" negates the set
//   *<set>     a run of characters constrained by the set: every character
//              the star absorbs must be in the set (or, negated, outside it)
// There is no escape character; square brackets are ordinary characters.
#pragma once

#include <cstdint>
#include <string>

namespace tarvex {

// Result codes of MatchCode and MatchStarRest.
constexpr int mcUndecided = 0;     // only passed between the two functions
constexpr int mcMatch = 1;         //
constexpr int mcPatternEnded = 2;  // the pattern ended before the text
constexpr int mcTextEnded = 3;     // the text ended first, or a star could not absorb
constexpr int mcNotInSet = 4;      // a character is not in a set (or is in a negated one)
constexpr int mcDiffers = 5;       // a character differs from a literal
constexpr int mcBadSet = 6;        // malformed set in the pattern

// True exactly when MatchCode(pattern, text) gives mcMatch.
bool WildcardMatches(const std::string& pattern, const std::string& text);
// The same with letter case folded only when asked: Linux file names differ
// by case, so the engine matches stored and found names case-sensitively
// unless the user asks for the old matching.
bool WildcardMatches(const std::string& pattern, const std::string& text, bool ignoreCase);
// Compares the complete text with the complete pattern; gives a code above.
int MatchCode(const std::string& pattern, const std::string& text);
// Matches the rest of a pattern that starts right after (or at) a star
// against the rest of a text; with no set in force for the star.
int MatchStarRest(const std::string& patternRest, const std::string& textRest);

// ---- Patterns as zip and unzip take them on Unix -------------------------
//
// The pattern language users type on the command line and in the file
// managers' actions, as Info-ZIP zip and unzip read it:
//   *          any run of characters, also none ("/" included)
//   ?          exactly one character
//   [set]      one character that is a member: single characters and ranges
//              a-z; "!" or "^" right after "[" negates the set; a "]" right
//              after "[" (or "[!") is a member; a "[" without its "]" is an
//              ordinary character
//   \c         the character c itself, whatever it is (also inside a set)
// Characters are UTF-8 sequences (a byte that begins none is one character
// of its own), so "?" takes one letter of a name, not one byte of it. "<",
// ">" and "|" are ordinary characters. Letter case folds (ASCII A to Z) only
// when asked.
//
// Which language a component uses is its WildcardStyle (zip/vodizora.h):
// the angle-bracket matcher above stays the default of the component, the
// programs (tarvex-cli, the file-manager actions) choose this one.

// Whether the text matches the pattern as a whole.
bool UnixWildcardMatches(const std::string& pattern, const std::string& text,
                         bool ignoreCase = false);
// Whether the text holds an unescaped *, ? or [ (a [ needs no closing ] to
// count: such a pattern still matches only itself, unescaped).
bool HasUnixWildcards(const std::string& text);
// The name a pattern without wildcards stands for: its backslash escapes
// removed ("a\*b" gives "a*b").
std::string UnescapeUnixPattern(const std::string& pattern);

// The two pattern languages of the engine, and the one a caller chose.
enum class TWildcardStyle : uint8_t {
  AngleSets,  // the matcher above: *, ?, <set>; no escape
  Unix,       // zip and unzip on Unix: *, ?, [set], [!set], \ to escape
};
bool WildcardMatches(TWildcardStyle style, const std::string& pattern, const std::string& text,
                     bool ignoreCase);
// Whether the text is a pattern in that language (HasWildcards of
// pathutil.h for AngleSets).
bool HasWildcards(TWildcardStyle style, const std::string& text);

}  // namespace tarvex
