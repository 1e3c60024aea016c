#include "pkg/sourceresolver/netrc/netrc.h"
#include "platform/base/strings.h"
#include "platform/http/url.h"

namespace vorlane::sourceresolver::netrc {

namespace {

bool webScheme(std::string_view scheme) {
  return strings::EqualFold(scheme, "http") || strings::EqualFold(scheme, "https");
}

}  // namespace

std::pair<std::string, bool> URLCredential(std::string_view url) {
  auto u = http::ParseURL(url);
  if (!u || !u->User) return {u ? u->Hostname() : std::string(), false};
  const bool carries = webScheme(u->Scheme) || u->User->PasswordSet;
  return {u->Hostname(), carries};
}

std::optional<std::string> HostFor(std::string_view url) {
  auto u = http::ParseURL(url);
  if (!u || !webScheme(u->Scheme)) return std::nullopt;
  std::string host = u->Hostname();
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<Credential> File::ForURL(std::string_view url) const {
  if (URLCredential(url).second) return std::nullopt;
  std::optional<std::string> host = HostFor(url);
  if (!host) return std::nullopt;
  const entry* chosen = nullptr;
  for (const entry& e : entries_) {
    if (!e.isDefault && strings::EqualFold(e.machine, *host)) {
      chosen = &e;
      break;
    }
  }
  if (chosen == nullptr) {
    for (const entry& e : entries_) {
      if (e.isDefault) {
        chosen = &e;
        break;
      }
    }
  }
  if (chosen == nullptr || chosen->login.empty() || chosen->password.empty()) return std::nullopt;
  return Credential{chosen->login, chosen->password};
}

}  // namespace vorlane::sourceresolver::netrc
