// sprig's date functions: points in time as time.Time values (time_value.h) or Unix seconds,
// written in Go's layouts, in zones from the system's zone database.

#include "platform/os/timefmt.h"
#include "platform/template/host/host_internal.h"
#include "platform/template/host/time_value.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::host {

using lib::kAny;
using lib::kStr;
using lib::kInt;

namespace {

// Which argument types a function's type switch takes besides time.Time and Unix seconds as int
// and int64.
struct Accepts {
  bool pointer = false;  // *time.Time
  bool int32 = false;
};

// The instant a date argument names; the present for anything else, as sprig's default case.
os::Time instantOf(const Value& v, Accepts accepts) {
  if (v.type() == &kTimeType || (accepts.pointer && v.type() == &kTimePtrType)) return AsTime(v)->T;
  if (v.kind() == Kind::kInt) {
    std::string_view name = v.type()->name;
    if (name == "int" || name == "int64" || (accepts.int32 && name == "int32")) return os::Time{v.AsInt(), 0, 0};
  }
  return os::WallNow();
}

// time.LoadLocation as sprig uses it: "Local" is the local zone, a zone that does not load is UTC.
os::Location zoneNamed(std::string_view name, const os::Location& local) {
  if (name == "Local") return local;
  auto loc = os::LoadLocation(name);
  return loc ? *loc : os::Location::UTC();
}

std::string dateInZone(std::string_view layout, const Value& date, std::string_view zone, const os::Location& local) {
  os::Time t = instantOf(date, {.pointer = true, .int32 = true});
  return os::FormatTime(os::In(t, zoneNamed(zone, local)), layout);
}

}  // namespace

void AddDateFuncs(FuncMap& m, const os::Location& local) {
  using lib::Fn;
  m["now"] = Fn({}, &kTimeType, [local](std::span<const Value>) -> Result<Value> { return NowValue(local); });
  m["date"] = Fn({kStr, kAny}, kStr, [local](std::span<const Value> a) {
    return lib::Text(dateInZone(a[0].AsString(), a[1], "Local", local));
  });
  m["htmlDate"] = Fn({kAny}, kStr, [local](std::span<const Value> a) {
    return lib::Text(dateInZone("2006-01-02", a[0], "Local", local));
  });
  m["htmlDateInZone"] = Fn({kAny, kStr}, kStr, [local](std::span<const Value> a) {
    return lib::Text(dateInZone("2006-01-02", a[0], a[1].AsString(), local));
  });
  Func inZone = Fn({kStr, kAny, kStr}, kStr, [local](std::span<const Value> a) {
    return lib::Text(dateInZone(a[0].AsString(), a[1], a[2].AsString(), local));
  });
  m["dateInZone"] = inZone;
  m["date_in_zone"] = inZone;

  Func modify = Fn({kStr, &kTimeType}, &kTimeType, [](std::span<const Value> a) -> Result<Value> {
    auto d = os::ParseDuration(a[0].AsString());
    if (!d) return a[1];
    return AddToTime(a[1], *d);
  });
  m["dateModify"] = modify;
  m["date_modify"] = modify;
  Func mustModify = Fn({kStr, &kTimeType}, &kTimeType, [](std::span<const Value> a) -> Result<Value> {
    auto d = os::ParseDuration(a[0].AsString());
    if (!d) return std::unexpected(d.error());
    return AddToTime(a[1], *d);
  }, true);
  m["mustDateModify"] = mustModify;
  m["must_date_modify"] = mustModify;

  m["ago"] = Fn({kAny}, kStr, [](std::span<const Value> a) {
    os::Duration since = os::Sub(os::WallNow(), instantOf(a[0], {}));
    return lib::Text(os::FormatDuration(os::RoundDuration(since, std::chrono::seconds(1))));
  });
  m["toDate"] = Fn({kStr, kStr}, &kTimeType, [local](std::span<const Value> a) -> Result<Value> {
    auto t = os::ParseTimeInLocation(a[0].AsString(), a[1].AsString(), local);
    return TimeValue(t ? *t : ZeroTime());
  });
  m["mustToDate"] = Fn({kStr, kStr}, &kTimeType, [local](std::span<const Value> a) -> Result<Value> {
    auto t = os::ParseTimeInLocation(a[0].AsString(), a[1].AsString(), local);
    if (!t) return std::unexpected(t.error());
    return TimeValue(*t);
  }, true);
  m["unixEpoch"] = Fn({&kTimeType}, kStr, [](std::span<const Value> a) {
    return lib::Text(std::to_string(AsTime(a[0])->T.Unix));
  });
}

void AddDurationRoundOfTime(FuncMap& m) {
  auto it = m.find("durationRound");
  if (it == m.end()) return;
  Func portable = it->second;
  Func f = portable;
  f.body = [body = portable.body](std::span<const Value> a) -> Result<Value> {
    // sprig's type switch: time.Time itself, not a pointer to one.
    if (a.size() == 1 && a[0].type() == &kTimeType) {
      os::Duration since = os::Sub(os::WallNow(), AsTime(a[0])->T);
      Value d = Value::Int(since.count(), &types::Int64);
      return body(std::span<const Value>(&d, 1));
    }
    return body(a);
  };
  it->second = std::move(f);
}

}  // namespace vorlane::tmpl::host
