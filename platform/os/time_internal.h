#pragma once

// Calendar arithmetic and the quoting of time's error texts, shared by the time files.

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane::os::timeinternal {

// Go's time.quote: ASCII as is (quotes and backslashes escaped), other bytes as \x escapes.
std::string Quote(std::string_view s);

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t y, int m, int d);

struct Civil {
  int64_t year;
  int month, day;
};
Civil CivilFromDays(int64_t days);

int64_t FloorDiv(int64_t a, int64_t b);
bool IsLeap(int64_t y);
int DaysIn(int month, int64_t year);

}  // namespace vorlane::os::timeinternal
