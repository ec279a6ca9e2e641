// SPDX-License-Identifier: MIT
// Wildcard matching by two mutually recursive routines. MatchCode walks the
// pattern and the text side by side; at a star it hands the rest to
// MatchStarRest, which slides along the text and retries MatchCode at every
// position where the next pattern character could start a match.
//
// A star followed by a set loads the "follow set": while it is in force every
// character the star absorbs must be a member. The set is shared by the whole
// match and every MatchCode call starts by emptying it, so a nested attempt
// that fails leaves the star unconstrained from there on (for "*<0-9>.txt",
// "1.2a.txt" matches: the failed try at the first dot drops the set).
//
// Plain backtracking is exponential in the number of stars ("*a*a*a*a*b"
// against a long run of a's). MatchCode on a given pattern and text position
// always starts from an empty follow set, so its result and the follow set it
// leaves behind depend on the two positions only; the nested calls are
// therefore remembered, which bounds the work by (pattern length x text
// length) calls.
#include "fsutil/wildcard.h"

#include "fsutil/pathutil.h"

#include <bitset>
#include <cstdint>
#include <unordered_map>

namespace tarvex {

namespace {

struct TFollowSet {
  std::bitset<256> members;
  bool negated = false;

  void Clear() {
    members.reset();
    negated = false;
  }
  bool Empty() const { return members.none(); }
  // Whether a star under this set may absorb c.
  bool Admits(uint8_t c) const { return members.test(c) != negated; }
};

std::string FoldCase(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

class TMatcher {
 public:
  TMatcher(const std::string& pattern, const std::string& text, bool ignoreCase = true)
      : p_(ignoreCase ? FoldCase(pattern) : pattern), t_(ignoreCase ? FoldCase(text) : text) {}

  int Code(size_t i, size_t j);
  int StarRest(size_t i, size_t j);

 private:
  uint8_t P(size_t i) const { return static_cast<uint8_t>(p_[i]); }
  uint8_t T(size_t j) const { return static_cast<uint8_t>(t_[j]); }
  bool PatternEnds(size_t i) const { return i >= p_.size(); }
  bool TextEnds(size_t j) const { return j >= t_.size(); }
  int Star(size_t& i, size_t j);
  void ParseFollowSet(size_t& i);
  int MatchSet(size_t& i, uint8_t c);
  int NestedCode(size_t i, size_t j);

  struct TMemo {
    int result;
    TFollowSet follow;
  };

  std::string p_;
  std::string t_;
  TFollowSet follow_;
  std::unordered_map<uint64_t, TMemo> memo_;
};

// MatchCode on the pattern from i and the text from j.
int TMatcher::Code(size_t i, size_t j) {
  follow_.Clear();
  if (p_.size() - i == 1 && P(i) == '*') return mcMatch;
  int result = mcUndecided;
  while (result == mcUndecided && !PatternEnds(i)) {
    if (TextEnds(j)) {
      result = (P(i) == '*' && i + 1 == p_.size()) ? mcMatch : mcTextEnded;
    } else if (P(i) == '*') {
      result = Star(i, j);
      ++i;
      ++j;
    } else if (P(i) == '<') {
      result = MatchSet(i, T(j));
      ++j;
    } else {
      if (P(i) != '?' && P(i) != T(j)) result = mcDiffers;
      ++i;
      ++j;
    }
  }
  if (result == mcUndecided) result = TextEnds(j) ? mcMatch : mcPatternEnded;
  return result;
}

// A star at p_[i]. A plain star hands over the rest starting with itself and
// leaves i on the star; a star with a set hands over the rest behind the
// set's ">" and leaves i there.
int TMatcher::Star(size_t& i, size_t j) {
  bool withSet = i + 1 < p_.size() && P(i + 1) == '<';
  if (!withSet) {
    follow_.Clear();
    return StarRest(i, j);
  }
  ParseFollowSet(i);
  if (follow_.Empty()) return mcTextEnded;
  int result = StarRest(i, j);
  // Undecided means no position of the text let the rest match. Carrying on
  // one character further would skip the first character of the rest and
  // could accept names the pattern excludes ("*<a-z>xy" against "ay").
  return result == mcUndecided ? mcTextEnded : result;
}

// p_[i] is the star and p_[i + 1] the "<"; i ends behind the ">" (or at the
// end of the pattern, with the set emptied, when the set is not closed).
void TMatcher::ParseFollowSet(size_t& i) {
  follow_.Clear();
  i += 2;
  if (PatternEnds(i)) return;
  if (P(i) == '^' || P(i) == '!') {
    follow_.negated = true;
    ++i;
  }
  while (PatternEnds(i) || P(i) != '>') {
    if (PatternEnds(i)) {
      follow_.Clear();
      return;
    }
    if (i + 1 < p_.size() && P(i + 1) == '-') {
      if (i + 2 >= p_.size()) {  // "a-" at the very end: no closing ">" either
        follow_.Clear();
        i = p_.size();
        return;
      }
      for (unsigned c = P(i); c <= P(i + 2); ++c) follow_.members.set(c);
      i += 2;
    } else {
      follow_.members.set(P(i));
    }
    ++i;
  }
  ++i;
}

// One text character c against the set at p_[i] ("<"); on success i ends
// behind the set's ">".
int TMatcher::MatchSet(size_t& i, uint8_t c) {
  ++i;
  if (PatternEnds(i)) return mcBadSet;
  bool negated = P(i) == '!' || P(i) == '^';
  if (negated && PatternEnds(++i)) return mcBadSet;
  if (P(i) == '>') return mcBadSet;
  bool found = false;
  while (!found && P(i) != '>') {
    uint8_t first = P(i++);
    if (PatternEnds(i)) return mcBadSet;
    uint8_t last = first;
    if (P(i) == '-') {
      ++i;
      if (PatternEnds(i) || P(i) == '>') return mcBadSet;
      last = P(i++);
      if (PatternEnds(i)) return mcBadSet;
    }
    found = c >= first && c <= last;
  }
  if (found == negated) return mcNotInSet;
  while (!PatternEnds(i) && P(i) != '>') ++i;
  if (PatternEnds(i)) return mcBadSet;
  ++i;
  return mcUndecided;
}

// MatchStarRest on the pattern from i and the text from j.
int TMatcher::StarRest(size_t i, size_t j) {
  const bool restEmpty = PatternEnds(i);
  int result = mcUndecided;
  if (!restEmpty) {
    for (; !TextEnds(j) && !PatternEnds(i) && (P(i) == '*' || P(i) == '?'); ++i)
      if (P(i) == '?') ++j;
  }
  if (TextEnds(j)) {
    result = mcTextEnded;
  } else if (!restEmpty && PatternEnds(i)) {
    result = mcMatch;  // only stars were left: they take the rest of the text
  } else {
    do {
      if (!restEmpty && (P(i) == T(j) || P(i) == '<')) result = NestedCode(i, j);
      if (result != mcMatch && !follow_.Empty() && !follow_.Admits(T(j))) {
        result = mcTextEnded;
        break;
      }
      ++j;
    } while (result != mcMatch && !TextEnds(j));
  }
  if (PatternEnds(i) && TextEnds(j)) result = mcMatch;
  return result;
}

int TMatcher::NestedCode(size_t i, size_t j) {
  const uint64_t key = (static_cast<uint64_t>(i) << 32) | j;
  auto it = memo_.find(key);
  if (it != memo_.end()) {
    follow_ = it->second.follow;
    return it->second.result;
  }
  int result = Code(i, j);
  memo_.emplace(key, TMemo{result, follow_});
  return result;
}

}  // namespace

int MatchCode(const std::string& pattern, const std::string& text) {
  return TMatcher(pattern, text).Code(0, 0);
}

int MatchStarRest(const std::string& patternRest, const std::string& textRest) {
  return TMatcher(patternRest, textRest).StarRest(0, 0);
}

bool WildcardMatches(const std::string& pattern, const std::string& text) {
  return MatchCode(pattern, text) == mcMatch;
}

bool WildcardMatches(const std::string& pattern, const std::string& text, bool ignoreCase) {
  return TMatcher(pattern, text, ignoreCase).Code(0, 0) == mcMatch;
}

bool WildcardMatches(TWildcardStyle style, const std::string& pattern, const std::string& text,
                     bool ignoreCase) {
  return style == TWildcardStyle::Unix ? UnixWildcardMatches(pattern, text, ignoreCase)
                                       : WildcardMatches(pattern, text, ignoreCase);
}

bool HasWildcards(TWildcardStyle style, const std::string& text) {
  return style == TWildcardStyle::Unix ? HasUnixWildcards(text) : HasWildcards(text);
}

}  // namespace tarvex
