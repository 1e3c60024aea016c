// urlParse and urlJoin: URLs read and written as Go's net/url does (its escaping modes, its
// checks of hosts, ports, user information and escapes, and its messages).

#include <optional>

#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

enum class Mode { kPath, kPathSegment, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned char unhex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool shouldEscape(unsigned char c, Mode mode) {
  if (isAlnum(c)) return false;
  if (mode == Mode::kHost || mode == Mode::kZone) {
    if (std::string_view("!$&'()*+,;=:[]<>\"").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
      switch (mode) {
        case Mode::kPath: return c == '?';
        case Mode::kPathSegment: return c == '/' || c == ';' || c == ',' || c == '?';
        case Mode::kUserPassword: return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::kQueryComponent: return true;
        case Mode::kFragment: return false;
        default: break;
      }
      break;
    default:
      break;
  }
  if (mode == Mode::kFragment && (c == '!' || c == '(' || c == ')' || c == '*')) return false;
  return true;
}

Result<std::string> unescape(std::string_view s, Mode mode) {
  size_t n = 0;
  bool hasPlus = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      n++;
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return std::unexpected(New("invalid URL escape " + strconv::Quote(s.substr(i, 3))));
      }
      std::string_view esc = s.substr(i, 3);
      if (mode == Mode::kHost && unhex(s[i + 1]) < 8 && esc != "%25") {
        return std::unexpected(New("invalid URL escape " + strconv::Quote(esc)));
      }
      if (mode == Mode::kZone) {
        unsigned char v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
        if (esc != "%25" && v != ' ' && shouldEscape(v, Mode::kHost)) {
          return std::unexpected(New("invalid URL escape " + strconv::Quote(esc)));
        }
      }
      i += 3;
    } else if (c == '+') {
      hasPlus = mode == Mode::kQueryComponent;
      i++;
    } else {
      if ((mode == Mode::kHost || mode == Mode::kZone) && c < 0x80 && shouldEscape(c, mode)) {
        return std::unexpected(New("invalid character " + strconv::Quote(s.substr(i, 1)) + " in host name"));
      }
      i++;
    }
  }
  if (n == 0 && !hasPlus) return std::string(s);
  std::string t;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '%') {
      t += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      i += 2;
    } else if (s[i] == '+') {
      t += mode == Mode::kQueryComponent ? ' ' : '+';
    } else {
      t += s[i];
    }
  }
  return t;
}

std::string escape(std::string_view s, Mode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string t;
  for (unsigned char c : s) {
    if (c == ' ' && mode == Mode::kQueryComponent) {
      t += '+';
    } else if (shouldEscape(c, mode)) {
      t += '%';
      t += kHex[c >> 4];
      t += kHex[c & 15];
    } else {
      t += static_cast<char>(c);
    }
  }
  return t;
}

bool validEncoded(std::string_view s, Mode mode) {
  for (unsigned char c : s) {
    if (std::string_view("!$&'()*+,;=:@[]%").find(static_cast<char>(c)) != std::string_view::npos) continue;
    if (shouldEscape(c, mode)) return false;
  }
  return true;
}

bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (isAlnum(c)) continue;
    if (std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return true;
}

struct User {
  std::string name, password;
  bool passwordSet = false;
  std::string String() const {
    std::string s = escape(name, Mode::kUserPassword);
    if (passwordSet) s += ":" + escape(password, Mode::kUserPassword);
    return s;
  }
};

struct Url {
  std::string scheme, opaque, host, path, rawPath, rawQuery, fragment, rawFragment;
  std::optional<User> user;
  bool omitHost = false, forceQuery = false;

  std::string EscapedPath() const {
    if (!rawPath.empty() && validEncoded(rawPath, Mode::kPath)) {
      auto p = unescape(rawPath, Mode::kPath);
      if (p && *p == path) return rawPath;
    }
    if (path == "*") return "*";
    return escape(path, Mode::kPath);
  }
  std::string EscapedFragment() const {
    if (!rawFragment.empty() && validEncoded(rawFragment, Mode::kFragment)) {
      auto f = unescape(rawFragment, Mode::kFragment);
      if (f && *f == fragment) return rawFragment;
    }
    return escape(fragment, Mode::kFragment);
  }
  std::string Hostname() const {
    std::string_view h = host;
    size_t colon = h.rfind(':');
    if (colon != std::string_view::npos && validOptionalPort(h.substr(colon))) h = h.substr(0, colon);
    if (h.starts_with("[") && h.ends_with("]")) h = h.substr(1, h.size() - 2);
    return std::string(h);
  }
  std::string String() const {
    std::string buf;
    if (!scheme.empty()) buf += scheme + ":";
    if (!opaque.empty()) {
      buf += opaque;
    } else {
      if (!scheme.empty() || !host.empty() || user) {
        if (!(omitHost && host.empty() && !user)) {
          if (!host.empty() || !path.empty() || user) buf += "//";
          if (user) buf += user->String() + "@";
          if (!host.empty()) buf += escape(host, Mode::kHost);
        }
      }
      std::string p = EscapedPath();
      if (!p.empty() && p[0] != '/' && !host.empty()) buf += '/';
      if (buf.empty() && strings::Contains(strings::Cut(p, "/").before, ":")) buf += "./";
      buf += p;
    }
    if (forceQuery || !rawQuery.empty()) buf += "?" + rawQuery;
    if (!fragment.empty()) buf += "#" + EscapedFragment();
    return buf;
  }
};

