// urlParse and urlJoin: URLs read and written through Go's net/url (platform/neturl), as sprig
// does.

#include "platform/neturl/neturl.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

// sprig's dictGetOrEmpty: "" when missing; a value that is no text panics.
Result<std::string> field(const Value& d, std::string_view key) {
  Value v;
  if (!d.Find(key, &v)) return std::string();
  if (!v.IsValid() || v.kind() == Kind::kInterface) return std::unexpected(NilDereference());
  if (v.kind() != Kind::kString) {
    return std::unexpected(Panic("unable to parse " + std::string(key) + " key, must be of type string, but " +
                                 KindName(v) + " found"));
  }
  return std::string(v.AsString());
}

}  // namespace

void AddURLFuncs(FuncMap& m) {
  m["urlParse"] = Fn({&types::String}, &types::Map, [](std::span<const Value> a) -> Result<Value> {
    auto u = neturl::ParseURL(a[0].AsString());
    if (!u) return std::unexpected(Panic("unable to parse url: " + u.error().Text()));
    std::map<std::string, Value, std::less<>> d;
    d["scheme"] = Value::String(u->Scheme);
    d["host"] = Value::String(u->Host);
    d["hostname"] = Value::String(u->Hostname());
    d["path"] = Value::String(u->Path);
    d["query"] = Value::String(u->RawQuery);
    d["opaque"] = Value::String(u->Opaque);
    d["fragment"] = Value::String(u->Fragment);
    d["userinfo"] = Value::String(u->User ? u->User->String() : "");
    return NewMap(std::move(d));
  });
  m["urlJoin"] = Fn({&types::Map}, &types::String, [](std::span<const Value> a) -> Result<Value> {
    neturl::URL u;
    for (auto [key, dest] : {std::pair<const char*, std::string*>{"scheme", &u.Scheme}, {"host", &u.Host},
                             {"path", &u.Path}, {"query", &u.RawQuery}, {"opaque", &u.Opaque},
                             {"fragment", &u.Fragment}}) {
      auto v = field(a[0], key);
      if (!v) return std::unexpected(v.error());
      *dest = *v;
    }
    auto userinfo = field(a[0], "userinfo");
    if (!userinfo) return std::unexpected(userinfo.error());
    if (!userinfo->empty()) {
      auto temp = neturl::ParseURL("proto://" + *userinfo + "@host");
      if (!temp) return std::unexpected(Panic("unable to parse userinfo in dict: " + temp.error().Text()));
      u.User = temp->User;
    }
    return Value::String(u.String());
  });
}

}  // namespace vorlane::tmpl::lib
