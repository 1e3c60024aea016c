#pragma once

// The walk an inject block and an inject pipe share: a map of mechanism names to values, each
// name once, read from YAML or JSON with the record's name in every message. The value's own
// reading and where it is kept are the caller's.

#include <set>
#include <string>
#include <string_view>

#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/reader.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::types::detail {

// decode(key, valueNode) reads and keeps one mechanism; its error is returned as it is.
template <class Decode>
Error decodeMechanismsYAML(const yaml::Node& n, record::Custom::YAMLState& s, std::string_view record, Decode decode) {
  if (n.kind != yaml::Kind::kMapping) {
    return Errorf("%s: expected mapping node, got kind %d at line %d", record, static_cast<uint32_t>(n.kind), n.line);
  }
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i + 1 < n.content.size(); i += 2) {
    const yaml::Node& k = *n.content[i];
    std::string key;
    if (Error err = record::Custom::DecodeYAMLIn(s, k, key)) {
      s.fatal = Error();
      return Errorf("%s: decoding key at line %d: %w", record, k.line, err);
    }
    if (!seen.insert(key).second) return Errorf("%s: duplicate mechanism key %q at line %d", record, key, k.line);
    if (Error err = decode(std::move(key), *n.content[i + 1])) return err;
  }
  return nullptr;
}

// decode(key, rawValue) reads and keeps one mechanism; its error is returned as it is.
template <class Decode>
Error decodeMechanismsJSON(std::string_view text, std::string_view record, bool stringKeysOnly, Decode decode) {
  if (strings::TrimSpace(text) == "null") return nullptr;
  json::Reader r(text);
  auto open = r.Next();
  if (!open) return Errorf("%s: reading JSON opening token: %w", record, open.error());
  if (open->Kind != json::TokenKind::kBeginObject) return Errorf("%s: expected JSON object, got token %v", record, *open);
  std::set<std::string, std::less<>> seen;
  while (r.More()) {
    auto k = r.Next();
    if (!k) return Errorf("%s: reading JSON key: %w", record, k.error());
    if (stringKeysOnly && k->Kind != json::TokenKind::kString) {
      return Errorf("%s: expected string key, got token %v", record, *k);
    }
    std::string key(k->Text);
    if (!seen.insert(key).second) return Errorf("%s: duplicate mechanism key %q", record, key);
    auto raw = r.RawValue();
    if (!raw) return Errorf("%s: reading JSON value for key %q: %w", record, key, raw.error());
    if (Error err = decode(std::move(key), *raw)) return err;
  }
  auto close = r.Next();
  if (!close && !Is(close.error(), json::ErrEndOfInput())) {
    return Errorf("%s: reading JSON closing token: %w", record, close.error());
  }
  return nullptr;
}

}  // namespace vorlane::types::detail
