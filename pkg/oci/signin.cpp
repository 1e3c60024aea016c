// The sign-in client: credentials from the Docker-style store, read only when a registry asks;
// tokens cached for the process per host and emptied when the host's credential changes; the
// first request to a host sent alone, so that concurrent requests reuse the sign-in it earned.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "internal/credentialfailure/credentialfailure.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/oci/registry_busy_internal.h"
#include "pkg/oci/remote.h"
#include "pkg/registryhost/registryhost.h"
#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/os/event.h"

namespace vorlane::oci {

namespace {

using signInIdentity = sha256::Digest;

signInIdentity identityOf(const std::string& host, const ocidist::Credential& c) {
  sha256::Hash h;
  for (const std::string* s : {&host, &c.Username, &c.Password, &c.RefreshToken, &c.AccessToken}) {
    uint8_t len[8];
    uint64_t n = s->size();
    for (int i = 7; i >= 0; --i) {
      len[i] = static_cast<uint8_t>(n & 0xff);
      n >>= 8;
    }
    h.Write(std::span<const uint8_t>(len, 8));
    h.Write(*s);
  }
  return h.Sum();
}

struct hostSignIn {
  std::mutex mu;
  std::optional<signInIdentity> identity;           // guarded by mu
  std::shared_ptr<ocidist::TokenCache> cache;       // guarded by mu
};

struct firstContact {
  std::atomic<bool> started{false};
  os::Event done;

  // Whether the caller is the first contact; the context's error when it ends while waiting.
  Result<bool> enter(const os::Context& ctx) {
    bool expected = false;
    if (started.compare_exchange_strong(expected, true)) return true;
    if (done.IsSet()) return false;
    os::Event wake;
    uint64_t a = done.Subscribe([wake] { wake.Set(); });
    os::Event ctxDone = ctx.Done();
    uint64_t b = ctxDone.Subscribe([wake] { wake.Set(); });
    wake.Wait();
    done.Unsubscribe(a);
    ctxDone.Unsubscribe(b);
    if (done.IsSet()) return false;
    return std::unexpected(ctx.Err());
  }
  void finish() { done.Set(); }
};

// The process-wide sign-in state, keyed by the normalized host; it only grows.
template <class V>
struct signInMap {
  std::shared_mutex mu;
  std::map<std::string, std::shared_ptr<V>, std::less<>> items;  // guarded by mu

  std::shared_ptr<V> get(const std::string& key) {
    {
      std::shared_lock lock(mu);
      if (auto it = items.find(key); it != items.end()) return it->second;
    }
    std::unique_lock lock(mu);
    auto& slot = items[key];
    if (!slot) slot = std::make_shared<V>();
    return slot;
  }
};

struct challengedSet {
  std::shared_mutex mu;
  std::set<std::string, std::less<>> hosts;  // guarded by mu
  void add(const std::string& h) {
    std::unique_lock lock(mu);
    hosts.insert(h);
  }
  bool has(const std::string& h) {
    std::shared_lock lock(mu);
    return hosts.contains(h);
  }
};

challengedSet& challengedHosts() {
  static challengedSet s;
  return s;
}
signInMap<hostSignIn>& signInCaches() {
  static signInMap<hostSignIn> m;
  return m;
}
signInMap<firstContact>& firstContacts() {
  static signInMap<firstContact> m;
  return m;
}

std::shared_ptr<firstContact> firstContactWith(const std::string& host) { return firstContacts().get(registryhost::Normalize(host)); }

struct pinnedCredential {
  std::string host;
  ocidist::Credential credential;
};
struct pinnedCredentialKey {};

class signInCache final : public ocidist::TokenCache {
 public:
  explicit signInCache(ocidist::CredentialFunc credential) : credential_(std::move(credential)) {}

  struct chosen {
    std::shared_ptr<ocidist::TokenCache> cache;
    ocidist::Credential credential;
    std::string host;
  };

  Result<chosen> forIdentity(const os::Context& ctx, const std::string& host) {
    auto cred = credential_(ctx, host);
    if (!cred) return std::unexpected(cred.error());
    chosen out;
    out.host = registryhost::Normalize(host);
    out.credential = *cred;
    signInIdentity id = identityOf(out.host, *cred);
    auto state = signInCaches().get(out.host);
    std::lock_guard lock(state->mu);
    if (!state->cache || state->identity != id) {
      state->cache = std::make_shared<ocidist::DefaultTokenCache>();
      state->identity = id;
    }
    out.cache = state->cache;
    return out;
  }

  Result<ocidist::Scheme> GetScheme(const os::Context& ctx, const std::string& registry) override {
    if (!challengedHosts().has(registryhost::Normalize(registry))) return std::unexpected(ocidist::ErrNotFound());
    auto c = forIdentity(ctx, registry);
    if (!c) return std::unexpected(ocidist::ErrNotFound());
    return c->cache->GetScheme(ctx, c->host);
  }

