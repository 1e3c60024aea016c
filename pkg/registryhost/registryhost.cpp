#include "pkg/registryhost/registryhost.h"

#include <optional>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/crypto/ip.h"
#include "platform/regex/regex.h"

namespace vorlane::registryhost {

namespace {

// The repository-name path grammar of the OCI distribution specification, anchored.
constexpr std::string_view kRepositoryPathPattern =
    R"(^[a-z0-9]+(?:(?:\.|_|__|-+)[a-z0-9]+)*(?:/[a-z0-9]+(?:(?:\.|_|__|-+)[a-z0-9]+)*)*$)";

constexpr std::string_view kHostDescription =
    "a lowercase host name containing a dot (registry.example.com), localhost, a single name followed by a port "
    "(registry:5000), or an IP address, an IPv6 one in brackets — each with an optional :port and nothing else";
constexpr std::string_view kPathDescription =
    "one or more segments joined by \"/\", each of lowercase letters and digits, which may be separated inside a "
    "segment by \".\", \"_\", \"__\" or dashes, with no tag, digest or trailing \"/\"";

// Set once by Init, read afterwards.
std::optional<regex::Regexp> repositoryPath;

bool isRepositoryPath(std::string_view path) {
  if (!repositoryPath) Fatal("registryhost: the repository-path pattern is used before start-up");
  return repositoryPath->MatchString(path);
}

struct Authority {
  std::string host, port;
};

std::optional<Authority> splitAuthority(std::string_view text) {
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 == text.size()) return Authority{std::string(text), ""};
    if (text[close + 1] == ':' && close + 2 < text.size()) {
      return Authority{std::string(text.substr(0, close + 1)), std::string(text.substr(close + 2))};
    }
    return std::nullopt;
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Authority{std::string(text), ""};
  if (colon + 1 == text.size() || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  return Authority{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isPort(std::string_view p) {
  if (p.empty() || p.size() > 5 || p[0] == '0') return false;
  int value = 0;
  for (char c : p) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value < 65536;
}

bool isHostName(std::string_view host, bool portGiven) {
  if (host == "localhost") return true;
  std::vector<std::string_view> labels;
  for (size_t start = 0;;) {
    const size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (labels.size() < 2 && !portGiven) return false;
  for (std::string_view l : labels) {
    if (l.empty() || l.size() > 63 || l.front() == '-' || l.back() == '-') return false;
    for (char c : l) {
      if (!((c >= 'a' && c <= 'z') || isDigit(c) || c == '-')) return false;
    }
  }
  const char first = labels.back().front();
  return first >= 'a' && first <= 'z';
}

bool isIPv6Literal(std::string_view text) {
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (char c : inner) {
    if (!(isDigit(c) || (c >= 'a' && c <= 'f') || c == ':')) return false;
  }
  auto ip = crypto::ParseIP(inner);
  return ip && crypto::IPTo4(*ip).size() != 4;
}

// Dotted-decimal IPv4: four decimal parts without leading zeros.
bool isIPv4(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return false;
  auto ip = crypto::ParseIP(text);
  return ip.has_value();
}

}  // namespace

void Init() {
  auto re = regex::Regexp::Compile(kRepositoryPathPattern);
  if (!re) Fatal("registryhost: the repository-path pattern does not compile: " + re.error().Text());
  repositoryPath = std::move(*re);
}

namespace detail {

bool splitHostPort(std::string_view hostport, std::string& host, std::string& port) {
  const size_t i = hostport.rfind(':');
  if (i == std::string_view::npos) return false;
  size_t j = 0, k = 0;
  if (hostport[0] == '[') {
    const size_t end = hostport.find(']');
    if (end == std::string_view::npos) return false;
    if (end + 1 == hostport.size()) return false;
    if (end + 1 != i) return false;
    host = std::string(hostport.substr(1, end - 1));
    j = 1;
    k = end + 1;
  } else {
    host = std::string(hostport.substr(0, i));
    if (host.find(':') != std::string::npos) return false;
  }
  if (hostport.substr(j).find('[') != std::string_view::npos) return false;
  if (hostport.substr(k).find(']') != std::string_view::npos) return false;
  port = std::string(hostport.substr(i + 1));
  return true;
}

}  // namespace detail

std::string Location::Prefix() const { return Path.empty() ? Host : Host + "/" + Path; }

std::string Location::Repository(std::string_view name) const {
  return Path.empty() ? std::string(name) : Path + "/" + std::string(name);
}

std::string Of(std::string_view text) {
  if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) text = text.substr(scheme + 3);
  if (const size_t slash = text.find('/'); slash != std::string_view::npos) text = text.substr(0, slash);
  if (const size_t at = text.rfind('@'); at != std::string_view::npos) text = text.substr(at + 1);
  return std::string(text);
}

bool IsLoopback(std::string_view text) {
  std::string host, port;
  if (!detail::splitHostPort(text, host, port)) host = std::string(text);
  const std::string_view h = strings::Trim(host, "[]");
  if (h == "localhost" || (h.size() >= 10 && h.ends_with(".localhost")) || h == "0.0.0.0") return true;
  auto ip = crypto::ParseIP(h);
  if (!ip) return false;
  const Bytes four = crypto::IPTo4(*ip);
  if (four.size() == 4) return four[0] == 127;
  static const Bytes kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return *ip == kLoopback6;
}

bool IsHost(std::string_view text) {
  auto a = splitAuthority(text);
  if (!a) return false;
  if (!a->port.empty() && !isPort(a->port)) return false;
  if (isIPv4(a->host) || isIPv6Literal(a->host)) return true;
  return isHostName(a->host, !a->port.empty());
}

std::string Normalize(std::string_view text) {
  const std::string lowered = strings::ToLower(Of(text));
  if (auto a = splitAuthority(lowered); a && a->port == "443" && !IsLoopback(a->host)) return a->host;
  return lowered;
}

bool NamesHost(std::string_view text) { return IsHost(Normalize(text)); }

bool Same(std::string_view a, std::string_view b) { return Normalize(a) == Normalize(b); }

Location LocationOf(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {std::string(text), ""};
  return {std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

std::string Quote(std::string_view text) {
  if (text.find('@') != std::string_view::npos) return std::string(kCredentialsPlaceholder);
  return strconv::Quote(text);
}

Error Check(std::string_view what, std::string_view value) {
  const std::string normalized = Normalize(value);
  if (IsHost(value) && value == normalized) return nullptr;
  if (IsHost(normalized)) {
    return Errorf(
        "%s %s is not written as the registry host it names; write %q — lowercase, with no scheme, path, "
        "credentials or default port — which is the spelling that host's trust policy is kept under",
        what, Quote(value), normalized);
  }
  return Errorf("%s %s is not a registry host; write %s", what, Quote(value), kHostDescription);
}

Error CheckLocation(std::string_view what, std::string_view value, std::string_view alternative) {
  std::string_view rest = value;
  const size_t scheme = rest.find("://");
  const bool hadScheme = scheme != std::string_view::npos;
  if (hadScheme) rest = rest.substr(scheme + 3);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) {
    if (IsHost(Normalize(value))) return Check(what, value);
  } else {
    const std::string_view hostPart = rest.substr(0, slash);
    const std::string_view path = rest.substr(slash + 1);
    const std::string normalizedHost = Normalize(hostPart);
    const bool pathOK = isRepositoryPath(path);
    if (!hadScheme && IsHost(hostPart) && hostPart == normalizedHost && pathOK) return nullptr;
    if (IsHost(normalizedHost)) {
      if (pathOK) {
        return Errorf(
            "%s %s is not written as the registry location it names; write %q — the registry host lowercase, with "
            "no scheme, credentials or default port, followed by the repository path — which keeps that host's "
            "trust policy applying to it",
            what, Quote(value), normalizedHost + "/" + std::string(path));
      }
      return Errorf(
          "%s %s names the registry host %q followed by something that is not a repository path; write the host "
          "alone, or the host followed by \"/\" and a repository path, which is %s",
          what, Quote(value), normalizedHost, kPathDescription);
    }
  }
  if (!alternative.empty()) {
    return Errorf(
        "%s %s is not a registry host, alone or followed by a repository path, and it is not %s; write %s, or a "
        "registry host optionally followed by \"/\" and a repository path, where a registry host is %s, and a "
        "repository path is %s",
        what, Quote(value), alternative, alternative, kHostDescription, kPathDescription);
  }
  return Errorf(
      "%s %s is not a registry host, alone or followed by a repository path; write a registry host optionally "
      "followed by \"/\" and a repository path, where a registry host is %s, and a repository path is %s",
      what, Quote(value), kHostDescription, kPathDescription);
}

}  // namespace vorlane::registryhost