Result<std::string> parseHost(std::string_view host) {
  if (host.starts_with("[")) {
    size_t i = host.rfind(']');
    if (i == std::string_view::npos) return std::unexpected(New("missing ']' in host"));
    std::string_view colonPort = host.substr(i + 1);
    if (!validOptionalPort(colonPort)) return std::unexpected(New("invalid port " + strconv::Quote(colonPort) + " after host"));
    size_t zone = host.substr(0, i).find("%25");
    if (zone != std::string_view::npos) {
      auto h1 = unescape(host.substr(0, zone), Mode::kHost);
      if (!h1) return h1;
      auto h2 = unescape(host.substr(zone, i - zone), Mode::kZone);
      if (!h2) return h2;
      auto h3 = unescape(host.substr(i), Mode::kHost);
      if (!h3) return h3;
      return *h1 + *h2 + *h3;
    }
  } else if (size_t i = host.rfind(':'); i != std::string_view::npos) {
    std::string_view colonPort = host.substr(i);
    if (!validOptionalPort(colonPort)) return std::unexpected(New("invalid port " + strconv::Quote(colonPort) + " after host"));
  }
  return unescape(host, Mode::kHost);
}

Error parseAuthority(std::string_view authority, Url& u) {
  size_t at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return host.error();
  u.host = *host;
  if (at == std::string_view::npos) return nullptr;
  std::string_view userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return New("net/url: invalid userinfo");
  User user;
  auto cut = strings::Cut(userinfo, ":");
  auto name = unescape(cut.before, Mode::kUserPassword);
  if (!name) return name.error();
  user.name = *name;
  if (cut.found) {
    auto password = unescape(cut.after, Mode::kUserPassword);
    if (!password) return password.error();
    user.password = *password;
    user.passwordSet = true;
  }
  u.user = user;
  return nullptr;
}

Error parseWithoutFragment(std::string_view raw, Url& u) {
  for (unsigned char c : raw) {
    if (c < ' ' || c == 0x7f) return New("net/url: invalid control character in URL");
  }
  if (raw == "*") {
    u.path = "*";
    return nullptr;
  }
  std::string_view rest = raw;
  for (size_t i = 0; i < raw.size(); i++) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return New("missing protocol scheme");
      u.scheme = strings::ToLower(raw.substr(0, i));
      rest = raw.substr(i + 1);
    }
    break;
  }
  if (rest.ends_with("?") && strings::Count(rest, "?") == 1) {
    u.forceQuery = true;
    rest.remove_suffix(1);
  } else {
    auto cut = strings::Cut(rest, "?");
    rest = cut.before;
    u.rawQuery = std::string(cut.after);
  }
  if (!rest.starts_with("/")) {
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);
      return nullptr;
    }
    if (strings::Contains(strings::Cut(rest, "/").before, ":")) {
      return New("first path segment in URL cannot contain colon");
    }
  }
  if ((!u.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = "";
    if (size_t i = authority.find('/'); i != std::string_view::npos) {
      rest = authority.substr(i);
      authority = authority.substr(0, i);
    }
    if (Error err = parseAuthority(authority, u)) return err;
  } else if (!u.scheme.empty() && rest.starts_with("/")) {
    u.omitHost = true;
  }
  auto path = unescape(rest, Mode::kPath);
  if (!path) return path.error();
  u.path = *path;
  u.rawPath = escape(u.path, Mode::kPath) == rest ? "" : std::string(rest);
  return nullptr;
}

Result<Url> parseURL(std::string_view raw) {
  auto cut = strings::Cut(raw, "#");
  Url u;
  if (Error err = parseWithoutFragment(cut.before, u)) {
    return std::unexpected(New("parse " + strconv::Quote(cut.before) + ": " + err.Text()));
  }
  if (cut.after.empty()) return u;
  auto frag = unescape(cut.after, Mode::kFragment);
  if (!frag) return std::unexpected(New("parse " + strconv::Quote(raw) + ": " + frag.error().Text()));
  u.fragment = *frag;
  u.rawFragment = escape(u.fragment, Mode::kFragment) == cut.after ? "" : std::string(cut.after);
  return u;
}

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
    auto u = parseURL(a[0].AsString());
    if (!u) return std::unexpected(Panic("unable to parse url: " + u.error().Text()));
    std::map<std::string, Value, std::less<>> d;
    d["scheme"] = Value::String(u->scheme);
    d["host"] = Value::String(u->host);
    d["hostname"] = Value::String(u->Hostname());
    d["path"] = Value::String(u->path);
    d["query"] = Value::String(u->rawQuery);
    d["opaque"] = Value::String(u->opaque);
    d["fragment"] = Value::String(u->fragment);
    d["userinfo"] = Value::String(u->user ? u->user->String() : "");
    return NewMap(std::move(d));
  });
  m["urlJoin"] = Fn({&types::Map}, &types::String, [](std::span<const Value> a) -> Result<Value> {
    Url u;
    for (auto [key, dest] : {std::pair<const char*, std::string*>{"scheme", &u.scheme}, {"host", &u.host},
                             {"path", &u.path}, {"query", &u.rawQuery}, {"opaque", &u.opaque},
                             {"fragment", &u.fragment}}) {
      auto v = field(a[0], key);
      if (!v) return std::unexpected(v.error());
      *dest = *v;
    }
    auto userinfo = field(a[0], "userinfo");
    if (!userinfo) return std::unexpected(userinfo.error());
    if (!userinfo->empty()) {
      auto temp = parseURL("proto://" + *userinfo + "@host");
      if (!temp) return std::unexpected(Panic("unable to parse userinfo in dict: " + temp.error().Text()));
      u.user = temp->user;
    }
    return Value::String(u.String());
  });
}

}  // namespace vorlane::tmpl::lib
