// Fuzz target for the compact-form compiler: whatever the YAML (anchor cycles, aliases inside
// escapes, deep nesting, references into a small library), compiling ends in a schema or a
// CompileError, never a crash or a hang, and leaves the tree as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/compactform/compactform.h"
#include "pkg/errors/condition.h"
#include "pkg/refcycle/refcycle.h"
#include "pkg/types/orderedmap.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

using namespace vorlane;

namespace {

constexpr std::string_view kLibrary = R"(apiVersion: vorlane.dev/v1beta1
kind: SchemaLibrary
metadata: {name: Net}
spec:
  schemas:
    Port: {type: integer, min: 1}
    Endpoint: {host: {type: string}, port: {$ref: Net#/schemas/Port}}
    Loop: {$ref: "Net:1#/schemas/Loop"}
    Text: |
      plain
)";

const compactform::Libraries* gLibraries = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  errors::Init();
  types::Init();
  refcycle::Init();
  compactform::Init();
  auto* libs = new compactform::Libraries();
  types::SchemaLibrary net;
  if (record::UnmarshalYAML(kLibrary, net)) std::abort();
  libs->emplace("Net", std::move(net));
  gLibraries = libs;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = yaml::Parse(text);
  if (!doc) return 0;
  auto before = yaml::Encode(**doc, 2);
  auto got = compactform::Compile(doc->get(), {compactform::WithSchemaLibraries(*gLibraries),
                                               compactform::WithConsumerFile("fuzz.yaml")});
  if (!got && As<compactform::CompileError>(got.error()) == nullptr) std::abort();
  if (before && yaml::Encode(**doc, 2) != before) std::abort();
  return 0;
}
