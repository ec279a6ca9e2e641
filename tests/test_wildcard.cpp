// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fsutil/wildcard.h"

using namespace tarvex;

namespace {

struct TCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// Names are written as the engine passes them: stored names with backslashes.
const std::vector<TCase> kCases = {
    // star and question mark
    {"*", "", true},
    {"*", "anything\\at all.txt", true},
    {"", "", true},
    {"", "a", false},
    {"a", "", false},
    {"*.*", "a.b", true},
    {"*.*", "a.b.c", true},
    {"*.*", "readme", false},
    {"*.txt", "dir\\sub\\a.txt", true},
    {"*.txt", "a.txt.bak", false},
    {"a*", "a", true},
    {"a**", "a", false},
    {"**", "ab", true},
    {"*?", "", false},
    {"*?", "a", true},
    {"?", "", false},
    {"?", "x", true},
    {"??", "x", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"*b", "aab", true},
    {"*b", "aba", false},
    {"a*b*c", "a--b--c", true},
    {"a*b*c", "a--c--b", false},
    {"*x", "ab", false},
    {"*.", "readme.", true},
    {"*.", "readme", false},
    // case folding of ASCII letters only
    {"README.TXT", "readme.txt", true},
    {"*.TXT", "Dir\\File.Txt", true},
    {"\xC4*", "\xE4x", false},
    // sets
    {"<a-c>x", "BX", true},
    {"<a-c>x", "dx", false},
    {"<!a-c>x", "dx", true},
    {"<!a-c>x", "bx", false},
    {"<^a-c>x", "dx", true},
    {"<c-a>x", "bx", false},
    {"<abc>", "b", true},
    {"<abc>", "d", false},
    {"<a-c0-9_>", "7", true},
    {"<a-c0-9_>", "_", true},
    {"[ab]", "[ab]", true},
    {"[ab]", "a", false},
    {"<a>", "", false},
    // malformed sets never match
    {"<>", "x", false},
    {"<a", "a", false},
    {"<!", "a", false},
    {"<a-", "a", false},
    {"<a->", "a", false},
    {"<a-b", "a", false},
    {"<!>", "a", false},
    // star followed by a set
    {"*<0-9>.txt", "12.txt", true},
    {"*<0-9>.txt", "1a.txt", false},
    {"*<0-9>.txt", "1.2a.txt", true},
    {"*<0-9>", "123", true},
    {"*<0-9>", "12a", false},
    {"*<0-9>", "", false},
    {"*<!0-9>", "abc", true},
    {"*<!0-9>", "ab1", false},
    {"*<c-a>", "abc", false},
    {"*<a-z>xy", "abxy", true},
    {"*<a-z>xy", "ay", false},
    // a star's set that is cut off by the end of the pattern
    {"*<", "a", false},
    {"*<a", "a", false},
    {"*<!", "a", false},
    {"*<a-", "a", false},
    {"*<ab-", "a", false},
};

TEST(WildcardMatches, TableOfPatternsAndNames) {
  for (const TCase& c : kCases)
    EXPECT_EQ(WildcardMatches(c.pattern, c.text), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.text << "\"";
}

TEST(MatchCode, ReportsWhyANameDoesNotMatch) {
  struct TCodeCase {
    const char* pattern;
    const char* text;
    int code;
  };
  const TCodeCase cases[] = {
      {"abc", "abc", mcMatch},     {"ab", "abc", mcPatternEnded}, {"abc", "ab", mcTextEnded},
      {"a**", "a", mcTextEnded},   {"<a-c>x", "dx", mcNotInSet},  {"<!a-c>x", "bx", mcNotInSet},
      {"abc", "abd", mcDiffers},   {"<>", "x", mcBadSet},         {"<a-", "a", mcBadSet},
      {"<a", "a", mcBadSet},       {"<a-b", "a", mcBadSet},       {"*<0-9>", "12a", mcTextEnded},
      {"*<c-a>", "b", mcTextEnded}};
  for (const TCodeCase& c : cases)
    EXPECT_EQ(MatchCode(c.pattern, c.text), c.code) << c.pattern << " / " << c.text;
}

TEST(MatchStarRest, StarsAndQuestionMarksTakeTheRest) {
  EXPECT_EQ(MatchStarRest("*", "abc"), mcMatch);
  EXPECT_EQ(MatchStarRest("*?", "a"), mcMatch);
  EXPECT_EQ(MatchStarRest("*c", "abc"), mcMatch);
  EXPECT_EQ(MatchStarRest("*", ""), mcTextEnded);
  EXPECT_EQ(MatchStarRest("*x", "abc"), mcUndecided);  // the caller goes on from there
}

// Backtracking over every split of the name between the stars is exponential;
// these finish at once only when repeated sub-matches are not recomputed.
TEST(WildcardMatches, ManyStarsDoNotBlowUp) {
  std::string name(200, 'a');
  EXPECT_FALSE(WildcardMatches("*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(WildcardMatches("*a*a*a*a*a*a*a*a*a*a*a*a*a", name));
  EXPECT_FALSE(WildcardMatches("*<a>*<a>*<a>*<a>*<a>*<a>*<a>*b", name));
  EXPECT_FALSE(WildcardMatches("*?*?*?*?*?*?*?*?*?*?*?*?b", name));
}

}  // namespace
