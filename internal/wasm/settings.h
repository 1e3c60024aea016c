#pragma once

// A plug-in's settings schema (and an export's input and output schemas): compiled anew on every
// call as one in-memory document, values validated against it, the validator's findings put in a
// fixed order, and a summary of a failure that names where and which keyword, never the value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/describe.h"
#include "pkg/types/any.h"
#include "platform/base/error.h"
#include "platform/jsonschema/jsonschema.h"

namespace vorlane::wasm {

// The identifier the schema is compiled under; its relative references resolve against it.
inline constexpr std::string_view kSettingsSchemaURI = "mem://settings-schema.json";

Result<jsonschema::Resolved> compileSettingsSchema(std::string_view schema);

// An empty schema accepts everything without compiling anything.
Error ValidateValueAgainstSchema(std::string_view schema, const types::Any& value);
Error ValidateSettings(const PluginDescriptor& record, const types::PlainMap& settings);

// The summary of the validation failure the error holds; nothing when it holds none.
std::optional<std::string> WithheldValidationFailure(const Error& err);

// The error with the causes of its validation failure (also one inside a meta-schema refusal) in
// their fixed order; any other error unchanged.
Error orderFailure(const Error& err);

// The sort key of one cause, and its order.
struct keyedCause {
  const jsonschema::Failure* cause = nullptr;
  std::vector<std::string> position;
  std::string document;
  std::vector<std::string> keyword;
  std::string text;
};
keyedCause keyOf(const jsonschema::Failure& node);
int compareCauses(const keyedCause& a, const keyedCause& b);
int comparePositions(const std::vector<std::string>& a, const std::vector<std::string>& b);
int compareTokens(std::string_view a, std::string_view b);
bool isIndexToken(std::string_view token);
void orderCauses(jsonschema::Failure& node);

}  // namespace vorlane::wasm
