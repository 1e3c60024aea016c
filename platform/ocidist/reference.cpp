#include "platform/ocidist/reference.h"

#include "platform/http/url.h"

namespace vorlane::ocidist {

namespace {

bool lowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// One path component: alphanumeric runs joined by exactly one separator ("." "_" "__" or "-"+).
bool isComponent(std::string_view s) {
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < s.size() && lowerAlnum(s[i])) ++i;
    if (i == start) return false;  // a component (and every run after a separator) starts alphanumeric
    if (i == s.size()) return true;
    if (s[i] == '.') {
      ++i;
    } else if (s[i] == '_') {
      ++i;
      if (i < s.size() && s[i] == '_') ++i;
    } else if (s[i] == '-') {
      while (i < s.size() && s[i] == '-') ++i;
    } else {
      return false;
    }
  }
}

}  // namespace

bool IsRepositoryName(std::string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!isComponent(part)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool IsTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 128) return false;
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  if (!word(tag[0])) return false;
  for (char c : tag.substr(1)) {
    if (!word(c) && c != '.' && c != '-') return false;
  }
  return true;
}

bool IsRegistryAuthority(std::string_view host) {
  if (host.empty()) return false;
  auto u = http::ParseURL("dummy://" + std::string(host));
  return u && u->Host == host;
}

}  // namespace vorlane::ocidist

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/crypto/ip.h"

namespace vorlane::ocidist {

bool IsDigest(std::string_view digest) {
  auto cut = strings::Cut(digest, ":");
  if (!cut.found) return false;
  size_t want = 0;
  if (cut.before == "sha256") {
    want = 64;
  } else if (cut.before == "sha512") {
    want = 128;
  } else {
    return false;
  }
  if (cut.after.size() != want) return false;
  for (char c : cut.after) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string Reference::String() const {
  std::string out = Name();
  if (Ref.empty()) return out;
  return out + (HasDigest() ? "@" : ":") + Ref;
}

Result<Reference> ParseReference(std::string_view text) {
  auto slash = strings::Cut(text, "/");
  if (!slash.found || slash.before.empty()) {
    return std::unexpected(Errorf("invalid reference: missing registry or repository: %q", text));
  }
  Reference out;
  out.Registry = std::string(slash.before);
  if (!IsRegistryAuthority(out.Registry)) {
    return std::unexpected(Errorf("invalid reference: invalid registry %q", out.Registry));
  }
  std::string_view path = slash.after;
  std::string_view tag, digest;
  if (auto at = strings::Cut(path, "@"); at.found) {
    path = at.before;
    digest = at.after;
    if (!IsDigest(digest)) return std::unexpected(Errorf("invalid reference: invalid digest %q", digest));
  }
  // A colon after the last "/" opens a tag.
  size_t lastSlash = path.rfind('/');
  size_t colon = path.find(':', lastSlash == std::string_view::npos ? 0 : lastSlash);
  if (colon != std::string_view::npos) {
    tag = path.substr(colon + 1);
    path = path.substr(0, colon);
    if (!IsTag(tag)) return std::unexpected(Errorf("invalid reference: invalid tag %q", tag));
  }
  if (!IsRepositoryName(path)) return std::unexpected(Errorf("invalid reference: invalid repository %q", path));
  out.Repository = std::string(path);
  out.Ref = std::string(!digest.empty() ? digest : tag);
  return out;
}

bool IsLoopbackHost(std::string_view host) {
  std::string_view h = host;
  if (h.starts_with("[")) {
    size_t end = h.find(']');
    if (end == std::string_view::npos) return false;
    h = h.substr(1, end - 1);
  } else if (size_t colon = h.rfind(':'); colon != std::string_view::npos && h.find(':') == colon) {
    h = h.substr(0, colon);
  }
  if (h == "localhost" || h.ends_with(".localhost") || h == "0.0.0.0") return true;
  auto ip = crypto::ParseIP(h);
  if (!ip) return false;
  Bytes v4 = crypto::IPTo4(*ip);
  if (v4.size() == 4) return v4[0] == 127;
  static const Bytes kLoopback6 = [] {
    Bytes b(16, 0);
    b[15] = 1;
    return b;
  }();
  return *ip == kLoopback6;
}

}  // namespace vorlane::ocidist
