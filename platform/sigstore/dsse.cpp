#include "platform/sigstore/dsse.h"

#include "platform/base/fmt.h"
#include "platform/json/value.h"
#include "platform/sigstore/bundle.h"

namespace vorlane::sigstore {

Bytes PAE(std::string_view payloadType, std::span<const uint8_t> payload) {
  std::string head = "DSSEv1 " + std::to_string(payloadType.size()) + " " + std::string(payloadType) + " " +
                     std::to_string(payload.size()) + " ";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Result<Statement> ParseStatement(std::span<const uint8_t> payload) {
  std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto v = json::Value::Parse(text, kMaxJSONDepth * 4);
  if (!v) return std::unexpected(Errorf("in-toto statement: %w", v.error()));
  if (v->kind() != json::Value::Kind::kObject) return std::unexpected(New("in-toto statement: not a JSON object"));
  Statement s;
  auto text_ = [&](const json::Value* f, std::string& out, std::string_view what) -> Error {
    if (f == nullptr || f->IsNull()) return nullptr;
    if (f->kind() != json::Value::Kind::kString) return Errorf("in-toto statement: %s is not a string", what);
    out = f->StringValue();
    return nullptr;
  };
  if (Error e = text_(v->Find("_type"), s.Type, "_type")) return std::unexpected(e);
  if (Error e = text_(v->Find("predicateType"), s.PredicateType, "predicateType")) return std::unexpected(e);
  const json::Value* subjects = v->Find("subject");
  if (subjects == nullptr || subjects->IsNull()) return s;
  if (subjects->kind() != json::Value::Kind::kArray) return std::unexpected(New("in-toto statement: subject is not a list"));
  if (subjects->Items().size() > kMaxStatementSubjects) {
    return std::unexpected(Errorf("in-toto statement: more than %d subjects", static_cast<int64_t>(kMaxStatementSubjects)));
  }
  for (const json::Value& item : subjects->Items()) {
    if (item.kind() != json::Value::Kind::kObject) return std::unexpected(New("in-toto statement: a subject is not an object"));
    StatementSubject sub;
    if (Error e = text_(item.Find("name"), sub.Name, "a subject's name")) return std::unexpected(e);
    const json::Value* digest = item.Find("digest");
    if (digest != nullptr && !digest->IsNull()) {
      if (digest->kind() != json::Value::Kind::kObject) return std::unexpected(New("in-toto statement: a digest is not an object"));
      if (digest->Members().size() > kMaxSubjectDigests) {
        return std::unexpected(Errorf("in-toto statement: a subject has more than %d digests", static_cast<int64_t>(kMaxSubjectDigests)));
      }
      for (const json::Member& m : digest->Members()) {
        if (m.Val.kind() != json::Value::Kind::kString) return std::unexpected(New("in-toto statement: a digest value is not a string"));
        sub.Digest.emplace_back(m.Key, m.Val.StringValue());
      }
    }
    s.Subjects.push_back(std::move(sub));
  }
  return s;
}

}  // namespace vorlane::sigstore
