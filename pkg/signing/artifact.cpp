// The tolerant reader of what a bundle was made for: it reads the bundle's JSON directly, takes
// either name form, algorithm names or numbers, and either base64 alphabet, and never fails.

#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "platform/base/base64.h"
#include "platform/base/hex.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/crypto/digest.h"
#include "platform/json/reader.h"
#include "pkg/signing/signing.h"

namespace vorlane::signing {

namespace {

// Nothing larger is read; a larger bundle does not tell what it was made for.
constexpr size_t kMaxReadBytes = sigstore::kMaxBundleBytes;
constexpr int kMaxDepth = 64;

using RawObject = std::map<std::string, std::string_view, std::less<>>;

// Only white space follows what the reader has read.
bool atEnd(json::Reader& r) {
  auto t = r.Next();
  return !t && Is(t.error(), json::ErrEndOfInput());
}

// One JSON object as member names and raw values (a later duplicate wins), or nothing.
std::optional<RawObject> jsonObject(std::string_view text) {
  json::Reader r(text, {.MaxDepth = kMaxDepth, .NumbersAsText = true});
  auto open = r.Next();
  if (!open || open->Kind != json::TokenKind::kBeginObject) return std::nullopt;
  RawObject out;
  while (r.More()) {
    auto key = r.Next();
    if (!key || key->Kind != json::TokenKind::kString) return std::nullopt;
    std::string name(key->Text);
    auto raw = r.RawValue();
    if (!raw) return std::nullopt;
    out[name] = *raw;
  }
  auto close = r.Next();
  if (!close || close->Kind != json::TokenKind::kEndObject) return std::nullopt;
  if (!atEnd(r)) return std::nullopt;
  return out;
}

// The raw value as a JSON string, or nothing.
std::optional<std::string> jsonString(std::string_view raw) {
  json::Reader r(raw, {.MaxDepth = kMaxDepth, .NumbersAsText = true});
  auto t = r.Next();
  if (!t || t->Kind != json::TokenKind::kString) return std::nullopt;
  std::string s(t->Text);
  if (!atEnd(r)) return std::nullopt;
  return s;
}

std::optional<std::string> jsonNumber(std::string_view raw) {
  json::Reader r(raw, {.MaxDepth = kMaxDepth, .NumbersAsText = true});
  auto t = r.Next();
  if (!t || t->Kind != json::TokenKind::kNumber) return std::nullopt;
  std::string s(t->Text);
  if (!atEnd(r)) return std::nullopt;
  return s;
}

std::optional<std::string_view> protoField(const RawObject& o, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    auto it = o.find(n);
    if (it == o.end()) continue;
    if (strings::TrimSpace(it->second) == "null") continue;
    return it->second;
  }
  return std::nullopt;
}

std::optional<Bytes> protoBytes(std::string_view raw) {
  auto s = jsonString(raw);
  if (!s) return std::nullopt;
  bool url = s->find_first_of("-_") != std::string::npos;
  const base64::Encoding& padded = url ? base64::URLEncoding : base64::StdEncoding;
  const base64::Encoding& unpadded = url ? base64::RawURLEncoding : base64::RawStdEncoding;
  Result<Bytes> b = std::unexpected(Error());
  if (s->size() % 4 != 0) {
    std::string_view trimmed = *s;
    while (!trimmed.empty() && trimmed.back() == '=') trimmed.remove_suffix(1);
    b = unpadded.DecodeString(trimmed);
  } else {
    b = padded.DecodeString(*s);
  }
  if (!b) return std::nullopt;
  return *b;
}

constexpr std::array<std::string_view, 3> kAlgorithms{"SHA2_256", "SHA2_384", "SHA2_512"};

std::optional<std::string> hashAlgorithmName(std::string_view raw) {
  if (auto s = jsonString(raw)) {
    for (std::string_view a : kAlgorithms) {
      if (*s == a) return *s;
    }
    return std::nullopt;
  }
  if (auto n = jsonNumber(raw)) {
    auto v = strconv::ParseFloat(*n, 64);
    if (!v || std::floor(*v) != *v) return std::nullopt;
    if (*v == 1) return std::string(kAlgorithms[0]);
    if (*v == 2) return std::string(kAlgorithms[1]);
    if (*v == 3) return std::string(kAlgorithms[2]);
  }
  return std::nullopt;
}

std::optional<crypto::Hash> signedHashFor(std::string_view algorithm) {
  if (algorithm == "SHA2_256") return crypto::Hash::kSHA256;
  if (algorithm == "SHA2_384") return crypto::Hash::kSHA384;
  if (algorithm == "SHA2_512") return crypto::Hash::kSHA512;
  return std::nullopt;
}

std::optional<std::string> subjectAlgorithm(std::string_view key) {
  if (key == "sha256" || key == "SHA2_256") return "SHA2_256";
  if (key == "sha384" || key == "SHA2_384") return "SHA2_384";
  if (key == "sha512" || key == "SHA2_512") return "SHA2_512";
  return std::nullopt;
}

using Told = std::pair<SignedArtifact, bool>;
const Told kNotTold{SignedArtifact{}, false};

Told messageSignatureArtifact(std::string_view raw) {
  auto ms = jsonObject(raw);
  if (!ms) return kNotTold;
  auto digestRaw = protoField(*ms, {"messageDigest", "message_digest"});
  if (!digestRaw) return kNotTold;
  auto digest = jsonObject(*digestRaw);
  if (!digest) return kNotTold;
  auto algRaw = protoField(*digest, {"algorithm"});
  auto valueRaw = protoField(*digest, {"digest"});
  if (!algRaw || !valueRaw) return kNotTold;
  auto alg = hashAlgorithmName(*algRaw);
  auto value = protoBytes(*valueRaw);
  if (!alg || !value || value->empty()) return kNotTold;
  return {SignedArtifact{{SignedDigest{*alg, *value}}}, true};
}

// The subjects' digest maps, sorted by key; nothing when the statement breaks the rules.
std::optional<std::vector<std::map<std::string, std::string>>> statementSubjects(const RawObject& statement) {
  std::vector<std::map<std::string, std::string>> out;
  auto subjects = protoField(statement, {"subject"});
  if (!subjects) return out;
  json::Reader r(*subjects, {.MaxDepth = kMaxDepth, .NumbersAsText = true});
  auto open = r.Next();
  if (!open || open->Kind != json::TokenKind::kBeginArray) return std::nullopt;
  while (r.More()) {
    auto raw = r.RawValue();
    if (!raw) return std::nullopt;
    auto subject = jsonObject(*raw);
    if (!subject) return std::nullopt;
    std::map<std::string, std::string> digests;
    auto digestRaw = protoField(*subject, {"digest"});
    if (digestRaw) {
      auto d = jsonObject(*digestRaw);
      if (!d) return std::nullopt;
      for (const auto& [k, v] : *d) {
        auto text = jsonString(v);
        if (!text) return std::nullopt;
        digests[k] = *text;
      }
    }
    out.push_back(std::move(digests));
  }
  auto close = r.Next();
  if (!close || close->Kind != json::TokenKind::kEndArray) return std::nullopt;
  return out;
}

std::vector<SignedDigest> comparedSubjectDigests(const std::vector<std::map<std::string, std::string>>& subjects) {
  if (subjects.empty() || subjects.size() > kMaxSubjects) return {};
  for (const auto& s : subjects) {
    if (s.size() > kMaxSubjectDigests) return {};
  }
  // Every subject is compared in the strongest algorithm it offers, unless one it offers is
  // already chosen for an earlier subject.
  std::vector<std::string> chosen;
  auto isChosen = [&](const std::string& a) { return std::find(chosen.begin(), chosen.end(), a) != chosen.end(); };
  for (const auto& s : subjects) {
    std::vector<std::string> offered;
    bool already = false;
    for (const auto& [key, value] : s) {
      auto a = subjectAlgorithm(key);
      if (!a) continue;
      offered.push_back(*a);
      if (isChosen(*a)) already = true;
    }
    if (already) continue;
    for (std::string_view pref : {"SHA2_512", "SHA2_384", "SHA2_256"}) {
      if (std::find(offered.begin(), offered.end(), pref) != offered.end()) {
        chosen.emplace_back(pref);
        break;
      }
    }
  }
  std::vector<SignedDigest> out;
  for (const auto& s : subjects) {
    for (const auto& [key, value] : s) {
      auto a = subjectAlgorithm(key);
      if (!a || !isChosen(*a)) continue;
      auto decoded = hex::DecodeString(value);
      if (!decoded) continue;
      out.push_back(SignedDigest{*a, *decoded});
    }
  }
  return out;
}

Told envelopeArtifact(std::string_view raw) {
  auto env = jsonObject(raw);
  if (!env) return kNotTold;
  auto typeRaw = protoField(*env, {"payloadType"});
  if (!typeRaw) return kNotTold;
  auto type = jsonString(*typeRaw);
  if (!type || *type != "application/vnd.in-toto+json") return kNotTold;
  auto payloadRaw = protoField(*env, {"payload"});
  if (!payloadRaw) return kNotTold;
  auto payload = protoBytes(*payloadRaw);
  if (!payload) return kNotTold;
  auto statement = jsonObject(std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
  if (!statement) return kNotTold;
  auto subjects = statementSubjects(*statement);
  if (!subjects) return kNotTold;
  return {SignedArtifact{comparedSubjectDigests(*subjects)}, true};
}

}  // namespace

std::pair<SignedArtifact, bool> SignedArtifactOf(std::span<const uint8_t> bundle) {
  if (bundle.size() > kMaxReadBytes) return kNotTold;
  auto b = jsonObject(std::string_view(reinterpret_cast<const char*>(bundle.data()), bundle.size()));
  if (!b) return kNotTold;
  auto ms = protoField(*b, {"messageSignature", "message_signature"});
  auto env = protoField(*b, {"dsseEnvelope", "dsse_envelope"});
  if (ms.has_value() == env.has_value()) return kNotTold;
  return ms ? messageSignatureArtifact(*ms) : envelopeArtifact(*env);
}

bool SignedArtifact::MadeFor(std::string_view digestText) const {
  for (const SignedDigest& d : Digests) {
    auto h = signedHashFor(d.Algorithm);
    if (!h) continue;
    auto sum = crypto::Sum(*h, digestText);
    if (sum && *sum == d.Digest) return true;
  }
  return false;
}

}  // namespace vorlane::signing
