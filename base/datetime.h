// SPDX-License-Identifier: MIT
// Calendar date-time values: days since 1899-12-30 as a double, the time of
// day in the fraction. The engine compares file dates in this form.
#pragma once

#include <cstdint>
#include <optional>

namespace tarvex {

using TDateTime = double;

struct TDateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsValidDate(int year, int month, int day);
// Raises EConvertError for a date or time that is not on the calendar.
TDateTime EncodeDateTime(const TDateParts& parts);
std::optional<TDateTime> TryEncodeDateTime(const TDateParts& parts);
TDateParts DecodeDateTime(TDateTime value);

// Packed MS-DOS date-time: time in the low 16 bits, date in the high 16 bits.
TDateParts DosToParts(uint32_t dos);
uint32_t PartsToDos(const TDateParts& parts);
// Raises EConvertError when the packed value is not a calendar date.
TDateTime DosDateTimeToDateTime(uint32_t dos);
uint32_t DateTimeToDosDateTime(TDateTime value);

TDateTime Now();  // local time

}  // namespace tarvex
