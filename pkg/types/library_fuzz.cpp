// Fuzz target for the Workload, Manifest and library readers, which read authored documents:
// whatever the bytes, read as YAML or JSON, nothing crashes; a schema library's templates are
// scanned and its instantiations expanded, and a failed expansion leaves its template as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/errors/condition.h"
#include "pkg/types/manifest.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/workload.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"

using namespace vorlane;

namespace {

template <class T>
void readBoth(std::string_view text) {
  T v{};
  (void)record::UnmarshalJSON(text, v);
  (void)record::MarshalJSON(v);
  T y{};
  if (record::UnmarshalYAML(text, y)) return;
  (void)record::MarshalYAML(y);
  (void)record::MarshalJSON(y);
}

void expand(std::string_view text) {
  types::SchemaLibrary lib;
  if (record::UnmarshalYAML(text, lib)) return;
  lib.Spec.Templates.All([&](const std::string&, const types::TemplateEntry& t) {
    (void)types::scanForbiddenKeywords(&t.Body);
    return true;
  });
  lib.Spec.Schemas.All([&](const std::string&, const types::SchemaEntry& e) {
    auto [inst, is, err] = types::ParseInstantiation(&e.Content);
    if (!is || err) return true;
    const types::TemplateEntry* t = lib.Spec.Templates.Find(inst.Template);
    auto before = t != nullptr ? yaml::Encode(t->Body, 2) : Result<std::string>(std::string());
    auto node = types::InstantiateTemplate(&lib, inst.Template, inst.Args ? &*inst.Args : nullptr);
    if (node) (void)yaml::Encode(**node, 2);
    if (t != nullptr && before && yaml::Encode(t->Body, 2) != before) std::abort();
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  errors::Init();
  types::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  readBoth<types::Workload>(text);
  readBoth<types::Manifest>(text);
  readBoth<types::WorkloadLibrary>(text);
  readBoth<types::MappingLibrary>(text);
  readBoth<types::SchemaLibrary>(text);
  expand(text);
  return 0;
}
