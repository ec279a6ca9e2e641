// SPDX-License-Identifier: MIT
// The Unix pattern language of the programs (zip and unzip's): sets in
// square brackets, "\" to escape, "<", ">" and "|" ordinary, "?" one UTF-8
// character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fsutil/wildcard.h"

using namespace tarvex;

namespace {

struct TUnixCase {
  const char* pattern;
  const char* text;
  bool matches;
};

const std::vector<TUnixCase> kUnixCases = {
    {"*", "", true},
    {"*", "a/b/c.txt", true},
    {"", "", true},
    {"", "a", false},
    {"*.txt", "a.txt", true},
    {"*.txt", "dir/a.txt", true},  // "*" crosses "/", as zip's does
    {"*.txt", "a.txt.bak", false},
    {"a**", "a", true},
    {"*?", "", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"*a*b*c", "xaxbxcxc", true},
    // sets in square brackets
    {"[x].txt", "x.txt", true},
    {"[x].txt", "[x].txt", false},
    {"[a-c]x", "bx", true},
    {"[a-c]x", "dx", false},
    {"[!a-c]x", "dx", true},
    {"[!a-c]x", "bx", false},
    {"[^a-c]x", "bx", false},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[a-]", "-", true},
    {"[\\]]", "]", true},
    {"[x", "[x", true},  // no closing "]": an ordinary "["
    {"[x", "x", false},
    // escapes make any character ordinary
    {"\\[x\\].txt", "[x].txt", true},
    {"\\*", "*", true},
    {"\\*", "a", false},
    {"a\\?", "a?", true},
    {"a\\?", "ab", false},
    // the angle-bracket language's special characters are ordinary here
    {"a<b>|c.txt", "a<b>|c.txt", true},
    {"<a-c>x", "bx", false},
    {"|x", "|x", true},
    // letter case counts unless asked
    {"README", "readme", false},
    // "?" and sets take one character, not one byte
    {"?", "\xC3\xA9", true},  // é
    {"??", "\xC3\xA9", false},
    {"[\xC3\xA9\xC3\xA8]t\xC3\xA9", "\xC3\xA8t\xC3\xA9", true},  // [éè]té against "èté"
    {"?", "\xFF", true},  // a byte of no UTF-8 sequence is one character
    {"\xFF*",
     "\xFF"
     "abc",
     true},
    {"\xC3*", "\xC3\xA9", false},  // half a character is no character
};

TEST(UnixWildcard, MatchesLikeZipOnUnix) {
  for (const TUnixCase& c : kUnixCases)
    EXPECT_EQ(UnixWildcardMatches(c.pattern, c.text), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.text << "\"";
}

TEST(UnixWildcard, IgnoreCaseFoldsAsciiLetters) {
  EXPECT_TRUE(UnixWildcardMatches("README.*", "readme.TXT", true));
  EXPECT_TRUE(UnixWildcardMatches("[A-C]x", "bX", true));
  EXPECT_FALSE(UnixWildcardMatches("\xC3\x89", "\xC3\xA9", true));  // É is not folded to é
}

TEST(UnixWildcard, RealNamesWithAngleBracketsAndBarsAreNoPatterns) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a<b>|c.txt", false}, {"plain.txt", false}, {"x\\*y", false}, {"*.txt", true},
      {"a?", true},          {"[x].txt", true},    {"[x", true},     {"a\\[x", false}};
  for (const auto& [text, pattern] : cases) EXPECT_EQ(HasUnixWildcards(text), pattern) << text;
}

TEST(UnixWildcard, UnescapeGivesTheNamePatternStandsFor) {
  EXPECT_EQ(UnescapeUnixPattern("a\\*b"), "a*b");
  EXPECT_EQ(UnescapeUnixPattern("\\[x\\].txt"), "[x].txt");
  EXPECT_EQ(UnescapeUnixPattern("a\\\\b"), "a\\b");
  EXPECT_EQ(UnescapeUnixPattern("end\\"), "end\\");
}

TEST(UnixWildcard, StyleChoosesTheLanguage) {
  EXPECT_TRUE(WildcardMatches(TWildcardStyle::AngleSets, "<a-c>x", "bx", false));
  EXPECT_FALSE(WildcardMatches(TWildcardStyle::Unix, "<a-c>x", "bx", false));
  EXPECT_TRUE(WildcardMatches(TWildcardStyle::Unix, "[a-c]x", "bx", false));
  EXPECT_FALSE(WildcardMatches(TWildcardStyle::AngleSets, "[a-c]x", "bx", false));
  EXPECT_TRUE(HasWildcards(TWildcardStyle::AngleSets, "a<b>"));
  EXPECT_FALSE(HasWildcards(TWildcardStyle::Unix, "a<b>"));
  EXPECT_TRUE(HasWildcards(TWildcardStyle::Unix, "[ab]"));
  EXPECT_FALSE(HasWildcards(TWildcardStyle::AngleSets, "[ab]"));
}

}  // namespace
