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

}  // namespace tarvex
