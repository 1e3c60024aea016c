// Fuzz target for the pillar and inject readers: whatever the YAML (a $ref chain that loops, a
// pointer into nothing, aliases, deep nesting, a payload of any shape), reading the pillar keys
// and the provides references of a payload ends, and reads only what it was given.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pkg/compactform/compactform.h"
#include "pkg/errors/condition.h"
#include "pkg/refcycle/refcycle.h"
#include "pkg/resolver/schema_readers.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/uses.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  errors::Init();
  types::Init();
  refcycle::Init();
  compactform::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = yaml::Parse(text);
  if (!doc) return 0;
  for (const char* pillar : {"values", "infra", "provides"}) (void)resolver::pillarKeysFromSchema(pillar, nullptr, **doc);
  // The document read as an inject block: each mechanism's payload as a reader sees it.
  types::InjectBlock block;
  if (!record::DecodeYAML(**doc, block)) {
    for (const types::Any* payload : {&block.Env, &block.File, &block.Arg}) (void)resolver::decodeFromEntries(*payload);
    for (const std::string& name : block.Additional.KeyList()) {
      (void)resolver::decodeFromEntries(*block.Additional.Find(name));
    }
  }
  return 0;
}
