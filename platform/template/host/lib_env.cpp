// sprig's environment functions and host-name lookup.

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

#include "platform/crypto/random.h"
#include "platform/os/env.h"
#include "platform/template/host/host_internal.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::host {

using lib::kStr;

namespace {

bool shellSpecial(char c) { return std::string_view("*#$@!?-0123456789").find(c) != std::string_view::npos; }
bool nameByte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The variable name after a '$' (rest is non-empty) as Go's os.Expand reads it, and the bytes
// it takes. An empty name that takes bytes is bad syntax, dropped; one that takes none leaves
// the '$' as it is.
std::pair<std::string_view, size_t> shellName(std::string_view rest) {
  if (rest[0] == '{') {
    if (rest.size() > 2 && shellSpecial(rest[1]) && rest[2] == '}') return {rest.substr(1, 1), 3};
    size_t close = rest.find('}', 1);
    if (close == std::string_view::npos) return {{}, 1};
    if (close == 1) return {{}, 2};
    return {rest.substr(1, close - 1), close + 1};
  }
  if (shellSpecial(rest[0])) return {rest.substr(0, 1), 1};
  size_t n = 0;
  while (n < rest.size() && nameByte(rest[n])) n++;
  return {rest.substr(0, n), n};
}

// os.ExpandEnv: $name and ${name} replaced by the variable's value ("" when unset).
std::string expandEnv(std::string_view s) {
  std::string out;
  size_t copied = 0;
  for (size_t j = 0; j < s.size(); j++) {
    if (s[j] != '$' || j + 1 == s.size()) continue;
    out.append(s.substr(copied, j - copied));
    auto [name, width] = shellName(s.substr(j + 1));
    if (!name.empty()) {
      out += os::Getenv(std::string(name));
    } else if (width == 0) {
      out += '$';
    }
    j += width;
    copied = j + 1;
  }
  if (copied < s.size()) out.append(s.substr(copied));
  return out;
}

// net.LookupHost: the host's addresses as text, each once, in the resolver's order.
std::vector<std::string> lookupHost(const std::string& name) {
  std::vector<std::string> out;
  if (name.find('\0') != std::string::npos) return out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return out;
  for (addrinfo* p = res; p != nullptr; p = p->ai_next) {
    char host[NI_MAXHOST];
    if (getnameinfo(p->ai_addr, p->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    if (std::find(out.begin(), out.end(), host) == out.end()) out.emplace_back(host);
  }
  freeaddrinfo(res);
  return out;
}

}  // namespace

void AddEnvFuncs(FuncMap& m) {
  using lib::Fn;
  m["env"] = Fn({kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    return Value::String(os::Getenv(std::string(a[0].AsString())));
  });
  m["expandenv"] = Fn({kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    return Value::String(expandEnv(a[0].AsString()));
  });
  m["getHostByName"] = Fn({kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    std::vector<std::string> addrs = lookupHost(std::string(a[0].AsString()));
    // sprig picks one at random, and panics (in rand.Intn) when there is none.
    if (addrs.empty()) return std::unexpected(lib::Panic("invalid argument to Intn"));
    auto i = crypto::RandomBelow(addrs.size());
    if (!i) return std::unexpected(i.error());
    return Value::String(addrs[*i]);
  });
}

}  // namespace vorlane::tmpl::host
