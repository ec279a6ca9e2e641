// SPDX-License-Identifier: MIT
#include "zip/format/entry_text.h"

#include "fsutil/pathutil.h"
#include "platform/charset.h"
#include "platform/codepage.h"
#include "zip/format/extra_fields.h"
#include "zip/format/zip_records.h"

namespace tarvex {

namespace {

// Legacy bytes that the chosen code page cannot read (a wrong choice, or a
// damaged name) fall back to code page 437, which reads every byte.
std::string FromLegacy(const std::string& raw, const std::string& charset) {
  if (auto text = platform::LegacyToUtf8(raw, charset)) return *text;
  return platform::OemToChar(raw);
}

}  // namespace

// As unzip reads names: only MS-DOS and Windows tools write backslashes
// between directories (FAT 0, NTFS 11, VFAT 14 in Info-ZIP's numbering),
// and only in a name that has no slash; everywhere else a backslash is an
// ordinary character of a file name. A local header does not say its host
// (-1): there a backslash separates, as it always did.
bool BackslashSeparates(int host, std::string_view name) {
  if (host < 0) return true;
  if (host != 0 && host != 11 && host != 14) return false;
  return name.find('/') == std::string_view::npos;
}

bool HostStoresOwnBytes(int host) {
  // MS-DOS (0), OS/2 HPFS (6), Windows NTFS (11) and VFAT (14) store names in
  // the OEM code page.
  return host > 0 && host != 6 && host != 11 && host != 14;
}

std::string DecodeEntryText(const std::string& raw, uint16_t flags, int host,
                            std::string_view extra, uint16_t unicodeId,
                            const std::string& charset) {
  bool ascii = true;
  for (char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if ((flags & kFlagUtf8) && platform::IsValidUtf8(raw)) return raw;
  if (auto text = UnicodeExtraText(extra, unicodeId, raw)) return *text;
  if (ascii || (HostStoresOwnBytes(host) && platform::IsValidUtf8(raw))) return raw;
  // A Unix name is bytes: one that is not UTF-8 (from a system of another
  // encoding) comes back as those bytes, as it was on the disk it was taken
  // from, unless the user names the code page to read it in.
  if (HostStoresOwnBytes(host) && charset.empty()) return raw;
  return FromLegacy(raw, charset);
}

std::string DecodeEntryName(const std::string& raw, uint16_t flags, int host,
                            std::string_view extra, const std::string& charset, bool* asStored) {
  // A name ends at a NUL byte, as C strings and unzip read it: what follows
  // is no part of any file name.
  if (const size_t nul = raw.find('\0'); nul != std::string::npos) {
    std::string name = DecodeEntryName(raw.substr(0, nul), flags, host, extra, charset);
    if (asStored) *asStored = false;
    return name;
  }
  std::string name = DecodeEntryText(raw, flags, host, extra, kExtraUnicodePath, charset);
  if (asStored) *asStored = name == raw;
  if (BackslashSeparates(host, name))
    SlashesToDos(name);
  else
    SwapSlashes(name);  // a backslash is part of the name (fsutil/pathutil.h)
  return name;
}

std::string DecodeArchiveComment(const std::string& raw, const std::string& charset) {
  return platform::IsValidUtf8(raw) ? raw : FromLegacy(raw, charset);
}

}  // namespace tarvex
