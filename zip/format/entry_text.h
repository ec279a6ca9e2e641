// SPDX-License-Identifier: MIT
// Names and comments of entries as UTF-8 text. Stored bytes are read, in
// order, as: UTF-8 when flag bit 11 says so; the UTF-8 of a matching Unicode
// Path / Unicode Comment extra block; the host's own bytes when a host that
// stores them (anything but the MS-DOS/Windows family) made the entry and
// they are valid UTF-8; the bytes themselves when such a host made the entry
// and the user named no code page (a Unix name is bytes, and extraction
// gives them back as they were); otherwise the archive's legacy code page
// (437 unless the user chose another). Only that one case can give text
// that is not UTF-8: whoever shows a name must show such bytes safely.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// Host byte of "version made by"; -1 when it is not known (local headers).
bool HostStoresOwnBytes(int host);
// Whether a backslash in a name that host wrote separates directories.
bool BackslashSeparates(int host, std::string_view name);

// An entry's text (a name keeps its forward slashes here).
std::string DecodeEntryText(const std::string& raw, uint16_t flags, int host,
                            std::string_view extra, uint16_t unicodeId, const std::string& charset);

// A stored name in the engine's form (fsutil/pathutil.h): up to its first
// NUL byte, decoded, slashes become backslashes, and a backslash of a name
// from a host that uses none as a separator becomes a slash.
// asStored, when given, tells whether the text was the stored bytes
// themselves (before the slashes turned).
std::string DecodeEntryName(const std::string& raw, uint16_t flags, int host,
                            std::string_view extra, const std::string& charset,
                            bool* asStored = nullptr);

// An archive comment: valid UTF-8 is taken as it is (there is no flag for
// it), anything else is read in the legacy code page.
std::string DecodeArchiveComment(const std::string& raw, const std::string& charset);

}  // namespace tarvex
