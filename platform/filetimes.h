// SPDX-License-Identifier: MIT
// Modification times in whole seconds since 1970 (UTC), the form the zip
// extra fields carry. The DOS date-time of the headers is local time in
// 2-second steps; these keep what it loses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/datetime.h"

namespace tarvex::platform {

// The file's modification time; nothing when it cannot be read. A link is
// described by itself, not by what it points to, when noFollow is set.
std::optional<int64_t> FileModTime(const std::string& path, bool noFollow = false);
std::optional<int64_t> HandleModTime(int fd);
// Sets access and modification time; noFollow stamps a link itself.
bool SetFileModTime(const std::string& path, int64_t seconds, bool noFollow = false);
bool SetHandleModTime(int fd, int64_t seconds);
// The local calendar value of the moment; nothing when it is off the calendar.
std::optional<TDateTime> UnixTimeToLocalDateTime(int64_t seconds);

// Local DOS date-times to Unix times for a run of many conversions: the
// time zone is read once, when the object is made, where mktime reads it
// for every call. A time that the zone's clocks skip or repeat, or one off
// the calendar, is converted by mktime, as DosToUnixTime does.
class TLocalTimes {
 public:
  TLocalTimes();
  int64_t FromDos(uint32_t dos) const;
};

}  // namespace tarvex::platform
