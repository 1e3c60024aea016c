// Fuzz target for the closure's library reference readers: the first line of the input is parsed
// as a reference on every axis, the rest is parsed as a YAML document and walked for schema
// references. Neither may crash; a parse that succeeds gives parts that rebuild the reference,
// and a failed walk leaves the closure as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/startup/startup.h"
#include "pkg/closure/closure.h"
#include "platform/yaml/parse.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  std::string_view reference = input.substr(0, cut);
  for (const closure::LibraryAxis& axis : closure::kLibraryAxes) {
    Result<closure::LibraryAxis::RefParts> parts = axis.ParseRef(reference);
    if (parts && !axis.IsRef(reference)) std::abort();
    if (parts) {
      std::string rebuilt = parts->Identity;
      if (reference.substr(0, reference.find('#')).find(':') != std::string_view::npos) rebuilt += ":" + parts->Version;
      rebuilt += "#" + parts->Fragment;
      if (rebuilt != reference) std::abort();
    }
  }
  if (cut == std::string_view::npos) return 0;
  Result<yaml::NodePtr> doc = yaml::Parse(input.substr(cut + 1));
  if (!doc) return 0;
  closure::Closure c;
  c.SchemaLibraries = {{"held", "1.0.0", "", "", "", {{"a", {"#/schemas/x"}}}}};
  const closure::Closure before = c;
  if (Error err = c.WalkSchemaRefs(**doc, "fuzz")) {
    if (!(c == before)) std::abort();
  }
  return 0;
}
