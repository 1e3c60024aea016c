#include "platform/sigstore/services.h"

#include <algorithm>
#include <optional>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"
#include "platform/crypto/timestamp.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "platform/sigstore/checkpoint.h"
#include "platform/sigstore/rekor.h"

namespace vorlane::sigstore {

namespace {

using Kind = json::Value::Kind;

struct Answer {
  int Status = 0;
  std::string Body;
};

struct Exchange {
  std::string URL;
  std::string ContentType, Accept;
  std::string Authorization;  // a header value, never quoted in an error
  std::string Body;
  size_t Cap = 0;
};

bool retryableStatus(int status) { return status == 408 || status == 429 || (status >= 500 && status != 501); }

// The body within the cap; past it, an error that names the cap (and is not worth retrying).
struct ReadOutcome {
  std::optional<std::string> Body;
  Error Err;
  bool Oversized = false;
};
ReadOutcome readCapped(http::ReadCloser& body, size_t cap) {
  std::string out;
  uint8_t buf[16 << 10];
  while (true) {
    auto n = body.Read(buf);
    if (!n) return {std::nullopt, n.error(), false};
    if (*n == 0) return {std::move(out), nullptr, false};
    if (out.size() + *n > cap) {
      return {std::nullopt, Errorf("the answer is larger than the cap of %d bytes", static_cast<int64_t>(cap)), true};
    }
    out.append(reinterpret_cast<const char*>(buf), *n);
  }
}

// Sends the exchange, retried as the settings say; the last answer that came, or the last failure.
Result<Answer> post(const os::Context& ctx, const ServiceSettings& s, http::Client& client, const Exchange& x) {
  Error last;
  for (int attempt = 0;; attempt++) {
    if (Error e = ctx.Err()) return std::unexpected(e);
    auto timed = os::WithTimeout(ctx, s.Timeout);
    auto req = http::NewRequest(timed.ctx, "POST", x.URL);
    if (!req) return std::unexpected(req.error());
    http::SetBytesBody(*req, x.Body);
    req->Headers.Set("Content-Type", x.ContentType);
    req->Headers.Set("Accept", x.Accept);
    req->Headers.Set("User-Agent", s.UserAgent);
    if (!x.Authorization.empty()) req->Headers.Set("Authorization", x.Authorization);
    std::optional<Answer> answer;
    auto resp = client.Do(std::move(*req));
    if (resp) {
      ReadOutcome read = readCapped(*resp->Body, x.Cap);
      resp->Body->Close();
      if (read.Oversized) {
        timed.cancel();
        return std::unexpected(read.Err);
      }
      if (read.Body) {
        answer = Answer{resp->StatusCode, std::move(*read.Body)};
      } else {
        last = Errorf("reading the answer: %w", read.Err);
      }
    } else {
      last = resp.error();
    }
    timed.cancel();
    // The caller's own end is not the service's failure.
    if (Error e = ctx.Err()) return std::unexpected(e);
    if (answer && !retryableStatus(answer->Status)) return *answer;
    if (attempt >= s.Retries) {
      if (answer) return *answer;
      return std::unexpected(Errorf("%w (after %d attempts)", last, static_cast<int64_t>(attempt + 1)));
    }
    os::Duration wait = s.MinRetryWait;
    for (int i = 0; i < attempt && wait < s.MaxRetryWait; i++) wait *= 2;
    wait = std::min(wait, s.MaxRetryWait);
    if (Error e = os::Sleep(ctx, wait)) return std::unexpected(e);
  }
}

// An answer's status outside 2xx as an error, quoting the start of its body; a secret the
// request carried is cut out first, should the service echo it.
Error refused(const Answer& a, std::string_view secret = {}) {
  std::string body = a.Body;
  if (!secret.empty()) body = strings::ReplaceAll(body, secret, "[redacted]");
  if (body.size() > kMaxQuotedAnswerBytes) body.resize(kMaxQuotedAnswerBytes);
  return Errorf("answered status %d: %q", static_cast<int64_t>(a.Status), strings::TrimSpace(body));
}

bool ok(const Answer& a) { return a.Status >= 200 && a.Status < 300; }

std::string joinURL(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

Result<json::Value> parseObject(std::string_view body) {
  auto v = json::Value::Parse(body, kMaxJSONDepth);
  if (!v) return std::unexpected(Errorf("the answer is not JSON: %w", v.error()));
  if (v->kind() != Kind::kObject) return std::unexpected(New("the answer is not a JSON object"));
  return v;
}

const json::Value* member(const json::Value& v, std::string_view key) {
  return v.kind() == Kind::kObject ? v.Find(key) : nullptr;
}

Result<std::string> textMember(const json::Value& v, std::string_view key, std::string_view where) {
  const json::Value* m = member(v, key);
  if (m == nullptr || m->kind() != Kind::kString) return std::unexpected(Errorf("%s%s is not a string", where, key));
  return m->StringValue();
}

Result<int64_t> intMember(const json::Value& v, std::string_view key, std::string_view where) {
  const json::Value* m = member(v, key);
  if (m == nullptr || m->kind() != Kind::kNumber) return std::unexpected(Errorf("%s%s is not a number", where, key));
  auto n = strconv::ParseInt(m->NumberText(), 10, 64);
  if (!n) return std::unexpected(Errorf("%s%s is not an integer", where, key));
  return *n;
}

Result<Bytes> hexMember(const json::Value& v, std::string_view key, std::string_view where) {
  auto t = textMember(v, key, where);
  if (!t) return std::unexpected(t.error());
  auto b = hex::DecodeString(*t);
  if (!b) return std::unexpected(Errorf("%s%s is not hexadecimal", where, key));
  return b;
}

Result<Bytes> base64Member(const json::Value& v, std::string_view key, std::string_view where) {
  auto t = textMember(v, key, where);
  if (!t) return std::unexpected(t.error());
  auto b = base64::StdEncoding.DecodeString(*t);
  if (!b) return std::unexpected(Errorf("%s%s is not base64", where, key));
  return b;
}

std::string_view asText(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

#define TRY_ASSIGN(var, expr)                            \
  auto var##_r = (expr);                                 \
  if (!var##_r) return std::unexpected(fail(var##_r.error())); \
  auto var = std::move(*var##_r)

// The chain of a signing-certificate answer, embedded or detached SCT alike.
Result<std::vector<crypto::Certificate>> chainOf(const json::Value& answer) {
  const json::Value* sct = member(answer, "signedCertificateEmbeddedSct");
  if (sct == nullptr) sct = member(answer, "signedCertificateDetachedSct");
  if (sct == nullptr) return std::unexpected(New("the answer carries no signed certificate"));
  const json::Value* chain = member(*sct, "chain");
  const json::Value* certs = chain != nullptr ? member(*chain, "certificates") : nullptr;
  if (certs == nullptr || certs->kind() != Kind::kArray) return std::unexpected(New("the answer's chain lists no certificates"));
  if (certs->Items().empty()) return std::unexpected(New("the answer's chain is empty"));
  if (certs->Items().size() > kMaxCertificateChain) {
    return std::unexpected(Errorf("the answer's chain holds more than %d certificates", static_cast<int64_t>(kMaxCertificateChain)));
  }
  std::vector<crypto::Certificate> out;
  for (size_t i = 0; i < certs->Items().size(); i++) {
    const json::Value& c = certs->Items()[i];
    if (c.kind() != Kind::kString) return std::unexpected(Errorf("certificate %d of the chain is not a string", static_cast<int64_t>(i)));
    auto cert = crypto::ParseCertificatePEM(c.StringValue());
    if (!cert) return std::unexpected(Errorf("certificate %d of the chain does not parse: %w", static_cast<int64_t>(i), cert.error()));
    out.push_back(std::move(*cert));
  }
  return out;
}

std::string_view rekorHashName(HashAlgorithm a) {
  switch (a) {
    case HashAlgorithm::kSHA2_256: return "sha256";
    case HashAlgorithm::kSHA2_384: return "sha384";
    case HashAlgorithm::kSHA2_512: return "sha512";
    default: return "";
  }
}

Result<InclusionProof> proofOf(const json::Value& p) {
  constexpr std::string_view where = "verification.inclusionProof.";
  InclusionProof out;
  auto index = intMember(p, "logIndex", where);
  if (!index) return std::unexpected(index.error());
  auto size = intMember(p, "treeSize", where);
  if (!size) return std::unexpected(size.error());
  auto root = hexMember(p, "rootHash", where);
  if (!root) return std::unexpected(root.error());
  auto checkpoint = textMember(p, "checkpoint", where);
  if (!checkpoint) return std::unexpected(checkpoint.error());
  if (checkpoint->size() > kMaxCheckpointBytes) {
    return std::unexpected(Errorf("%scheckpoint is larger than %d bytes", where, static_cast<int64_t>(kMaxCheckpointBytes)));
  }
  const json::Value* hashes = member(p, "hashes");
  if (hashes == nullptr || hashes->kind() != Kind::kArray) return std::unexpected(Errorf("%shashes is not a list", where));
  if (hashes->Items().size() > kMaxProofHashes) {
    return std::unexpected(Errorf("%shashes holds more than %d hashes", where, static_cast<int64_t>(kMaxProofHashes)));
  }
  for (const json::Value& h : hashes->Items()) {
    if (h.kind() != Kind::kString) return std::unexpected(Errorf("%shashes holds a value that is not a string", where));
    auto b = hex::DecodeString(h.StringValue());
    if (!b) return std::unexpected(Errorf("%shashes holds a value that is not hexadecimal", where));
    out.Hashes.push_back(std::move(*b));
  }
  out.LogIndex = *index;
  out.TreeSize = *size;
  out.RootHash = std::move(*root);
  out.Checkpoint = std::move(*checkpoint);
  return out;
}

// The one entry of a log's answer, held to what was proposed.
Result<TransparencyLogEntry> entryOf(const json::Value& answer, const HashedRekord& proposed) {
  if (answer.Members().size() != 1) {
    return std::unexpected(Errorf("the answer holds %d entries, not one", static_cast<int64_t>(answer.Members().size())));
  }
  const json::Value& e = answer.Members().front().Val;
  if (e.kind() != Kind::kObject) return std::unexpected(New("the answer's entry is not an object"));
  TransparencyLogEntry out;
  auto body = base64Member(e, "body", "");
  if (!body) return std::unexpected(body.error());
  auto integrated = intMember(e, "integratedTime", "");
  if (!integrated) return std::unexpected(integrated.error());
  if (*integrated <= 0) return std::unexpected(New("integratedTime is not a time"));
  auto logID = hexMember(e, "logID", "");
  if (!logID) return std::unexpected(logID.error());
  if (logID->size() != 32) return std::unexpected(New("logID is not a SHA-256 key id"));
  auto logIndex = intMember(e, "logIndex", "");
  if (!logIndex) return std::unexpected(logIndex.error());
  if (*logIndex < 0) return std::unexpected(New("logIndex is negative"));
  const json::Value* verification = member(e, "verification");
  if (verification == nullptr || verification->kind() != Kind::kObject) {
    return std::unexpected(New("the entry carries no verification"));
  }
  if (member(*verification, "signedEntryTimestamp") != nullptr) {
    auto set = base64Member(*verification, "signedEntryTimestamp", "verification.");
    if (!set) return std::unexpected(set.error());
    out.SignedEntryTimestamp = std::move(*set);
  }
  const json::Value* proof = member(*verification, "inclusionProof");
  if (proof == nullptr || proof->kind() != Kind::kObject) return std::unexpected(New("the entry carries no inclusion proof"));
  auto p = proofOf(*proof);
  if (!p) return std::unexpected(p.error());
  out.Proof = std::move(*p);

  auto kind = BodyKindOf(*body);
  if (!kind) return std::unexpected(kind.error());
  if (kind->Kind != "hashedrekord" || kind->APIVersion != "0.0.1") {
    return std::unexpected(Errorf("the entry records a %s %s, not the hashedrekord 0.0.1 proposed", kind->Kind, kind->APIVersion));
  }
  auto recorded = ParseHashedRekord(*body);
  if (!recorded) return std::unexpected(recorded.error());
  if (recorded->HashAlgorithm != proposed.HashAlgorithm || recorded->HashValue != proposed.HashValue ||
      recorded->Signature != proposed.Signature || recorded->PublicKey != proposed.PublicKey) {
    return std::unexpected(New("the entry records another signature, digest or verifier than the one proposed"));
  }
  out.LogIndex = *logIndex;
  out.LogID = std::move(*logID);
  out.Kind = kind->Kind;
  out.Version = kind->APIVersion;
  out.IntegratedTime = *integrated;
  out.CanonicalizedBody = std::move(*body);
  return out;
}

}  // namespace

Result<std::vector<crypto::Certificate>> ReadCertificateAnswer(std::string_view body) {
  auto doc = parseObject(body);
  if (!doc) return std::unexpected(doc.error());
  return chainOf(*doc);
}

Result<TransparencyLogEntry> ReadLogEntryAnswer(std::string_view body, const HashedRekord& proposed) {
  auto doc = parseObject(body);
  if (!doc) return std::unexpected(doc.error());
  return entryOf(*doc, proposed);
}

Result<std::string> IdentityTokenSubject(std::string_view token) {
  auto parts = strings::Split(token, ".");
  if (parts.size() != 3) return std::unexpected(New("the identity token is not a JWS in compact form"));
  std::string_view payload = strings::TrimRight(parts[1], "=");
  auto decoded = base64::RawURLEncoding.DecodeString(payload);
  if (!decoded) return std::unexpected(New("the identity token's payload is not base64url"));
  auto claims = json::Value::Parse(asText(*decoded), kMaxJSONDepth);
  if (!claims || claims->kind() != Kind::kObject) return std::unexpected(New("the identity token's payload is not a JSON object"));
  const json::Value* sub = claims->Find("sub");
  if (sub == nullptr || sub->kind() != Kind::kString || sub->StringValue().empty()) {
    return std::unexpected(New("the identity token names no subject"));
  }
  return sub->StringValue();
}

Result<std::vector<crypto::Certificate>> CertificateAuthorityClient::GetCertificate(const os::Context& ctx,
                                                                                    const Keypair& keypair,
                                                                                    std::string_view identityToken) {
  auto fail = [](const Error& e) { return Errorf("sigstore: certificate authority: %w", e); };
  if (identityToken.empty()) return std::unexpected(fail(New("an identity token is required")));
  TRY_ASSIGN(subject, IdentityTokenSubject(identityToken));
  TRY_ASSIGN(pem, keypair.GetPublicKeyPem());
  auto proof = keypair.SignData(ctx, crypto::AsBytes(subject));
  if (!proof) return std::unexpected(fail(Errorf("proof of possession: %w", proof.error())));

  std::string body = R"({"credentials":{"oidcIdentityToken":)";
  json::AppendString(body, identityToken, false);
  body += R"(},"publicKeyRequest":{"publicKey":{"algorithm":)";
  json::AppendString(body, keypair.GetKeyAlgorithm(), false);
  body += R"(,"content":)";
  json::AppendString(body, pem, false);
  body += R"(},"proofOfPossession":)";
  json::AppendString(body, base64::StdEncoding.EncodeToString(proof->Signature), false);
  body += "}}";
  Exchange x{joinURL(settings_.BaseURL, "/api/v2/signingCert"), "application/json",
             "application/json", "Bearer " + std::string(identityToken), std::move(body), kMaxCertificateAnswerBytes};
  TRY_ASSIGN(answer, post(ctx, settings_, *client_, x));
  if (!ok(answer)) return std::unexpected(fail(refused(answer, identityToken)));
  TRY_ASSIGN(chain, ReadCertificateAnswer(answer.Body));
  auto leafKey = chain.front().PublicKey();
  if (!leafKey || !(*leafKey == keypair.GetPublicKey())) {
    return std::unexpected(fail(New("the certificate it issued is not for the key it was asked to certify")));
  }
  return chain;
}

Result<TransparencyLogEntry> TransparencyLogClient::GetTransparencyLogEntry(const os::Context& ctx,
                                                                            std::string_view verifierPEM,
                                                                            const Bundle& bundle) {
  auto fail = [](const Error& e) { return Errorf("sigstore: transparency log: %w", e); };
  if (!bundle.Message || !bundle.Message->MessageDigest) {
    return std::unexpected(fail(New("only a message signature with its digest can be recorded")));
  }
  std::string_view alg = rekorHashName(bundle.Message->MessageDigest->Algorithm);
  if (alg.empty()) return std::unexpected(fail(New("the message digest's algorithm cannot be recorded")));
  HashedRekord proposed{std::string(alg), hex::EncodeToString(bundle.Message->MessageDigest->Digest),
                        bundle.Message->Signature, Bytes(verifierPEM.begin(), verifierPEM.end())};
  TRY_ASSIGN(body, MarshalHashedRekord(proposed));
  Exchange x{joinURL(settings_.BaseURL, "/api/v1/log/entries"), "application/json", "application/json",
             "", std::move(body), kMaxLogAnswerBytes};
  TRY_ASSIGN(answer, post(ctx, settings_, *client_, x));
  if (!ok(answer)) return std::unexpected(fail(refused(answer)));
  TRY_ASSIGN(entry, ReadLogEntryAnswer(answer.Body, proposed));
  return entry;
}

Result<Bytes> TimestampAuthorityClient::GetTimestamp(const os::Context& ctx, std::span<const uint8_t> signature) {
  auto fail = [](const Error& e) { return Errorf("sigstore: timestamp authority: %w", e); };
  TRY_ASSIGN(digest, crypto::Sum(crypto::Hash::kSHA256, signature));
  TRY_ASSIGN(nonce, crypto::RandomBytes(16));
  // A nonce is an integer: as its magnitude it has no leading zero bytes.
  nonce[0] |= 0x01;
  TRY_ASSIGN(request, crypto::CreateTimestampRequest(crypto::Hash::kSHA256, digest, nonce, true));
  Exchange x{settings_.BaseURL, "application/timestamp-query", "application/timestamp-reply", "",
             std::string(asText(request)), kMaxTimestampAnswerBytes};
  TRY_ASSIGN(answer, post(ctx, settings_, *client_, x));
  if (!ok(answer)) return std::unexpected(fail(refused(answer)));
  Bytes response(answer.Body.begin(), answer.Body.end());
  TRY_ASSIGN(token, crypto::TimestampTokenOf(response));
  TRY_ASSIGN(info, crypto::ParseTimestampToken(token));
  if (info.Nonce != nonce) return std::unexpected(fail(New("the answer's nonce is not the request's")));
  if (info.ImprintHash != crypto::Hash::kSHA256 || info.ImprintDigest != digest) {
    return std::unexpected(fail(New("the answer stamps another digest than the signature's")));
  }
  return response;
}

}  // namespace vorlane::sigstore
