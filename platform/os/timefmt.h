#pragma once

// Go's time layouts: formatting and parsing by a reference time written the way the result should
// look ("2006-01-02T15:04:05Z07:00", "Mon Jan _2 15:04:05 MST 2006", "3:04PM", ".000", …), in a
// time zone.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/os/time.h"
#include "platform/os/timezone.h"

namespace vorlane::os {

// An instant with the zone it is shown in. T.OffsetSec is the zone's offset at that instant.
struct ZonedTime {
  Time T;
  Location Loc;
};

// The instant shown in loc.
ZonedTime In(const Time& t, const Location& loc);
// Go's time.Date: the fields are normalised (month 13 is January of the next year, and so on);
// a clock reading that a zone transition skips or repeats takes the offset Go gives it.
ZonedTime Date(int64_t year, int month, int64_t day, int64_t hour, int64_t min, int64_t sec, int64_t nsec,
               const Location& loc);

inline constexpr std::string_view kLayoutANSIC = "Mon Jan _2 15:04:05 2006";
inline constexpr std::string_view kLayoutUnixDate = "Mon Jan _2 15:04:05 MST 2006";
inline constexpr std::string_view kLayoutRFC822Z = "02 Jan 06 15:04 -0700";
inline constexpr std::string_view kLayoutRFC1123Z = "Mon, 02 Jan 2006 15:04:05 -0700";
inline constexpr std::string_view kLayoutRFC3339 = "2006-01-02T15:04:05Z07:00";
inline constexpr std::string_view kLayoutRFC3339Nano = "2006-01-02T15:04:05.999999999Z07:00";
inline constexpr std::string_view kLayoutKitchen = "3:04PM";

std::string FormatTime(const ZonedTime& t, std::string_view layout);

// Go's time.Parse: a time without a zone in the text is UTC; a zone offset or abbreviation that
// the local zone has at that time takes the local zone.
Result<ZonedTime> ParseTime(std::string_view layout, std::string_view value);
// Go's time.ParseInLocation: the same with loc in place of both UTC and the local zone.
Result<ZonedTime> ParseTimeInLocation(std::string_view layout, std::string_view value, const Location& loc);

// Go's Duration.Round: to the nearest multiple of m, halves away from zero; m <= 0 leaves d.
Duration RoundDuration(Duration d, Duration m);

}  // namespace vorlane::os
