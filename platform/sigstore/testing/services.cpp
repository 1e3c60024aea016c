#include "platform/sigstore/testing/services.h"

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/base/strconv.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/jws.h"
#include "platform/crypto/pem.h"
#include "platform/crypto/timestamp.h"
#include "platform/http/url.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "platform/sigstore/merkle.h"
#include "platform/sigstore/rekor.h"

namespace vorlane::sigstore::testing {

namespace {

using Kind = json::Value::Kind;

std::string quoted(std::string_view s) {
  std::string out;
  json::AppendString(out, s, false);
  return out;
}

void fail(http::ResponseWriter& w, int status, std::string_view message) {
  w.WriteHeader(status);
  w.Headers().Set("Content-Type", "application/json");
  w.Write(R"({"code":)" + std::to_string(status) + R"(,"message":)" + quoted(message) + "}");
}

const json::Value* at(const json::Value& v, std::initializer_list<std::string_view> path) {
  const json::Value* cur = &v;
  for (std::string_view p : path) {
    if (cur->kind() != Kind::kObject) return nullptr;
    cur = cur->Find(p);
    if (cur == nullptr) return nullptr;
  }
  return cur;
}

std::string textAt(const json::Value& v, std::initializer_list<std::string_view> path) {
  const json::Value* m = at(v, path);
  return m != nullptr && m->kind() == Kind::kString ? m->StringValue() : std::string();
}

std::string_view asText(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The public key of a verifier PEM: a certificate or a PKIX key.
Result<crypto::PublicKey> verifierKey(std::string_view pem) {
  auto block = crypto::DecodePEM(pem).Block;
  if (!block) return std::unexpected(New("the verifier is not PEM"));
  if (block->Type == "CERTIFICATE") {
    auto cert = crypto::ParseCertificate(block->Data);
    if (!cert) return std::unexpected(cert.error());
    return cert->PublicKey();
  }
  return crypto::ParsePublicKeyPEM(pem);
}

std::unique_ptr<httptest::LoopbackServer> serve(http::Handler h) {
  return std::make_unique<httptest::LoopbackServer>(std::move(h));
}

}  // namespace

Result<FakeOIDCIssuer> FakeOIDCIssuer::Make(std::string issuer) {
  auto key = crypto::GenerateECDSAP256Key();
  if (!key) return std::unexpected(key.error());
  return FakeOIDCIssuer(std::move(issuer), std::move(*key));
}

Result<std::string> FakeOIDCIssuer::Mint(const TokenClaims& c) const {
  int64_t now = os::WallNow().Unix;
  std::string payload = "{\"iss\":" + quoted(issuer_) + ",\"sub\":" + quoted(c.Subject) + ",\"aud\":" + quoted(c.Audience);
  if (!c.Email.empty()) payload += ",\"email\":" + quoted(c.Email) + ",\"email_verified\":true";
  payload += ",\"iat\":" + std::to_string(now) + ",\"exp\":" + std::to_string(now + c.LifetimeSeconds) + "}";
  return crypto::SignJWS(key_, "ES256", R"({"alg":"ES256","typ":"JWT"})", payload);
}

Result<FakeOIDCIssuer::Verified> FakeOIDCIssuer::Check(std::string_view token) const {
  auto pub = key_.Public();
  if (!pub) return std::unexpected(pub.error());
  if (Error e = crypto::VerifyJWS(*pub, "ES256", token)) return std::unexpected(Errorf("the token's signature: %w", e));
  auto jws = crypto::ParseJWS(token);
  if (!jws) return std::unexpected(jws.error());
  auto claims = json::Value::Parse(jws->Payload);
  if (!claims || claims->kind() != Kind::kObject) return std::unexpected(New("the token's claims are not an object"));
  if (textAt(*claims, {"iss"}) != issuer_) return std::unexpected(New("the token is of another issuer"));
  if (textAt(*claims, {"aud"}) != "sigstore") return std::unexpected(New("the token is not for sigstore"));
  const json::Value* exp = claims->Find("exp");
  auto expires = exp != nullptr && exp->kind() == Kind::kNumber ? strconv::ParseInt(exp->NumberText(), 10, 64)
                                                               : Result<int64_t>(std::unexpected(Error()));
  if (!expires || *expires < os::WallNow().Unix) {
    return std::unexpected(New("the token has expired"));
  }
  std::string sub = textAt(*claims, {"sub"});
  if (sub.empty()) return std::unexpected(New("the token names no subject"));
  return Verified{issuer_, sub};
}

Result<std::unique_ptr<FakeSigningServices>> FakeSigningServices::Start(ServicesOptions options) {
  auto a = Authority::Make(os::WallNow());
  if (!a) return std::unexpected(a.error());
  auto issuer = FakeOIDCIssuer::Make();
  if (!issuer) return std::unexpected(issuer.error());
  std::unique_ptr<FakeSigningServices> s(new FakeSigningServices(std::move(*a), std::move(*issuer), std::move(options)));
  FakeSigningServices* self = s.get();
  s->ca_ = serve([self](http::ResponseWriter& w, const http::ServerRequest& r) {
    self->caRequests_++;
    {
      std::lock_guard lock(self->mu_);
      if (self->cued(self->caCue_, w)) return;
    }
    if (r.Method != "POST" || r.Path != "/api/v2/signingCert") return fail(w, 404, "not found");
    self->certify(w, r);
  });
  s->log_ = serve([self](http::ResponseWriter& w, const http::ServerRequest& r) {
    self->logRequests_++;
    {
      std::lock_guard lock(self->mu_);
      if (self->cued(self->logCue_, w)) return;
    }
    if (r.Method != "POST" || r.Path != "/api/v1/log/entries") return fail(w, 404, "not found");
    self->record(w, r);
  });
  s->tsa_ = serve([self](http::ResponseWriter& w, const http::ServerRequest& r) {
    self->tsaRequests_++;
    {
      std::lock_guard lock(self->mu_);
      if (self->cued(self->tsaCue_, w)) return;
    }
    if (r.Method != "POST" || r.Path != "/api/v1/timestamp") return fail(w, 404, "not found");
    self->stamp(w, r);
  });
  for (const auto* server : {s->ca_.get(), s->log_.get(), s->tsa_.get()}) {
    if (server->StartError()) return std::unexpected(server->StartError());
  }
  return s;
}

Result<std::string> FakeSigningServices::TrustedRootJSON() const {
  std::lock_guard lock(mu_);
  return authority_.RootJSON();
}

std::vector<crypto::Certificate> FakeSigningServices::CAChain() const {
  std::lock_guard lock(mu_);
  return authority_.CAChain();
}

crypto::Certificate FakeSigningServices::TSARoot() const {
  std::lock_guard lock(mu_);
  return authority_.TSARoot();
}

void FakeSigningServices::CueCertificateAuthority(Cue c) {
  std::lock_guard lock(mu_);
  caCue_ = std::move(c);
}

void FakeSigningServices::CueTransparencyLog(Cue c) {
  std::lock_guard lock(mu_);
  logCue_ = std::move(c);
}

void FakeSigningServices::CueTimestampAuthority(Cue c) {
  std::lock_guard lock(mu_);
  tsaCue_ = std::move(c);
}

void FakeSigningServices::SetTimestampFault(TimestampFault f) {
  std::lock_guard lock(mu_);
  fault_ = f;
}

bool FakeSigningServices::cued(Cue& cue, http::ResponseWriter& w) {
  if (cue.Times <= 0) return false;
  cue.Times--;
  w.WriteHeader(cue.Status);
  w.Headers().Set("Content-Type", cue.ContentType);
  w.Write(cue.Body);
  return true;
}

void FakeSigningServices::certify(http::ResponseWriter& w, const http::ServerRequest& r) {
  auto req = json::Value::Parse(r.Body);
  if (!req || req->kind() != Kind::kObject) return fail(w, 400, "the request is not a JSON object");
  std::string token = textAt(*req, {"credentials", "oidcIdentityToken"});
  auto who = issuer_.Check(token);
  if (!who) return fail(w, 401, who.error().Text());
  if (r.Headers.Get("Authorization") != "Bearer " + token) return fail(w, 401, "the bearer credential is not the token");
  if (textAt(*req, {"publicKeyRequest", "publicKey", "algorithm"}) != "ECDSA") return fail(w, 400, "unsupported algorithm");
  auto key = crypto::ParsePublicKeyPEM(textAt(*req, {"publicKeyRequest", "publicKey", "content"}));
  if (!key) return fail(w, 400, "the public key does not parse");
  auto proof = base64::StdEncoding.DecodeString(textAt(*req, {"publicKeyRequest", "proofOfPossession"}));
  if (!proof || crypto::Verify(*key, crypto::AsBytes(who->Subject), *proof)) {
    return fail(w, 400, "the proof of possession does not verify");
  }
  LeafOptions o;
  o.Email = options_.Email;
  o.URI = options_.URI;
  o.Issuer = who->Issuer;
  o.ValidFromOffset = 0;
  o.ValidSeconds = 600;
  std::vector<crypto::Certificate> chain;
  {
    std::lock_guard lock(mu_);
    auto leaf = authority_.CertifyKey(*key, o);
    if (!leaf) return fail(w, 500, leaf.error().Text());
    chain.push_back(*leaf);
    for (const crypto::Certificate& c : authority_.CAChain()) chain.push_back(c);
  }
  std::string out = R"({"signedCertificateEmbeddedSct":{"chain":{"certificates":[)";
  for (size_t i = 0; i < chain.size(); i++) {
    if (i > 0) out += ',';
    out += quoted(chain[i].PEM().value());
  }
  out += "]}}}";
  w.Headers().Set("Content-Type", "application/json");
  w.Write(out);
}

void FakeSigningServices::record(http::ResponseWriter& w, const http::ServerRequest& r) {
  auto kind = BodyKindOf(crypto::AsBytes(r.Body));
  if (!kind || kind->Kind != "hashedrekord" || kind->APIVersion != "0.0.1") return fail(w, 400, "not a hashedrekord 0.0.1");
  auto proposed = ParseHashedRekord(crypto::AsBytes(r.Body));
  if (!proposed) return fail(w, 400, proposed.error().Text());
  if (proposed->HashAlgorithm != "sha256") return fail(w, 400, "only sha256 is recorded");
  auto digest = hex::DecodeString(proposed->HashValue);
  auto key = verifierKey(asText(proposed->PublicKey));
  if (!digest || !key) return fail(w, 400, "the proposal's digest or verifier does not parse");
  if (crypto::VerifyDigest(*key, crypto::Hash::kSHA256, *digest, proposed->Signature)) {
    return fail(w, 400, "the proposed signature does not verify");
  }
  auto body = MarshalHashedRekord(*proposed);
  if (!body) return fail(w, 500, body.error().Text());
  Result<TransparencyLogEntry> entry = std::unexpected(Error());
  {
    std::lock_guard lock(mu_);
    entry = authority_.Record(*body, "hashedrekord", {});
  }
  if (!entry) return fail(w, 500, entry.error().Text());
  const TransparencyLogEntry& e = *entry;
  std::string hashes;
  for (const Bytes& h : e.Proof->Hashes) hashes += (hashes.empty() ? "" : ",") + quoted(hex::EncodeToString(h));
  std::string out = "{" + quoted(hex::EncodeToString(LeafHash(e.CanonicalizedBody))) + ":{";
  out += "\"body\":" + quoted(base64::StdEncoding.EncodeToString(e.CanonicalizedBody));
  out += ",\"integratedTime\":" + std::to_string(e.IntegratedTime);
  out += ",\"logID\":" + quoted(hex::EncodeToString(e.LogID));
  out += ",\"logIndex\":" + std::to_string(e.LogIndex);
  out += ",\"verification\":{\"inclusionProof\":{\"checkpoint\":" + quoted(e.Proof->Checkpoint);
  out += ",\"hashes\":[" + hashes + "],\"logIndex\":" + std::to_string(e.Proof->LogIndex);
  out += ",\"rootHash\":" + quoted(hex::EncodeToString(e.Proof->RootHash));
  out += ",\"treeSize\":" + std::to_string(e.Proof->TreeSize) + "}";
  out += ",\"signedEntryTimestamp\":" + quoted(base64::StdEncoding.EncodeToString(*e.SignedEntryTimestamp)) + "}}}";
  w.WriteHeader(201);
  w.Headers().Set("Content-Type", "application/json");
  w.Write(out);
}

void FakeSigningServices::stamp(http::ResponseWriter& w, const http::ServerRequest& r) {
  Bytes request(r.Body.begin(), r.Body.end());
  auto asked = crypto::ParseTimestampRequest(request);
  if (!asked) return fail(w, 400, asked.error().Text());
  std::lock_guard lock(mu_);
  w.Headers().Set("Content-Type", "application/timestamp-reply");
  switch (fault_) {
    case TimestampFault::kNone: break;
    case TimestampFault::kRejected: {
      // TimeStampResp { PKIStatusInfo { status rejection(2) } }
      const uint8_t rejected[] = {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x02};
      w.Write(asText(rejected));
      return;
    }
    case TimestampFault::kWrongNonce: {
      auto other = crypto::CreateTimestampRequest(asked->ImprintHash, asked->ImprintDigest, Bytes{0x42}, true);
      if (!other) return fail(w, 500, other.error().Text());
      request = *other;
      break;
    }
    case TimestampFault::kWrongImprint: {
      auto digest = crypto::Sum(crypto::Hash::kSHA256, std::string_view("something else"));
      auto other = crypto::CreateTimestampRequest(crypto::Hash::kSHA256, digest.value(), asked->Nonce, true);
      if (!other) return fail(w, 500, other.error().Text());
      request = *other;
      break;
    }
  }
  auto resp = crypto::CreateTimestampResponse(authority_.TSA(), request, authority_.Now(), Bytes{0x01});
  if (!resp) return fail(w, 500, resp.error().Text());
  w.Write(asText(*resp));
}

FakeGitHubActionsEndpoint::FakeGitHubActionsEndpoint(std::string requestToken, std::string idToken)
    : requestToken_(std::move(requestToken)), idToken_(std::move(idToken)) {
  server_ = serve([this](http::ResponseWriter& w, const http::ServerRequest& r) { answer(w, r); });
}

void FakeGitHubActionsEndpoint::CueAnswer(Cue c) {
  std::lock_guard lock(mu_);
  cue_ = std::move(c);
}

std::string FakeGitHubActionsEndpoint::LastQuery() const {
  std::lock_guard lock(mu_);
  return lastQuery_;
}

void FakeGitHubActionsEndpoint::answer(http::ResponseWriter& w, const http::ServerRequest& r) {
  requests_++;
  std::lock_guard lock(mu_);
  lastQuery_ = r.RawQuery;
  if (cue_.Times > 0) {
    cue_.Times--;
    w.WriteHeader(cue_.Status);
    w.Headers().Set("Content-Type", cue_.ContentType);
    w.Write(cue_.Body);
    return;
  }
  if (r.Method != "GET" || r.Path != "/token") return fail(w, 404, "not found");
  if (r.Headers.Get("Authorization") != "Bearer " + requestToken_) return fail(w, 401, "bad credentials");
  if (http::ParseQuery(r.RawQuery).values.Get("audience") != "sigstore") return fail(w, 400, "audience is not sigstore");
  w.Headers().Set("Content-Type", "application/json");
  w.Write("{\"count\":1,\"value\":" + quoted(idToken_) + "}");
}

}  // namespace vorlane::sigstore::testing
