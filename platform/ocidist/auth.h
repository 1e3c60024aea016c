#pragma once

// Signing in to a registry: the WWW-Authenticate challenge (Basic; Bearer with realm, service and
// scope), the scopes an operation needs, the token cache (a scheme per host, tokens per scope
// key, one fetch per key at a time), the token requests of the bearer exchange, and the client
// that sends a request bare, answers a 401 with a token and sends it again.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/os/context.h"

namespace vorlane::ocidist {

// What every client the distribution layer sends through offers.
class Doer {
 public:
  virtual ~Doer() = default;
  virtual Result<http::Response> Do(http::Request req) = 0;
};

// A plain http::Client as a Doer.
std::shared_ptr<Doer> PlainDoer(std::shared_ptr<http::Client> client);

struct Credential {
  std::string Username;
  std::string Password;
  std::string RefreshToken;
  std::string AccessToken;
  bool Empty() const { return Username.empty() && Password.empty() && RefreshToken.empty() && AccessToken.empty(); }
  friend bool operator==(const Credential&, const Credential&) = default;
};

// The credential for a host-and-port text.
using CredentialFunc = std::function<Result<Credential>(const os::Context& ctx, const std::string& hostport)>;
// A function that answers cred for exactly registry and the empty credential otherwise.
CredentialFunc StaticCredential(std::string registry, Credential cred);

enum class Scheme { kUnknown, kBasic, kBearer };
std::string_view SchemeName(Scheme s);

struct Challenge {
  ocidist::Scheme Scheme = ocidist::Scheme::kUnknown;
  std::map<std::string, std::string> Params;  // keys lower-cased
};
// The first challenge of a WWW-Authenticate value. A scheme other than basic and bearer is
// kUnknown with no parameters; a malformed parameter list is an error naming where it broke.
Result<Challenge> ParseChallenge(std::string_view header);

// "repository:<name>:<actions>".
std::string ScopeRepository(std::string_view repository, const std::vector<std::string>& actions);
inline constexpr std::string_view kActionPull = "pull";
inline constexpr std::string_view kActionPush = "push";
inline constexpr std::string_view kActionDelete = "delete";
inline constexpr std::string_view kScopeRegistryCatalog = "registry:catalog:*";

// Scopes merged: actions of one resource joined and sorted ("*" swallows the others), resources
// sorted, duplicates dropped.
std::vector<std::string> CleanScopes(const std::vector<std::string>& scopes);
// The context with scopes added to those it carries.
os::Context AppendScopes(const os::Context& ctx, const std::vector<std::string>& scopes);
std::vector<std::string> ScopesOf(const os::Context& ctx);

// A fetch that yields a token.
using TokenFetch = std::function<Result<std::string>(const os::Context& ctx)>;

class TokenCache {
 public:
  virtual ~TokenCache() = default;
  // ErrNotFound when the host has no scheme recorded.
  virtual Result<Scheme> GetScheme(const os::Context& ctx, const std::string& registry) = 0;
  virtual Result<std::string> GetToken(const os::Context& ctx, const std::string& registry, Scheme scheme,
                                       const std::string& key) = 0;
  // Runs fetch (shared by concurrent callers of one key) and stores its token.
  virtual Result<std::string> Set(const os::Context& ctx, const std::string& registry, Scheme scheme,
                                  const std::string& key, const TokenFetch& fetch) = 0;
};

// The cache of the layer's own kind: per host the scheme and the tokens by key; a change of
// scheme empties the host's tokens; concurrent Sets of one key share one fetch.
class DefaultTokenCache final : public TokenCache {
 public:
  Result<Scheme> GetScheme(const os::Context& ctx, const std::string& registry) override;
  Result<std::string> GetToken(const os::Context& ctx, const std::string& registry, Scheme scheme,
                               const std::string& key) override;
  Result<std::string> Set(const os::Context& ctx, const std::string& registry, Scheme scheme,
                          const std::string& key, const TokenFetch& fetch) override;

 private:
  struct pending {
    bool done = false;
    Result<std::string> result = std::string();
  };
  struct entry {
    Scheme scheme = Scheme::kUnknown;
    std::map<std::string, std::string> tokens;
    std::map<std::string, std::shared_ptr<pending>> inFlight;
  };
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, entry> hosts_;  // guarded by mu_
};

// The client that signs in. Credentials go over plain HTTP only to loopback hosts: a basic
// answer or a token realm written http:// elsewhere is asked without them.
class AuthClient final : public Doer {
 public:
  std::shared_ptr<http::Client> Client;  // null: a client over the default transport
  CredentialFunc Credential;             // empty: always the empty credential
  std::shared_ptr<TokenCache> Cache;     // null: a fresh DefaultTokenCache per client
  std::string ClientID = "vorlane";      // the client_id of refresh-token requests

  Result<http::Response> Do(http::Request req) override;

 private:
  Result<std::string> fetchBasic(const os::Context& ctx, const std::string& host, bool plainHTTP);
  Result<std::string> fetchBearer(const os::Context& ctx, const std::string& host, const Challenge& ch,
                                  const std::vector<std::string>& scopes);
  Result<http::Response> send(http::Request req);
  std::once_flag cacheOnce_;
  std::shared_ptr<TokenCache> cache();
};

// How much of a token answer is read.
inline constexpr uint64_t kMaxTokenResponseBytes = 128 << 10;

}  // namespace vorlane::ocidist
