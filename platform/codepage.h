// SPDX-License-Identifier: MIT
// Conversion between the program's text (UTF-8) and the OEM code page that
// classic zip names use (code page 437), by table, both directions.
#pragma once

#include <string>

namespace tarvex::platform {

// Code page 437 bytes to UTF-8. Every byte has a character, so this never fails.
std::string OemToChar(const std::string& oem);
// UTF-8 to code page 437. Characters the code page lacks (and malformed UTF-8)
// become '?'; the result tells whether the conversion was exact.
bool CharToOem(const std::string& text, std::string& oem);
// True when every character of the UTF-8 text exists in code page 437.
bool FitsOem(const std::string& text);
// Decodes one UTF-8 sequence at text[pos]; advances pos. Returns -1 for a
// malformed sequence (pos then moves past one byte).
long DecodeUtf8(const std::string& text, size_t& pos);
void AppendUtf8(std::string& out, long codePoint);
bool IsValidUtf8(const std::string& text);

}  // namespace tarvex::platform
