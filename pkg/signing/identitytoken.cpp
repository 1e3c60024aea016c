// Finding the OIDC identity token keyless signing needs, and the refusal when there is none.

#include "pkg/egress/egress.h"
#include "pkg/signing/signing.h"
#include "platform/base/fmt.h"
#include "platform/http/url.h"
#include "platform/json/value.h"

namespace vorlane::signing {

namespace {

constexpr std::string_view kAmbient = "github actions ambient identity token";

std::string lookup(const EnvironmentLookup& env, std::string_view name) { return env ? env(name) : std::string(); }

// At most max bytes of the body; what could not be read is left out.
std::string readUpTo(http::ReadCloser& body, size_t max) {
  std::string out;
  uint8_t buf[4096];
  while (out.size() < max) {
    size_t want = std::min(sizeof buf, max - out.size());
    auto n = body.Read(std::span<uint8_t>(buf, want));
    if (!n || *n == 0) break;
    out.append(reinterpret_cast<const char*>(buf), *n);
  }
  return out;
}

Result<std::string> askAmbientEndpoint(const os::Context& ctx, const std::shared_ptr<http::Client>& client,
                                       const EnvironmentLookup& env, const IdentityTokenCheck& check) {
  if (!client) return std::unexpected(Errorf("%s: %w", kAmbient, Error(egress::ErrOfflineEgress())));
  std::string requestURL = lookup(env, kActionsRequestURLEnv);
  std::string requestToken = lookup(env, kActionsRequestTokenEnv);
  if (requestURL.empty() || requestToken.empty()) {
    return std::unexpected(
        Errorf("%s: both %s and %s must be set", kAmbient, kActionsRequestURLEnv, kActionsRequestTokenEnv));
  }
  auto u = http::ParseURL(requestURL);
  if (!u) return std::unexpected(Errorf("%s: parse %s: %w", kAmbient, kActionsRequestURLEnv, u.error()));
  http::Values query = http::ParseQuery(u->RawQuery).values;
  query.Set("audience", "sigstore");
  u->RawQuery = query.Encode();
  auto req = http::NewRequest(ctx, "GET", u->String());
  if (!req) return std::unexpected(Errorf("%s: build request: %w", kAmbient, req.error()));
  req->Headers.Set("Authorization", "Bearer " + requestToken);
  req->Headers.Set("Accept", "application/json");
  auto resp = client->Do(std::move(*req));
  if (!resp) return std::unexpected(Errorf("%s: request: %w", kAmbient, resp.error()));
  struct closer {
    http::ReadCloser& body;
    ~closer() { body.Close(); }
  } closeBody{*resp->Body};
  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    std::string text = readUpTo(*resp->Body, kMaxAmbientErrorBody);
    return std::unexpected(
        Errorf("%s: endpoint returned status %d: %s", kAmbient, static_cast<int64_t>(resp->StatusCode), text));
  }
  auto body = http::ReadAll(*resp->Body, kMaxAmbientAnswerBytes);
  if (!body) return std::unexpected(Errorf("%s: decode response: %w", kAmbient, body.error()));
  auto doc = json::Value::Parse(*body);
  if (!doc) return std::unexpected(Errorf("%s: decode response: %w", kAmbient, doc.error()));
  if (doc->kind() != json::Value::Kind::kObject) {
    return std::unexpected(Errorf("%s: decode response: the answer is not a JSON object", kAmbient));
  }
  std::string token;
  if (const json::Value* v = doc->Find("value"); v != nullptr && !v->IsNull()) {
    if (v->kind() != json::Value::Kind::kString) {
      return std::unexpected(Errorf("%s: decode response: value is not a string", kAmbient));
    }
    token = v->StringValue();
  }
  if (token.empty()) return std::unexpected(Errorf("%s: endpoint returned an empty token value", kAmbient));
  if (check) {
    if (Error e = check(token)) return std::unexpected(e);
  }
  return token;
}

}  // namespace

IdentityTokenSource StaticIdentityToken(std::string token) {
  return [token = std::move(token)](const os::Context&) -> Result<std::string> { return token; };
}

bool GitHubActionsAmbientAvailable(const EnvironmentLookup& env) {
  return !lookup(env, kActionsRequestURLEnv).empty() && !lookup(env, kActionsRequestTokenEnv).empty();
}

IdentityTokenSource AmbientGitHubActionsSource(std::shared_ptr<http::Client> client, EnvironmentLookup env,
                                               IdentityTokenCheck check) {
  return [client = std::move(client), env = std::move(env), check = std::move(check)](const os::Context& ctx) {
    return askAmbientEndpoint(ctx, client, env, check);
  };
}

std::string joinWithFinalAnd(const std::vector<std::string>& items) {
  if (items.empty()) return "";
  if (items.size() == 1) return items[0];
  std::string out;
  for (size_t i = 0; i + 1 < items.size(); i++) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + ", and " + items.back();
}

Error noIdentityTokenRefusal(const IdentityTokenSupply& supply) {
  std::vector<std::string> absent;
  if (!supply.AbsentInput.empty()) absent.push_back(supply.AbsentInput);
  if (!supply.SharedInputsNotConsulted) {
    absent.push_back(Sprintf("no %s or %s is exported", kIdentityTokenEnv, kSigstoreIdentityTokenEnv));
    absent.push_back("no ambient GitHub Actions OIDC endpoint is available");
  }
  if (!supply.AbsentPrompt.empty()) absent.push_back(supply.AbsentPrompt);
  std::string joined = joinWithFinalAnd(absent);
  if (supply.SharedInputsNotConsulted) {
    if (joined.empty()) joined = "nothing supplied one";
    if (!supply.Remedy.empty()) return Errorf("keyless signing needs an identity token: %s; %s", joined, supply.Remedy);
    return Errorf("keyless signing needs an identity token: %s", joined);
  }
  std::string advice = "export one of those variables (for example a CI workflow OIDC token)";
  if (!supply.Remedy.empty()) advice += " or " + supply.Remedy;
  return Errorf("keyless signing needs an identity token: %s; on GitHub Actions the workflow OIDC token is used "
                "automatically, otherwise %s",
                joined, advice);
}

Result<ResolvedIdentityToken> ResolveIdentityToken(std::string_view explicitToken, const EnvironmentLookup& env,
                                                   const IdentityTokenCheck& check,
                                                   std::shared_ptr<http::Client> client,
                                                   const InteractiveIdentityTokenAcquirer& acquirer,
                                                   const IdentityTokenSupply& supply) {
  if (!explicitToken.empty()) return ResolvedIdentityToken{std::string(explicitToken), nullptr};
  if (std::string t = lookup(env, kIdentityTokenEnv); !t.empty()) return ResolvedIdentityToken{t, nullptr};
  if (GitHubActionsAmbientAvailable(env)) {
    return ResolvedIdentityToken{"", AmbientGitHubActionsSource(std::move(client), env, check)};
  }
  if (std::string t = lookup(env, kSigstoreIdentityTokenEnv); !t.empty()) return ResolvedIdentityToken{t, nullptr};
  if (acquirer) {
    auto got = acquirer();
    if (!got) return std::unexpected(got.error());
    if (got->Obtained && !got->Token.empty()) return ResolvedIdentityToken{got->Token, nullptr};
  }
  return std::unexpected(noIdentityTokenRefusal(supply));
}

}  // namespace vorlane::signing
