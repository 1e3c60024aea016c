#include "platform/sigstore/rekor.h"

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/json/value.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/canonicaljson.h"

namespace vorlane::sigstore {

namespace {

Result<json::Value> parse(std::span<const uint8_t> body) {
  auto v = json::Value::Parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), kMaxJSONDepth);
  if (!v) return std::unexpected(Errorf("log entry body: %w", v.error()));
  if (v->kind() != json::Value::Kind::kObject) return std::unexpected(New("log entry body: not a JSON object"));
  return v;
}

// The member at the dotted path, which must be a string.
Result<std::string> textAt(const json::Value& v, std::initializer_list<std::string_view> path) {
  const json::Value* cur = &v;
  std::string where;
  for (std::string_view p : path) {
    where += (where.empty() ? "" : ".") + std::string(p);
    cur = cur->Find(p);
    if (cur == nullptr) return std::unexpected(Errorf("log entry body: %s is missing", where));
  }
  if (cur->kind() != json::Value::Kind::kString) return std::unexpected(Errorf("log entry body: %s is not a string", where));
  return cur->StringValue();
}

Result<Bytes> base64At(const json::Value& v, std::initializer_list<std::string_view> path) {
  auto t = textAt(v, path);
  if (!t) return std::unexpected(t.error());
  auto b = base64::StdEncoding.DecodeString(*t);
  if (!b) return std::unexpected(Errorf("log entry body: a base64 value: %w", b.error()));
  return b;
}

json::Value object(std::initializer_list<std::pair<std::string, json::Value>> members) {
  json::Value v = json::Value::MakeObject();
  for (const auto& [k, m] : members) v.Put(k, m);
  return v;
}

json::Value str(std::string s) { return json::Value::String(std::move(s)); }
json::Value b64(std::span<const uint8_t> b) { return json::Value::String(base64::StdEncoding.EncodeToString(b)); }

}  // namespace

Result<BodyKind> BodyKindOf(std::span<const uint8_t> body) {
  auto v = parse(body);
  if (!v) return std::unexpected(v.error());
  auto kind = textAt(*v, {"kind"});
  if (!kind) return std::unexpected(kind.error());
  auto version = textAt(*v, {"apiVersion"});
  if (!version) return std::unexpected(version.error());
  return BodyKind{*kind, *version};
}

Result<HashedRekord> ParseHashedRekord(std::span<const uint8_t> body) {
  auto v = parse(body);
  if (!v) return std::unexpected(v.error());
  HashedRekord r;
  auto alg = textAt(*v, {"spec", "data", "hash", "algorithm"});
  auto value = textAt(*v, {"spec", "data", "hash", "value"});
  auto sig = base64At(*v, {"spec", "signature", "content"});
  auto key = base64At(*v, {"spec", "signature", "publicKey", "content"});
  if (!alg) return std::unexpected(alg.error());
  if (!value) return std::unexpected(value.error());
  if (!sig) return std::unexpected(sig.error());
  if (!key) return std::unexpected(key.error());
  return HashedRekord{*alg, *value, *sig, *key};
}

Result<DSSERekord> ParseDSSERekord(std::span<const uint8_t> body) {
  auto v = parse(body);
  if (!v) return std::unexpected(v.error());
  DSSERekord r;
  auto pa = textAt(*v, {"spec", "payloadHash", "algorithm"});
  auto pv = textAt(*v, {"spec", "payloadHash", "value"});
  auto ea = textAt(*v, {"spec", "envelopeHash", "algorithm"});
  auto ev = textAt(*v, {"spec", "envelopeHash", "value"});
  if (!pa) return std::unexpected(pa.error());
  if (!pv) return std::unexpected(pv.error());
  if (!ea) return std::unexpected(ea.error());
  if (!ev) return std::unexpected(ev.error());
  r.PayloadHashAlgorithm = *pa;
  r.PayloadHash = *pv;
  r.EnvelopeHashAlgorithm = *ea;
  r.EnvelopeHash = *ev;
  const json::Value* spec = v->Find("spec");
  const json::Value* sigs = spec->Find("signatures");
  if (sigs == nullptr || sigs->kind() != json::Value::Kind::kArray) {
    return std::unexpected(New("log entry body: spec.signatures is not a list"));
  }
  if (sigs->Items().size() > kMaxEnvelopeSignatures) return std::unexpected(New("log entry body: too many signatures"));
  for (const json::Value& s : sigs->Items()) {
    auto sig = base64At(s, {"signature"});
    auto ver = base64At(s, {"verifier"});
    if (!sig) return std::unexpected(sig.error());
    if (!ver) return std::unexpected(ver.error());
    r.Signatures.push_back({*sig, *ver});
  }
  return r;
}

Result<std::string> MarshalHashedRekord(const HashedRekord& r) {
  json::Value v = object({
      {"apiVersion", str("0.0.1")},
      {"kind", str("hashedrekord")},
      {"spec", object({
                   {"data", object({{"hash", object({{"algorithm", str(r.HashAlgorithm)}, {"value", str(r.HashValue)}})}})},
                   {"signature", object({{"content", b64(r.Signature)}, {"publicKey", object({{"content", b64(r.PublicKey)}})}})},
               })},
  });
  return CanonicalJSON(v);
}

Result<std::string> MarshalDSSERekord(const DSSERekord& r) {
  json::Value sigs = json::Value::MakeArray();
  for (const DSSERekordSignature& s : r.Signatures) {
    sigs.Items().push_back(object({{"signature", b64(s.Signature)}, {"verifier", b64(s.Verifier)}}));
  }
  json::Value v = object({
      {"apiVersion", str("0.0.1")},
      {"kind", str("dsse")},
      {"spec", object({
                   {"envelopeHash", object({{"algorithm", str(r.EnvelopeHashAlgorithm)}, {"value", str(r.EnvelopeHash)}})},
                   {"payloadHash", object({{"algorithm", str(r.PayloadHashAlgorithm)}, {"value", str(r.PayloadHash)}})},
                   {"signatures", sigs},
               })},
  });
  return CanonicalJSON(v);
}

Result<std::string> SignedEntryTimestampPayload(std::span<const uint8_t> body, int64_t integratedTime,
                                                std::span<const uint8_t> logID, int64_t logIndex) {
  json::Value v = object({
      {"body", b64(body)},
      {"integratedTime", json::Value::Int(integratedTime)},
      {"logID", str(hex::EncodeToString(logID))},
      {"logIndex", json::Value::Int(logIndex)},
  });
  return CanonicalJSON(v);
}

}  // namespace vorlane::sigstore