  Result<std::string> GetToken(const os::Context& ctx, const std::string& registry, ocidist::Scheme scheme,
                               const std::string& key) override {
    auto c = forIdentity(ctx, registry);
    if (!c) return std::unexpected(ocidist::ErrNotFound());
    return c->cache->GetToken(ctx, c->host, scheme, key);
  }

  Result<std::string> Set(const os::Context& ctx, const std::string& registry, ocidist::Scheme scheme,
                          const std::string& key, const ocidist::TokenFetch& fetch) override {
    challengedHosts().add(registryhost::Normalize(registry));
    auto c = forIdentity(ctx, registry);
    if (!c) return fetch(ctx);
    pinnedCredential pin{registry, c->credential};
    return c->cache->Set(ctx, c->host, scheme, key, [&](const os::Context& inner) {
      return fetch(os::WithValue<pinnedCredentialKey>(inner, pin));
    });
  }

 private:
  ocidist::CredentialFunc credential_;
};

struct answer {
  std::once_flag once;
  ocidist::Credential credential;
  Error err;
};

class signInClient final : public ocidist::Doer {
 public:
  signInClient(std::shared_ptr<http::Client> client, ocidist::CredentialFunc store) : store_(std::move(store)) {
    auth_.Client = std::move(client);
    ocidist::CredentialFunc pinned = [this](const os::Context& ctx, const std::string& host) { return pinnedFirst(ctx, host); };
    auth_.Credential = pinned;
    auth_.Cache = std::make_shared<signInCache>(pinned);
  }

  Result<http::Response> Do(http::Request req) override {
    const std::string host = req.Host.empty() ? req.Url.Host : req.Host;
    auto contact = firstContactWith(host);
    auto first = contact->enter(req.Ctx);
    if (!first) {
      if (auto* closer = dynamic_cast<http::ReadCloser*>(req.Body.get())) closer->Close();
      return std::unexpected(first.error());
    }
    auto resp = auth_.Do(std::move(req));
    if (*first) contact->finish();
    return resp;
  }

 private:
  Result<ocidist::Credential> onceForTheTarget(const os::Context& ctx, const std::string& host) {
    std::shared_ptr<answer> a;
    {
      std::lock_guard lock(mu_);
      auto& slot = answers_[host];
      if (!slot) slot = std::make_shared<answer>();
      a = slot;
    }
    std::call_once(a->once, [&] {
      auto got = store_(ctx, host);
      if (got) {
        a->credential = *got;
      } else {
        a->err = got.error();
      }
    });
    if (a->err) return std::unexpected(a->err);
    return a->credential;
  }

  Result<ocidist::Credential> pinnedFirst(const os::Context& ctx, const std::string& host) {
    if (const auto* pin = ctx.Value<pinnedCredentialKey, pinnedCredential>(); pin != nullptr && pin->host == host) {
      return pin->credential;
    }
    return onceForTheTarget(ctx, host);
  }

  ocidist::CredentialFunc store_;
  ocidist::AuthClient auth_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<answer>> answers_;  // guarded by mu_
};

}  // namespace

ocidist::CredentialFunc storeCredential(std::shared_ptr<const ocidist::CredentialStore> store) {
  return [store](const os::Context& ctx, const std::string& host) -> Result<ocidist::Credential> {
    std::string address = ocidist::ServerAddressOf(host);
    if (address.empty()) return ocidist::Credential{};
    auto got = store->Get(ctx, address);
    if (!got) return std::unexpected(credentialfailure::Unreadable(host, store->Path(), got.error()));
    return *got;
  };
}

std::shared_ptr<ocidist::Doer> signInClientFor(const std::shared_ptr<http::Client>& client, ocidist::CredentialFunc credential) {
  return std::make_shared<signInClient>(RegistryClient(client), std::move(credential));
}

Error VerifyCredential(const os::Context& ctx, std::string_view host, const std::shared_ptr<http::Client>& client,
                       const ocidist::Credential& credential) {
  auto reg = NewRemoteRegistry(host, client);
  if (!reg) return reg.error();
  auto auth = std::make_shared<ocidist::AuthClient>();
  auth->Client = RegistryClient(client);
  std::string target = host == "docker.io" ? "registry-1.docker.io" : std::string(host);
  auth->Credential = ocidist::StaticCredential(target, credential);
  auth->Cache = std::make_shared<ocidist::DefaultTokenCache>();
  (*reg)->Client = auth;
  if (target != host) (*reg)->Host = target;
  Error err = (*reg)->Ping(ctx);
  if (!err) return Error();
  if (isUnauthorized(err)) return Errorf("oci: verify credential for %q: %v: %w", host, err, Error(errFetchUnauthorized.Get()));
  return Errorf("oci: verify credential for %q: %w", host, err);
}

}  // namespace vorlane::oci
