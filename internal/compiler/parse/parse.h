#pragma once

// Small readers the render stage and the pull operation share: the YAML text an authored
// template rendered, read into what the caller expects with mismatches worded for authors, and
// the JSON payload the IR keeps for a node.

#include <optional>
#include <string>
#include <string_view>

#include "internal/authoredshape/authoredshape.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/rawjson.h"
#include "platform/base/error.h"
#include "platform/record/yaml.h"

namespace vorlane::compiler::parse {

// Node payloads by node id, as the IR keeps node values and infrastructure values.
using NodePayloads = types::OrderedMap<types::RawJSON>;

// Reads the rendered YAML into target, leniently (undeclared keys are ignored; a target with a
// reader of its own applies its own rules). Type mismatches come back in plain words, one per
// line of the text, joined by "; "; other failures as the reader words them.
template <class T>
Error TemplateOutput(std::string_view rendered, T& target) {
  if (Error err = record::UnmarshalYAML(rendered, target)) return authoredshape::DescribeYAMLDecodeError(err);
  return nullptr;
}

// The raw JSON text kept for the node; none for a missing map or node.
std::optional<std::string> IRPayload(const NodePayloads* payloads, std::string_view nodeID);

// The node's payload as a template map (nested objects plain maps again); an empty map when there
// is no payload or it is not a JSON object that reads strictly. Never fails.
types::PlainMap NodePayloadMap(const NodePayloads* payloads, std::string_view nodeID);

}  // namespace vorlane::compiler::parse
