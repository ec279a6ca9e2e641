// SPDX-License-Identifier: MIT
#include "base/datetime.h"

#include <cmath>
#include <ctime>

#include "base/exceptions.h"
#include "base/format.h"

namespace tarvex {

// Gregorian rule: a year divisible by 4 is leap unless it is a century not divisible by 400, so
// 1900 is not leap and 2000 is.
static bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Expects m in 1..12; IsValidDate tests the month before it reaches this call, so the table is
// never indexed out of range from there.
static int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Days from 0001-01-01 to the given date, then shifted to the 1899-12-30 epoch.
static int64_t DayNumber(int y, int m, int d) {
  int64_t days = 0;
  int yy = y - 1;
  // Counts the days in whole years before y. For 1900-01-01, yy = 1899 gives 693135 + 474 - 18 + 4
  // = 693595. Subtracting 693593 then yields day 2, since 1899-12-30 is 0 and 12-31 is 1.
  days = 365LL * yy + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  days += d - 1;
  return days - 693593;  // 693593 = days from 0001-01-01 to 1899-12-30
}

std::optional<TDateTime> TryEncodeDateTime(const TDateParts& p) {
  if (!IsValidDate(p.year, p.month, p.day)) return std::nullopt;
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
      p.msec < 0 || p.msec > 999)
    return std::nullopt;
  // The time of day as a fraction of 86,400,000 ms, so 06:00 is 0.25.
  double time = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.msec) / 86400000.0;
  double day = static_cast<double>(DayNumber(p.year, p.month, p.day));
  // Before the epoch the fraction is subtracted, so its magnitude still grows with the time of
  // day. 1899-12-29 06:00 is day -1 and encodes to -1.25, which DecodeDateTime splits back apart
  // with trunc and fabs.
  return day >= 0 ? day + time : day - time;
}

TDateTime EncodeDateTime(const TDateParts& parts) {
  auto v = TryEncodeDateTime(parts);
  if (!v) throw EConvertError("Invalid argument to date encode");
  return *v;
}

TDateParts DecodeDateTime(TDateTime value) {
  TDateParts p;
  double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  int64_t days = static_cast<int64_t>(whole) + 693593;  // days since 0001-01-01
  // Estimates the year from the mean Gregorian year length. The two loops then move y by whole
  // years until y's 1 January is at or before days and y+1's is after it.
  int y = 1 + static_cast<int>(days / 365.2425);
  while (y > 1 && DayNumber(y, 1, 1) + 693593 > days) --y;
  while (DayNumber(y + 1, 1, 1) + 693593 <= days) ++y;
  int64_t rest = days - (DayNumber(y, 1, 1) + 693593);
  int m = 1;
  while (rest >= DaysInMonth(y, m)) rest -= DaysInMonth(y, m++);
  p.year = y;
  p.month = m;
  p.day = static_cast<int>(rest) + 1;
  // For a fraction just below 1, rounding can reach a full day. The clamp keeps the time at
  // 23:59:59.999 instead of carrying into the date.
  int64_t ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

// Unpacks without validation, so a zero month or day passes through and is rejected only by
// EncodeDateTime. Seconds/2 sit in bits 0-4, minutes in 5-10 and hours in 11-15. In the date half,
// day is in 0-4, month in 5-8 and years since 1980 in 9-15.
TDateParts DosToParts(uint32_t dos) {
  TDateParts p;
  uint32_t time = dos & 0xFFFF, date = dos >> 16;
  p.hour = static_cast<int>(time >> 11);
  p.minute = static_cast<int>((time >> 5) & 0x3F);
  p.second = static_cast<int>((time & 0x1F) * 2);
  p.year = 1980 + static_cast<int>(date >> 9);
  p.month = static_cast<int>((date >> 5) & 0x0F);
  p.day = static_cast<int>(date & 0x1F);
  return p;
}

uint32_t PartsToDos(const TDateParts& p) {
  uint32_t date = (static_cast<uint32_t>(p.year - 1980) << 9) |
                  (static_cast<uint32_t>(p.month) << 5) | static_cast<uint32_t>(p.day);
  // Seconds are stored halved, so an odd second is lost: 13 packs as 6 and unpacks as 12.
  uint32_t time = (static_cast<uint32_t>(p.hour) << 11) | (static_cast<uint32_t>(p.minute) << 5) |
                  static_cast<uint32_t>(p.second / 2);
  return (date << 16) | time;
}

TDateTime DosDateTimeToDateTime(uint32_t dos) {
  return EncodeDateTime(DosToParts(dos));
}

uint32_t DateTimeToDosDateTime(TDateTime value) {
  TDateParts p = DecodeDateTime(value);
  // Dates outside the 7-bit year range 1980..2107 are clamped to its first and last packable
  // moments. The last one ends at second 58 because only even seconds fit.
  if (p.year < 1980) return PartsToDos({1980, 1, 1, 0, 0, 0, 0});
  if (p.year > 2107) return PartsToDos({2107, 12, 31, 23, 59, 58, 0});
  return PartsToDos(p);
}

TDateTime Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  // A leap second (tm_sec 60) is clamped to 59 so EncodeDateTime accepts it. The milliseconds come
  // from the nanosecond part of the same clock reading.
  TDateParts p{tm.tm_year + 1900,
               tm.tm_mon + 1,
               tm.tm_mday,
               tm.tm_hour,
               tm.tm_min,
               tm.tm_sec > 59 ? 59 : tm.tm_sec,
               static_cast<int>(ts.tv_nsec / 1000000)};
  return EncodeDateTime(p);
}

}  // namespace tarvex
