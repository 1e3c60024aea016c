#include "pkg/types/aggregate.h"

#include <utility>

#include "platform/base/strings.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/record/custom.h"

namespace vorlane::types {

Error ActiveFlag::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind != yaml::Kind::kScalar) return Errorf("active must be a boolean or a string template (line %d)", n.line);
  Text = n.value;
  return nullptr;
}

Error ActiveFlag::UnmarshalJSON(std::string_view text) {
  const std::string_view t = strings::TrimSpace(text);
  if (t.empty() || t == "null") return nullptr;
  if (t[0] == '"' || t[0] == 't' || t[0] == 'f') {
    json::Reader r(t);
    auto tok = r.Next();
    if (!tok) return tok.error();
    if (tok->Kind == json::TokenKind::kString) {
      Text = std::string(tok->Text);
      return nullptr;
    }
    if (tok->Kind == json::TokenKind::kTrue || tok->Kind == json::TokenKind::kFalse) {
      Text = tok->Kind == json::TokenKind::kTrue ? "true" : "false";
      return nullptr;
    }
  }
  return Errorf("active must be a boolean or a string, got %s", t);
}

Result<yaml::NodePtr> ActiveFlag::MarshalYAML() const { return record::Custom::TextNode(Text); }

Result<std::string> ActiveFlag::MarshalJSON() const {
  std::string out;
  json::AppendString(out, Text, true);
  return out;
}

NormalizedAggregate Normalize(const types::Aggregate* a) {
  NormalizedAggregate out;
  if (a == nullptr) return out;
  out.agg_ = *a;
  if (!a->Spec.Subsystems.IsZero() || a->Spec.Components.IsZero()) return out;
  Subsystem synthesized;
  synthesized.Components = std::move(out.agg_->Spec.Components);
  synthesized.Synthesized = true;
  out.agg_->Spec.Components = {};
  out.agg_->Spec.Subsystems = {};
  out.agg_->Spec.Subsystems.Set("default", std::move(synthesized));
  return out;
}

}  // namespace vorlane::types
