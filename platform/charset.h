// SPDX-License-Identifier: MIT
// Legacy code pages of zip names and comments. Archives made on Windows
// without the UTF-8 flag hold names in the OEM code page of the machine that
// made them (437 in the West, 866 in Russia, 932 in Japan, 936 in China, ...);
// nothing in the archive says which. The user names it; code page 437, the
// historic default, is decoded by table, every other one through iconv.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvex::platform {

// The code pages offered by name, in the spelling the user gives them
// ("cp866", "shift_jis", "gbk", ...).
const std::vector<std::string>& KnownCharsets();
// True for an empty name (code page 437) and for every name KnownCharsets
// lists, in any letter case; aliases such as "cp932" for Shift_JIS count.
bool IsKnownCharset(const std::string& name);
// Decodes legacy bytes to UTF-8. An empty or "cp437" charset uses the table
// and never fails; otherwise nothing comes back when iconv lacks the code
// page or the bytes are not valid in it.
std::optional<std::string> LegacyToUtf8(const std::string& bytes, const std::string& charset);

}  // namespace tarvex::platform
