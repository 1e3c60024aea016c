#include <cstdlib>
#include <mutex>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/crypto/ip.h"
#include "platform/http/transport.h"

namespace vorlane::http {

namespace {

std::string getEnvAny(const char* upper, const char* lower) {
  if (const char* v = std::getenv(upper); v != nullptr && *v != 0) return v;
  if (const char* v = std::getenv(lower); v != nullptr) return v;
  return "";
}

std::optional<URL> parseProxy(const std::string& proxy) {
  if (proxy.empty()) return std::nullopt;
  auto u = ParseURL(proxy);
  if (!u || (u->Scheme != "http" && u->Scheme != "https" && u->Scheme != "socks5")) {
    // A bare "host:port" means an http proxy.
    if (auto withScheme = ParseURL("http://" + proxy)) return *withScheme;
  }
  if (!u) return std::nullopt;
  return *u;
}

struct HostPort {
  std::string host, port;
  bool ok = false;
};

// Go's net.SplitHostPort, for the forms a URL's canonical address and NO_PROXY entries take.
HostPort splitHostPort(std::string_view s) {
  HostPort hp;
  size_t colon = s.rfind(':');
  if (colon == std::string_view::npos) return hp;
  std::string_view host = s.substr(0, colon);
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return hp;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return hp;
  }
  hp.host = std::string(host);
  hp.port = std::string(s.substr(colon + 1));
  hp.ok = true;
  return hp;
}

Bytes to16(const Bytes& ip) {
  if (ip.size() == 16) return ip;
  Bytes out(16, 0);
  out[10] = out[11] = 0xff;
  std::copy(ip.begin(), ip.end(), out.begin() + 12);
  return out;
}

bool isLoopback(const Bytes& ip) {
  Bytes v4 = crypto::IPTo4(ip);
  if (v4.size() == 4) return v4[0] == 127;
  Bytes one(16, 0);
  one[15] = 1;
  return ip == one;
}

struct Matcher {
  enum Kind { kAll, kIP, kCIDR, kDomain } kind = kAll;
  Bytes ip;        // kIP, kCIDR (16 bytes)
  int prefix = 0;  // kCIDR, in bits of the 16-byte form
  std::string host, port;
  bool matchHost = false;

  bool match(const std::string& h, const std::string& p, const std::optional<Bytes>& addr) const {
    switch (kind) {
      case kAll: return true;
      case kIP: return addr && to16(*addr) == ip && (port.empty() || port == p);
      case kCIDR: {
        if (!addr) return false;
        Bytes a = to16(*addr);
        for (int bit = 0; bit < prefix; bit++) {
          int mask = 0x80 >> (bit % 8);
          if ((a[bit / 8] & mask) != (ip[bit / 8] & mask)) return false;
        }
        return true;
      }
      case kDomain:
        if (h.ends_with(host) || (matchHost && h == host.substr(1))) return port.empty() || port == p;
        return false;
    }
    return false;
  }
};

std::optional<Matcher> parseCIDR(std::string_view s) {
  size_t slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = crypto::ParseIP(s.substr(0, slash));
  if (!ip) return std::nullopt;
  std::string_view bits = s.substr(slash + 1);
  if (bits.empty() || bits.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : bits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  int max = ip->size() == 4 ? 32 : 128;
  if (n > max) return std::nullopt;
  Matcher m;
  m.kind = Matcher::kCIDR;
  m.ip = to16(*ip);
  m.prefix = ip->size() == 4 ? n + 96 : n;
  return m;
}

struct Config {
  std::optional<URL> httpProxy, httpsProxy;
  bool cgi = false;
  std::vector<Matcher> ipMatchers, domainMatchers;

  explicit Config(const ProxyConfig& c) : httpProxy(parseProxy(c.HTTPProxy)), httpsProxy(parseProxy(c.HTTPSProxy)), cgi(c.CGI) {
    for (const std::string& entry : strings::Split(c.NoProxy, ",")) {
      std::string p = strings::ToLower(strings::TrimSpace(entry));
      if (p.empty()) continue;
      if (p == "*") {
        ipMatchers = {Matcher{}};
        domainMatchers = {Matcher{}};
        return;
      }
      if (auto cidr = parseCIDR(p)) {
        ipMatchers.push_back(*cidr);
        continue;
      }
      std::string phost = p, pport;
      if (HostPort hp = splitHostPort(p); hp.ok) {
        if (hp.host.empty()) continue;
        phost = hp.host;
        pport = hp.port;
      }
      if (auto ip = crypto::ParseIP(phost)) {
        Matcher m;
        m.kind = Matcher::kIP;
        m.ip = to16(*ip);
        m.port = pport;
        ipMatchers.push_back(m);
        continue;
      }
      if (phost.empty()) continue;
      if (phost.starts_with("*.")) phost = phost.substr(1);
      Matcher m;
      m.kind = Matcher::kDomain;
      if (phost[0] != '.') {
        m.matchHost = true;
        phost = "." + phost;
      }
      m.host = phost;
      m.port = pport;
      domainMatchers.push_back(m);
    }
  }

  bool useProxy(const std::string& addr) const {
    if (addr.empty()) return true;
    HostPort hp = splitHostPort(addr);
    if (!hp.ok) return false;
    if (hp.host == "localhost") return false;
    auto ip = crypto::ParseIP(hp.host);
    if (ip && isLoopback(*ip)) return false;
    std::string host = strings::ToLower(strings::TrimSpace(hp.host));
    if (ip) {
      for (const auto& m : ipMatchers) {
        if (m.match(host, hp.port, ip)) return false;
      }
    }
    for (const auto& m : domainMatchers) {
      if (m.match(host, hp.port, ip)) return false;
    }
    return true;
  }
};

std::string canonicalAddr(const URL& u) {
  std::string host = u.Hostname();
  std::string port = u.Port();
  if (port.empty()) port = u.Scheme == "https" ? "443" : u.Scheme == "socks5" ? "1080" : "80";
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

}  // namespace

ProxyConfig ProxyConfigFromEnvironment() {
  ProxyConfig c;
  c.HTTPProxy = getEnvAny("HTTP_PROXY", "http_proxy");
  c.HTTPSProxy = getEnvAny("HTTPS_PROXY", "https_proxy");
  c.NoProxy = getEnvAny("NO_PROXY", "no_proxy");
  const char* cgi = std::getenv("REQUEST_METHOD");
  c.CGI = cgi != nullptr && *cgi != 0;
  return c;
}

ProxyFunc ProxyFuncFor(const ProxyConfig& config) {
  auto cfg = std::make_shared<const Config>(config);
  return [cfg](const URL& target) -> Result<std::optional<URL>> {
    const std::optional<URL>* proxy = nullptr;
    if (target.Scheme == "https") {
      proxy = &cfg->httpsProxy;
    } else if (target.Scheme == "http") {
      proxy = &cfg->httpProxy;
      if (*proxy && cfg->cgi) {
        return std::unexpected(New("refusing to use HTTP_PROXY value in CGI environment"));
      }
    }
    if (proxy == nullptr || !*proxy) return std::nullopt;
    if (!cfg->useProxy(canonicalAddr(target))) return std::nullopt;
    return **proxy;
  };
}

Result<std::optional<URL>> ProxyFromEnvironment(const URL& target) {
  static std::once_flag once;
  static ProxyFunc* fn = nullptr;
  std::call_once(once, [] { fn = new ProxyFunc(ProxyFuncFor(ProxyConfigFromEnvironment())); });
  return (*fn)(target);
}

}  // namespace vorlane::http
