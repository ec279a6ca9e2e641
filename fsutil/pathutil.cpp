// SPDX-License-Identifier: MIT
#include "fsutil/pathutil.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/exceptions.h"
#include "base/stream.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace tarvex {

static int RoundedPercent(long double part, long double total) {
  long double value = std::nearbyint(part * 100.0L / total);  // default mode: ties to even
  if (value > 100.0L) return 100;
  // A negative part (a size past 2 GiB read as signed) may be far below any
  // int; the result stays negative but representable.
  if (value < static_cast<long double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

int PercentDone(int32_t total, int32_t part) {
  if (total <= 0) return 0;
  return RoundedPercent(part, total);
}

// Progress of a run that is under way (0 <= part <= total below 2^40) is
// counted in integers, exactly as the long double rounding gives it: the
// quotient of such numbers is never within its rounding error of a half.
// Runs of many small entries ask for it twice per entry.
int PercentDone64(int64_t part, int64_t total) {
  if (total <= 0) return 0;
  constexpr int64_t kExactBelow = int64_t{1} << 40;
  if (part >= 0 && part <= total && total < kExactBelow) {
    const int64_t scaled = part * 100;
    int64_t value = scaled / total;
    const int64_t twiceRest = 2 * (scaled % total);
    if (twiceRest > total || (twiceRest == total && value % 2 != 0)) ++value;  // ties to even
    return static_cast<int>(value);
  }
  return RoundedPercent(static_cast<long double>(part), static_cast<long double>(total));
}

void SwapSlashes(std::string& name) {
  for (char& c : name) {
    if (c == '\\')
      c = '/';
    else if (c == '/')
      c = '\\';
  }
}

void SlashesToZip(std::string& name) {
  for (char& c : name)
    if (c == '\\') c = '/';
}
void SlashesToDos(std::string& name) {
  for (char& c : name)
    if (c == '/') c = '\\';
}
void SlashesToZip(char* name) {
  for (; name && *name; ++name)
    if (*name == '\\') *name = '/';
}
void SlashesToDos(char* name) {
  for (; name && *name; ++name)
    if (*name == '/') *name = '\\';
}

std::string RightStr(const std::string& text, size_t n) {
  return n >= text.size() ? text : text.substr(text.size() - n);
}
std::string LeftStr(const std::string& text, size_t n) {
  return text.substr(0, n);
}

bool HasWildcards(const std::string& text) {
  return text.find_first_of("*?<>|") != std::string::npos;
}

std::string StrFromC(const char* text) {
  return text ? std::string(text) : std::string();
}

void OemRoundTrip(std::string& text) {
  std::string oem;
  if (platform::CharToOem(text, oem)) text = platform::OemToChar(oem);
}

uint32_t ClampDosDateTime(uint32_t dos) {
  // Almost every stored time is in range: the packed fields say so at once.
  // Every year the 7-bit field holds (1980 to 2107) is a year peers write
  // and read, so the year is never clamped: it would change the date.
  const uint32_t time = dos & 0xFFFF, date = dos >> 16;
  const uint32_t month = (date >> 5) & 0x0F;
  if ((time >> 11) <= 23 && ((time >> 5) & 0x3F) <= 59 && (time & 0x1F) <= 29 && month >= 1 &&
      month <= 12 && (date & 0x1F) >= 1)
    return dos;
  TDateParts p = DosToParts(dos);
  bool clamped = false;
  auto clamp = [&clamped](int& v, int lo, int hi) {
    if (v < lo) v = lo, clamped = true;
    if (v > hi) v = hi, clamped = true;
  };
  clamp(p.hour, 0, 23);
  clamp(p.minute, 0, 59);
  clamp(p.second, 0, 59);
  clamp(p.month, 1, 12);
  clamp(p.day, 1, 31);
  return clamped ? PartsToDos(p) : dos;
}

TDateTime FileDateTime(const std::string& fileName) {
  uint32_t dos = ClampDosDateTime(static_cast<uint32_t>(platform::FileAge(fileName)));
  auto value = TryEncodeDateTime(DosToParts(dos));
  return value ? *value : Now();
}

bool RenameReplacing(const std::string& source, const std::string& target) {
  // rename(2) replaces the target atomically, so no backup copy is needed:
  // either the old target or the new file is in place at every moment.
  return platform::RenameFile(source, target);
}

void MoveOrCopyFile(const std::string& source, const std::string& target) {
  if (RenameReplacing(source, target)) return;
  TFileStream in(source, fmOpenRead | fmShareDenyWrite);
  TFileStream out(target, fmCreate);
  int64_t size = in.Size();
  int64_t copied = size > 0 ? out.CopyFrom(in, size) : 0;
  bool ok = copied == size && platform::FlushFile(out.Handle());
  if (!ok) throw EFCreateError("Could not copy from " + source + " -> " + target);
}

std::string MakeTempFileName(const std::string& dir) {
  return platform::MakeTempFile(dir, "ARZ");
}

bool ForceDirectories(const std::string& dir) {
  return platform::ForceDirectories(dir);
}
bool FileExists(const std::string& name) {
  return platform::FileExists(name);
}
bool DirectoryExists(const std::string& name) {
  return platform::DirectoryExists(name);
}

std::string ExtractFilePath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  size_t dot = path.find_last_of("./");
  return dot == std::string::npos || path[dot] != '.' ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return path + ext;
  return path.substr(0, dot) + ext;
}

std::string IncludeTrailingSlash(const std::string& dir) {
  return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

std::string ExcludeTrailingSlash(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

std::string ExpandFileName(const std::string& path) {
  std::string full =
      !path.empty() && path[0] == '/' ? path : platform::CurrentDirectory() + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) out.push_back('/');
  if (full.size() > 1 && full.back() == '/' && out != "/") out += "/";
  return out;
}

}  // namespace tarvex
