// Fuzz target for the Component and Feature readers, which read authored documents: whatever the
// bytes, read as YAML or as JSON, nothing crashes; a record read from YAML writes back to YAML
// that reads again and writes the same data (comments may move).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/errors/condition.h"
#include "pkg/types/component.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/roundtrip_fuzz.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

using namespace vorlane;

namespace {

template <class T>
void roundTrip(std::string_view text) {
  T v{};
  (void)record::UnmarshalJSON(text, v);
  if (auto json = record::MarshalJSON(v)) {
    T back{};
    (void)record::UnmarshalJSON(*json, back);
  }
  T y{};
  if (record::UnmarshalYAML(text, y)) return;
  types::fuzzcheck::WritesBackTheSame(y);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  errors::Init();
  types::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roundTrip<types::Component>(text);
  roundTrip<types::Feature>(text);
  return 0;
}
