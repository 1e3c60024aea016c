#pragma once

// Schema pillars: a Component's or Feature's `spec.schema` is a mapping of the data pillars
// values, infra and provides, each body written in the compact form. These checks hold the block
// to that shape before any instance is validated against it, find contracts from which no
// validator can be built, lint properties both the values and the infra pillar declare, read a
// Plugin's provider workload schema, and find x-vorlane keywords written by hand into schema
// content. Authored faults come back as values; lint lines and findings are never errors.

#include <string>
#include <vector>

#include "pkg/compactform/compactform.h"
#include "pkg/types/component.h"
#include "pkg/types/plugin.h"
#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::validator {

// The block is a mapping (the scalar "inherited" under an extends passes), every key names a
// pillar, and every body compiles; the first failure as a CATALOG_ERROR. Kind is "Component" or
// "Feature"; libraries may be absent.
Error ValidateSchemaPillars(const std::string& kind, const std::string& name, const std::string& path,
                            const std::string& extends, const yaml::Node* schema,
                            const compactform::Libraries* libraries);

// The pillar-key rule over the keys of the mapping.
Error unknownSchemaPillarFailure(const std::string& kind, const std::string& name, const std::string& path,
                                 const yaml::Node& mapping);

// One contract from which no validator can be built.
struct UnusableContract {
  // "spec.schema.<pillar>", or "spec.usesSchema.<socket>.valueSchema" / ".infraSchema".
  std::string Field;
  std::string Pillar;
  int Line = 0;
  Error Err;
};

// The entity's own pillars in key order (their compile failures are ValidateSchemaPillars'), then
// for each socket its value contract before its infra contract (compile failures count).
std::vector<UnusableContract> UnusableSchemaContracts(const std::string& path, const std::string& extends,
                                                      const yaml::Node* schema,
                                                      const std::vector<std::string>& sockets,
                                                      const types::OrderedMap<types::UsesSchemaEntry>& uses,
                                                      const compactform::Libraries* libraries);

// "LINT:" lines naming each property declared in both the values and the infra pillar, depth
// first with names sorted at each level; escape hatches stop a branch.
std::vector<std::string> ValidateSchemaPillarOverlap(const std::string& kind, const std::string& name,
                                                     const std::string& path, const yaml::Node* schema);

// The Plugin's provider workload schema reads as YAML and compiles: none or one error.
std::vector<Error> ValidatePluginProviderSchemas(const std::string& name, const std::string& path,
                                                 const types::PluginSpec* spec);
Error validateProviderSchemaField(const std::string& kind, const std::string& field, const std::string& name,
                                  const std::string& path, const std::string& body);

// One x-vorlane keyword written into schema content.
struct XVorlaneFinding {
  std::string Entity;
  std::string Key;
  // RFC 6901, from the node the walk started at.
  std::string Pointer;
  std::string Recommended;

  // "entity %q authors %s at <%s> in schema content; recommended path is %s".
  std::string Message() const;
};

std::vector<XVorlaneFinding> DiscourageDirectXVorlaneInSchema(const std::string& entity, const yaml::Node* node);
// "~" as "~0", then "/" as "~1".
std::string escapePointerSegment(const std::string& segment);

}  // namespace vorlane::validator
