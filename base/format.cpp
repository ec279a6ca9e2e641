// SPDX-License-Identifier: MIT
#include "base/format.h"

#include <cstdarg>
#include <cstdio>

namespace tarvex {

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The first vsnprintf consumes its va_list, so the length is measured on a copy and args stays
  // usable for the real write.
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string result;
  if (needed > 0) {
    // One extra byte holds the terminating null that vsnprintf writes, and the resize below trims
    // it off. A zero or negative length leaves the result empty.
    result.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(result.data(), result.size(), fmt, args);
    result.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  return result;
}

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}

std::string GroupThousands(int64_t value, char separator) {
  // The magnitude in unsigned form: the most negative value has no positive
  // counterpart.
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (value < 0) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit whose remaining digit count is a multiple of three. For
    // 1234567 that is before positions 1 and 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool SameText(const std::string& a, const std::string& b) {
  // Both texts are lowered as copies, so bytes outside A-Z, UTF-8 sequences included, must match
  // exactly.
  return LowerCase(a) == LowerCase(b);
}

}  // namespace tarvex
