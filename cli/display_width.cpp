// SPDX-License-Identifier: MIT
#include "cli/display_width.h"

#include <locale.h>
#include <clocale>
#include <cwchar>

namespace tarvex::cli {

namespace {

// wcwidth answers by the calling thread's LC_CTYPE; the program itself runs
// in the C locale (its messages and number formats must not change with the
// user's), so the widths are asked under a UTF-8 locale of their own, made
// once. Without one every character counts one column.
locale_t Utf8Locale() {
  static const locale_t kLocale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) return l;
    return static_cast<locale_t>(0);
  }();
  return kLocale;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the
// byte starts no valid sequence.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c >> 6) != 2) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  const locale_t utf8 = Utf8Locale();
  const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len <= 1) {  // ASCII, or a stray byte
      ++width;
      i += len == 0 ? 1 : len;
      continue;
    }
    const int w = utf8 ? wcwidth(static_cast<wchar_t>(cp)) : 1;
    width += w < 0 ? 1 : static_cast<size_t>(w);
    i += len;
  }
  if (utf8) uselocale(previous);
  return width;
}

void AppendPaddedLeft(std::string& out, std::string_view text, size_t width) {
  out += text;
  const size_t used = DisplayWidth(text);
  if (used < width) out.append(width - used, ' ');
}

void AppendPaddedRight(std::string& out, std::string_view text, size_t width) {
  const size_t used = DisplayWidth(text);
  if (used < width) out.append(width - used, ' ');
  out += text;
}

}  // namespace tarvex::cli
