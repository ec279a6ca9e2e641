// SPDX-License-Identifier: MIT
// printf-style formatting into std::string, as the engine's message texts
// ("Index %d is out of range") are written.
#pragma once

#include <cstdint>
#include <string>

namespace tarvex {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Decimal text of a number, and the same with thousands grouped by commas.
std::string IntToStr(int64_t value);
std::string GroupThousands(int64_t value, char separator = ',');

std::string LowerCase(std::string text);  // ASCII only, as the matcher folds
std::string UpperCase(std::string text);
bool SameText(const std::string& a, const std::string& b);  // ASCII case-insensitive

}  // namespace tarvex
