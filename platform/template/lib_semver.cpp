// Semantic versions through platform/semver: "semver" gives a version object whose methods
// templates can call ("(semver \"1.2.3\").Major"), "semverCompare" checks a constraint.

#include "platform/semver/semver.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

class VersionObject final : public Object {
 public:
  explicit VersionObject(semver::Version v) : V(std::move(v)) {}
  semver::Version V;
};

const semver::Version& versionOf(const Value& self) { return static_cast<const VersionObject*>(self.AsObject())->V; }

Value versionValue(semver::Version v);

bool versionMethod(const Value& self, std::string_view name, Func* out) {
  const semver::Version& v = versionOf(self);
  auto u = [](uint64_t n) -> Result<Value> { return Value::Uint(n, &types::Uint64); };
  auto s = [](std::string t) -> Result<Value> { return Value::String(std::move(t)); };
  if (name == "Major") {
    *out = Fn({}, &types::Uint64, [v, u](std::span<const Value>) { return u(v.Major()); });
  } else if (name == "Minor") {
    *out = Fn({}, &types::Uint64, [v, u](std::span<const Value>) { return u(v.Minor()); });
  } else if (name == "Patch") {
    *out = Fn({}, &types::Uint64, [v, u](std::span<const Value>) { return u(v.Patch()); });
  } else if (name == "Prerelease") {
    *out = Fn({}, &types::String, [v, s](std::span<const Value>) { return s(v.Prerelease()); });
  } else if (name == "Metadata") {
    *out = Fn({}, &types::String, [v, s](std::span<const Value>) { return s(v.Metadata()); });
  } else if (name == "Original") {
    *out = Fn({}, &types::String, [v, s](std::span<const Value>) { return s(v.Original()); });
  } else if (name == "String") {
    *out = Fn({}, &types::String, [v, s](std::span<const Value>) { return s(v.String()); });
  } else if (name == "Compare") {
    *out = Fn({self.type()}, &types::Int, [v](std::span<const Value> a) -> Result<Value> {
      return Value::Int(v.Compare(versionOf(a[0])));
    });
  } else if (name == "LessThan" || name == "GreaterThan" || name == "Equal") {
    std::string op(name);
    *out = Fn({self.type()}, &types::Bool, [v, op](std::span<const Value> a) -> Result<Value> {
      int c = v.Compare(versionOf(a[0]));
      return Value::Bool(op == "LessThan" ? c < 0 : op == "GreaterThan" ? c > 0 : c == 0);
    });
  } else {
    return false;
  }
  return true;
}

const Type kVersion{.kind = Kind::kOpaque,
                    .name = "*semver.Version",
                    .stringer = [](const Value& self) { return versionOf(self).String(); },
                    .method = versionMethod};

Value versionValue(semver::Version v) { return Value::FromObject(std::make_shared<VersionObject>(std::move(v)), &kVersion); }

}  // namespace

void AddSemverFuncs(FuncMap& m) {
  const Type* str = &types::String;
  m["semver"] = Fn({str}, &kVersion, [](std::span<const Value> a) -> Result<Value> {
    auto v = semver::Version::Parse(a[0].AsString());
    if (!v) return std::unexpected(v.error());
    return versionValue(std::move(*v));
  }, true);
  m["semverCompare"] = Fn({str, str}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    auto c = semver::Constraints::Parse(a[0].AsString());
    if (!c) return std::unexpected(c.error());
    auto v = semver::Version::Parse(a[1].AsString());
    if (!v) return std::unexpected(v.error());
    return Value::Bool(c->Check(*v));
  }, true);
}

}  // namespace vorlane::tmpl::lib
