#include "platform/ocidist/auth.h"

#include <algorithm>
#include <set>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/value.h"
#include "platform/ocidist/errors.h"
#include "platform/ocidist/reference.h"
#include "platform/ocidist/target.h"

namespace vorlane::ocidist {

namespace {

class plainDoer final : public Doer {
 public:
  explicit plainDoer(std::shared_ptr<http::Client> c) : client(std::move(c)) {}
  Result<http::Response> Do(http::Request req) override { return client->Do(std::move(req)); }
  std::shared_ptr<http::Client> client;
};

bool tokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

struct scopesKey {};

}  // namespace

std::shared_ptr<Doer> PlainDoer(std::shared_ptr<http::Client> client) {
  return std::make_shared<plainDoer>(client ? std::move(client) : std::make_shared<http::Client>());
}

CredentialFunc StaticCredential(std::string registry, Credential cred) {
  return [registry = std::move(registry), cred = std::move(cred)](const os::Context&, const std::string& host) -> Result<Credential> {
    if (host == registry) return cred;
    return Credential{};
  };
}

std::string_view SchemeName(Scheme s) {
  switch (s) {
    case Scheme::kBasic: return "Basic";
    case Scheme::kBearer: return "Bearer";
    default: return "Unknown";
  }
}

Result<Challenge> ParseChallenge(std::string_view header) {
  std::string_view s = strings::TrimSpace(header);
  size_t i = 0;
  while (i < s.size() && tokenChar(s[i])) ++i;
  if (i == 0) return std::unexpected(Errorf("malformed challenge %q: no scheme", header));
  Challenge out;
  std::string scheme = strings::ToLower(s.substr(0, i));
  if (scheme == "basic") {
    out.Scheme = Scheme::kBasic;
  } else if (scheme == "bearer") {
    out.Scheme = Scheme::kBearer;
  } else {
    return out;
  }
  if (i < s.size() && s[i] != ' ') return std::unexpected(Errorf("malformed challenge %q: bad scheme", header));
  while (true) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    size_t k = i;
    while (i < s.size() && tokenChar(s[i])) ++i;
    if (i == k || i >= s.size() || s[i] != '=') {
      return std::unexpected(Errorf("malformed challenge %q: expected a parameter at offset %d", header, k));
    }
    std::string key = strings::ToLower(s.substr(k, i - k));
    ++i;
    std::string value;
    if (i < s.size() && s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (i >= s.size()) break;
          c = s[i++];
        }
        value.push_back(c);
      }
      if (!closed) return std::unexpected(Errorf("malformed challenge %q: unterminated quoted value", header));
    } else {
      size_t v = i;
      while (i < s.size() && tokenChar(s[i])) ++i;
      if (i == v) return std::unexpected(Errorf("malformed challenge %q: empty value for %q", header, key));
      value = std::string(s.substr(v, i - v));
    }
    out.Params[key] = value;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    if (s[i] != ',') return std::unexpected(Errorf("malformed challenge %q: expected \",\" at offset %d", header, i));
    ++i;
  }
  return out;
}

std::string ScopeRepository(std::string_view repository, const std::vector<std::string>& actions) {
  return "repository:" + std::string(repository) + ":" + strings::Join(actions, ",");
}

std::vector<std::string> CleanScopes(const std::vector<std::string>& scopes) {
  std::map<std::string, std::set<std::string>> resources;  // "type:name" -> actions
  std::set<std::string> odd;
  for (const std::string& scope : scopes) {
    size_t first = scope.find(':');
    size_t last = scope.rfind(':');
    if (first == std::string::npos || first == last) {
      if (!scope.empty()) odd.insert(scope);
      continue;
    }
    auto& actions = resources[scope.substr(0, last)];
    for (const std::string& a : strings::Split(scope.substr(last + 1), ",")) {
      if (!a.empty()) actions.insert(a);
    }
  }
  std::vector<std::string> out;
  for (auto& [resource, actions] : resources) {
    if (actions.empty()) continue;
    if (actions.contains("*")) actions = {"*"};
    out.push_back(resource + ":" + strings::Join(std::vector<std::string>(actions.begin(), actions.end()), ","));
  }
  out.insert(out.end(), odd.begin(), odd.end());
  std::sort(out.begin(), out.end());
  return out;
}

os::Context AppendScopes(const os::Context& ctx, const std::vector<std::string>& scopes) {
  std::vector<std::string> all = ScopesOf(ctx);
  all.insert(all.end(), scopes.begin(), scopes.end());
  return os::WithValue<scopesKey>(ctx, CleanScopes(all));
}

std::vector<std::string> ScopesOf(const os::Context& ctx) {
  const auto* v = ctx.Value<scopesKey, std::vector<std::string>>();
  return v != nullptr ? *v : std::vector<std::string>{};
}

// ---- DefaultTokenCache

