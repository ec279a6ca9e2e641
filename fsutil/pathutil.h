// SPDX-License-Identifier: MIT
// Small stateless helpers over texts, paths, files and dates that the engine
// and the directory search share.
#pragma once

#include <cstdint>
#include <string>

#include "base/datetime.h"

namespace tarvex {

// part * 100 / total rounded to nearest (ties to even), capped at 100; 0 for
// a total of 0 or less. Note the argument orders: they differ on purpose.
int PercentDone(int32_t total, int32_t part);
int PercentDone64(int64_t part, int64_t total);

// The engine keeps a stored name with '\' between directories, and '/' for
// a backslash that is part of a name: a Linux file name may hold a
// backslash, and no name holds a slash, so the two never mix. Swapping the
// two characters turns such a name into the bytes of a zip header (where '/'
// separates) and back, and one component of it into a Linux file name and
// back.
void SwapSlashes(std::string& name);
void SlashesToZip(std::string& name);  // '\' -> '/', for names written into headers
void SlashesToDos(std::string& name);  // '/' -> '\', for names read from headers
void SlashesToZip(char* name);
void SlashesToDos(char* name);
std::string RightStr(const std::string& text, size_t n);
std::string LeftStr(const std::string& text, size_t n);
// True for any of * ? < > | (the wildcard matcher's special characters).
bool HasWildcards(const std::string& text);
std::string StrFromC(const char* text);
// Makes every character one that survives the OEM code page. Names that code
// page 437 cannot hold are stored as UTF-8 instead, so they stay unchanged.
void OemRoundTrip(std::string& text);
// Linux has no 8.3 names: the path comes back unchanged.
inline std::string ShortPathName(const std::string& path) {
  return path;
}

// Clamps each field of a packed MS-DOS date-time into its calendar range;
// returns the input bit for bit when nothing needed clamping.
uint32_t ClampDosDateTime(uint32_t dos);
// Last-write time of a file; a missing file reads as 2107-12-31 23:59:58, and
// a value that still is no calendar date gives the current time.
TDateTime FileDateTime(const std::string& fileName);

bool RenameReplacing(const std::string& source, const std::string& target);
// Moves source onto target, replacing it; copies when a rename is not
// possible (another file system). Raises the stream's open/create errors, and
// EFCreateError when the copy came out short (the source is then kept).
void MoveOrCopyFile(const std::string& source, const std::string& target);
// A new, empty, uniquely named file "ARZ..." in dir (or the temp directory).
std::string MakeTempFileName(const std::string& dir);

// Volume labels do not exist on Linux.
inline bool SetDiskLabel(const std::string&, const std::string&) {
  return false;
}
inline std::string GetDiskLabel(const std::string&) {
  return {};
}

bool ForceDirectories(const std::string& dir);
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);

// Host-path helpers: the directory part with its trailing '/', the name part,
// and a directory with exactly one trailing '/' (empty stays empty).
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);  // with the dot; empty when none
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingSlash(const std::string& dir);
std::string ExcludeTrailingSlash(const std::string& dir);
std::string ExpandFileName(const std::string& path);  // absolute, with . and .. resolved

}  // namespace tarvex
