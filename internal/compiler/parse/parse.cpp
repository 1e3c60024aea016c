#include "internal/compiler/parse/parse.h"

namespace vorlane::compiler::parse {

std::optional<std::string> IRPayload(const NodePayloads* payloads, std::string_view nodeID) {
  if (payloads == nullptr) return std::nullopt;
  const types::RawJSON* raw = payloads->Find(nodeID);
  if (raw == nullptr) return std::nullopt;
  return raw->Text;
}

types::PlainMap NodePayloadMap(const NodePayloads* payloads, std::string_view nodeID) {
  std::optional<std::string> payload = IRPayload(payloads, nodeID);
  if (!payload) return {};
  types::OrderedMap<types::Any> m;
  if (m.UnmarshalJSON(*payload)) return {};
  return m.TemplateAlphabeticalMapDeep();
}

}  // namespace vorlane::compiler::parse
