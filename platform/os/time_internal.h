#pragma once

// Calendar arithmetic and the quoting of time's error texts, shared by the time files.

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane::os::timeinternal {

inline constexpr int64_t kSecondsPerDay = 86400;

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

// Whether s holds an ASCII digit at i.
bool IsDigitAt(std::string_view s, size_t i);
// Go's getnum: one or two leading digits of s into out, consumed; fixed demands two.
bool GetNum(std::string_view& s, bool fixed, int& out);

}  // namespace vorlane::os::timeinternal
