// SPDX-License-Identifier: MIT
#include "zip/io/joined_stream.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"

namespace tarvex {

// Each part is opened for reading, and its start is the running total taken before its size is
// added: parts of 100, 100 and 50 bytes give starts 0, 100 and 200 and a total of 250, in the
// order the parts are listed.
TJoinedStream::TJoinedStream(const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    files_.push_back(std::make_unique<TFileStream>(part, fmOpenRead | fmShareDenyWrite));
    starts_.push_back(total_);
    total_ += files_.back()->Size();
  }
}

int64_t TJoinedStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && position_ < total_) {
    // The part holding the position: the last one starting at or before it.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), position_);
    const auto index = static_cast<size_t>(it - starts_.begin() - 1);
    TFileStream& file = *files_[index];
    file.Seek(position_ - starts_[index], soBeginning);
    // A read may stop at the end of its part; the loop then goes on into the next part until count
    // bytes are read or the total is reached.
    const int64_t n = file.Read(out + done, count - done);
    if (n <= 0) break;  // a part shorter than when it was measured
    done += n;
    position_ += n;
  }
  return done;
}

int64_t TJoinedStream::Write(const void*, int64_t) {
  return 0;  // the parts are only read
}

int64_t TJoinedStream::Seek(int64_t offset, int origin) {
  // Any origin other than soBeginning or soCurrent counts from the total. A negative result
  // becomes 0. A position past the total is kept, and Read then returns 0.
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : total_;
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

// The parts are not resized, so the requested size is ignored.
void TJoinedStream::SetSize(int64_t) {}

namespace {

// "x.zip.003" -> ("x.zip", 3); false for names without a numeric extension
// of three or more digits.
bool SplitNumbered(const std::string& name, std::string& base, int& number) {
  const size_t dot = name.find_last_of('.');
  // The extension must have at least three characters, and all of them must be digits.
  if (dot == std::string::npos || name.size() - dot - 1 < 3) return false;
  const std::string digits = name.substr(dot + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c & 0xFF); }))
    return false;
  base = name.substr(0, dot);
  // Only the first nine digits are parsed, which always fit an int. Number 0 is refused.
  number = std::stoi(digits.substr(0, 9));
  return number >= 1;
}

}  // namespace

std::vector<std::string> NumberedParts(const std::string& name) {
  std::string base;
  int number = 0;
  if (!SplitNumbered(name, base, number)) return {};
  // The width is the digit count of the given name: "x.zip.003" gives 3, so parts are padded as
  // "x.zip.001", "x.zip.002" and so on.
  const size_t width = name.size() - base.size() - 1;
  std::vector<std::string> parts;
  for (int n = 1;; ++n) {
    std::string digits = std::to_string(n);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    std::string part = base + "." + digits;
    // The first missing number ends the set, so a gap hides any later parts.
    if (!FileExists(part)) break;
    parts.push_back(part);
  }
  // For "x.zip.005" with only .001 to .003 present, the set is shorter than the number named, and
  // the result is empty.
  if (parts.size() < 2 || static_cast<int>(parts.size()) < number) return {};
  return parts;
}

namespace {

// "x.z07" -> "x"; false for other names. Extensions ".z01" and up, with
// three digits from volume 100 on.
bool SplitVolumeBase(const std::string& name, std::string& base) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.size() - dot - 1 < 3) return false;
  // "x.zip" fails here because "ip" after the 'z' is not digits.
  if (std::tolower(name[dot + 1] & 0xFF) != 'z') return false;
  const std::string digits = name.substr(dot + 2);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c & 0xFF); }))
    return false;
  base = name.substr(0, dot);
  return true;
}

std::string VolumeExtension(int n, bool upper) {
  // %02d pads to two digits, giving .z01 to .z99, and needs three from 100 on.
  return Format(upper ? ".Z%02d" : ".z%02d", n);
}

}  // namespace

std::string SplitSetLastVolume(const std::string& name) {
  std::string base;
  if (!SplitVolumeBase(name, base)) return name;
  // The lower-case ending is tried before the upper-case one.
  for (const char* ext : {".zip", ".ZIP"})
    if (FileExists(base + ext)) return base + ext;
  return name;
}

bool IsSplitSetEnd(const std::string& last) {
  const std::string base = ChangeFileExt(last, "");
  return FileExists(base + ".z01") || FileExists(base + ".Z01");
}

std::string SplitSetVolume(const std::string& last, int n, int total) {
  // A volume at or past the total is the last file itself. A missing volume still gets the
  // lower-case name.
  if (n >= total) return last;
  const std::string base = ChangeFileExt(last, "");
  const std::string lower = base + VolumeExtension(n, false);
  if (FileExists(lower)) return lower;
  const std::string upper = base + VolumeExtension(n, true);
  return FileExists(upper) ? upper : lower;
}

}  // namespace tarvex
