#pragma once

// Clocks, points in time and durations, written and read Go's way: RFC 3339 timestamps and
// durations such as "1m30s", "35.201ms" or "850µs".

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::os {

using Duration = std::chrono::nanoseconds;
// The monotonic clock: for deadlines, time-outs and measuring.
using MonoClock = std::chrono::steady_clock;
using MonoTime = MonoClock::time_point;

inline MonoTime MonoNow() { return MonoClock::now(); }

// A point in wall-clock time with the offset of the zone it was read or written in.
struct Time {
  int64_t Unix = 0;        // seconds since 1970-01-01T00:00:00Z
  int32_t Nanos = 0;       // 0 to 999999999
  int32_t OffsetSec = 0;   // east of UTC; 0 is written "Z"

  // The same instant in UTC.
  Time UTC() const { return Time{Unix, Nanos, 0}; }
  // The same instant, written with the given offset.
  Time In(int32_t offsetSec) const { return Time{Unix, Nanos, offsetSec}; }
  // Instants compare equal whatever their offsets.
  friend bool operator==(const Time& a, const Time& b) { return a.Unix == b.Unix && a.Nanos == b.Nanos; }
  friend bool operator<(const Time& a, const Time& b) {
    return a.Unix < b.Unix || (a.Unix == b.Unix && a.Nanos < b.Nanos);
  }
};

// The wall clock, in UTC.
Time WallNow();
Time FromUnixNanos(int64_t nanos);
int64_t UnixNanos(const Time& t);
// a - b, held to the range of a duration as Go's Time.Sub is.
Duration Sub(const Time& a, const Time& b);
Time Add(const Time& t, Duration d);

// "2006-01-02T15:04:05Z07:00".
std::string FormatRFC3339(const Time& t);
// The same with the fraction of the second, trailing zeros trimmed (none when it is zero).
std::string FormatRFC3339Nano(const Time& t);
// Accepts both forms (a fraction of any length up to nine digits); errors as Go's time.Parse.
Result<Time> ParseRFC3339(std::string_view text);

// "1h2m3.5s", "1m30s", "5m0s", "35.201ms", "850µs", "0s".
std::string FormatDuration(Duration d);
// Go's time.ParseDuration: a signed sequence of decimal numbers with units ns, us, µs, μs, ms, s,
// m, h.
Result<Duration> ParseDuration(std::string_view text);

}  // namespace vorlane::os
