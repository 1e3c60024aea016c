#pragma once

// Time zones as Go's time.Location: read from the system's zone database (TZif files under
// /usr/share/zoneinfo, or $ZONEINFO), with the POSIX rule of a file's footer for instants past its
// last transition; fixed zones; the process's local zone from $TZ or /etc/localtime.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::os {

// The zone in effect at an instant, and the span [Start, End) of Unix seconds it holds for.
struct ZoneAt {
  std::string Name;  // the abbreviation: "CET", "EDT", "+0530", "UTC"
  int32_t Offset = 0;  // seconds east of UTC
  int64_t Start = 0, End = 0;
  bool IsDST = false;
};

class Location {
 public:
  // UTC.
  Location() = default;
  static Location UTC() { return Location(); }
  // A zone that always has the given name and offset.
  static Location Fixed(std::string name, int32_t offset);

  // "UTC", "Local", the name it was loaded by, or a fixed zone's name.
  std::string Name() const;
  ZoneAt Lookup(int64_t unix) const;
  // The offset of a zone with this abbreviation, preferring one in effect near the given
  // pseudo-Unix time (the local clock reading taken as UTC), as Go's lookupName.
  std::optional<int32_t> LookupName(std::string_view abbrev, int64_t unix) const;

  struct Data;

 private:
  friend Result<Location> LoadLocationFromTZData(std::string name, std::span<const uint8_t> data);
  friend Location LocalFromTZ(std::optional<std::string_view> tz);
  explicit Location(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
  std::shared_ptr<const Data> d_;  // none: UTC
};

// "" and "UTC" give UTC, "Local" the local zone, any other name the zone database's file of that
// name; names with ".." or a leading slash fail with "time: invalid location name", absent ones
// with "unknown time zone <name>".
Result<Location> LoadLocation(std::string_view name);
// A zone from the bytes of a TZif file; "malformed time zone information" when they are not one.
Result<Location> LoadLocationFromTZData(std::string name, std::span<const uint8_t> data);
// The local zone as a value of $TZ gives it (none: unset): unset means /etc/localtime, named
// "Local"; empty means UTC; otherwise the zone it names (a leading ":" dropped, an absolute path
// read as a file and named by it); whatever cannot be read is UTC.
Location LocalFromTZ(std::optional<std::string_view> tz);
// The local zone of the process, from its $TZ, read once.
Location Local();

}  // namespace vorlane::os
