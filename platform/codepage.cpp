// SPDX-License-Identifier: MIT
#include "platform/codepage.h"

#include <array>
#include <unordered_map>

namespace tarvex::platform {
namespace {

// Code points for bytes 0x80 to 0xFF, indexed by byte minus 0x80; bytes below 0x80 are ASCII and
// need no entry.
constexpr std::array<unsigned short, 128> kCp437High = {
#include "platform/cp437_table.inc"
};

// Built once, on first use, from kCp437High: code point to byte, for CharToOem.
const std::unordered_map<long, unsigned char>& ReverseTable() {
  static const auto* table = [] {
    auto* map = new std::unordered_map<long, unsigned char>();
    for (int i = 0; i < 128; ++i)
      (*map)[kCp437High[static_cast<size_t>(i)]] = static_cast<unsigned char>(0x80 + i);
    return map;
  }();
  return *table;
}

}  // namespace

long DecodeUtf8(const std::string& text, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(pos);
  if (c < 0x80) return text[pos++];
  // Lead byte 110xxxxx starts a 2-byte sequence, 1110xxxx 3 bytes, 11110xxx 4; a continuation byte
  // or 11111xxx here gives -1. Requires pos < text.size().
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) {
    ++pos;
    return -1;
  }
  long cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (int i = 1; i <= extra; ++i) {
    if (pos + static_cast<size_t>(i) >= text.size() ||
        (byte(pos + static_cast<size_t>(i)) & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    // Example: E2 82 AC builds 0x02, then 0x82, then 0x20AC, and pos moves by 3.
    cp = (cp << 6) | (byte(pos + static_cast<size_t>(i)) & 0x3F);
  }
  static const long kMin[4] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below the 2-byte minimum 0x80), surrogates and
  // values past U+10FFFF; moving pos by one byte lets the caller resume at the next byte.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += static_cast<size_t>(extra) + 1;
  return cp;
}

// Example: 0x20AC is below 0x10000, so it takes three bytes, E2 82 AC.
void AppendUtf8(std::string& out, long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(const std::string& text) {
  for (size_t pos = 0; pos < text.size();)
    if (DecodeUtf8(text, pos) < 0) return false;
  return true;
}

std::string OemToChar(const std::string& oem) {
  std::string out;
  out.reserve(oem.size());
  for (char ch : oem) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else
      AppendUtf8(out, kCp437High[c - 0x80]);
  }
  return out;
}

bool CharToOem(const std::string& text, std::string& oem) {
  oem.clear();
  bool exact = true;
  const auto& reverse = ReverseTable();
  for (size_t pos = 0; pos < text.size();) {
    long cp = DecodeUtf8(text, pos);
    if (cp >= 0 && cp < 0x80) {
      oem += static_cast<char>(cp);
      continue;
    }
    // Malformed input (-1) and code points missing from the table both become '?' and make the
    // result inexact; a '?' already in the text stays exact.
    auto it = cp < 0 ? reverse.end() : reverse.find(cp);
    if (it == reverse.end()) {
      oem += '?';
      exact = false;
    } else {
      oem += static_cast<char>(it->second);
    }
  }
  return exact;
}

bool FitsOem(const std::string& text) {
  std::string ignored;
  return CharToOem(text, ignored);
}

}  // namespace tarvex::platform
