// SPDX-License-Identifier: MIT
#include "platform/filetimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/files.h"

namespace tarvex::platform {

std::optional<int64_t> FileModTime(const std::string& path, bool noFollow) {
  struct stat st;
  // Whole seconds only; the nanoseconds of st_mtim are dropped.
  int rc = noFollow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (rc != 0) return {};
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

std::optional<int64_t> HandleModTime(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool SetFileModTime(const std::string& path, int64_t seconds, bool noFollow) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, noFollow ? AT_SYMLINK_NOFOLLOW : 0) == 0;
}

bool SetHandleModTime(int fd, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0;
}

std::optional<TDateTime> UnixTimeToLocalDateTime(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return {};
  TDateParts parts;
  parts.year = tm.tm_year + 1900;
  parts.month = tm.tm_mon + 1;
  parts.day = tm.tm_mday;
  parts.hour = tm.tm_hour;
  parts.minute = tm.tm_min;
  // A leap second is held at 59; TryEncodeDateTime decides whether the parts form a valid value.
  parts.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  return TryEncodeDateTime(parts);
}

namespace {

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counting years from March puts the leap day last; an era is 400 years of 146097 days, and
  // 719468 shifts the count from 0000-03-01 to 1970-01-01. Example: 1970-01-01 gives era 4, yoe
  // 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct TDosFields {
  int year, month, day, hour, minute, second;
};

TDosFields FieldsOf(uint32_t dos) {
  // Month and day stay as stored (1-based) and the 2-second units are doubled.
  return {static_cast<int>((dos >> 25) & 0x7F) + 1980, static_cast<int>((dos >> 21) & 0x0F),
          static_cast<int>((dos >> 16) & 0x1F),        static_cast<int>((dos >> 11) & 0x1F),
          static_cast<int>((dos >> 5) & 0x3F),         static_cast<int>((dos & 0x1F) * 2)};
}

bool ShowsAs(int64_t seconds, const TDosFields& f) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  // True only when the moment shows exactly these local fields; a failed localtime_r counts as
  // false.
  return localtime_r(&t, &tm) && tm.tm_year + 1900 == f.year && tm.tm_mon + 1 == f.month &&
         tm.tm_mday == f.day && tm.tm_hour == f.hour && tm.tm_min == f.minute &&
         tm.tm_sec == f.second;
}

// The offset from UTC in force at the moment.
std::optional<int64_t> OffsetAt(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return {};
  // tm_gmtoff is seconds east of UTC, so UTC is local time minus the offset.
  return static_cast<int64_t>(tm.tm_gmtoff);
}

}  // namespace

// localtime_r need not read the TZ setting itself, so it is read here once for the object's later
// calls.
TLocalTimes::TLocalTimes() {
  ::tzset();
}

// The local time is taken as UTC and moved by the offsets in force a day
// before and a day after; a result that reads back as the same local time is
// the answer when it is the only one.
int64_t TLocalTimes::FromDos(uint32_t dos) const {
  const TDosFields f = FieldsOf(dos);
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
      f.second > 59)
    return DosToUnixTime(dos);
  // A day past the month's end, such as 31 April, rolls into the next month here, so it never
  // reads back and also goes to mktime.
  const int64_t asUtc =
      DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
  std::optional<int64_t> found;
  int count = 0;
  for (int64_t probe : {asUtc - 86400, asUtc + 86400}) {
    std::optional<int64_t> offset = OffsetAt(probe);
    if (!offset) return DosToUnixTime(dos);
    // Example: local 12:00 with +3600 on both sides gives one candidate, 11:00 UTC, which reads
    // back as 12:00; across a clock change, a skipped hour leaves no candidate and a repeated hour
    // two, and both go to mktime.
    const int64_t candidate = asUtc - *offset;
    if (found && *found == candidate) continue;
    if (!ShowsAs(candidate, f)) continue;
    found = candidate;
    ++count;
  }
  return count == 1 ? *found : DosToUnixTime(dos);
}

}  // namespace tarvex::platform
