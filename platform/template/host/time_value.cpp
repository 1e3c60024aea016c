#include "platform/template/host/time_value.h"

#include <memory>

#include "platform/base/fmt.h"
#include "platform/template/func.h"

namespace vorlane::tmpl::host {

namespace {

class TimeObject final : public Object {
 public:
  TimeObject(os::ZonedTime t, std::optional<int64_t> mono) : T(std::move(t)), Mono(mono) {}
  os::ZonedTime T;
  // Nanoseconds of the monotonic clock since the process first asked for the time, as Go's
  // runtime counts from its start; only time.Now() and what Add makes of it carry one.
  std::optional<int64_t> Mono;
};

const TimeObject& objectOf(const Value& v) { return *static_cast<const TimeObject*>(v.AsObject()); }

os::MonoTime processStart() {
  static const os::MonoTime start = os::MonoNow();
  return start;
}

std::string timeString(const Value& self) {
  const TimeObject& o = objectOf(self);
  std::string s = os::FormatTime(o.T, "2006-01-02 15:04:05.999999999 -0700 MST");
  if (o.Mono) {
    int64_t m = *o.Mono;
    uint64_t u = m < 0 ? -static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
    s += Sprintf(" m=%s%d.%09d", m < 0 ? "-" : "+", u / 1000000000, u % 1000000000);
  }
  return s;
}

bool timeMethod(const Value& self, std::string_view name, Func* out) {
  os::ZonedTime t = objectOf(self).T;
  if (name == "Format") {
    *out = MakeFunc({&types::String}, &types::String, [t](std::span<const Value> a) -> Result<Value> {
      return Value::String(os::FormatTime(t, a[0].AsString()));
    }, false);
  } else if (name == "Unix") {
    *out = MakeFunc({}, &types::Int64, [t](std::span<const Value>) -> Result<Value> {
      return Value::Int(t.T.Unix, &types::Int64);
    }, false);
  } else if (name == "UnixNano") {
    *out = MakeFunc({}, &types::Int64, [t](std::span<const Value>) -> Result<Value> {
      return Value::Int(os::UnixNanos(t.T), &types::Int64);
    }, false);
  } else if (name == "UTC") {
    *out = MakeFunc({}, &kTimeType, [t](std::span<const Value>) -> Result<Value> {
      return TimeValue(os::In(t.T, os::Location::UTC()));
    }, false);
  } else if (name == "IsZero") {
    *out = MakeFunc({}, &types::Bool, [t](std::span<const Value>) -> Result<Value> {
      os::ZonedTime z = ZeroTime();
      return Value::Bool(t.T.Unix == z.T.Unix && t.T.Nanos == 0);
    }, false);
  } else if (name == "String") {
    std::string s = timeString(self);
    *out = MakeFunc({}, &types::String, [s](std::span<const Value>) -> Result<Value> { return Value::String(s); },
                    false);
  } else {
    return false;
  }
  return true;
}

Value withMono(const os::ZonedTime& t, std::optional<int64_t> mono, const Type* type) {
  return Value::FromObject(std::make_shared<TimeObject>(t, mono), type);
}

}  // namespace

// encoding/json writes a time as RFC 3339 with the fraction of the second.
Value timeJSON(const Value& self) { return Value::String(os::FormatTime(objectOf(self).T, os::kLayoutRFC3339Nano)); }

const Type kTimeType{
    .kind = Kind::kOpaque, .name = "time.Time", .stringer = timeString, .method = timeMethod, .jsonValue = timeJSON};
const Type kTimePtrType{.kind = Kind::kOpaque,
                        .name = "*time.Time",
                        .elem = &kTimeType,
                        .stringer = timeString,
                        .method = timeMethod,
                        .jsonValue = timeJSON};

Value TimeValue(const os::ZonedTime& t) { return withMono(t, std::nullopt, &kTimeType); }
Value TimePointerValue(const os::ZonedTime& t) { return withMono(t, std::nullopt, &kTimePtrType); }

const os::ZonedTime* AsTime(const Value& v) {
  if (v.type() != &kTimeType && v.type() != &kTimePtrType) return nullptr;
  return &objectOf(v).T;
}

Value NowValue(const os::Location& local) {
  os::MonoTime start = processStart();
  os::ZonedTime t = os::In(os::WallNow(), local);
  int64_t mono = std::chrono::duration_cast<os::Duration>(os::MonoNow() - start).count();
  return withMono(t, mono, &kTimeType);
}

Value AddToTime(const Value& t, os::Duration d) {
  const TimeObject& o = objectOf(t);
  os::ZonedTime moved = os::In(os::Add(o.T.T, d), o.T.Loc);
  std::optional<int64_t> mono = o.Mono;
  if (mono) *mono += d.count();
  return withMono(moved, mono, &kTimeType);
}

os::ZonedTime ZeroTime() {
  // Seconds from January 1 of year 1 to the Unix epoch.
  constexpr int64_t kZeroUnix = -62135596800;
  return os::In(os::Time{kZeroUnix, 0, 0}, os::Location::UTC());
}

}  // namespace vorlane::tmpl::host
