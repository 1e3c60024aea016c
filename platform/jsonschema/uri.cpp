#include "platform/jsonschema/uri.h"

namespace vorlane::jsonschema {

namespace {

struct Parts {
  std::string scheme, authority, path, query, fragment;
  bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
};

Parts split(std::string_view u) {
  Parts p;
  if (auto h = u.find('#'); h != std::string_view::npos) {
    p.hasFragment = true;
    p.fragment = u.substr(h + 1);
    u = u.substr(0, h);
  }
  if (auto q = u.find('?'); q != std::string_view::npos) {
    p.hasQuery = true;
    p.query = u.substr(q + 1);
    u = u.substr(0, q);
  }
  // A scheme: a letter, then letters, digits, "+", "-", ".", up to ":".
  size_t i = 0;
  if (!u.empty() && std::isalpha(static_cast<unsigned char>(u[0]))) {
    while (i < u.size() && (std::isalnum(static_cast<unsigned char>(u[i])) || u[i] == '+' || u[i] == '-' || u[i] == '.')) ++i;
    if (i < u.size() && u[i] == ':') {
      p.hasScheme = true;
      p.scheme = u.substr(0, i);
      u = u.substr(i + 1);
    }
  }
  if (u.substr(0, 2) == "//") {
    p.hasAuthority = true;
    u = u.substr(2);
    size_t e = u.find('/');
    if (e == std::string_view::npos) e = u.size();
    p.authority = u.substr(0, e);
    u = u.substr(e);
  }
  p.path = u;
  return p;
}

std::string removeDots(std::string_view in) {
  std::vector<std::string> out;
  const bool abs = !in.empty() && in[0] == '/';
  size_t i = abs ? 1 : 0;
  bool trailing = false;
  while (i <= in.size()) {
    size_t e = in.find('/', i);
    if (e == std::string_view::npos) e = in.size();
    std::string_view seg = in.substr(i, e - i);
    trailing = false;
    if (seg == ".") {
      trailing = true;
    } else if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.emplace_back(seg);
    }
    i = e + 1;
  }
  std::string r = abs ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) r += '/';
    r += out[k];
  }
  if (trailing && !r.empty() && r.back() != '/') r += '/';
  return r;
}

std::string join(const Parts& p) {
  std::string r;
  if (p.hasScheme) r += p.scheme + ":";
  if (p.hasAuthority) r += "//" + p.authority;
  r += p.path;
  if (p.hasQuery) r += "?" + p.query;
  if (p.hasFragment) r += "#" + p.fragment;
  return r;
}

}  // namespace

std::string ResolveURI(std::string_view base, std::string_view ref) {
  Parts r = split(ref);
  Parts b = split(base);
  Parts t;
  if (r.hasScheme) {
    t = r;
    t.path = removeDots(r.path);
  } else {
    t.scheme = b.scheme;
    t.hasScheme = b.hasScheme;
    if (r.hasAuthority) {
      t.hasAuthority = true;
      t.authority = r.authority;
      t.path = removeDots(r.path);
      t.query = r.query;
      t.hasQuery = r.hasQuery;
    } else {
      t.hasAuthority = b.hasAuthority;
      t.authority = b.authority;
      if (r.path.empty()) {
        t.path = b.path;
        t.query = r.hasQuery ? r.query : b.query;
        t.hasQuery = r.hasQuery || b.hasQuery;
      } else {
        if (r.path[0] == '/') {
          t.path = removeDots(r.path);
        } else {
          std::string merged;
          if (b.hasAuthority && b.path.empty()) {
            merged = "/" + r.path;
          } else {
            auto slash = b.path.rfind('/');
            merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
          }
          t.path = removeDots(merged);
        }
        t.query = r.query;
        t.hasQuery = r.hasQuery;
      }
    }
  }
  t.fragment = r.fragment;
  t.hasFragment = r.hasFragment;
  return join(t);
}

std::string StripFragment(std::string_view uri) {
  auto h = uri.find('#');
  return std::string(h == std::string_view::npos ? uri : uri.substr(0, h));
}

std::string Fragment(std::string_view uri) {
  auto h = uri.find('#');
  if (h == std::string_view::npos) return "";
  return PercentDecode(uri.substr(h + 1));
}

std::string PercentDecode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int h = hex(s[i + 1]), l = hex(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string EscapeToken(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::string UnescapeToken(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~' && i + 1 < s.size() && (s[i + 1] == '0' || s[i + 1] == '1')) {
      out += s[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<std::vector<std::string>> PointerTokens(std::string_view p) {
  std::vector<std::string> out;
  if (p.empty()) return out;
  if (p[0] != '/') return std::nullopt;
  size_t i = 1;
  while (true) {
    size_t e = p.find('/', i);
    if (e == std::string_view::npos) {
      out.push_back(UnescapeToken(p.substr(i)));
      break;
    }
    out.push_back(UnescapeToken(p.substr(i, e - i)));
    i = e + 1;
  }
  return out;
}

}  // namespace vorlane::jsonschema
