// SPDX-License-Identifier: MIT
// The Unix pattern language of zip and unzip (see wildcard.h).
//
// Pattern and text are first cut into characters (UTF-8 sequences, or single
// bytes where no valid sequence starts), then matched by the classic
// two-finger walk: the last star seen remembers where the text stood, and a
// mismatch lets that star take one more character and tries again from
// there. A later star makes the earlier one final (whatever the earlier one
// could take, the later one can take too), so the walk does at most
// (pattern length x text length) steps and never backtracks further.
#include <cstdint>
#include <string>
#include <vector>

#include "fsutil/wildcard.h"

namespace tarvex {

namespace {

// A character of a pattern or text: a code point, or for a byte that starts
// no valid UTF-8 sequence, a value past the Unicode range that keeps the
// byte distinct from every real character.
using TChar = uint32_t;
constexpr TChar kRawByte = 0x110000;

// Length of the valid UTF-8 sequence at s[i] (shortest form, no surrogates),
// or 0.
size_t Utf8Length(const std::string& s, size_t i, TChar& cp) {
  const auto b = [&s](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = b(i);
  size_t len = lead < 0x80         ? 1
               : (lead >> 5) == 6  ? 2
               : (lead >> 4) == 14 ? 3
               : (lead >> 3) == 30 ? 4
                                   : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? lead : lead & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static const TChar kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::vector<TChar> Characters(const std::string& s, bool ignoreCase) {
  std::vector<TChar> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    TChar cp = 0;
    size_t len = Utf8Length(s, i, cp);
    if (len == 0) {
      cp = kRawByte + static_cast<uint8_t>(s[i]);
      len = 1;
    }
    if (ignoreCase && cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    out.push_back(cp);
    i += len;
  }
  return out;
}

// One element of a pattern: a literal character, "?", "*" or a set.
struct TElement {
  enum Kind : uint8_t { Literal, Any, Star, Set } kind = Literal;
  TChar c = 0;
  bool negated = false;
  std::vector<std::pair<TChar, TChar>> ranges;  // of a set

  bool Takes(TChar t) const {
    switch (kind) {
      case Literal:
        return c == t;
      case Any:
        return true;
      case Set: {
        bool member = false;
        for (const auto& [from, to] : ranges) member = member || (t >= from && t <= to);
        return member != negated;
      }
      case Star:
        break;
    }
    return false;
  }
};

// A set that starts at p[i] ("["); false, with nothing taken, when it has
// no closing "]" (the "[" is then an ordinary character).
bool ParseSet(const std::vector<TChar>& p, size_t& i, TElement& set) {
  size_t k = i + 1;
  set.kind = TElement::Set;
  if (k < p.size() && (p[k] == '!' || p[k] == '^')) {
    set.negated = true;
    ++k;
  }
  auto member = [&p, &k](TChar& c) {
    if (p[k] == '\\' && k + 1 < p.size()) ++k;
    c = p[k++];
  };
  bool first = true;
  while (k < p.size() && (first || p[k] != ']')) {
    first = false;
    TChar from = 0;
    member(from);
    TChar to = from;
    if (k + 1 < p.size() && p[k] == '-' && p[k + 1] != ']') {
      ++k;
      member(to);
    }
    set.ranges.emplace_back(from, to);
  }
  if (k >= p.size()) return false;
  i = k + 1;
  return true;
}

std::vector<TElement> Elements(const std::vector<TChar>& p) {
  std::vector<TElement> out;
  for (size_t i = 0; i < p.size();) {
    TElement e;
    if (p[i] == '*') {
      e.kind = TElement::Star;
      ++i;
      if (!out.empty() && out.back().kind == TElement::Star) continue;  // "**" is "*"
    } else if (p[i] == '?') {
      e.kind = TElement::Any;
      ++i;
    } else if (p[i] == '[' && ParseSet(p, i, e)) {
    } else {
      e = TElement{};
      if (p[i] == '\\' && i + 1 < p.size()) ++i;
      e.c = p[i++];
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

bool UnixWildcardMatches(const std::string& pattern, const std::string& text, bool ignoreCase) {
  const std::vector<TElement> p = Elements(Characters(pattern, ignoreCase));
  const std::vector<TChar> t = Characters(text, ignoreCase);
  size_t i = 0, j = 0;
  size_t starAt = SIZE_MAX, starText = 0;  // the last star, and where the text stood
  while (j < t.size()) {
    if (i < p.size() && p[i].kind == TElement::Star) {
      starAt = i++;
      starText = j;
    } else if (i < p.size() && p[i].Takes(t[j])) {
      ++i;
      ++j;
    } else if (starAt != SIZE_MAX) {
      i = starAt + 1;
      j = ++starText;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i].kind == TElement::Star) ++i;
  return i == p.size();
}

bool HasUnixWildcards(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '*' || text[i] == '?' || text[i] == '[') {
      return true;
    }
  }
  return false;
}

std::string UnescapeUnixPattern(const std::string& pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    out += pattern[i];
  }
  return out;
}

}  // namespace tarvex