Result<Scheme> DefaultTokenCache::GetScheme(const os::Context&, const std::string& registry) {
  std::lock_guard lock(mu_);
  auto it = hosts_.find(registry);
  if (it == hosts_.end() || it->second.scheme == Scheme::kUnknown) return std::unexpected(ErrNotFound());
  return it->second.scheme;
}

Result<std::string> DefaultTokenCache::GetToken(const os::Context&, const std::string& registry, Scheme scheme,
                                                const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = hosts_.find(registry);
  if (it == hosts_.end() || it->second.scheme != scheme) return std::unexpected(ErrNotFound());
  auto tok = it->second.tokens.find(key);
  if (tok == it->second.tokens.end()) return std::unexpected(ErrNotFound());
  return tok->second;
}

Result<std::string> DefaultTokenCache::Set(const os::Context& ctx, const std::string& registry, Scheme scheme,
                                           const std::string& key, const TokenFetch& fetch) {
  const std::string flightKey = std::string(SchemeName(scheme)) + " " + key;
  std::shared_ptr<pending> p;
  {
    std::unique_lock lock(mu_);
    entry& e = hosts_[registry];
    if (auto it = e.inFlight.find(flightKey); it != e.inFlight.end()) {
      std::shared_ptr<pending> shared = it->second;
      cv_.wait(lock, [&] { return shared->done; });
      return shared->result;
    }
    p = std::make_shared<pending>();
    e.inFlight[flightKey] = p;
  }
  Result<std::string> got = fetch(ctx);
  {
    std::lock_guard lock(mu_);
    entry& e = hosts_[registry];
    if (got) {
      if (e.scheme != scheme) {
        e.tokens.clear();
        e.scheme = scheme;
      }
      e.tokens[key] = *got;
    }
    p->result = got;
    p->done = true;
    e.inFlight.erase(flightKey);
  }
  cv_.notify_all();
  return got;
}

// ---- AuthClient

std::shared_ptr<TokenCache> AuthClient::cache() {
  std::call_once(cacheOnce_, [this] {
    if (!Cache) Cache = std::make_shared<DefaultTokenCache>();
  });
  return Cache;
}

Result<http::Response> AuthClient::send(http::Request req) {
  if (!Client) return http::Client().Do(std::move(req));
  return Client->Do(std::move(req));
}

namespace {

Result<Credential> credentialFor(const CredentialFunc& fn, const os::Context& ctx, const std::string& host) {
  if (!fn) return Credential{};
  return fn(ctx, host);
}

void discard(http::Response& resp) {
  if (resp.Body == nullptr) return;
  uint8_t buf[4096];
  for (size_t total = 0; total < 64 * 1024;) {
    auto n = resp.Body->Read(std::span<uint8_t>(buf, sizeof buf));
    if (!n || *n == 0) break;
    total += *n;
  }
  resp.Body->Close();
}

// A copy of req whose body can be sent again.
Result<http::Request> again(const http::Request& req) {
  http::Request out = req;
  if (req.HasBody()) {
    if (!req.GetBody) return std::unexpected(Errorf("%s %q: the request body cannot be sent again after sign-in", req.Method, req.Url.String()));
    auto body = req.GetBody();
    if (!body) return std::unexpected(body.error());
    out.Body = *body;
  }
  return out;
}

Result<std::string> tokenFrom(http::Response& resp, bool accessTokenFirst) {
  if (resp.StatusCode != 200) return std::unexpected(ParseErrorResponse(resp));
  auto body = http::ReadAll(*resp.Body, kMaxTokenResponseBytes);
  resp.Body->Close();
  if (!body) return std::unexpected(Errorf("read token answer: %w", body.error()));
  auto doc = json::Value::Parse(*body);
  if (!doc || doc->kind() != json::Value::Kind::kObject) {
    return std::unexpected(New("the token answer is not a JSON object"));
  }
  auto text = [&](std::string_view key) -> std::string {
    const json::Value* v = doc->Find(key);
    return v != nullptr && v->kind() == json::Value::Kind::kString ? v->StringValue() : std::string();
  };
  std::string access = text("access_token");
  std::string token = accessTokenFirst ? std::string() : text("token");
  if (!access.empty()) return access;
  if (!token.empty()) return token;
  return std::unexpected(New("the token server answered an empty token"));
}

}  // namespace

Result<std::string> AuthClient::fetchBasic(const os::Context& ctx, const std::string& host, bool plainHTTP) {
  auto cred = credentialFor(Credential, ctx, host);
  if (!cred) return std::unexpected(cred.error());
  if (cred->Username.empty() && cred->Password.empty()) return std::unexpected(ErrBasicCredentialNotFound());
  if (plainHTTP && !IsLoopbackHost(host)) {
    return std::unexpected(Errorf("%s asked for basic credentials over plain HTTP; they are sent in the clear only to loopback hosts", host));
  }
  return base64::StdEncoding.EncodeToString(cred->Username + ":" + cred->Password);
}

