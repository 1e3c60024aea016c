#pragma once

// Go's time.Time (and *time.Time) as template values: an instant in a zone, printed as Go prints
// it ("2006-01-02 15:04:05.999999999 -0700 MST", with " m=+…" while it carries the monotonic
// reading of the clock), of kind struct, with a few of its methods. The date functions take and
// return these; callers that hold points in time hand them to templates the same way.

#include <optional>

#include "platform/os/timefmt.h"
#include "platform/template/value.h"

namespace vorlane::tmpl::host {

extern const Type kTimeType;     // time.Time
extern const Type kTimePtrType;  // *time.Time

Value TimeValue(const os::ZonedTime& t);
Value TimePointerValue(const os::ZonedTime& t);
// The instant of a time.Time or *time.Time value; nullptr for any other value.
const os::ZonedTime* AsTime(const Value& v);

// time.Now(): the local time with a monotonic reading.
Value NowValue(const os::Location& local);
// t.Add(d), which keeps t's zone and its monotonic reading.
Value AddToTime(const Value& t, os::Duration d);
// The zero time.Time (January 1 of year 1, UTC).
os::ZonedTime ZeroTime();

}  // namespace vorlane::tmpl::host