Result<std::string> AuthClient::fetchBearer(const os::Context& ctx, const std::string& host, const Challenge& ch,
                                            const std::vector<std::string>& scopes) {
  auto cred = credentialFor(Credential, ctx, host);
  if (!cred) return std::unexpected(cred.error());
  if (!cred->AccessToken.empty()) return cred->AccessToken;
  auto realmIt = ch.Params.find("realm");
  if (realmIt == ch.Params.end() || realmIt->second.empty()) return std::unexpected(New("bearer challenge names no realm"));
  auto realm = http::ParseURL(realmIt->second);
  if (!realm || (realm->Scheme != "https" && realm->Scheme != "http") || realm->Host.empty()) {
    return std::unexpected(Errorf("bearer challenge names the realm %q, which is not an http or https URL", realmIt->second));
  }
  // A realm over plain HTTP elsewhere than on this machine is asked anonymously.
  const bool credsAllowed = realm->Scheme == "https" || IsLoopbackHost(realm->Host);
  std::string service;
  if (auto s = ch.Params.find("service"); s != ch.Params.end()) service = s->second;
  const std::string scope = strings::Join(scopes, " ");

  http::Request req;
  req.Ctx = ctx;
  if (credsAllowed && !cred->RefreshToken.empty()) {
    http::Values form;
    form.Set("grant_type", "refresh_token");
    form.Set("refresh_token", cred->RefreshToken);
    form.Set("service", service);
    if (!scope.empty()) form.Set("scope", scope);
    form.Set("client_id", ClientID);
    req.Method = "POST";
    req.Url = *realm;
    req.Headers.Set("Content-Type", "application/x-www-form-urlencoded");
    http::SetBytesBody(req, form.Encode());
  } else {
    http::Values q = http::QueryOf(*realm);
    if (!service.empty()) q.Set("service", service);
    for (const std::string& s : scopes) q.Add("scope", s);
    req.Method = "GET";
    req.Url = *realm;
    req.Url.RawQuery = q.Encode();
    if (credsAllowed && (!cred->Username.empty() || !cred->Password.empty())) {
      req.Headers.Set("Authorization", "Basic " + base64::StdEncoding.EncodeToString(cred->Username + ":" + cred->Password));
    }
  }
  const bool oauth = req.Method == "POST";
  auto resp = send(std::move(req));
  if (!resp) return std::unexpected(resp.error());
  return tokenFrom(*resp, oauth);
}

Result<http::Response> AuthClient::Do(http::Request req) {
  if (req.Headers.Has("Authorization")) return send(std::move(req));
  const os::Context ctx = req.Ctx;
  const std::string host = req.Host.empty() ? req.Url.Host : req.Host;
  const bool plainHTTP = req.Url.Scheme == "http";
  std::shared_ptr<TokenCache> tokens = cache();
  std::vector<std::string> scopes = CleanScopes(ScopesOf(ctx));

  http::Request first = req;
  if (auto scheme = tokens->GetScheme(ctx, host)) {
    if (*scheme == Scheme::kBasic) {
      if (auto tok = tokens->GetToken(ctx, host, Scheme::kBasic, "")) first.Headers.Set("Authorization", "Basic " + *tok);
    } else if (*scheme == Scheme::kBearer) {
      if (auto tok = tokens->GetToken(ctx, host, Scheme::kBearer, strings::Join(scopes, " "))) {
        first.Headers.Set("Authorization", "Bearer " + *tok);
      }
    }
  }
  auto resp = send(std::move(first));
  if (!resp || resp->StatusCode != 401) return resp;

  auto challenge = ParseChallenge(resp->Headers.Get("WWW-Authenticate"));
  if (!challenge) {
    discard(*resp);
    return std::unexpected(Errorf("%s %q: %w", req.Method, req.Url.String(), challenge.error()));
  }
  std::string header;
  if (challenge->Scheme == Scheme::kBasic) {
    auto tok = tokens->Set(ctx, host, Scheme::kBasic, "",
                           [&](const os::Context& c) { return fetchBasic(c, host, plainHTTP); });
    if (!tok) {
      discard(*resp);
      return std::unexpected(tok.error());
    }
    header = "Basic " + *tok;
  } else if (challenge->Scheme == Scheme::kBearer) {
    std::vector<std::string> all = scopes;
    if (auto s = challenge->Params.find("scope"); s != challenge->Params.end()) {
      for (const std::string& one : strings::Split(s->second, " ")) {
        if (!one.empty()) all.push_back(one);
      }
    }
    all = CleanScopes(all);
    const Challenge ch = *challenge;
    auto tok = tokens->Set(ctx, host, Scheme::kBearer, strings::Join(all, " "),
                           [&](const os::Context& c) { return fetchBearer(c, host, ch, all); });
    if (!tok) {
      discard(*resp);
      return std::unexpected(tok.error());
    }
    header = "Bearer " + *tok;
  } else {
    return resp;
  }
  discard(*resp);
  auto second = again(req);
  if (!second) return std::unexpected(second.error());
  second->Headers.Set("Authorization", header);
  return send(std::move(*second));
}

}  // namespace vorlane::ocidist
